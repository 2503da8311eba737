// Receipt photos on Drive against the fake Google: upload into the backup folder, the catch-up,
// the queue with the backup, and the download with its checks.
#include "GoogleAccountsFixture.h"

#include "BVDriveEncoders.h"

#include <filesystem>

namespace {

// The upload and fetch helpers let the loop settle before they return, so a test sees the finished
// result. A test that has to act in the middle of a transfer calls drive itself and holds one of
// the answers of the fake Google.
class BVDrivePhotosTest : public GoogleAccountsTest {
  protected:
    // The content starts with the bytes that open a JPEG file, because a download without them is
    // refused. The tag after them lets a test tell which of two photos ended up in a place. It is
    // no image that could be decoded.
    static std::string jpeg(const std::string& tag)
    {
        return std::string("\xFF\xD8\xFF\xE0", 4) + "JFIF " + tag;
    }
    static std::filesystem::path photoPath(const std::string& name)
    {
        return BVStore::revenueImagesDirectory() / name;
    }

    // A receipt with a photo file on this device (and a Drive id when given).
    void receiptWithPhoto(const std::string& id, std::optional<std::string> driveId = std::nullopt,
                          bool writeFile = true)
    {
        // The record names its photo file even when writeFile is false, which gives a receipt
        // whose photo is missing on this device.
        Json record = {{"id", id}, {"tonsSold", 2.0}, {"imageFile", id + ".jpg"}};
        if (driveId) record["imageDriveId"] = *driveId;
        ASSERT_TRUE(BVStore::upsertRevenue(record));
        if (writeFile) ASSERT_TRUE(writeFileAtomically(photoPath(id + ".jpg"), jpeg(id)).ok);
    }
    std::optional<std::string> driveIdOf(const std::string& id)
    {
        return stringForKey(BVStore::revenueWithId(id), "imageDriveId");
    }
    void upload(const std::string& id)
    {
        drive.uploadRevenuePhotoForRecordId(id);
        settle();
    }
    struct Fetch {
        int calls = 0;
        bool ok = false;
    };
    // The completion writes into a local variable, so it has to run before the return, which is
    // what settle() is for. Counting the calls shows an answer that is missing or given twice,
    // which ok alone would hide.
    Fetch fetch(const std::string& recordId, const std::string& driveId)
    {
        Fetch result;
        drive.fetchRevenuePhotoForRecordId(recordId, driveId, [&result](bool ok) {
            ++result.calls;
            result.ok = ok;
        });
        settle();
        return result;
    }
    // Counts whatever lies in the folder, whatever its name, so a partly written or misnamed
    // download is noticed too. The iterator throws if the folder does not exist.
    std::size_t photoFilesInFolder()
    {
        std::size_t n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(BVStore::revenueImagesDirectory())) {
            (void)entry;
            ++n;
        }
        return n;
    }
};

TEST_F(BVDrivePhotosTest, AnUploadMakesThePhotoInTheBackupFolderAndRecordsItsId)
{
    signInAs(owner);
    receiptWithPhoto("R1");
    clearPosted();
    upload("R1");

    const auto files = google.filesNamed("revenue-R1.jpg");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(google.content(files[0]), jpeg("R1"));
    const auto folders = google.filesNamed("Kavoli");
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ((*google.metadata(files[0]))["parents"], Json::array({folders[0]}));
    EXPECT_EQ(driveIdOf("R1"), files[0]);
    EXPECT_GE(posted(BVDriveStatusChangedNotification), 1);
    EXPECT_TRUE(drive.photoUploadsQueued().empty());

    // The requests: the folder, the photo's lookup by name in it, the multipart create.
    const auto log = google.api().requestLog();
    ASSERT_GE(log.size(), 2u);
    // Taken from the end of the log, because the requests about the folder come before it and
    // their number does not matter here. The create is the last entry and the lookup the one
    // before it.
    const LoggedRequest& lookup = log[log.size() - 2];
    EXPECT_EQ(lookup.path, "/drive/v3/files");
    // The query is compared in its encoded form. Limiting it to the folder keeps a file of the
    // same name elsewhere on the Drive from being taken for this receipt's photo.
    EXPECT_EQ(
        lookup.rawQuery,
        "q=" + BVURLEncode("name='revenue-R1.jpg' and '" + folders[0] + "' in parents and trashed=false") +
            "&fields=files(id,name)");
    const LoggedRequest& create = log.back();
    EXPECT_EQ(create.method, "POST");
    EXPECT_EQ(create.path, "/upload/drive/v3/files");
    EXPECT_EQ(create.rawQuery, "uploadType=multipart");
    ASSERT_EQ(create.body.rfind("--brevana-photo-", 0), 0u);
    // The first line of the body is two dashes, the boundary and CRLF. With a boundary of 14 + 16
    // = 30 characters the CRLF is found at 32, and substr(2, 30) leaves out the dashes.
    const std::string boundary = create.body.substr(2, create.body.find("\r\n") - 2);
    EXPECT_EQ(boundary.size(), std::string("brevana-photo-").size() + 16);
    // The whole body is compared, because a multipart reader depends on the exact CRLFs, the blank
    // line before the content of a part and the two dashes that close the last boundary.
    EXPECT_EQ(create.body, "--" + boundary + "\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n" +
                               R"({"name":"revenue-R1.jpg","parents":[")" + folders[0] + R"("]})" + "\r\n--" +
                               boundary + "\r\nContent-Type: image/jpeg\r\n\r\n" + jpeg("R1") + "\r\n--" +
                               boundary + "--\r\n");

    // Asked again: the record has its Drive id, nothing is sent.
    google.api().clearLog();
    upload("R1");
    EXPECT_EQ(apiRequests(), 0u);
}

TEST_F(BVDrivePhotosTest, ThePhotoIsReadOnTheWorkerBeforeAnythingIsSent)
{
    signInAs(owner);
    receiptWithPhoto("R1");
    google.api().clearLog();

    // While the worker is held, the read of the photo can be queued but not finished. Two pending
    // items are the hold itself and that read; a read on the main thread would leave the count at
    // one.
    WorkerHold worker;
    drive.uploadRevenuePhotoForRecordId("R1");
    EXPECT_TRUE(loop_->runUntil([] { return BackgroundWork::pendingCount() >= 2; }, 5))
        << "the photo was read on the main thread";
    // The body cannot be built without the photo's bytes, and the folder and name lookups have not
    // been sent ahead of the read either.
    EXPECT_EQ(apiRequests(), 0u);
    worker.release();
    settle();

    const auto files = google.filesNamed("revenue-R1.jpg");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(google.content(files[0]), jpeg("R1"));
    EXPECT_EQ(driveIdOf("R1"), files[0]);
}

TEST_F(BVDrivePhotosTest, AnExistingPhotoOfTheReceiptIsOverwrittenInPlace)
{
    signInAs(owner);
    const std::string folder = google.addFile(owner, "Kavoli", "", "", "application/vnd.google-apps.folder");
    // The photo already on Drive has other bytes under the name this receipt's upload uses, so the
    // checks below can tell an overwrite from a file left as it was.
    const std::string existing =
        google.addFile(owner, "revenue-R1.jpg", jpeg("other device"), folder, "image/jpeg");
    receiptWithPhoto("R1");
    google.api().clearLog();
    upload("R1");

    EXPECT_EQ(google.filesNamed("revenue-R1.jpg").size(), 1u);
    EXPECT_EQ(google.content(existing), jpeg("R1"));
    EXPECT_EQ(driveIdOf("R1"), existing);
    const auto log = google.api().requestLog();
    ASSERT_FALSE(log.empty());
    // The file found by the lookup has its name and folder already, so the request carries the
    // photo's bytes alone and goes to that file's id. A second create would leave two files of one
    // name.
    EXPECT_EQ(log.back().method, "PATCH");
    EXPECT_EQ(log.back().path, "/upload/drive/v3/files/" + existing);
    EXPECT_EQ(log.back().rawQuery, "uploadType=media");
}

TEST_F(BVDrivePhotosTest, NothingIsSentWhenThereIsNothingToSendOrNoRightToSend)
{
    // In each case arrange sets up the obstacle and recordId is what the upload is then asked for.
    // The two differ in the first case, where the receipt is complete but the id passed is empty.
    const struct {
        const char* name;
        std::function<void()> arrange;
        std::string recordId;
    } cases[] = {
        {"no id", [this] { receiptWithPhoto("R1"); }, ""},
        {"signed out",
         [this] {
             receiptWithPhoto("R1");
             drive.signOut();
         },
         "R1"},
        {"read-only",
         [this] {
             receiptWithPhoto("R1");
             drive.setExternalReadOnly(true);
         },
         "R1"},
        {"a Drive id already", [this] { receiptWithPhoto("R1", std::string("D1")); }, "R1"},
        {"no photo file name",
         [] {
             // The photo lies under the name that the id would give, yet the record names no file.
             // An upload goes by the record and does not guess the name, unlike a download, which
             // falls back to the id.
             ASSERT_TRUE(BVStore::upsertRevenue({{"id", "R1"}, {"tonsSold", 1.0}, {"imageFile", nullptr}}));
             ASSERT_TRUE(writeFileAtomically(photoPath("R1.jpg"), jpeg("R1")).ok);
         },
         "R1"},
        {"no file on this device", [this] { receiptWithPhoto("R1", std::nullopt, false); }, "R1"},
        {"a name that is a path",
         [] {
             ASSERT_TRUE(
                 BVStore::upsertRevenue({{"id", "R1"}, {"tonsSold", 1.0}, {"imageFile", "../R1.jpg"}}));
         },
         "R1"},
        {"no such receipt", [] {}, "R9"},
        {"an id that would change the query",
         [] {
             // Put into the lookup, this id would end the quoted name early: name='revenue-x' or
             // name != '.jpg' and so on. That matches files that have nothing to do with the
             // receipt, and an upload overwrites the file it finds. The photo file exists, so the
             // id is what stops the upload.
             ASSERT_TRUE(BVStore::upsertRevenue(
                 {{"id", "x' or name != '"}, {"tonsSold", 1.0}, {"imageFile", "x.jpg"}}));
             ASSERT_TRUE(writeFileAtomically(photoPath("x.jpg"), jpeg("x")).ok);
         },
         "x' or name != '"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Earlier cases leave the account signed out, the drive read-only or a receipt R1 behind,
        // so each round restores all of this before its own arrangement.
        signInAs(owner);
        drive.setExternalReadOnly(false);
        ASSERT_TRUE(BVStore::saveRevenues(Json::array()));
        std::filesystem::remove_all(BVStore::revenueImagesDirectory());
        c.arrange();
        // Cleared after the arrangement, so that requests made while signing in or out are not
        // counted against the upload.
        google.api().clearLog();
        upload(c.recordId);
        EXPECT_EQ(apiRequests(), 0u);
        // The upload is dropped and not put off: an id left in the queue would be sent by a later
        // job.
        EXPECT_TRUE(drive.photoUploadsQueued().empty());
    }
    drive.setExternalReadOnly(false);
    EXPECT_TRUE(google.filesNamed("revenue-R1.jpg").empty());
}

TEST_F(BVDrivePhotosTest, ADriveIdOfAnotherKindCountsAsNone)
{
    signInAs(owner);
    // The slashes and dots cannot be part of a Drive id. If the value counted as one, the receipt
    // would pass for uploaded and its photo would stay on this device; instead the upload goes
    // ahead and replaces it.
    receiptWithPhoto("R1", std::string("../../files/data"));
    upload("R1");
    const auto files = google.filesNamed("revenue-R1.jpg");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(driveIdOf("R1"), files[0]);
}

TEST_F(BVDrivePhotosTest, APhotoSavedDuringABackupWaitsThenCausesOneMoreBackup)
{
    signInAs(owner);
    const std::string dataFile = ownBackup(owner, document("OLD"));
    drive.start();
    settle();
    ASSERT_TRUE(BVStore::saveInvoices(Json::array({{{"id", "HD1"}}})));
    loop_->runPending();
    ASSERT_TRUE(drive.hasPendingUpload());
    // Holding the answer to the backup's upload keeps the backup running for as long as the test
    // needs, so the photo has to queue behind it.
    google.api().holdAnswers("PATCH", "/upload/drive/v3/files/" + dataFile, 1);
    loop_->advance(2.5); // the debounced backup starts and its upload is held
    ASSERT_TRUE(loop_->runUntil([this] { return google.api().heldCount() == 1; }, 10));
    ASSERT_EQ(drive.activeDriveOp(), 1);

    receiptWithPhoto("R1"); // the receipt form saves and asks for the upload
    drive.uploadRevenuePhotoForRecordId("R1");
    EXPECT_EQ(drive.photoUploadsQueued(), std::set<std::string>{"R1"});
    EXPECT_EQ(drive.queuedDriveOpCount(), 1u);
    drive.uploadRevenuePhotoForRecordId("R1"); // a second ask while queued adds nothing
    EXPECT_EQ(drive.queuedDriveOpCount(), 1u);

    google.api().releaseHeld();
    settle();
    ASSERT_TRUE(driveIdOf("R1"));
    EXPECT_TRUE(drive.photoUploadsQueued().empty());
    // Counted after the held backup and the queued photo have both ended, so what is added from
    // here on comes from the recorded Drive id.
    const auto versions = google.versions(dataFile).size();

    // The recorded Drive id is an ordinary change: one more backup carries it.
    loop_->advance(2.5);
    settle();
    EXPECT_EQ(google.versions(dataFile).size(), versions + 1);
    EXPECT_NE(google.content(dataFile)->find(*driveIdOf("R1")), std::string::npos);
    EXPECT_FALSE(drive.hasPendingUpload());
    // Another debounce period shows that the chain ends. The sync that follows the second backup
    // finds the photo's id in the record, uploads nothing and changes nothing, so no third backup
    // is due.
    loop_->advance(2.5);
    settle();
    EXPECT_EQ(google.versions(dataFile).size(), versions + 1);
}

TEST_F(BVDrivePhotosTest, TheCatchUpRunsAfterEverySyncAndAtStart)
{
    signInAs(owner);
    receiptWithPhoto("R1");
    receiptWithPhoto("R2", std::string("D2"));
    receiptWithPhoto("R3");
    ASSERT_TRUE(BVStore::upsertRevenue({{"id", "R4"}, {"tonsSold", 1.0}})); // no photo

    // Marking a sync as done is enough to start the catch-up, so no real backup is needed here.
    drive.markSyncedNow();
    settle();
    EXPECT_TRUE(driveIdOf("R1"));
    EXPECT_EQ(driveIdOf("R2"), "D2");
    EXPECT_TRUE(driveIdOf("R3"));
    // R2 has its photo file on this device, so the id in its record is what keeps it from being
    // sent a second time.
    EXPECT_EQ(google.filesNamed("revenue-R2.jpg").size(), 0u);
    EXPECT_EQ(google.filesNamed("revenue-R4.jpg").size(), 0u);

    // At start, signed in.
    receiptWithPhoto("R5");
    drive.start();
    settle();
    EXPECT_TRUE(driveIdOf("R5"));

    // A failed upload leaves the record without an id; the next sync tries again.
    receiptWithPhoto("R6");
    // The fault is used up by one request, so the upload fails here and succeeds at the next sync
    // without clearing anything.
    google.api().failWith("POST", "/upload/drive/v3/files", 500, "down", 1);
    drive.syncRevenuePhotos();
    settle();
    EXPECT_FALSE(driveIdOf("R6"));
    drive.markSyncedNow();
    settle();
    EXPECT_TRUE(driveIdOf("R6"));
}

TEST_F(BVDrivePhotosTest, APhotoReplacedWhileItIsSentIsSentAgain)
{
    signInAs(owner);
    receiptWithPhoto("R1");
    // The request has left with the old photo's bytes when its answer is held, so the file written
    // below cannot be part of it.
    google.api().holdAnswers("POST", "/upload/drive/v3/files", 1);
    drive.uploadRevenuePhotoForRecordId("R1");
    ASSERT_TRUE(loop_->runUntil([this] { return google.api().heldCount() == 1; }, 10));
    // The form saves a new photo of the receipt meanwhile.
    ASSERT_TRUE(writeFileAtomically(photoPath("R1.jpg"), jpeg("R1 new")).ok);
    google.api().releaseHeld();
    settle();
    const auto files = google.filesNamed("revenue-R1.jpg");
    // The second send lands in the file that the first one made. A receipt whose photo changes
    // during the upload still ends with one file on Drive and one id.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(google.content(files[0]), jpeg("R1 new"));
    EXPECT_EQ(driveIdOf("R1"), files[0]);
}

TEST_F(BVDrivePhotosTest, SignOutForgetsQueuedUploads)
{
    signInAs(owner);
    receiptWithPhoto("R1");
    // The wildcards hold whichever request comes first, so the test does not depend on how the
    // upload begins.
    google.api().holdAnswers("*", "*", 1);
    drive.uploadRevenuePhotoForRecordId("R1");
    ASSERT_TRUE(loop_->runUntil([this] { return google.api().heldCount() == 1; }, 10));
    // An id stays in this set while its upload runs, not just while it waits, so signing out has a
    // running upload to forget as well.
    ASSERT_FALSE(drive.photoUploadsQueued().empty());
    drive.signOut();
    EXPECT_TRUE(drive.photoUploadsQueued().empty());
    EXPECT_FALSE(drive.driveBusy());
    // The late answer arrives after the sign-out. It belongs to a job that was given up, so it
    // must not write an id into the record.
    google.api().releaseHeld();
    settle();
    EXPECT_FALSE(driveIdOf("R1"));
}

TEST_F(BVDrivePhotosTest, AViewerNeverUploadsButDownloadsMissingPhotos)
{
    // The owner's device uploaded the photo; the owner shared it with the viewer.
    signInAs(owner);
    receiptWithPhoto("R1");
    upload("R1");
    const std::string photoId = *driveIdOf("R1");
    google.share(photoId, viewer, "reader");
    // The shared file is built from the owner's store after the upload, so the receipt in it
    // carries the photo's Drive id to the viewer.
    const std::string shared = ownersSharedFile(BVStore::syncFileData());

    // One process plays both devices. The photo and the receipts are removed so that whatever the
    // viewer has later must have come from Drive.
    std::filesystem::remove_all(BVStore::revenueImagesDirectory());
    ASSERT_TRUE(BVStore::saveRevenues(Json::array()));
    signInAs(viewer);
    ASSERT_TRUE(connect(shared).ok);
    ASSERT_TRUE(drive.readOnly());
    // The receipts were emptied above, so this id came in with the shared document.
    ASSERT_EQ(driveIdOf("R1"), photoId);

    receiptWithPhoto("R2"); // a photo of its own (from before) is never sent
    google.api().clearLog();
    upload("R2");
    // Both ways to an upload are tried, the direct request for one receipt and the catch-up over
    // all of them.
    drive.syncRevenuePhotos();
    settle();
    EXPECT_EQ(apiRequests(), 0u);

    clearPosted();
    const Fetch result = fetch("R1", photoId);
    EXPECT_EQ(result.calls, 1);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(readFile(photoPath("R1.jpg")), jpeg("R1"));
    EXPECT_EQ(posted(BVDriveStatusChangedNotification), 1);
}

TEST_F(BVDrivePhotosTest, ADownloadGoesToTheRecordsFileOrItsIdAndAnswersOnce)
{
    signInAs(owner);
    const std::string photo = google.addFile(owner, "revenue-R1.jpg", jpeg("R1"), "", "image/jpeg");
    // The record names no image file, so the download is stored under the receipt's id, as R1.jpg.
    ASSERT_TRUE(BVStore::upsertRevenue({{"id", "R1"}, {"tonsSold", 1.0}, {"imageDriveId", photo}}));
    const Fetch result = fetch("R1", photo);
    EXPECT_EQ(result.calls, 1);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(readFile(photoPath("R1.jpg")), jpeg("R1"));
    const auto log = google.api().requestLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().path, "/drive/v3/files/" + photo);
    EXPECT_EQ(log.back().rawQuery, "alt=media");

    // Present now: true at once, without a request.
    google.api().clearLog();
    // fetch() is not used here because it settles first. Running the pending callbacks has to be
    // enough for the answer, and settling afterwards shows that it does not come twice.
    int calls = 0;
    bool ok = false;
    drive.fetchRevenuePhotoForRecordId("R1", photo, [&](bool answer) {
        ++calls;
        ok = answer;
    });
    loop_->runPending();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(ok);
    settle();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(apiRequests(), 0u);

    // A record naming its own file downloads under that name.
    ASSERT_TRUE(BVStore::upsertRevenue({{"id", "R2"}, {"tonsSold", 1.0}, {"imageFile", "anh-R2.jpg"}}));
    // The record of R2 has no Drive id of its own; the download uses the one passed in.
    EXPECT_TRUE(fetch("R2", photo).ok);
    EXPECT_TRUE(fileExists(photoPath("anh-R2.jpg")));

    // Without a completion it still downloads.
    ASSERT_TRUE(BVStore::upsertRevenue({{"id", "R3"}, {"tonsSold", 1.0}}));
    drive.fetchRevenuePhotoForRecordId("R3", photo, nullptr);
    settle();
    EXPECT_TRUE(fileExists(photoPath("R3.jpg")));
}

TEST_F(BVDrivePhotosTest, ADownloadWaitsForTheRunningJob)
{
    signInAs(owner);
    const std::string photo = google.addFile(owner, "revenue-R1.jpg", jpeg("R1"), "", "image/jpeg");
    ASSERT_TRUE(BVStore::upsertRevenue({{"id", "R1"}, {"tonsSold", 1.0}, {"imageDriveId", photo}}));
    // An operation begun by hand occupies the drive, and ending it with the same generation is
    // what lets the queue move on.
    const auto generation = drive.beginDriveOp(2);
    int calls = 0;
    drive.fetchRevenuePhotoForRecordId("R1", photo, [&](bool) { ++calls; });
    drive.fetchRevenuePhotoForRecordId("R1", photo, [&](bool) { ++calls; });
    loop_->runPending();
    EXPECT_EQ(drive.queuedDriveOpCount(), 2u);
    EXPECT_EQ(calls, 0);
    // One call starts the whole chain: the first download runs, and its end starts the second.
    drive.endDriveOp(generation);
    settle();
    EXPECT_EQ(calls, 2);
    // The second found the file the first wrote.
    EXPECT_EQ(google.api().countOf("GET", "/drive/v3/files/" + photo), 1u);
}

TEST_F(BVDrivePhotosTest, DownloadsAreRefusedUnlessTheyAreSafeToWrite)
{
    signInAs(owner);
    const std::string good = google.addFile(owner, "revenue-R1.jpg", jpeg("R1"), "", "image/jpeg");
    // Drive declares this page as image/jpeg, so the refusal has to rest on the bytes received and
    // not on the type.
    const std::string page =
        google.addFile(owner, "revenue-R2.jpg", "<html>sign in</html>", "", "image/jpeg");
    const std::string empty = google.addFile(owner, "revenue-R3.jpg", "", "", "image/jpeg");
    // The header adds 9 bytes to the 20,971,520 of filling, which puts the file just over 20 MiB.
    // It begins like a JPEG, so its size is the reason for the refusal.
    const std::string big = google.addFile(owner, "revenue-R4.jpg",
                                           jpeg("") + std::string(20 * 1024 * 1024, 'x'), "", "image/jpeg");
    const struct {
        const char* name;
        Json record;
        std::string recordId, driveId;
        // True where the fault shows only in Drive's answer, false where the ids or the file name
        // already rule the download out and no request may be sent.
        bool requests;
    } cases[] = {
        {"not a JPEG", {{"id", "R2"}}, "R2", page, true},
        {"empty", {{"id", "R3"}}, "R3", empty, true},
        {"over 20 MiB", {{"id", "R4"}}, "R4", big, true},
        {"a refused download", {{"id", "R5"}}, "R5", "gone123", true},
        {"a file name that is a path", {{"id", "R6"}, {"imageFile", "../R6.jpg"}}, "R6", good, false},
        {"a hostile receipt id", {{"id", "../x"}}, "../x", good, false},
        {"a receipt id too long", {{"id", std::string(129, 'a')}}, std::string(129, 'a'), good, false},
        {"a Drive id that is no id", {{"id", "R7"}}, "R7", "a?alt=media&x", false},
        {"no Drive id", {{"id", "R8"}}, "R8", "", false},
        {"no receipt id", {{"id", ""}}, "", good, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json record = c.record;
        record["tonsSold"] = 1.0;
        ASSERT_TRUE(BVStore::upsertRevenue(record));
        google.api().clearLog();
        const Fetch result = fetch(c.recordId, c.driveId);
        // A refused download still answers, and exactly once; a caller waiting for its completion
        // would otherwise hang.
        EXPECT_EQ(result.calls, 1);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(apiRequests() > 0, c.requests);
        EXPECT_EQ(photoFilesInFolder(), 0u);
        // Where ../R6.jpg would end up, one level above the photo folder; counting the files in
        // that folder could not show it.
        EXPECT_FALSE(fileExists(BVStore::documentsDir() / "R6.jpg"));
        // A refusal has to end its operation too, or the jobs after it would wait behind one that
        // is already over.
        EXPECT_FALSE(drive.driveBusy());
    }

    // Signed out: false without a request.
    drive.signOut();
    google.api().clearLog();
    const Fetch signedOut = fetch("R1", good);
    EXPECT_EQ(signedOut.calls, 1);
    EXPECT_FALSE(signedOut.ok);
    EXPECT_EQ(apiRequests(), 0u);
}

TEST_F(BVDrivePhotosTest, APhotoSavedDuringTheDownloadIsNotOverwritten)
{
    signInAs(owner);
    const std::string photo = google.addFile(owner, "revenue-R1.jpg", jpeg("old"), "", "image/jpeg");
    ASSERT_TRUE(BVStore::upsertRevenue(
        {{"id", "R1"}, {"tonsSold", 1.0}, {"imageFile", "R1.jpg"}, {"imageDriveId", photo}}));
    google.api().holdAnswers("GET", "/drive/v3/files/" + photo, 1);
    Fetch result;
    drive.fetchRevenuePhotoForRecordId("R1", photo, [&](bool ok) {
        ++result.calls;
        result.ok = ok;
    });
    ASSERT_TRUE(loop_->runUntil([this] { return google.api().heldCount() == 1; }, 10));
    // The file appears after the download has begun, so the check for an existing photo made at
    // the start cannot catch it; it has to be looked for again before writing.
    ASSERT_TRUE(writeFileAtomically(photoPath("R1.jpg"), jpeg("new")).ok);
    google.api().releaseHeld();
    settle();
    EXPECT_EQ(result.calls, 1);
    // The answer is true although the downloaded bytes were thrown away, because the receipt does
    // have a photo now.
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(readFile(photoPath("R1.jpg")), jpeg("new"));
}

} // namespace
