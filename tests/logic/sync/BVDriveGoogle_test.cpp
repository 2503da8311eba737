// The Drive engine end to end against the fake Google services: sign-in in the fake browser,
// backup, restore and an access token that expires between two requests.
#include "SyncTestFixture.h"

#include "FakeGoogle.h"
#include "HttpClient.h"
#include "WebAuthSession.h"

namespace {

class BVDriveGoogleTest : public SyncTest {
  protected:
    BVDrive& drive = BVDrive::shared();
    FakeGoogle google;
    FakeBrowser browser;
    const std::string owner = "chu.xe@example.com";

    void SetUp() override
    {
        SyncTest::SetUp();
        google.setClient("kavoli-test-client", "desktop-secret");
        ASSERT_TRUE(google.start());
        google.pointSettingsHere();
        WebAuthSession::setOpener([this](const std::string& url) { return browser.open(url); });
    }
    void TearDown() override
    {
        WebAuthSession::setOpener(nullptr);
        google.stop();
        SyncTest::TearDown();
    }

    struct Outcome {
        bool called = false, ok = false;
        std::optional<std::string> message;
    };
    DriveCompletion recorder(Outcome& outcome)
    {
        return [&outcome](bool ok, std::optional<std::string> message) { outcome = {true, ok, std::move(message)}; };
    }
    // Runs the loop until the completion ran and no request is in flight; bounded in real time.
    void settle(const Outcome& outcome)
    {
        ASSERT_TRUE(loop_->runUntil([&] { return outcome.called && HttpClient::shared().inFlightCount() == 0; }, 10));
    }
    // The backup folder and its data file, remembered: the fake's query parser refuses the
    // "trashed=false" term without blanks, so the tests here avoid the searches.
    std::string rememberBackup(const std::string& content)
    {
        const std::string folder = google.addFile(owner, "Kavoli", "", "", "application/vnd.google-apps.folder");
        const std::string file = google.addFile(owner, "brevana-data.json", content, folder);
        UserDefaults::standard().set("bv_drive_folder_id", folder);
        UserDefaults::standard().set("bv_drive_folder_file_id", file);
        return file;
    }
    void signIn()
    {
        Outcome outcome;
        drive.signInFromViewController(recorder(outcome));
        settle(outcome);
        ASSERT_TRUE(outcome.ok) << outcome.message.value_or("");
    }
};

TEST_F(BVDriveGoogleTest, SignInBackupAndRestore)
{
    const std::string file = rememberBackup(documentWithInvoice("REMOTE"));
    signIn(); // the fake refuses a code exchange without the configured client secret
    EXPECT_TRUE(drive.isSignedIn());
    EXPECT_EQ(drive.accountEmail(), owner);
    // The sign-in's check pulled the backup in (this device never synced).
    ASSERT_TRUE(loop_->runUntil([] { return HttpClient::shared().inFlightCount() == 0 && !BVDrive::shared().driveBusy(); }, 10));
    EXPECT_EQ(storedInvoiceId(), "REMOTE");

    BVStore::saveInvoices(Json::array({{{"id", "LOCAL"}}}));
    Outcome backup;
    drive.backupNowWithCompletion(recorder(backup));
    settle(backup);
    ASSERT_TRUE(backup.ok) << backup.message.value_or("");
    EXPECT_EQ(google.content(file), BVStore::syncFileData());

    // The device's own upload is not pulled back.
    const auto versions = google.versions(file).size();
    drive.checkForRemoteUpdateNow();
    ASSERT_TRUE(loop_->runUntil([] { return HttpClient::shared().inFlightCount() == 0 && !BVDrive::shared().driveBusy(); }, 10));
    EXPECT_EQ(google.versions(file).size(), versions);
    EXPECT_EQ(storedInvoiceId(), "LOCAL");

    BVStore::saveInvoices(Json::array({{{"id", "CHANGED"}}}));
    Outcome restore;
    drive.restoreNowWithCompletion(recorder(restore));
    settle(restore);
    EXPECT_TRUE(restore.ok) << restore.message.value_or("");
    EXPECT_EQ(storedInvoiceId(), "LOCAL");
}

TEST_F(BVDriveGoogleTest, AnAccessTokenExpiredBetweenLookupAndUploadFailsOnceThenRefreshes)
{
    const std::string file = rememberBackup(documentWithInvoice("REMOTE"));
    signIn();
    Outcome first;
    drive.backupNowWithCompletion(recorder(first));
    settle(first);
    ASSERT_TRUE(first.ok);

    google.expireAccessTokens();
    BVStore::saveInvoices(Json::array({{{"id", "AFTER"}}}));
    Outcome second;
    drive.backupNowWithCompletion(recorder(second));
    settle(second);
    EXPECT_FALSE(second.ok);
    EXPECT_EQ(second.message.value_or("").rfind("HTTP 401", 0), 0u);
    EXPECT_TRUE(drive.hasPendingUpload());

    Outcome third;
    drive.backupNowWithCompletion(recorder(third));
    settle(third);
    EXPECT_TRUE(third.ok) << third.message.value_or("");
    EXPECT_FALSE(drive.hasPendingUpload());
    EXPECT_NE(google.content(file)->find("AFTER"), std::string::npos);
}

TEST_F(BVDriveGoogleTest, RefusedConsentReportsGooglesError)
{
    google.setRefuseConsent(true);
    Outcome outcome;
    drive.signInFromViewController(recorder(outcome));
    settle(outcome);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.message, "access_denied");
    EXPECT_FALSE(drive.isSignedIn());
}

} // namespace
