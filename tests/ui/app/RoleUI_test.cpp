// Role gating through the shell: the engines' real state, status notifications and main-queue passes.
#include "NotificationCenter.h"
#include "RoleGating.h"
#include "ShellFixture.h"
#include "UiTest.h"

#include <QLineEdit>
#include <QPointer>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

struct LaunchCase {
    const char* name;
    std::function<void()> setUpDevice;
    std::string roots;
    std::string prompt;
};

struct RoleUI : ShellTest {
    // Each case launches the app afresh on a device set up so, then checks the first screen of
    // every tab and its prompt.
    void expectStateAtLaunch(const std::vector<LaunchCase>& cases);

    // The prompt the first screen of each of the four tabs carries, when all four agree.
    std::string prompt() const
    {
        const QString first = app->formNav()->rootViewController()->prompt();
        for (NavigationController* nav : {app->historyNav(), app->revenueNav(), app->settingsNav()})
            if (nav->rootViewController()->prompt() != first) return "<tabs disagree>";
        return first.toStdString();
    }
};

const std::string kNone;
const std::string kPending = kPendingPrompt.toStdString();
const std::string kReadOnly = kReadOnlyPrompt.toStdString();

void RoleUI::expectStateAtLaunch(const std::vector<LaunchCase>& cases)
{
    for (const LaunchCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.setUpDevice();
        launch();
        EXPECT_EQ(roots(), c.roots);
        EXPECT_EQ(prompt(), c.prompt);
        EXPECT_EQ(app->settingsNav()->viewControllers().size(), 1u); // the settings tab is never replaced
        EXPECT_EQ(app->formNav()->navigationBar()->promptText().toStdString(), c.prompt);
    }
}

// The state at launch decides the roots and the prompt of every tab; the cases in three tests,
// as each launch builds the whole window.
TEST_F(RoleUI, StateAtLaunchSignedOutOrAsOwnerOrEditorGatesNothing)
{
    expectStateAtLaunch({
        {"fresh install", [] {}, "form history revenue", kNone},
        {"cloud owner", [] { signInToCloud("owner"); }, "form history revenue", kNone},
        {"cloud editor", [] { signInToCloud("editor"); }, "form history revenue", kNone},
    });
}

TEST_F(RoleUI, StateAtLaunchOfAPendingOrViewerAccountGatesTheTabs)
{
    expectStateAtLaunch({
        {"cloud pending", [] { signInToCloud("pending"); }, "pending pending pending", kPending},
        {"cloud viewer", [] { signInToCloud("viewer"); }, "readOnly history revenue", kReadOnly},
        // A role stored without a token is no signed-in account, so nothing waits for approval.
        {"role without a token", [] { UserDefaults::standard().set(kBVCloudRoleKey, "pending"); },
         "form history revenue", kNone},
    });
}

TEST_F(RoleUI, StateAtLaunchWithASharedDriveFileFollowsItsRole)
{
    expectStateAtLaunch({
        {"Drive viewer of a shared file", [] { useSharedDriveFile(2); }, "readOnly history revenue",
         kReadOnly},
        {"Drive editor of a shared file", [] { useSharedDriveFile(1); }, "form history revenue", kNone},
        {"pending and Drive viewer",
         [] {
             signInToCloud("pending");
             useSharedDriveFile(2);
         },
         "pending pending pending", kPending},
    });
}

TEST_F(RoleUI, StatusNotificationsCarryTheGatingThroughChangesOfRole)
{
    launch();
    struct Step {
        const char* name;
        std::function<void()> change;
        const char* notification;
        std::string roots;
        std::string prompt;
    };
    const Step steps[] = {
        {"cloud viewer signs in",
         [] {
             signInToCloud("viewer");
             BVCloud::shared().applySessionEffects();
         },
         BVCloudStatusChangedNotification, "readOnly history revenue", kReadOnly},
        {"becomes pending",
         [] {
             UserDefaults::standard().set(kBVCloudRoleKey, "pending");
             BVCloud::shared().applySessionEffects();
         },
         BVCloudStatusChangedNotification, "pending pending pending", kPending},
        {"approved as editor",
         [] {
             UserDefaults::standard().set(kBVCloudRoleKey, "editor");
             BVCloud::shared().applySessionEffects();
         },
         BVCloudStatusChangedNotification, "form history revenue", kNone},
        {"Drive marked read-only by the cloud engine's flag",
         [] { BVDrive::shared().setExternalReadOnly(true); }, BVDriveStatusChangedNotification,
         "readOnly history revenue", kReadOnly},
        {"flag lifted", [] { BVDrive::shared().setExternalReadOnly(false); },
         BVDriveStatusChangedNotification, "form history revenue", kNone},
    };
    BVFormVC* const form = app->formVC();
    BVHistoryVC* const history = app->historyVC();
    BVRevenueVC* const revenue = app->revenueVC();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.change();
        NotificationCenter::shared().post(s.notification);
        loop().runPending();
        EXPECT_EQ(roots(), s.roots);
        EXPECT_EQ(prompt(), s.prompt);
    }
    // The kept screens are the ones made at launch, whatever was shown in between.
    EXPECT_EQ(app->formVC(), form);
    EXPECT_EQ(app->historyVC(), history);
    EXPECT_EQ(app->revenueVC(), revenue);
}

TEST_F(RoleUI, EachPassIsItsOwnMainQueueTaskReadingTheStateWhenItRuns)
{
    launch();
    BVDrive::shared().setExternalReadOnly(true);

    // Never inside the notification that asks for it.
    NotificationCenter::shared().post(BVDriveStatusChangedNotification);
    EXPECT_EQ(roots(), "form history revenue");

    // A second notification schedules a second pass behind a task that changes the state: the
    // first pass sees read-only, the second sees it lifted.
    std::string seenBetween;
    loop().post([&] {
        seenBetween = roots();
        BVDrive::shared().setExternalReadOnly(false);
    });
    NotificationCenter::shared().post(BVDriveStatusChangedNotification);
    EXPECT_EQ(roots(), "form history revenue");

    loop().runPending();
    EXPECT_EQ(seenBetween, "readOnly history revenue");
    EXPECT_EQ(roots(), "form history revenue");
}

TEST_F(RoleUI, LaunchGatesOnlyFromTheMainQueue)
{
    signInToCloud("pending");
    app = std::make_unique<AppDelegate>();
    app->didFinishLaunching();
    EXPECT_EQ(roots(), "form history revenue"); // the first pass is queued, not run
    loop().runPending();
    EXPECT_EQ(roots(), "pending pending pending");
}

TEST_F(RoleUI, PushedScreenSurvivesAPassThatChangesNothingAndGoesWhenItsRootIsReplaced)
{
    launch();
    QPointer<ViewController> detail = new ViewController();
    detail->setTitle("Chi tiết");
    app->historyNav()->push(detail);

    NotificationCenter::shared().post(BVDriveStatusChangedNotification);
    loop().runPending();
    ui_test::settle();
    ASSERT_FALSE(detail.isNull());
    EXPECT_EQ(app->historyNav()->topViewController(), detail.data());

    // Read-only replaces tab 1 only: the history keeps its root and the detail on it.
    useSharedDriveFile(2);
    NotificationCenter::shared().post(BVDriveStatusChangedNotification);
    loop().runPending();
    ui_test::settle();
    ASSERT_FALSE(detail.isNull());
    EXPECT_EQ(app->historyNav()->topViewController(), detail.data());
    EXPECT_EQ(app->historyVC()->prompt(), kReadOnlyPrompt);

    signInToCloud("pending");
    NotificationCenter::shared().post(BVCloudStatusChangedNotification);
    loop().runPending();
    ui_test::settle();
    EXPECT_TRUE(detail.isNull());
    EXPECT_EQ(app->historyNav()->viewControllers(),
              std::vector<ViewController*>{app->pendingPlaceholderHistory()});
}

TEST_F(RoleUI, TextTypedIntoTheFormIsThereAfterReadOnlyEnds)
{
    launch();
    // Stands in for one of the form's fields.
    auto* field = new QLineEdit(app->formVC());
    field->show();
    ui_test::type(field, "Nhà Dầu");

    useSharedDriveFile(2);
    NotificationCenter::shared().post(BVDriveStatusChangedNotification);
    loop().runPending();
    ui_test::settle();
    ASSERT_EQ(rootName(app->formNav()), "readOnly");

    UserDefaults::standard().remove(kBVDriveSharedFileIdKey);
    NotificationCenter::shared().post(BVDriveStatusChangedNotification);
    loop().runPending();
    ui_test::settle();
    ASSERT_EQ(app->formNav()->rootViewController(), app->formVC());
    EXPECT_EQ(app->formVC()->findChild<QLineEdit*>(), field);
    EXPECT_EQ(field->text(), "Nhà Dầu");
    EXPECT_TRUE(field->isVisible());
}

} // namespace
