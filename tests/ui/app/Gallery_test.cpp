// The shell in the screen gallery: the four tabs in both styles, and each placeholder in its tab.
#include "AppDelegate.h"
#include "BVFormVC.h"
#include "BVHistoryVC.h"
#include "BVRevenueVC.h"
#include "NavigationController.h"
#include "RoleGating.h"
#include "TestEnvironment.h"
#include "UiTest.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

struct ShellGallery : KavoliTest {
    std::unique_ptr<AppDelegate> app;
    void SetUp() override
    {
        KavoliTest::SetUp();
        app = std::make_unique<AppDelegate>();
        app->didFinishLaunching();
        loop().runPending();
    }
    void TearDown() override
    {
        app.reset();
        KavoliTest::TearDown();
    }
    void gate(bool pending, bool readOnly)
    {
        GatedTabs tabs;
        tabs.form = {app->formNav(), app->formVC(), app->pendingPlaceholderForm()};
        tabs.history = {app->historyNav(), app->historyVC(), app->pendingPlaceholderHistory()};
        tabs.revenue = {app->revenueNav(), app->revenueVC(), app->pendingPlaceholderRevenue()};
        tabs.readOnlyPlaceholder = app->readOnlyPlaceholder();
        tabs.settings = app->settingsNav();
        applyRoleGating(tabs, pending, readOnly);
    }
    void save(const QString& name)
    {
        const auto path = ui_test::saveScreen(app->window(), name);
        EXPECT_EQ(QImage(QString::fromStdString(path.string())).size(), QSize(390, 844)) << name.toStdString();
    }
};

TEST_F(ShellGallery, ShellAndPlaceholdersInBothStyles)
{
    struct Shot {
        const char* name;
        bool pending;
        bool readOnly;
    };
    const Shot shots[] = {{"shell", false, false}, {"shell-read-only", false, true}, {"shell-pending", true, false}};
    for (const auto style : {InterfaceStyle::Light, InterfaceStyle::Dark}) {
        Appearance::shared().setStyleOverride(style);
        for (const Shot& shot : shots) {
            gate(shot.pending, shot.readOnly);
            save(QString(shot.name) + (style == InterfaceStyle::Dark ? "-dark" : "-light"));
        }
    }
}

} // namespace
