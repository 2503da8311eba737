// Roles that change while screens are open: the whole app signed in to the account server on
// 127.0.0.1, whose owner changes this account's role; the app learns it at its next poll, or when
// its window comes to the front, as it does for a person switching back to it.
#include "AppLifecycle.h"
#include "BVBiHistoryVC.h"
#include "BVDetailVC.h"
#include "BVRevenueFormVC.h"
#include "BVSettingsVC.h"
#include "BVSyncGate.h"
#include "FakeAccountServer.h"
#include "HttpClient.h"
#include "NotificationCenter.h"
#include "Presenter.h"
#include "ShellFixture.h"
#include "TableView.h"
#include "UiTest.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace {

constexpr double kInvoiceDay = 1710469800; // 15/03/2024 09:30
const char kInvoiceId[] = "INV-1";
const QString kRefusal = "Bạn đang ở chế độ xem — không có quyền chỉnh sửa dữ liệu này";

class RolesLive : public ShellTest {
  protected:
    FakeAccountServer server;

    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_TRUE(server.start());
        setenv("KAVOLI_CLOUD_DEFAULT_URL", server.baseUrl().c_str(), 1);
        loop().setNow(kInvoiceDay + 3600);
        const Json document = ownersDocument();
        if (server.roleOf("chu")) return; // the server outlives a case's fresh device
        ASSERT_TRUE(server.addAccount("chu", "pw", "owner"));
        ASSERT_TRUE(server.addAccount("an", "pw", "editor"));
        server.putData(document);
    }
    void TearDown() override
    {
        Presenter::shared().reset();
        HttpClient::shared().cancelAllForTesting();
        ShellTest::TearDown();
        server.stop();
        setenv("KAVOLI_CLOUD_DEFAULT_URL", "http://127.0.0.1:9", 1);
    }

    // The owner's data: a paid invoice with an owed house, a receipt linked to it, a saved
    // loading house and a tare entry. This device held the same when it last synced.
    Json ownersDocument()
    {
        const Json invoice = {
            {"id", kInvoiceId},
            {"ts", kInvoiceDay},
            {"sections",
             {{"muncua", Json::array({{{"name", "Xưởng Bà Tư"},
                                       {"weightKg", 10000},
                                       {"tons", 10.0},
                                       {"price", 1000000},
                                       {"amount", 10000000},
                                       {"payment", {{"status", "debt"}, {"method", nullptr}}}}})}}},
            {"payment", {{"status", "paid"}, {"method", "ck"}}}};
        EXPECT_TRUE(BVStore::upsertInvoice(invoice));
        EXPECT_TRUE(BVStore::upsertRevenue(
            {{"id", "R1"}, {"ts", kInvoiceDay}, {"tonsSold", 10.0}, {"linkedInvoiceId", kInvoiceId}}));
        EXPECT_TRUE(BVStore::upsertSavedHouse({{"name", "Xưởng Bà Tư"}, {"priceT", 1}, {"priceUnit", 3}}));
        EXPECT_TRUE(BVStore::appendBiHistoryRecord({{"biId", "B1"},
                                                    {"ts", kInvoiceDay},
                                                    {"houseName", "Xưởng Bà Tư"},
                                                    {"grossCode", "10500"},
                                                    {"tareCode", "500"}}));
        return Json::parse(BVStore::syncFileData());
    }

    // Signed in as "an" with the role the server gives, then the app started and synced.
    void launchSignedIn(const std::string& role)
    {
        ASSERT_TRUE(server.setRoleOf("an", role));
        SecretStore::shared().set(SyncSettings::cloudSecretService(), kBVCloudApiTokenAccount,
                                  server.tokenFor("an"));
        UserDefaults::standard().set(kBVCloudUsernameKey, "an");
        UserDefaults::standard().set(kBVCloudRoleKey, role);
        UserDefaults::standard().set(kBVCloudDataOwnerKey, "an");
        launch();
        settleNet();
    }

    // Every request answered and whatever it queued run.
    void settleNet()
    {
        for (int round = 0; round < 20; ++round) {
            ASSERT_TRUE(loop().runUntil([] { return HttpClient::shared().inFlightCount() == 0; }, 10));
            loop().runPending();
            ui_test::settle();
            if (HttpClient::shared().inFlightCount() == 0) break;
        }
    }

    // The owner changes this account's role in the panel; the window comes to the front later.
    void ownerMakes(const std::string& role)
    {
        ASSERT_TRUE(server.setRoleOf("an", role));
        loop().advance(31); // windows brought to the front more often than this check nothing
        settleNet();
        NotificationCenter::shared().post(AppDidBecomeActiveNotification);
        settleNet();
    }

    QWidget* shownOnTab(int tab) const
    {
        NavigationController* navs[] = {app->formNav(), app->historyNav(), app->revenueNav(),
                                        app->settingsNav()};
        return navs[tab]->topViewController();
    }
    static bool offers(QWidget* screen, const QString& title) { return ui_test::buttonTitled(screen, title); }
    static bool visible(QWidget* screen, const char* name)
    {
        QWidget* w = ui_test::named<QWidget>(screen, name);
        return w && w->isVisibleTo(screen);
    }
    // The history tab's first invoice opened in its detail; null when a tap did not reach it.
    BVDetailVC* openFirstInvoice()
    {
        if (!ui_test::tapTab(app->tabBarController(), 1)) return nullptr;
        if (!ui_test::tapRow(ui_test::named<TableView>(app->historyVC(), "history.table"), {0, 0}))
            return nullptr;
        ui_test::settle();
        return qobject_cast<BVDetailVC*>(shownOnTab(1));
    }
    static QString presented()
    {
        const Presentation* top = Presenter::shared().top();
        return top ? top->title() + " | " + top->message() : QString("<nothing>");
    }
};

TEST_F(RolesLive, AnOpenDetailStopsOfferingChangesAndRefusesOneAnsweredAfterTheDemotion)
{
    launchSignedIn("editor");
    auto* detail = openFirstInvoice();
    ASSERT_NE(detail, nullptr);
    for (const char* title : {"Chuyển lại thành còn nợ", "Sửa hoá đơn", "Xoá hoá đơn"})
        EXPECT_TRUE(offers(detail, title)) << title;
    EXPECT_TRUE(visible(detail, "detail.housePaid"));

    // The delete question is open when the owner makes this account a viewer.
    ASSERT_TRUE(ui_test::tapButton(detail, "Xoá hoá đơn"));
    ASSERT_EQ(Presenter::shared().top()->title(), "Xoá hoá đơn?");
    ownerMakes("viewer");
    ASSERT_EQ(shownOnTab(1), detail);
    for (const char* title : {"Chuyển lại thành còn nợ", "Sửa hoá đơn", "Xoá hoá đơn"})
        EXPECT_FALSE(offers(detail, title)) << title;
    EXPECT_FALSE(visible(detail, "detail.housePaid"));
    EXPECT_TRUE(visible(detail, "detail.unpaidHouse"));
    EXPECT_TRUE(offers(detail, "Chia sẻ PDF"));
    ASSERT_TRUE(Presenter::shared().answer("Xoá"));
    EXPECT_EQ(presented(), "Chưa lưu được thay đổi | " + kRefusal);
    ASSERT_TRUE(Presenter::shared().answer("OK"));
    EXPECT_TRUE(BVStore::invoiceWithId(kInvoiceId).is_object());

    // Made editor again: the changes come back, and nothing refused is sent.
    ownerMakes("editor");
    EXPECT_TRUE(offers(detail, "Xoá hoá đơn"));
    EXPECT_TRUE(offers(detail, "Chuyển lại thành còn nợ"));
    loop().advance(31);
    settleNet();
    EXPECT_TRUE(server.putBodies().empty());
    EXPECT_EQ(server.version(), 1);
}

TEST_F(RolesLive, ThePollAloneBringsADemotionToAnOpenDetailWhoseDeleteQuestionIsUp)
{
    launchSignedIn("editor");
    auto* detail = openFirstInvoice();
    ASSERT_NE(detail, nullptr);
    ASSERT_TRUE(ui_test::tapButton(detail, "Xoá hoá đơn"));
    ASSERT_EQ(Presenter::shared().top()->title(), "Xoá hoá đơn?");

    // The owner makes this account a viewer; the window stays where it is, only time passes.
    ASSERT_TRUE(server.setRoleOf("an", "viewer"));
    const auto profiles = server.countOf("GET", "/api/me");
    loop().advance(31);
    settleNet();
    EXPECT_EQ(server.countOf("GET", "/api/me"), profiles + 1) << "one profile with the poll";
    ASSERT_EQ(shownOnTab(1), detail);
    for (const char* title : {"Sửa hoá đơn", "Xoá hoá đơn"})
        EXPECT_FALSE(offers(detail, title)) << title;
    ASSERT_TRUE(Presenter::shared().answer("Xoá"));
    EXPECT_EQ(presented(), "Chưa lưu được thay đổi | " + kRefusal);
    ASSERT_TRUE(Presenter::shared().answer("OK"));
    EXPECT_TRUE(BVStore::invoiceWithId(kInvoiceId).is_object());
    loop().advance(31);
    settleNet();
    EXPECT_TRUE(server.putBodies().empty());
    EXPECT_EQ(Presenter::shared().top(), nullptr) << presented().toStdString();
}

TEST_F(RolesLive, ADeletionTheServerRefusedComesBackAndTheWindowSaysSoOnce)
{
    launchSignedIn("editor");
    const auto pushes = server.putBodies().size();
    ASSERT_TRUE(ui_test::tapTab(app->tabBarController(), 1));
    // Deleted in the moment between the owner's change and the next poll.
    ASSERT_TRUE(server.setRoleOf("an", "viewer"));
    ASSERT_TRUE(BVStore::deleteInvoiceWithId(kInvoiceId));
    for (int step = 0; step < 6; ++step) { // the 2.5 s wait, the refused push, the profile, the copy
        loop().advance(0.5);
        settleNet();
    }
    EXPECT_EQ(server.putBodies().size(), pushes + 1);
    EXPECT_TRUE(BVStore::invoiceWithId(kInvoiceId).is_object());
    // What else went unsent with it (this account's settings, seeded here) was kept aside: the
    // word names the file.
    std::string newest;
    for (const auto& entry : std::filesystem::directory_iterator(BVSyncGate::keptRecordsDir()))
        newest = std::max(newest, entry.path().filename().string());
    EXPECT_EQ(presented().toStdString(), "Chưa lưu được thay đổi | Kavoli Cloud không nhận thay đổi vừa rồi "
                                         "— tài khoản của bạn không còn quyền "
                                         "chỉnh sửa. Máy đã lấy lại dữ liệu trên máy chủ. Thay đổi của bạn "
                                         "được giữ lại trên máy này, trong tệp "
                                         "sync-backups/" +
                                             newest);
    ui_test::saveScreen(app->window(), "app-cloud-change-refused");
    ASSERT_TRUE(Presenter::shared().answer("OK"));
    loop().advance(31);
    settleNet();
    EXPECT_EQ(Presenter::shared().top(), nullptr) << presented().toStdString();
}

TEST_F(RolesLive, TheRevenueListAndAnOpenReceiptFollowTheCloudRole)
{
    // A viewer at launch: no "+".
    launchSignedIn("viewer");
    ASSERT_TRUE(ui_test::tapTab(app->tabBarController(), 2));
    EXPECT_TRUE(app->revenueVC()->rightBarButtons().empty());
    EXPECT_FALSE(visible(app->revenueNav(), "revenue.add"));
    auto* table = ui_test::named<TableView>(app->revenueVC(), "revenue.table");
    EXPECT_TRUE(table->offeredActions({0, 0}).isEmpty());

    // Made editor: "+" and the delete action come; the receipt opens for changes.
    ownerMakes("editor");
    EXPECT_TRUE(visible(app->revenueNav(), "revenue.add"));
    EXPECT_EQ(table->offeredActions({0, 0}), QStringList{"Xoá"});
    ASSERT_TRUE(ui_test::tapRow(table, {0, 0}));
    ui_test::settle();
    auto* form = qobject_cast<BVRevenueFormVC*>(shownOnTab(2));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->title(), "Sửa phiếu thu");
    EXPECT_TRUE(visible(form, "receipt.save"));
    EXPECT_TRUE(visible(form, "receipt.delete"));

    // Made viewer with the receipt open: its save and delete go, and so does the list's "+".
    ownerMakes("viewer");
    ASSERT_EQ(shownOnTab(2), form);
    EXPECT_FALSE(visible(form, "receipt.save"));
    EXPECT_FALSE(visible(form, "receipt.delete"));
    EXPECT_TRUE(app->revenueVC()->rightBarButtons().empty());

    ownerMakes("editor");
    EXPECT_TRUE(visible(form, "receipt.save"));
    EXPECT_FALSE(app->revenueVC()->rightBarButtons().empty());
}

TEST_F(RolesLive, AnAccountWaitingOrRemovedSeesNoHousesOrTareInTheSettings)
{
    const char* records[] = {"settings.pickupHousesCard", "settings.sellHousesCard",
                             "settings.biHistoryCard"};
    // Sent back to waiting, or given a role this app does not know (as a removed account's), while
    // the tare history is open over the settings.
    for (const char* role : {"pending", "removed"}) {
        SCOPED_TRACE(role);
        TearDown();
        SetUp();
        launchSignedIn("editor");
        ASSERT_TRUE(ui_test::tapTab(app->tabBarController(), 3));
        auto* settings = qobject_cast<BVSettingsVC*>(app->settingsNav()->rootViewController());
        ASSERT_NE(settings, nullptr);
        for (const char* card : records)
            EXPECT_TRUE(visible(settings, card)) << card;
        ASSERT_TRUE(ui_test::tap(ui_test::named<QWidget>(settings, "settings.openBiHistory")));
        ui_test::settle();
        ASSERT_NE(qobject_cast<BVBiHistoryVC*>(shownOnTab(3)), nullptr);

        ownerMakes(role);
        EXPECT_EQ(roots(), "pending pending pending");
        EXPECT_EQ(shownOnTab(3), settings); // the tare history is closed
        for (const char* card : records)
            EXPECT_FALSE(visible(settings, card)) << card;
        for (const char* card : {"settings.driveCard", "settings.cloudCard", "settings.themeCard"})
            EXPECT_TRUE(visible(settings, card)) << card;
        if (std::string(role) == "pending") ui_test::saveScreen(app->window(), "app-settings-pending");
    }
}

TEST_F(RolesLive, AnExpiredSignInSaysSoWhileSignedOutUntilTheNextSignIn)
{
    launchSignedIn("editor");
    ASSERT_TRUE(ui_test::tapTab(app->tabBarController(), 3));
    QWidget* settings = app->settingsNav()->rootViewController();
    auto* status = ui_test::named<QLabel>(settings, "settings.cloudStatus");

    // The next poll is refused (401), and so is the check of the sign-in that follows.
    server.expireTokens("an");
    loop().advance(31);
    settleNet();
    EXPECT_FALSE(BVCloud::shared().isLoggedIn());
    EXPECT_EQ(status->text(),
              "Chưa đăng nhập. Có tài khoản Kavoli là đồng bộ được dữ liệu giữa các máy — không "
              "cần Google.\nPhiên đăng nhập đã hết hạn — hãy đăng nhập lại.");

    // Signing in again through the card clears it.
    ui_test::type(ui_test::named<QLineEdit>(settings, "settings.cloudUser"), "an");
    ui_test::type(ui_test::named<QLineEdit>(settings, "settings.cloudPass"), "pw");
    ui_test::tapDone(settings);
    ASSERT_TRUE(ui_test::tap(ui_test::named<QWidget>(settings, "settings.cloudLogin")));
    settleNet();
    EXPECT_EQ(Presenter::shared().top() ? Presenter::shared().top()->title() : QString(),
              "Đăng nhập thành công");
    Presenter::shared().answer("OK");
    settleNet();
    EXPECT_TRUE(BVCloud::shared().isLoggedIn());
    EXPECT_FALSE(status->text().contains("hết hạn")) << status->text().toStdString();
}

} // namespace
