// After leaving someone else's shared file the store still holds that account's document: nothing
// may be uploaded into the own backup before it has been pulled, whatever asks for the upload, and
// an edit made in between reaches the own backup after the pull instead of being lost.
#include "GoogleAccountsFixture.h"

#include "BVSyncGate.h"

#include <filesystem>
#include <set>

namespace {

using Ids = std::set<std::string>;

class BVDriveOwnPullTest : public GoogleAccountsTest {
  protected:
    std::string shared, own;

    // The editor's device with its own backup, working in the owner's shared file.
    void inOthersFile()
    {
        shared = ownersSharedFile(document("SHARED"));
        signInAs(editor);
        own = ownBackup(editor, document("OWN"));
        drive.start();
        settle();
        ASSERT_EQ(storedIds(), Ids{"OWN"});
        ASSERT_TRUE(connect(shared).ok);
        ASSERT_EQ(storedIds(), Ids{"SHARED"});
    }
    // Drive answers nothing about the own backup: its lookup and its download fail.
    void ownBackupUnreachable()
    {
        google.api().failWith("GET", "/drive/v3/files/" + own, 503, "unreachable");
    }

    static void addInvoice(const std::string& id)
    {
        Json invoices = BVStore::loadInvoices();
        invoices.push_back({{"id", id}});
        ASSERT_TRUE(BVStore::saveInvoices(invoices));
    }
    static Ids idsIn(const std::optional<std::string>& content)
    {
        Ids ids;
        const auto document = content ? parseJson(*content) : std::nullopt;
        for (const Json& invoice : arrayForKey(document.value_or(Json::object()), "invoices"))
            ids.insert(stringForKey(invoice, "id").value_or(""));
        return ids;
    }
    static Ids storedIds() { return idsIn(BVStore::syncFileData()); }
    Ids ownBackupIds() { return idsIn(google.content(own)); }

    // Time passes: the debounce, the poll and every answer on the way.
    void wait(double seconds)
    {
        loop_->advance(seconds);
        settle();
    }
    static bool kept(const std::string& id)
    {
        std::error_code ec;
        for (std::filesystem::directory_iterator it(BVSyncGate::keptRecordsDir(), ec), end; !ec && it != end;
             it.increment(ec))
            if (readFile(it->path()).value_or("").find('"' + id + '"') != std::string::npos) return true;
        return false;
    }
};

TEST_F(BVDriveOwnPullTest, AnEditWhileTheOwnBackupIsUnreachableNeverGoesUpOverIt)
{
    // Each way of leaving the other account's file.
    const struct {
        const char* name;
        int status; // the shared file's answer that ends sharing; 0: the user disconnects
    } cases[] = {{"disconnect", 0}, {"stopped sharing", 404}, {"refused", 403}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        google.api().clearFaults();
        inOthersFile();
        ownBackupUnreachable();
        if (c.status == 0) {
            drive.disconnectSharing();
        } else {
            google.api().failWith(
                "GET", "/drive/v3/files/" + shared, c.status,
                FakeGoogle::driveError(c.status, c.status == 404 ? "notFound" : "forbidden"), 1);
            drive.checkForRemoteUpdateNow();
        }
        settle();
        ASSERT_FALSE(drive.sharedMode());
        EXPECT_TRUE(drive.mustPullOwnBackupFirst());
        const auto ownVersions = google.versions(own).size();

        // The edit, then the debounced upload, a manual backup and polls: all of them pull first.
        addInvoice("EDIT");
        EXPECT_TRUE(drive.hasPendingUpload());
        wait(3);
        const Outcome manual = backup();
        EXPECT_FALSE(manual.ok);
        EXPECT_EQ(manual.message.value_or("").rfind("HTTP 503", 0), 0u) << manual.message.value_or("");
        wait(21);
        EXPECT_EQ(google.versions(own).size(), ownVersions);
        EXPECT_EQ(ownBackupIds(), Ids{"OWN"});
        EXPECT_EQ(google.api().countOf("PATCH", "/upload/drive/v3/files/" + own), 0u);
        EXPECT_EQ(google.versions(shared).size(), 1u);
        EXPECT_EQ(storedIds(), (Ids{"SHARED", "EDIT"}));
        EXPECT_TRUE(drive.hasPendingUpload());
        EXPECT_TRUE(drive.mustPullOwnBackupFirst());

        // Drive answers again: the poll pulls the own backup with the edit on it, which then goes up.
        google.api().clearFaults();
        wait(21);
        EXPECT_FALSE(drive.mustPullOwnBackupFirst());
        EXPECT_EQ(storedIds(), (Ids{"OWN", "EDIT"}));
        EXPECT_TRUE(kept("SHARED"));
        wait(3);
        EXPECT_EQ(ownBackupIds(), (Ids{"OWN", "EDIT"}));
        EXPECT_FALSE(drive.hasPendingUpload());
        EXPECT_EQ(google.versions(shared).size(), 1u);

        // From now on uploads go straight into the own backup.
        addInvoice("LATER");
        wait(3);
        EXPECT_EQ(ownBackupIds(), (Ids{"OWN", "EDIT", "LATER"}));
        drive.signOut();
    }
}

TEST_F(BVDriveOwnPullTest, AnEditWhileTheOwnCheckRunsIsCarriedOntoThePulledBackup)
{
    inOthersFile();
    // The download of the own backup is held: the check started by disconnecting has not ended.
    google.api().holdAnswers("GET", "/drive/v3/files/" + own + "?alt=media", 1);
    drive.disconnectSharing();
    ASSERT_TRUE(loop_->runUntil([&] { return google.api().heldCount() == 1; }, 10));

    addInvoice("EDIT");
    loop_->advance(3); // the debounced upload finds the check running and waits
    loop_->runPending();
    EXPECT_EQ(google.versions(own).size(), 1u);

    clearPosted();
    google.api().releaseHeld();
    settle();
    EXPECT_FALSE(drive.mustPullOwnBackupFirst());
    EXPECT_EQ(storedIds(), (Ids{"OWN", "EDIT"}));
    EXPECT_EQ(posted(BVDriveDidPullRemoteNotification), 1);
    wait(3);
    EXPECT_EQ(ownBackupIds(), (Ids{"OWN", "EDIT"}));
    EXPECT_FALSE(drive.hasPendingUpload());
}

TEST_F(BVDriveOwnPullTest, AnOwnBackupWhoseParseWouldPassTheBoundIsRefusedAlsoWithEditsToCarry)
{
    inOthersFile();
    // Empty invoices take many times their size once parsed, numbers far less than the digits
    // they are written out with: as received the backup passes the bound of its parse; written
    // out again, with an edit put in, it would not.
    std::string content = R"({"version":2,"revenues":[],"invoices":[{})";
    for (int i = 1; i < 400000; ++i)
        content += ",{}";
    content += R"(],"n":[1e14)";
    for (int i = 1; i < 150000; ++i)
        content += ",1e14";
    content += "]}";
    JsonParseNotes received;
    received.treeLimit = jsonAnswerTreeLimit(content.size());
    ASSERT_FALSE(parseJson(content, &received));
    ASSERT_TRUE(received.tooLarge);
    google.updateContent(own, content);

    drive.disconnectSharing(); // its check finds no edit to carry, and the gate refuses the backup
    settle();
    ASSERT_TRUE(drive.mustPullOwnBackupFirst());
    addInvoice("EDIT");
    const Outcome outcome = backup();

    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.message, "Máy chủ trả dữ liệu không đọc được");
    EXPECT_EQ(storedIds(), (Ids{"SHARED", "EDIT"}));
    EXPECT_TRUE(drive.mustPullOwnBackupFirst());
    EXPECT_EQ(google.content(own), content); // nothing went up over it
}

TEST_F(BVDriveOwnPullTest, TheDutySurvivesARestart)
{
    inOthersFile();
    ownBackupUnreachable();
    drive.disconnectSharing();
    settle();
    addInvoice("EDIT");

    // The app closes before any upload and opens again.
    drive.resetForTesting();
    UserDefaults::resetStandard();
    drive.start(); // with the change pending it arms the upload, and still checks first
    settle();
    wait(3);
    EXPECT_TRUE(drive.mustPullOwnBackupFirst());
    EXPECT_EQ(ownBackupIds(), Ids{"OWN"});
    EXPECT_EQ(google.versions(own).size(), 1u);

    google.api().clearFaults();
    wait(21);
    wait(3);
    EXPECT_FALSE(drive.mustPullOwnBackupFirst());
    EXPECT_EQ(storedIds(), (Ids{"OWN", "EDIT"}));
    EXPECT_EQ(ownBackupIds(), (Ids{"OWN", "EDIT"}));
}

TEST_F(BVDriveOwnPullTest, UnsavedFormEditsHoldThePulledBackupAndNothingGoesUp)
{
    inOthersFile();
    installForm();
    formDirty = true;
    drive.disconnectSharing();
    settle();
    EXPECT_TRUE(drive.hasPendingRemoteData()); // the own backup waits for the form
    EXPECT_TRUE(drive.mustPullOwnBackupFirst());

    // A manual backup meanwhile pulls again, holds again and says why it sent nothing.
    const Outcome manual = backup();
    EXPECT_FALSE(manual.ok);
    EXPECT_EQ(manual.message,
              "Đã tải bản sao lưu của bạn trên Drive nhưng phiếu đang sửa chưa lưu — hãy lưu hoặc "
              "làm mới phiếu rồi sao lưu lại.");
    EXPECT_EQ(google.versions(own).size(), 1u);

    // Saving the form drops the held copy; its upload pulls the backup anew and keeps the invoice.
    formDirty = false;
    addInvoice("FORM");
    EXPECT_FALSE(drive.hasPendingRemoteData());
    wait(3);
    EXPECT_EQ(storedIds(), (Ids{"OWN", "FORM"}));
    wait(3);
    EXPECT_EQ(ownBackupIds(), (Ids{"OWN", "FORM"}));
    EXPECT_EQ(google.versions(shared).size(), 1u);
}

TEST_F(BVDriveOwnPullTest, ResettingTheFormAppliesTheHeldBackupWithTheEditsMadeSince)
{
    inOthersFile();
    installForm();
    formDirty = true;
    drive.disconnectSharing();
    settle();
    ASSERT_TRUE(drive.hasPendingRemoteData());
    // A receipt saved elsewhere while the form stays dirty drops the held copy; its upload holds
    // the pulled backup again.
    Json receipt = {{"id", "R1"}, {"tonsSold", 2}};
    ASSERT_TRUE(BVStore::saveRevenues(Json::array({receipt})));
    wait(3);
    ASSERT_TRUE(drive.hasPendingRemoteData());
    EXPECT_EQ(google.versions(own).size(), 1u);

    formDirty = false;
    drive.applyPendingRemoteIfPossible();
    awaitWorker();
    EXPECT_EQ(storedIds(), Ids{"OWN"});
    ASSERT_EQ(BVStore::loadRevenues().size(), 1u);
    EXPECT_EQ(stringForKey(BVStore::loadRevenues()[0], "id"), "R1");
    wait(3);
    EXPECT_NE(google.content(own).value_or("").find("\"R1\""), std::string::npos);
    EXPECT_EQ(ownBackupIds(), Ids{"OWN"});
}

TEST_F(BVDriveOwnPullTest, WithoutAnOwnBackupTheLocalDocumentBecomesIt)
{
    shared = ownersSharedFile(document("SHARED"));
    signInAs(editor);
    drive.start();
    settle();
    ASSERT_TRUE(connect(shared).ok);
    // The upload's lookup meets the end of sharing: no check runs after it.
    addInvoice("EDIT");
    google.api().failWith("GET", "/drive/v3/files/" + shared, 404, FakeGoogle::driveError(404, "notFound"),
                          1);
    EXPECT_FALSE(backup().ok);
    ASSERT_FALSE(drive.sharedMode());
    ASSERT_TRUE(drive.mustPullOwnBackupFirst());

    addInvoice("AFTER");
    wait(3);
    EXPECT_FALSE(drive.mustPullOwnBackupFirst());
    const auto created = BVDrive::storedDriveId(kBVDriveFolderFileIdKey);
    ASSERT_TRUE(created);
    EXPECT_NE(*created, shared);
    EXPECT_EQ(idsIn(google.content(*created)), (Ids{"SHARED", "EDIT", "AFTER"}));
    EXPECT_EQ(google.versions(shared).size(), 1u);
}

TEST_F(BVDriveOwnPullTest, ARestoreIsThePullAndEndsTheDuty)
{
    inOthersFile();
    ownBackupUnreachable();
    drive.disconnectSharing();
    settle();
    addInvoice("EDIT");
    google.api().clearFaults();

    Outcome restored;
    drive.restoreNowWithCompletion(recorder(restored));
    settle();
    ASSERT_TRUE(restored.ok) << restored.message.value_or("");
    EXPECT_FALSE(drive.mustPullOwnBackupFirst());
    EXPECT_EQ(storedIds(), Ids{"OWN"}); // a restore replaces what was not uploaded, as always
    EXPECT_TRUE(kept("EDIT"));
    wait(3);
    EXPECT_EQ(ownBackupIds(), Ids{"OWN"});
}

TEST_F(BVDriveOwnPullTest, TheOwnerLeavingTheirOwnSharedFileUploadsAtOnce)
{
    signInAs(owner);
    own = ownBackup(owner, document("PRE-SHARING"));
    drive.start();
    settle();
    loop_->advance(5);
    ASSERT_TRUE(BVStore::saveInvoices(Json::array({{{"id", "NEWEST"}}})));
    ASSERT_TRUE(enableSharing().ok);
    wait(3);

    drive.disconnectSharing();
    settle();
    EXPECT_FALSE(drive.mustPullOwnBackupFirst());
    addInvoice("EDIT");
    wait(3);
    EXPECT_EQ(ownBackupIds(), (Ids{"NEWEST", "EDIT"}));
    EXPECT_EQ(storedIds(), (Ids{"NEWEST", "EDIT"}));
}

} // namespace
