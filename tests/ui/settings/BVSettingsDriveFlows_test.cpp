// The Drive and sharing cards against the fake Google services on 127.0.0.1: sign-in in the fake
// browser, backup, restore, enabling sharing and connecting from the picker.
#include "SettingsScreenFixture.h"

#include "BVSharePickerVC.h"
#include "FakeGoogle.h"
#include "TableView.h"
#include "WebAuthSession.h"

namespace {

class DriveFlowsTest : public SettingsScreenTest {
  protected:
    FakeGoogle google;
    FakeBrowser browser;
    const std::string owner = "chu.xe@example.com";
    const std::string editor = "tai.xe@example.com";

    void SetUp() override
    {
        SettingsScreenTest::SetUp();
        ASSERT_TRUE(google.start());
        google.pointSettingsHere();
        WebAuthSession::setOpener([this](const std::string& url) { return browser.open(url); });
    }
    void TearDown() override
    {
        Presenter::shared().reset();
        nav.reset();
        ui_test::settle();
        WebAuthSession::setOpener(nullptr);
        HttpClient::shared().cancelAllForTesting();
        google.stop();
        SettingsScreenTest::TearDown();
    }
    void settleDrive()
    {
        for (int round = 0; round < 20; ++round) {
            ASSERT_TRUE(loop().runUntil(
                [] { return HttpClient::shared().inFlightCount() == 0 && !BVDrive::shared().driveBusy(); }, 10));
            loop().runPending();
            if (HttpClient::shared().inFlightCount() == 0 && !BVDrive::shared().driveBusy()) break;
        }
        ui_test::settle();
    }
    void signInAs(const std::string& email)
    {
        SecretStore::shared().set(SyncSettings::driveSecretService(), kBVDriveRefreshTokenAccount,
                                  google.issueRefreshToken(email, true));
        UserDefaults::standard().set(kBVDriveEmailKey, email);
        UserDefaults::standard().set(kBVDriveGrantedScopesKey, google.grantedScopes(true));
        loop().runPending();
    }
    std::string ownBackup(const std::string& email, const std::string& content)
    {
        const std::string folder = google.addFile(email, "Kavoli", "", "", "application/vnd.google-apps.folder");
        const std::string file = google.addFile(email, "brevana-data.json", content, folder);
        UserDefaults::standard().set(kBVDriveFolderIdKey, folder);
        UserDefaults::standard().set(kBVDriveFolderFileIdKey, file);
        return file;
    }
    static std::string document(const std::string& invoiceId)
    {
        return dumpJson(Json{{"invoices", Json::array({Json{{"id", invoiceId}, {"date", "2026-10-01"}}})}});
    }
    std::string storedInvoiceId() const
    {
        const Json invoices = BVStore::loadInvoices();
        return invoices.empty() ? "" : stringForKey(invoices[0], "id").value_or("");
    }
};

TEST_F(DriveFlowsTest, SignInThroughTheBrowserThenBackUp)
{
    open();
    tapNamed("settings.signIn");
    settleDrive();
    ASSERT_GE(browser.waitForLastVisit(), 0);
    settleDrive();
    EXPECT_EQ(presentedTitle(), "Đăng nhập thành công");
    EXPECT_EQ(presentedMessage(), "Đã kết nối Google Drive. Dữ liệu sẽ tự đồng bộ sau mỗi lần lưu hoá đơn.");
    Presenter::shared().answer("OK");
    EXPECT_TRUE(BVDrive::shared().isSignedIn());
    EXPECT_FALSE(ui_test::named<QWidget>(nav.get(), "settings.signIn")->isVisibleTo(settings));

    const std::string file = ownBackup(owner, document("OLD"));
    ASSERT_TRUE(BVStore::saveInvoices(Json::array({Json{{"id", "NEW"}, {"date", "2026-10-02"}}})));
    settleDrive();
    tapNamed("settings.backup");
    settleDrive();
    EXPECT_EQ(presentedTitle(), "Đã sao lưu");
    EXPECT_EQ(presentedMessage(), "Dữ liệu mới nhất đã được đẩy lên thư mục \"Kavoli\" trên Google Drive.");
    EXPECT_NE(google.content(file).value_or("").find("\"NEW\""), std::string::npos);
}

TEST_F(DriveFlowsTest, RefusedConsentShowsTheEnginesMessage)
{
    google.setRefuseConsent(true);
    open();
    tapNamed("settings.signIn");
    settleDrive();
    browser.waitForLastVisit();
    settleDrive();
    EXPECT_EQ(presentedTitle(), "Không đăng nhập được");
    EXPECT_FALSE(presentedMessage().isEmpty());
    EXPECT_FALSE(BVDrive::shared().isSignedIn());
}

TEST_F(DriveFlowsTest, RestoreReplacesTheLocalDocument)
{
    signInAs(owner);
    ownBackup(owner, document("FROM-DRIVE"));
    ASSERT_TRUE(BVStore::saveInvoices(Json::array({Json{{"id", "LOCAL"}, {"date", "2026-10-02"}}})));
    open();
    HttpClient::shared().cancelAllForTesting();
    settleDrive();
    tapNamed("settings.restore");
    Presenter::shared().answer("Khôi phục");
    settleDrive();
    EXPECT_EQ(presentedTitle(), "Đã khôi phục");
    EXPECT_EQ(storedInvoiceId(), "FROM-DRIVE");
}

TEST_F(DriveFlowsTest, BackupFailureAlwaysShowsItsTitle)
{
    signInAs(owner);
    google.revokeAccess(owner);
    open();
    tapNamed("settings.backup");
    settleDrive();
    EXPECT_EQ(presentedTitle(), "Sao lưu thất bại");
}

TEST_F(DriveFlowsTest, EnableSharingThenAnotherAccountConnectsFromThePicker)
{
    signInAs(owner);
    ASSERT_TRUE(BVStore::saveInvoices(Json::array({Json{{"id", "OWNERS"}, {"date", "2026-10-02"}}})));
    open();
    settleDrive();
    Presenter::shared().reset();
    tapNamed("settings.enableShare");
    settleDrive();
    ASSERT_EQ(presentedTitle(), "Đã bật chia sẻ");
    Presenter::shared().answer("OK");
    EXPECT_TRUE(BVDrive::shared().sharedMode());
    const std::vector<std::string> files = google.filesNamed("brevana-data.json");
    ASSERT_FALSE(files.empty());
    google.share(files.back(), editor, "writer");
    nav.reset();
    ui_test::settle();

    BVDrive::shared().disconnectSharing();
    BVDrive::shared().signOut();
    HttpClient::shared().cancelAllForTesting();
    signInAs(editor);
    ASSERT_TRUE(BVStore::saveInvoices(Json::array({Json{{"id", "EDITORS"}, {"date", "2026-10-03"}}})));
    open();
    settleDrive();
    Presenter::shared().reset();
    tapNamed("settings.connectShare");
    settleDrive();
    auto* picker = dynamic_cast<BVSharePickerVC*>(nav->topViewController());
    ASSERT_NE(picker, nullptr) << presentedTitle().toStdString() << ": " << presentedMessage().toStdString();
    EXPECT_TRUE(picker->hidesBottomBarWhenPushed());
    ui_test::tap(picker->tableView()->cellAt({0, 0}));
    Presenter::shared().answer("Kết nối");
    settleDrive();
    EXPECT_EQ(nav->topViewController(), settings);
    EXPECT_EQ(storedInvoiceId(), "OWNERS");
    EXPECT_TRUE(BVDrive::shared().sharedMode());
    EXPECT_TRUE(ui_test::named<QWidget>(nav.get(), "settings.disconnectShare")->isVisibleTo(settings));
}

TEST_F(DriveFlowsTest, NoCandidateShowsChuaThayFileNao)
{
    signInAs(editor);
    open();
    settleDrive();
    Presenter::shared().reset();
    tapNamed("settings.connectShare");
    settleDrive();
    EXPECT_EQ(presentedTitle(), "Chưa thấy file nào");
    EXPECT_EQ(nav->topViewController(), settings);
}

} // namespace
