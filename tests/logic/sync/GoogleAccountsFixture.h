#pragma once
// A device against the fake Google services with three accounts: the owner of the business data,
// an editor and a viewer. The device signs in as one of them the way a device that signed in
// earlier starts: a refresh token in the secret store, the address and the granted scopes stored.

#include "SyncTestFixture.h"

#include "BVDriveKeys.h"
#include "FakeGoogle.h"
#include "Files.h"
#include "HttpClient.h"

#include <gtest/gtest.h>

class GoogleAccountsTest : public SyncTest {
  protected:
    BVDrive& drive = BVDrive::shared();
    FakeGoogle google;
    const std::string owner = "chu.xe@example.com";
    const std::string editor = "tai.xe@example.com";
    const std::string viewer = "ke.toan@example.com";

    void SetUp() override
    {
        SyncTest::SetUp();
        ASSERT_TRUE(google.start());
        google.pointSettingsHere();
    }
    void TearDown() override
    {
        HttpClient::shared().cancelAllForTesting();
        google.stop();
        SyncTest::TearDown();
    }

    void signInAs(const std::string& email, bool withFileScope = true)
    {
        drive.signOut();
        SecretStore::shared().set(SyncSettings::driveSecretService(), kBVDriveRefreshTokenAccount,
                                  google.issueRefreshToken(email, withFileScope));
        UserDefaults::standard().set(kBVDriveEmailKey, email);
        UserDefaults::standard().set(kBVDriveGrantedScopesKey, google.grantedScopes(withFileScope));
        loop_->runPending();
    }

    // Runs the loop until no request is in flight, no Drive job runs and nothing is posted;
    // bounded in real time, loosely: a busy machine takes its time over a 20 MiB download.
    void settle()
    {
        for (int round = 0; round < 20; ++round) {
            ASSERT_TRUE(loop_->runUntil(
                [this] { return HttpClient::shared().inFlightCount() == 0 && !drive.driveBusy(); }, 30));
            loop_->runPending();
            if (HttpClient::shared().inFlightCount() == 0 && !drive.driveBusy()) return;
        }
        FAIL() << "the Drive client did not come to rest";
    }

    struct Outcome {
        bool called = false, ok = false;
        std::optional<std::string> message;
        int calls = 0;
    };
    DriveCompletion recorder(Outcome& outcome)
    {
        return [&outcome](bool ok, std::optional<std::string> message) {
            outcome.called = true;
            outcome.ok = ok;
            outcome.message = std::move(message);
            ++outcome.calls;
        };
    }

    Outcome connect(const std::string& fileId)
    {
        Outcome outcome;
        drive.connectSharedFileWithId(fileId, recorder(outcome));
        settle();
        return outcome;
    }
    Outcome enableSharing()
    {
        Outcome outcome;
        drive.enableSharingWithCompletion(recorder(outcome));
        settle();
        return outcome;
    }
    Outcome backup()
    {
        Outcome outcome;
        drive.backupNowWithCompletion(recorder(outcome));
        settle();
        return outcome;
    }

    // The owner's data file in the root of their Drive, shared with the editor (writer) and the
    // viewer (reader).
    std::string ownersSharedFile(const std::string& content)
    {
        const std::string id = google.addFile(owner, "brevana-data.json", content);
        google.share(id, editor, "writer");
        google.share(id, viewer, "reader");
        return id;
    }
    // The account's own backup: the folder "Kavoli" with its data file, remembered by the device.
    std::string ownBackup(const std::string& email, const std::string& content)
    {
        backupFolder = google.addFile(email, "Kavoli", "", "", "application/vnd.google-apps.folder");
        const std::string file = google.addFile(email, "brevana-data.json", content, backupFolder);
        UserDefaults::standard().set(kBVDriveFolderIdKey, backupFolder);
        UserDefaults::standard().set(kBVDriveFolderFileIdKey, file);
        return file;
    }
    std::string backupFolder;

    // Requests the device sent to the Drive API.
    std::size_t apiRequests() { return google.api().requestLog().size(); }

    static std::string document(const std::string& invoiceId)
    {
        return R"({"version":2,"invoices":[{"id":")" + invoiceId + R"("}],"revenues":[]})";
    }
    static bool defaultsHas(const char* key) { return UserDefaults::standard().hasStoredValue(key); }
};
