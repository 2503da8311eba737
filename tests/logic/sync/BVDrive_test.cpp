/*
 * Tests what the shared BVDrive does with a document that has already been downloaded, and the
 * state around it: the held copy, the pending upload, the known remote time, read-only mode, the
 * status text and photo fetches. Remote documents are handed straight to BVDrive; one that meets a
 * dirty form is held, and is applied on a later attempt once the form is clean. Applying goes
 * through a worker, so tests call awaitWorker() before looking at the store, while status
 * notifications arrive when the main loop runs. BVDrive, UserDefaults and the secret store are
 * shared state, so tests that loop over a table put back what the previous case left.
 */
#include "SyncTestFixture.h"

#include "Dates.h"

namespace {

// Fixture whose formDirty flag plays the part of an open form with unsaved typing. It has an
// effect after installForm() has been called.
class BVDriveTest : public SyncTest {
  protected:
    BVDrive& drive = BVDrive::shared();
    bool formDirty = false;
    void installForm()
    {
        // The flag is read on each question, not copied, so a test can change formDirty after
        // installing the checker and the next decision sees it.
        drive.setFormDirtyChecker([this] { return formDirty; });
    }
};

TEST_F(BVDriveTest, SignedInOnlyWithANonEmptyRefreshToken)
{
    EXPECT_FALSE(drive.isSignedIn());
    // An empty token is stored first to show that the key being present is not enough.
    SecretStore::shared().set(SyncSettings::driveSecretService(), "refresh_token", "");
    EXPECT_FALSE(drive.isSignedIn());
    signInToGoogle();
    EXPECT_TRUE(drive.isSignedIn());
    EXPECT_EQ(drive.statusText().rfind("Đã đăng nhập", 0), 0u);
}

TEST_F(BVDriveTest, StartWhileSignedOutSchedulesNothing)
{
    // A pending upload is the state most likely to make start() arm a timer, so the test sets one
    // while signed out.
    UserDefaults::standard().set("bv_drive_pending", true);
    drive.start();
    EXPECT_EQ(loop_->pendingTimerCount(), 0u);
    // Moves time well forward, so that work scheduled for later would show up as well as work done
    // at once.
    loop_->advance(60);
    EXPECT_EQ(posted(BVDriveStatusChangedNotification), 0);
    EXPECT_EQ(drive.statusText(), "Chưa đăng nhập Google");
}

// Without a checker the form counts as clean, so the document is applied. Held and applied are
// opposites in every check: a held copy leaves the local invoice, posts no pull notification and
// records no sync time.
TEST_F(BVDriveTest, DownloadedDocumentIsHeldWhileTheFormIsDirtyAndAppliedWhenClean)
{
    struct Case {
        const char* name;
        bool installChecker;
        bool dirty;
        bool held;
    };
    const Case cases[] = {
        {"no form", false, false, false},
        {"clean form", true, false, false},
        {"dirty form", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        drive.resetForTesting();
        BVStore::replaceStoreWithSyncData(documentWithInvoice("LOCAL"));
        // The clean cases record a sync time; left in place, it would make the dirty case look as
        // if it had synced.
        UserDefaults::standard().remove("bv_drive_last_sync");
        clearPosted();
        formDirty = c.dirty;
        if (c.installChecker) installForm();

        drive.holdOrApplyRemoteData(documentWithInvoice("REMOTE"), 1000.0, std::string("F1"));
        awaitWorker();

        EXPECT_EQ(drive.hasPendingRemoteData(), c.held);
        EXPECT_EQ(storedInvoiceId(), c.held ? "LOCAL" : "REMOTE");
        EXPECT_EQ(posted(BVDriveDidPullRemoteNotification), c.held ? 0 : 1);
        EXPECT_EQ(drive.lastSyncDate().has_value(), !c.held);
        // The status change is delivered by the main loop, so it is counted after the loop has
        // run.
        loop_->runPending();
        EXPECT_GE(posted(BVDriveStatusChangedNotification), 1);
    }
}

TEST_F(BVDriveTest, HeldCopyWaitsForACleanFormThenRecordsTheSync)
{
    UserDefaults::standard().set("bv_drive_folder_file_id", "F1"); // the file in use
    installForm();
    formDirty = true;
    drive.setPending(true);
    // Both copies arrive while the form is dirty, so the second has to replace the first in the
    // single held slot.
    drive.holdOrApplyRemoteData(documentWithInvoice("OLDER"), 500.0, std::string("F1"));
    drive.holdOrApplyRemoteData(documentWithInvoice("NEWER"), 900.0, std::string("F1"));

    drive.applyPendingRemoteIfPossible();
    EXPECT_TRUE(drive.hasPendingRemoteData());
    // Empty because this test put no invoice in the store, so any id here would come from a copy
    // applied too early.
    EXPECT_EQ(storedInvoiceId(), "");
    EXPECT_EQ(posted(BVDriveDidPullRemoteNotification), 0);

    formDirty = false;
    drive.applyPendingRemoteIfPossible();
    awaitWorker();
    EXPECT_FALSE(drive.hasPendingRemoteData());
    EXPECT_EQ(storedInvoiceId(), "NEWER"); // only the later copy was kept
    EXPECT_EQ(posted(BVDriveDidPullRemoteNotification), 1);
    EXPECT_FALSE(drive.hasPendingUpload());
    ASSERT_TRUE(drive.lastSyncDate());
    // Two clocks are kept apart: the last sync is the local time of applying, while the time known
    // for F1 is the 900 that came with the document.
    EXPECT_DOUBLE_EQ(*drive.lastSyncDate(), loop_->now());
    EXPECT_EQ(drive.knownRemoteMtimeForFile(std::string("F1")), 900.0);

    drive.applyPendingRemoteIfPossible(); // nothing held any more
    EXPECT_EQ(posted(BVDriveDidPullRemoteNotification), 1);
}

// Applying a held copy is not instant, and the decision made at its start may be out of date by
// the time the worker is done. In both cases the first attempt must leave the store alone and keep
// the copy; the second attempt then applies it, or drops it because F2 is now in use and the copy
// came from F1.
TEST_F(BVDriveTest, WhatChangesWhileTheHeldCopyIsTakenInDecidesAgain)
{
    struct Case {
        const char* name;
        bool formMadeDirty;  // typing in the form before the copy is in
        bool otherFileInUse; // else the file stays in use
        bool appliedLater;   // once the form is clean again: applied, or dropped as another file's
    };
    const Case cases[] = {
        {"form made dirty", true, false, true},
        {"another file taken into use", false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        drive.resetForTesting();
        BVStore::replaceStoreWithSyncData(documentWithInvoice("LOCAL"));
        UserDefaults::standard().set("bv_drive_folder_file_id", "F1"); // the file in use
        clearPosted();
        installForm();
        // Dirty for the moment of arrival, so that the document is held and not applied at once;
        // clean again right after, so that the attempt below can begin.
        formDirty = true;
        drive.holdOrApplyRemoteData(documentWithInvoice("REMOTE"), 900.0, std::string("F1"));
        formDirty = false;

        // Keeps the worker from running, which opens a gap between the start of applying and its
        // end. The changes to the form and the file are made inside that gap.
        WorkerHold worker;
        bool done = false;
        drive.applyPendingRemoteIfPossible([&] { done = true; });
        EXPECT_TRUE(drive.driveBusy());
        formDirty = c.formMadeDirty;
        if (c.otherFileInUse) UserDefaults::standard().set("bv_drive_folder_file_id", "F2");
        worker.release();
        awaitWorker();
        // The completion runs even though nothing was applied, and the busy state ends with it, so
        // a caller waiting on either is not left hanging.
        EXPECT_TRUE(done);
        EXPECT_FALSE(drive.driveBusy());
        EXPECT_TRUE(drive.hasPendingRemoteData());
        EXPECT_EQ(storedInvoiceId(), "LOCAL");
        EXPECT_EQ(posted(BVDriveDidPullRemoteNotification), 0);

        formDirty = false;
        drive.applyPendingRemoteIfPossible();
        awaitWorker();
        EXPECT_EQ(storedInvoiceId(), c.appliedLater ? "REMOTE" : "LOCAL");
        EXPECT_FALSE(drive.hasPendingRemoteData());
        EXPECT_EQ(posted(BVDriveDidPullRemoteNotification), c.appliedLater ? 1 : 0);
    }
}

TEST_F(BVDriveTest, RefusedDocumentKeepsTheHeldCopyAndRecordsNothing)
{
    BVStore::replaceStoreWithSyncData(documentWithInvoice("LOCAL"));
    UserDefaults::standard().set("bv_drive_folder_file_id", "F1"); // the file in use
    installForm();
    formDirty = true;
    // Holding does not judge the content: this document is accepted as a held copy and refused
    // when it is applied. The refusal must not lose the copy or record a time, or the device would
    // count as up to date with something it never took in.
    drive.holdOrApplyRemoteData(R"({"revenues":[]})", 700.0, std::string("F1"));
    formDirty = false;

    drive.applyPendingRemoteIfPossible();
    awaitWorker();

    EXPECT_TRUE(drive.hasPendingRemoteData());
    EXPECT_EQ(storedInvoiceId(), "LOCAL");
    EXPECT_EQ(posted(BVDriveDidPullRemoteNotification), 0);
    EXPECT_FALSE(drive.lastSyncDate());
    EXPECT_FALSE(UserDefaults::standard().hasStoredValue("bv_drive_remote_mtime_known"));
    // Stays empty until the completion runs, and an empty optional does not equal false, so the
    // check below fails if no answer came.
    std::optional<bool> taken;
    drive.applyRemoteData("not json", 800.0, std::string("F1"), [&](bool ok) { taken = ok; });
    awaitWorker();
    EXPECT_EQ(taken, false);
}

// A local write beats a held remote copy when this device will upload it. Signed out, or as a
// cloud viewer, the write goes nowhere, so dropping the copy would lose the remote data with
// nothing to replace it.
TEST_F(BVDriveTest, LocalWriteDropsTheHeldCopyOnlyWhenThisDeviceUploads)
{
    struct Case {
        const char* name;
        bool signedIn;
        bool externalReadOnly;
        bool dropsAndMarksPending;
    };
    const Case cases[] = {
        {"signed out", false, false, false},
        {"signed in", true, false, true},
        {"signed in, cloud viewer", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Together with the pending flag below, this clears the previous case's sign-in, so that
        // c.signedIn alone decides.
        SecretStore::setShared(nullptr);
        UserDefaults::standard().set("bv_drive_pending", false);
        drive.resetForTesting();
        if (c.signedIn) signInToGoogle();
        drive.setExternalReadOnly(c.externalReadOnly);
        installForm();
        formDirty = true;
        drive.holdOrApplyRemoteData(documentWithInvoice("REMOTE"), 100.0, std::string("F1"));
        drive.start();
        loop_->runPending();
        // Forgets the notifications caused by the preparation, so the counts below come from the
        // write.
        clearPosted();

        ASSERT_TRUE(BVStore::writeTopLevelKey("note", "typed"));

        EXPECT_EQ(drive.hasPendingRemoteData(), !c.dropsAndMarksPending);
        EXPECT_EQ(drive.hasPendingUpload(), c.dropsAndMarksPending);
        EXPECT_EQ(posted(BVDriveStatusChangedNotification), 0); // announced later, on the main loop
        loop_->runPending();
        EXPECT_EQ(posted(BVDriveStatusChangedNotification) > 0, c.dropsAndMarksPending);
    }
}

// Read-only holds if the cloud flag is set, or if there is a non-empty shared file id and the role
// is 2. A role without a file does not count, and neither does a file without a role; the cloud
// flag wins even over role 0.
TEST_F(BVDriveTest, ReadOnlyFollowsTheCloudFlagAndTheSharedViewerRole)
{
    struct Case {
        const char* name;
        bool external;
        const char* sharedFile; // nullptr: no shared file
        int sharedRole;         // -1: key absent
        bool readOnly;
    };
    const Case cases[] = {
        {"private", false, nullptr, -1, false},
        {"cloud viewer", true, nullptr, -1, true},
        {"shared viewer", false, "S1", 2, true},
        {"shared editor", false, "S1", 1, false},
        {"shared file without a role", false, "S1", -1, false},
        {"viewer role left over without a file", false, nullptr, 2, false},
        {"empty shared file id", false, "", 2, false},
        {"shared owner who is a cloud viewer", true, "S1", 0, true},
    };
    auto& defaults = UserDefaults::standard();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both keys are removed first because a case may leave one unset, and "viewer role left
        // over without a file" depends on the file key being absent.
        defaults.remove("bv_drive_shared_file_id");
        defaults.remove("bv_drive_shared_role");
        if (c.sharedFile) defaults.set("bv_drive_shared_file_id", c.sharedFile);
        if (c.sharedRole >= 0) defaults.set("bv_drive_shared_role", c.sharedRole);
        drive.setExternalReadOnly(c.external);
        EXPECT_EQ(drive.readOnly(), c.readOnly);
    }
    // Changing the flag back and forth must stay silent, even after the loop has had its chance to
    // deliver something.
    loop_->runPending();
    EXPECT_EQ(posted(BVDriveStatusChangedNotification), 0);
}

// The remote time counts only for the file it was recorded with; for other files the answer falls
// back to the last sync time. After 300 is stored for F1, F1 gives 300 while F2 gives 100. With
// neither value stored there is no answer at all.
TEST_F(BVDriveTest, KnownRemoteTimeBelongsToItsFile)
{
    auto& defaults = UserDefaults::standard();
    defaults.set("bv_drive_last_sync", 100.0);
    defaults.set("bv_drive_remote_mtime_known", 200.0);
    // A time stored without a file name is accepted for a named file, but not when the caller has
    // no file: the next line gets the last sync, 100.
    EXPECT_EQ(drive.knownRemoteMtimeForFile(std::string("F1")), 200.0); // no file recorded yet
    EXPECT_EQ(drive.knownRemoteMtimeForFile(std::nullopt), 100.0);

    drive.setKnownRemoteMtime(300.0, std::string("F1"));
    EXPECT_EQ(drive.knownRemoteMtimeForFile(std::string("F1")), 300.0);
    EXPECT_EQ(drive.knownRemoteMtimeForFile(std::string("F2")), 100.0);

    drive.setKnownRemoteMtime(std::nullopt, std::string("F2")); // no time: nothing changes
    // Had the file name been changed without a time, F1's 300 would now pass for F2's.
    EXPECT_EQ(defaults.stringForKey("bv_drive_remote_mtime_file"), "F1");

    defaults.remove("bv_drive_remote_mtime_known");
    EXPECT_EQ(drive.knownRemoteMtimeForFile(std::string("F1")), 100.0);
    defaults.remove("bv_drive_last_sync");
    EXPECT_FALSE(drive.knownRemoteMtimeForFile(std::string("F1")));
}

TEST_F(BVDriveTest, StatusTextLines)
{
    // Built from local time, so the expected "09:05 01/05/2024" does not depend on the machine's
    // time zone.
    const double synced = makeLocalDate(2024, 5, 1, 9, 5);
    struct Case {
        const char* name;
        bool signedIn;
        // Keys and values written to UserDefaults for the case. Keys it leaves out are absent,
        // which is how the missing address and the unknown owner are tested.
        std::map<std::string, Json> stored;
        std::string text;
    };
    const Case cases[] = {
        {"signed out", false, {{"bv_drive_email", "a@x.vn"}}, "Chưa đăng nhập Google"},
        {"never synced, private",
         true,
         {{"bv_drive_email", "a@x.vn"}},
         "Đã đăng nhập: a@x.vn\nChưa đồng bộ lần nào\nChế độ: Riêng tư (chỉ mình bạn)"},
        {"no address, synced, pending",
         true,
         {{"bv_drive_last_sync", synced}, {"bv_drive_pending", true}},
         "Đã đăng nhập\nĐồng bộ gần nhất: 09:05 01/05/2024\nCó thay đổi đang chờ đồng bộ\n"
         "Chế độ: Riêng tư (chỉ mình bạn)"},
        {"sharing my file",
         true,
         {{"bv_drive_shared_file_id", "S"}, {"bv_drive_shared_mine", true}},
         "Đã đăng nhập\nChưa đồng bộ lần nào\nChế độ: Đang chia sẻ dữ liệu của bạn (Chủ dữ liệu)"},
        {"viewer of another's file",
         true,
         {{"bv_drive_shared_file_id", "S"},
          {"bv_drive_shared_role", 2},
          {"bv_drive_shared_owner_email", "o@x.vn"}},
         "Đã đăng nhập\nChưa đồng bộ lần nào\nChế độ: Đang xem dữ liệu của o@x.vn\n"
         "Quyền: Người xem — chỉ xem & xuất, không sửa"},
        {"editor of an unknown owner's file",
         true,
         {{"bv_drive_shared_file_id", "S"}, {"bv_drive_shared_role", 1}},
         "Đã đăng nhập\nChưa đồng bộ lần nào\nChế độ: Đang xem dữ liệu của người khác\n"
         "Quyền: Người chỉnh sửa — sửa được như chủ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Must list each key that a case can store; one left out would carry its line of text into
        // the following cases.
        for (const char* key :
             {"bv_drive_email", "bv_drive_last_sync", "bv_drive_pending", "bv_drive_shared_file_id",
              "bv_drive_shared_mine", "bv_drive_shared_role", "bv_drive_shared_owner_email"})
            UserDefaults::standard().remove(key);
        SecretStore::setShared(nullptr);
        if (c.signedIn) signInToGoogle();
        for (const auto& [key, value] : c.stored)
            UserDefaults::standard().set(key, value);
        EXPECT_EQ(drive.statusText(), c.text);
    }
}

} // namespace

namespace {

// Fixture for photo fetches. answers keeps each reply in order of arrival, so a fetch that replied
// twice would show up as an extra entry.
class BVDrivePhotoTest : public SyncTest {
  protected:
    BVDrive& drive = BVDrive::shared();
    std::vector<bool> answers;
    void fetch(const std::string& recordId, const std::string& driveId)
    {
        drive.fetchRevenuePhotoForRecordId(recordId, driveId, [this](bool ok) { answers.push_back(ok); });
    }
};

TEST_F(BVDrivePhotoTest, SignedOutTheFetchAnswersFalseOnceAndTheUploadChangesNothing)
{
    const Json record = {{"id", "R1"}, {"ts", 1.0}, {"tonsSold", 2.0}, {"imageFile", "R1.jpg"}};
    ASSERT_TRUE(BVStore::upsertRevenue(record));
    // The photo is already on the device, yet the signed-out fetch below answers false: being
    // signed in is required before a local file counts.
    writeText(BVStore::revenueImagesDirectory() / "R1.jpg", "jpeg");
    // The whole sync document is compared afterwards, so any change the upload call made to the
    // record would be seen.
    const std::string before = BVStore::syncFileData();
    clearPosted();

    fetch("R1", "D1");
    drive.uploadRevenuePhotoForRecordId("R1");
    EXPECT_TRUE(answers.empty()) << "answered on the main run loop, not inside the call";
    loop_->advance(1);
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_EQ(BVStore::syncFileData(), before);
    EXPECT_EQ(posted(BVDriveStatusChangedNotification), 0);

    // Signed in, a photo already on the device answers true without a transfer; empty ids answer false.
    signInToGoogle();
    answers.clear();
    fetch("R1", "D1");
    fetch("", "D1");
    fetch("R1", "");
    // A fetch without a callback must be accepted too. It adds no answer, which is why four calls
    // give three entries.
    drive.fetchRevenuePhotoForRecordId("R1", "D1", nullptr);
    loop_->advance(1);
    EXPECT_EQ(answers, (std::vector<bool>{true, false, false}));
}

} // namespace
