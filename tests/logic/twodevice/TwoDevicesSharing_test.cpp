// Two devices on a shared data file: the owner's and an editor's, each with its own Google account.
// Both edit at once; the owner demotes the editor; the owner stops sharing; a receipt photo made on
// one device appears on the other. Nothing a shared path does may write into another data file.
#include "TwoDevices.h"

#include <gtest/gtest.h>

namespace {

const char kOwner[] = "chu.xe@example.com";
const char kEditor[] = "tai.xe@example.com";

class TwoDevicesSharing : public TwoDevicesTest {
  protected:
    void SetUp() override
    {
        TwoDevicesTest::SetUp();
        if (HasFatalFailure()) return;
        signInAs(0, kOwner);
        signInAs(1, kEditor);
        ownersBackup = ownBackupOf(kOwner);
        editorsBackup = ownBackupOf(kEditor);
        ASSERT_FALSE(ownersBackup.empty());
        ASSERT_FALSE(editorsBackup.empty());
    }

    void signInAs(int d, const std::string& email)
    {
        google.setConsentingAccount(email);
        signIn(d);
    }

    // The account's data file in its "Kavoli" folder.
    std::string ownBackupOf(const std::string& email) const
    {
        for (const std::string& id : google.filesNamed("brevana-data.json")) {
            const Json metadata = google.metadata(id).value_or(Json::object());
            if (arrayForKey(metadata, "parents").empty()) continue;
            if (stringForKey(arrayForKey(metadata, "owners")[0], "emailAddress") == email) return id;
        }
        return "";
    }

    // The owner shares the device's data; the editor's device picks the file from its candidates.
    void shareWithEditor(const std::string& role)
    {
        const Json shared = device(0).expectOk("share");
        fileId = stringForKey(shared, "fileId").value_or("");
        ASSERT_FALSE(fileId.empty());
        sharedDataFile_ = fileId;
        google.share(fileId, kEditor, role);

        const Json candidates = device(1).expectOk("candidates");
        bool listed = false;
        for (const Json& c : arrayForKey(candidates, "candidates"))
            listed = listed || stringForKey(c, "fileId") == fileId;
        ASSERT_TRUE(listed) << candidates.dump();
        const Json connected = device(1).expectOk("connect " + fileId);
        ASSERT_TRUE(connected.value("message", Json()).is_null()) << connected.dump();
        settleAll();
    }

    Json stateOf(int d) { return device(d).expectOk("state"); }
    bool holdsInvoice(const Json& state, const std::string& id)
    {
        for (const Json& invoice : arrayForKey(objectForKey(state, "store"), "invoices"))
            if (stringForKey(invoice, "id") == id) return true;
        return false;
    }
    static std::optional<std::string> photoDriveIdIn(const Json& state, const std::string& receiptId)
    {
        for (const Json& receipt : arrayForKey(objectForKey(state, "store"), "revenues"))
            if (stringForKey(receipt, "id") == receiptId) return stringForKey(receipt, "imageDriveId");
        return std::nullopt;
    }
    bool keptInvoice(const Json& state, const std::string& id)
    {
        for (const Json& kept : arrayForKey(state, "kept"))
            for (const Json& invoice : arrayForKey(kept, "invoices"))
                if (stringForKey(invoice, "id") == id) return true;
        return false;
    }

    std::string fileId, ownersBackup, editorsBackup;
};

TEST_F(TwoDevicesSharing, OwnerAndEditorEditTheSharedFileAtOnce)
{
    save(1, "B-own", "the editor's own data");
    advanceAll(3);
    const auto ownersVersions = google.versions(ownersBackup);
    const auto editorsVersions = google.versions(editorsBackup);
    ASSERT_NE(editorsVersions.back().find("B-own"), std::string::npos);

    shareWithEditor("writer");
    EXPECT_EQ(objectForKey(stateOf(1), "sharing")["role"], 1);

    for (int round = 0; round < 3; ++round) {
        save(0, "A-" + std::to_string(round), "owner, round " + std::to_string(round));
        save(1, "B-" + std::to_string(round), "editor, round " + std::to_string(round));
        advanceAll(3);
        advanceAll(21);
        EXPECT_EQ(lostContents(states()), "") << "round " << round;
    }
    convergeAndCheck("owner and editor on the shared file");
    // Neither own backup took the shared document.
    EXPECT_EQ(google.versions(ownersBackup), ownersVersions);
    EXPECT_EQ(google.versions(editorsBackup), editorsVersions);
}

TEST_F(TwoDevicesSharing, TheOwnerDemotesTheEditorMidSession)
{
    shareWithEditor("writer");
    save(1, "B-1", "while an editor");
    advanceAll(3);
    ASSERT_NE(google.content(fileId).value_or("").find("B-1"), std::string::npos);

    google.share(fileId, kEditor, "reader");
    save(1, "B-late", "saved before the device learnt it"); // the screens still allowed it
    const std::size_t patches = google.api().countOf("PATCH", "/upload/drive/v3/files/" + fileId);
    advanceOnly(1, 3); // its upload reads the role first
    device(1).expectOk("settle");
    Json editor = stateOf(1);
    EXPECT_TRUE(truthForKey(objectForKey(editor, "drive"), "readOnly", false)) << editor.dump();
    EXPECT_EQ(objectForKey(editor, "sharing")["role"], 2);
    EXPECT_NE(stringForKey(objectForKey(editor, "drive"), "status").value_or("").find("Quyền: Người xem"),
              std::string::npos);
    EXPECT_EQ(google.api().countOf("PATCH", "/upload/drive/v3/files/" + fileId), patches)
        << "no further upload";
    EXPECT_EQ(google.content(fileId).value_or("").find("B-late"), std::string::npos);

    // The viewer still pulls the owner's changes; its unsent save is kept aside, not lost.
    save(0, "A-1", "the owner goes on");
    advanceAll(3);
    advanceAll(21);
    editor = stateOf(1);
    EXPECT_TRUE(holdsInvoice(editor, "A-1"));
    EXPECT_TRUE(keptInvoice(editor, "B-late"));
    EXPECT_EQ(objectForKey(editor, "store"), parseJson(google.content(fileId).value_or("")).value_or(Json()));
    EXPECT_EQ(lostContents(states()), "");
    EXPECT_EQ(google.api().countOf("PATCH", "/upload/drive/v3/files/" + fileId), patches + 1)
        << "the owner's";
}

TEST_F(TwoDevicesSharing, TheOwnerStopsSharingAndTheEditorsOwnBackupSurvives)
{
    save(1, "B-own", "the editor's own data");
    advanceAll(3);
    const auto editorsVersions = google.versions(editorsBackup);

    shareWithEditor("writer");
    save(1, "B-shared", "made in the shared file");
    advanceAll(3);
    ASSERT_NE(google.content(fileId).value_or("").find("B-shared"), std::string::npos);
    const auto sharedVersions = google.versions(fileId).size();

    google.unshare(fileId, kEditor); // the file is not found any more for the editor (404)
    advanceAll(21);                  // the check meets the 404 and ends shared mode quietly
    Json editor = stateOf(1);
    EXPECT_FALSE(truthForKey(objectForKey(editor, "drive"), "sharedMode", true));
    advanceAll(21); // the next check pulls the own backup
    editor = stateOf(1);
    EXPECT_EQ(google.versions(editorsBackup), editorsVersions) << "the own backup stays untouched";
    EXPECT_TRUE(holdsInvoice(editor, "B-own"));
    EXPECT_FALSE(holdsInvoice(editor, "B-shared"));
    EXPECT_TRUE(keptInvoice(editor, "B-shared")) << "the shared records are kept";
    EXPECT_EQ(lostContents(states()), "");

    // From now on the editor's changes go into its own backup only.
    save(1, "B-after", "private again");
    advanceAll(3);
    EXPECT_NE(google.content(editorsBackup).value_or("").find("B-after"), std::string::npos);
    EXPECT_EQ(google.content(editorsBackup).value_or("").find("B-shared"), std::string::npos);
    EXPECT_EQ(google.versions(fileId).size(), sharedVersions);
}

TEST_F(TwoDevicesSharing, AnEditRightAfterTheEndOfSharingLandsOnTopOfTheOwnBackup)
{
    save(1, "B-own", "the editor's own data");
    advanceAll(3);
    save(0, "A-1", "the owner's data");
    advanceAll(3);
    shareWithEditor("writer");
    ASSERT_TRUE(holdsInvoice(stateOf(1), "A-1"));

    google.unshare(fileId, kEditor);
    advanceAll(21); // the check meets the 404 and ends shared mode quietly
    ASSERT_FALSE(truthForKey(objectForKey(stateOf(1), "drive"), "sharedMode", true));
    // Before the own backup has been pulled the editor saves, and the app is closed and opened.
    save(1, "B-after", "saved while the owner's data still showed");
    device(1).expectOk("restart");
    advanceAll(3);
    advanceAll(3);

    const std::string backup = google.content(editorsBackup).value_or("");
    EXPECT_NE(backup.find("B-own"), std::string::npos) << backup;
    EXPECT_NE(backup.find("B-after"), std::string::npos) << backup;
    EXPECT_EQ(backup.find("A-1"), std::string::npos) << "the owner's data stays out of it";
    const Json editor = stateOf(1);
    EXPECT_TRUE(holdsInvoice(editor, "B-own"));
    EXPECT_TRUE(holdsInvoice(editor, "B-after"));
    EXPECT_FALSE(holdsInvoice(editor, "A-1"));
    EXPECT_EQ(objectForKey(editor, "store"), parseJson(backup).value_or(Json()));
    EXPECT_EQ(lostContents(states()), "");
}

TEST_F(TwoDevicesSharing, AReceiptPhotoMadeOnOneDeviceAppearsOnTheOther)
{
    shareWithEditor("writer");
    device(0).expectOk("photo R1 from the owner");
    device(0).expectOk("settle");
    advanceAll(3);  // the recorded Drive id goes up with the document
    advanceAll(21); // the editor pulls it
    const Json editor = stateOf(1);
    EXPECT_FALSE(stringForKey(objectForKey(editor, "photos"), "R1.jpg"));
    const auto photos = google.filesNamed("revenue-R1.jpg");
    ASSERT_EQ(photos.size(), 1u);
    ASSERT_EQ(photoDriveIdIn(editor, "R1"), photos[0]);

    // The photo lies in the owner's folder: the editor sees it once the owner shared it.
    Json fetched = device(1).send("fetchphoto R1");
    EXPECT_FALSE(fetched.value("ok", true)) << fetched.dump();
    EXPECT_FALSE(stringForKey(objectForKey(stateOf(1), "photos"), "R1.jpg"));
    google.share(photos[0], kEditor, "reader");
    device(1).expectOk("fetchphoto R1");
    EXPECT_EQ(stringForKey(objectForKey(stateOf(1), "photos"), "R1.jpg"), "from the owner");
    EXPECT_EQ(lostContents(states()), "");
    convergeAndCheck("a photo on the shared file");
}

class TwoDevicesOneAccountPhotos : public TwoDevicesSharing {
  protected:
    void SetUp() override
    {
        TwoDevicesTest::SetUp();
        if (HasFatalFailure()) return;
        signInAs(0, kOwner);
        signInAs(1, kOwner);
    }
};

TEST_F(TwoDevicesOneAccountPhotos, APhotoMadeOnOneDeviceAppearsOnTheOther)
{
    device(0).expectOk("photo R1 taken on A");
    device(0).expectOk("settle");
    advanceAll(3);
    advanceAll(21);
    const Json b = device(1).expectOk("state");
    ASSERT_TRUE(photoDriveIdIn(b, "R1"));
    device(1).expectOk("fetchphoto R1");
    EXPECT_EQ(stringForKey(objectForKey(device(1).expectOk("state photos"), "photos"), "R1.jpg"),
              "taken on A");
    EXPECT_EQ(google.filesNamed("revenue-R1.jpg").size(), 1u);
    convergeAndCheck("a photo on one account");
}

} // namespace
