// The Drive engine against the in-memory Google on 127.0.0.1: tokens, the request layer, the
// lookup of the data file, upload, check and restore.
#include "DriveFake.h"
#include "SyncTestFixture.h"

#include "BVDriveEncoders.h"
#include "BVStoreDocument.h"
#include "BVSyncBase.h"
#include "BVSyncGate.h"
#include "BackgroundWork.h"
#include "HttpClient.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <future>

namespace {

// Each test talks to its own in-memory Google through the shared BVDrive instance. Requests really
// travel over HTTP on this machine, so a result is there only after settle(), while the debounce,
// token age and stale-job times follow the loop's clock and are moved with advance().
class BVDriveEngineTest : public SyncTest {
  protected:
    BVDrive& drive = BVDrive::shared();
    DriveFake google;

    void SetUp() override
    {
        SyncTest::SetUp();
        // Fatal on purpose: if the fake does not start, the test body is skipped and install() is
        // not reached, so no request goes out without a fake to answer it.
        ASSERT_TRUE(google.start());
        google.install();
    }
    void TearDown() override
    {
        google.stop();
        // The environment belongs to the process, so these would otherwise still be set for the
        // tests that follow, after this fake has stopped.
        for (const char* name : {"KAVOLI_GOOGLE_API_URL", "KAVOLI_GOOGLE_OAUTH_URL", "KAVOLI_GOOGLE_ACCOUNTS_URL",
                                 "KAVOLI_GOOGLE_CLIENT_ID"})
            unsetenv(name);
        SyncTest::TearDown();
    }

    // Runs the loop until no request is in flight; bounded in real time.
    void settle()
    {
        // A fatal failure inside a helper only leaves the helper; the test itself goes on. The
        // extra runPending() afterwards delivers what the last answers queued on the loop.
        ASSERT_TRUE(loop_->runUntil([] { return HttpClient::shared().inFlightCount() == 0; }, 10));
        loop_->runPending();
    }

    // Runs the loop until the fake holds n answers back; bounded in real time.
    bool untilHeld(std::size_t n = 1)
    {
        // At least n and not exactly n, so an additional held answer does not turn the wait into a
        // timeout.
        return loop_->runUntil([&] { return google.heldCount() >= n; }, 10);
    }

    // The outcome of an operation with a completion, after settling.
    struct Outcome {
        // Without "called", a completion that did not run would look the same as one that reported
        // failure.
        bool called = false, ok = false;
        std::optional<std::string> message;
    };
    // The completion writes through a reference, so the Outcome has to live until the operation
    // has ended.
    DriveCompletion recorder(Outcome& outcome)
    {
        return [&outcome](bool ok, std::optional<std::string> message) {
            outcome = {true, ok, std::move(message)};
        };
    }

    Outcome backup()
    {
        Outcome outcome;
        drive.backupNowWithCompletion(recorder(outcome));
        settle();
        return outcome;
    }
    Outcome restore()
    {
        Outcome outcome;
        drive.restoreNowWithCompletion(recorder(outcome));
        settle();
        return outcome;
    }

    // A backup already on Drive: the folder "Kavoli" holding a data file with this content.
    std::string putBackup(const std::string& content)
    {
        // The folder comes first because the file names it as parent. Its id is kept in folderId,
        // since some tests store it as the remembered folder.
        folderId = google.addFile({"Kavoli", "application/vnd.google-apps.folder", "", {}});
        return google.addFile({"brevana-data.json", "", content, {folderId}});
    }
    std::string folderId;

    std::size_t tokenRequests() const { return google.countOf("POST", "/token"); }
};

// With a lifetime of 3600 seconds, advancing 3540 leaves exactly 60 and the next request fetches a
// new token; advancing 3539 leaves 61 and the held one is used again.
TEST_F(BVDriveEngineTest, AccessTokenIsReusedOnlyWithMoreThan60SecondsLeft)
{
    const struct {
        double secondsLeft;
        bool refreshed;
    } cases[] = {{60, true}, {61, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.secondsLeft);
        // Signing out and in again throws away the token of the previous case, so the first
        // request of each case must fetch one.
        drive.signOut();
        signInToGoogle();
        google.setRefreshLifetime(3600);
        const auto id = google.addFile({"x", "", "{}", {}});
        const auto before = tokenRequests();
        drive.fetchMetadataForFileId(id, [](auto, auto) {});
        settle();
        EXPECT_EQ(tokenRequests(), before + 1);
        loop_->advance(3600 - c.secondsLeft);
        drive.fetchMetadataForFileId(id, [](auto, auto) {});
        settle();
        EXPECT_EQ(tokenRequests(), before + 1 + (c.refreshed ? 1 : 0));
    }
}

TEST_F(BVDriveEngineTest, HttpErrorsCarryAnExcerptOfTheBodyAndTheBodyStillArrives)
{
    signInToGoogle();
    // 150 + 100 + 250 letters, 500 in all. The first 200 are the 150 a's and 50 of the x's, so an
    // excerpt of another length or from another place would not match.
    const std::string longBody = std::string(150, 'a') + std::string(100, 'x') + std::string(250, 'z');
    // 300 letters of 3 bytes make 900 bytes. A cut after 200 bytes would fall inside the 67th
    // letter; the limit therefore has to count characters.
    std::string vietnamese;
    for (int i = 0; i < 300; ++i) vietnamese += "ố";
    const struct {
        int status;
        std::string body;
        std::string description;
    } cases[] = {
        {404, "", "HTTP 404: "},
        {400, longBody, "HTTP 400: " + longBody.substr(0, 200)},
        {500, vietnamese, "HTTP 500: " + vietnamese.substr(0, 600)}, // 200 characters of 3 bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // The three cases fail the same path, so the rule of the previous case has to go before
        // the new one is set.
        google.clearFaults();
        google.failWith("GET", "/drive/v3/files/F1", c.status, c.body);
        std::optional<std::string> body;
        OptionalError error;
        drive.authorizedRequest(BVDrive::apiAddress("/drive/v3/files/F1"), "GET", std::nullopt, std::nullopt,
                                [&](std::optional<std::string> b, OptionalError e) { body = b, error = e; });
        settle();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, c.status);
        EXPECT_EQ(error->description, c.description);
        // The fallback text tells an empty body, as in the 404 case, from a body that was not
        // handed over.
        EXPECT_EQ(body.value_or("<none>"), c.body);
    }
}

TEST_F(BVDriveEngineTest, A401DropsTheHeldTokenSoTheNextRequestRefreshes)
{
    signInToGoogle();
    const auto id = google.addFile({"x", "", "{}", {}});
    // Makes the engine hold a token first; otherwise the next request would fetch one anyway and
    // the counts below would prove nothing.
    drive.fetchMetadataForFileId(id, [](auto, auto) {});
    settle();
    const auto before = tokenRequests();
    // The last argument limits the fault to one request. The refused request is reported as it is,
    // and the one after it goes through with a fresh token.
    google.failWith("GET", "/drive/v3/files/" + id, 401, "{}", 1);
    OptionalError error;
    drive.fetchMetadataForFileId(id, [&](auto, OptionalError e) { error = e; });
    settle();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 401);
    EXPECT_EQ(tokenRequests(), before) << "no retry";
    drive.fetchMetadataForFileId(id, [&](auto, OptionalError e) { error = e; });
    settle();
    EXPECT_FALSE(error);
    EXPECT_EQ(tokenRequests(), before + 1);
}

TEST_F(BVDriveEngineTest, UnbuildableAddressFailsBeforeAnyRequest)
{
    signInToGoogle();
    OptionalError error;
    drive.authorizedRequest("not an address", "GET", std::nullopt, std::nullopt,
                            [&](auto, OptionalError e) { error = e; });
    settle();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, -1002);
    EXPECT_EQ(error->description, "Không tạo được địa chỉ yêu cầu, hãy thử lại");
    // The log would show a token request as well, so the address is checked before the engine even
    // asks for a token.
    EXPECT_TRUE(google.requestLog().empty());
}

TEST_F(BVDriveEngineTest, FirstBackupMakesTheFolderAndTheFileWithAMultipartBody)
{
    signInToGoogle();
    BVStore::saveInvoices(Json::array({{{"id", "A"}}}));
    // Read before the backup, to compare the uploaded bytes with the document as it stood then.
    const std::string document = BVStore::syncFileData();
    auto outcome = backup();
    ASSERT_TRUE(outcome.ok) << outcome.message.value_or("");

    const std::string folder = google.idOfFile("Kavoli");
    const std::string file = google.idOfFile("brevana-data.json");
    ASSERT_FALSE(folder.empty());
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(google.file(file)->parents, std::vector<std::string>{folder});
    EXPECT_EQ(google.file(file)->content, document);

    const std::string type = google.lastMultipartContentType();
    const std::string prefix = "multipart/related; boundary=brevana-";
    // rfind with position 0 looks at the start alone, so this is a "starts with" test.
    ASSERT_EQ(type.rfind(prefix, 0), 0u) << type;
    // Stepping back 8 characters keeps "brevana-" in the boundary, as it is part of it: 8 fixed
    // characters and 16 that vary, 24 in all.
    const std::string boundary = type.substr(prefix.size() - 8);
    EXPECT_EQ(boundary.size(), 8u + 16u);
    // The file's first version is this device's upload.
    const std::string upload = google.file(file)->appProperties.value("kavoliUpload", "");
    EXPECT_EQ(upload.size(), 12u);
    // Compared as exact text, so the CRLF line ends, the order of the JSON keys and the closing
    // two dashes count too. The document part must be the stored bytes, not a newly written form
    // of them.
    EXPECT_EQ(google.lastMultipartBody(),
              "--" + boundary + "\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n" +
                  R"({"appProperties":{"kavoliUpload":")" + upload +
                  R"("},"name":"brevana-data.json","parents":[")" + folder + "\"]}\r\n--" + boundary +
                  "\r\nContent-Type: application/json\r\n\r\n" + document + "\r\n--" + boundary + "--\r\n");

    EXPECT_FALSE(drive.hasPendingUpload());
    EXPECT_EQ(UserDefaults::standard().stringForKey("bv_drive_folder_file_id"), file);
    EXPECT_EQ(drive.knownRemoteMtimeForFile(file), google.file(file)->modifiedTime);

    // A second backup gets a new boundary.
    UserDefaults::standard().remove("bv_drive_folder_file_id");
    // Both the remembered id and the file have to go. With either left, the backup would find the
    // file and update it with a PATCH, and no new multipart body would be sent.
    google.removeFile(file);
    ASSERT_TRUE(backup().ok);
    EXPECT_NE(google.lastMultipartContentType(), type);
}

TEST_F(BVDriveEngineTest, UploadTakesTheKnownTimeFromItsOwnAnswer)
{
    signInToGoogle();
    const std::string file = putBackup(documentWithInvoice("OLD"));
    UserDefaults::standard().set("bv_drive_folder_file_id", file);
    ASSERT_TRUE(backup().ok);
    const double uploaded = google.file(file)->modifiedTime;
    EXPECT_EQ(drive.knownRemoteMtimeForFile(file), uploaded);
    EXPECT_EQ(google.countOf("PATCH", "/upload/drive/v3/files/" + file), 1u);
    // No metadata read after the upload: another device's later upload would be taken for ours.
    for (const auto& request : google.requestLog())
        EXPECT_FALSE(request.method == "PATCH" && request.rawQuery.find("fields=id%2CmodifiedTime") == std::string::npos &&
                     request.rawQuery.find("fields=id,modifiedTime") == std::string::npos)
            << request.rawQuery;
}

// The upload's read of the data file and its write of the agreed base are the background
// worker's: while the worker is held up, the main thread neither reads the document for the
// upload nor writes the base, and the upload goes on once the worker is free.
TEST_F(BVDriveEngineTest, TheUploadReadsTheDocumentAndWritesTheAgreedBaseOnTheWorker)
{
    signInToGoogle();
    const std::string file = putBackup(documentWithInvoice("OLD"));
    UserDefaults::standard().set("bv_drive_folder_file_id", file);
    BVStore::saveInvoices(Json::array({{{"id", "FIRST"}}}));
    ASSERT_TRUE(backup().ok);
    // Keeps the base agreed by the first upload, to recognise it again in the file while the
    // second upload is stuck.
    const auto agreed = BVSyncBaseWriter::drive().readOnMainThread(file);
    ASSERT_TRUE(agreed);

    BVStore::saveInvoices(Json::array({{{"id", "SECOND"}}}));
    // "held" tells the test that the worker is inside the job, "free" lets the worker go on. The
    // shared future can be copied into the job, so the job does not depend on this scope for its
    // wait.
    std::promise<void> free, held;
    std::shared_future<void> freed = free.get_future().share();
    BackgroundWork::run([freed, &held] {
        held.set_value();
        freed.wait_for(std::chrono::seconds(20)); // bounded, should the test end first
    });
    // Without this wait the backup could reach the worker before the blocking job does, and the
    // test would prove nothing.
    ASSERT_EQ(held.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    Outcome outcome;
    drive.backupNowWithCompletion(recorder(outcome));
    // Expected to run out: half a second of real time gives a wrongly early completion the chance
    // to appear. The result is therefore ignored and checked through "called".
    loop_->runUntil([&] { return outcome.called; }, 0.5);
    EXPECT_FALSE(outcome.called);
    EXPECT_EQ(google.countOf("PATCH", "/upload/drive/v3/files/" + file), 1u) << "the second upload waits";
    // The file is read directly and compared as text, and must still hold the base of the first
    // upload.
    EXPECT_EQ(readFile(BVSyncBase::path(BVSyncBase::Side::Drive)).value_or(""),
              R"({"agreedOn":")" + file + R"(","document":)" + dumpJson(agreed->document) + "}")
        << "the agreed base is not written on the main thread";

    free.set_value();
    settle();
    // settle() ends when no request is in flight; this wait also covers worker steps that end a
    // little later.
    ASSERT_TRUE(loop_->runUntil([&] { return outcome.called; }, 10));
    EXPECT_TRUE(outcome.ok) << outcome.message.value_or("");
    const auto now = BVSyncBaseWriter::drive().readOnMainThread(file);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->document, *parseJson(BVStore::syncFileData()));
    EXPECT_EQ(google.file(file)->content, BVStore::syncFileData());
}

TEST_F(BVDriveEngineTest, FailedUploadsLeaveThePendingFlag)
{
    signInToGoogle();
    const std::string file = putBackup(documentWithInvoice("OLD"));
    UserDefaults::standard().set("bv_drive_folder_file_id", file);
    // The fault has no count here. The backup reports the error, and the flag stays so that the
    // unsent document is not forgotten.
    google.failWith("PATCH", "/upload/drive/v3/files/" + file, 500, "down");
    auto outcome = backup();
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.message, "HTTP 500: down");
    EXPECT_TRUE(drive.hasPendingUpload());
}

TEST_F(BVDriveEngineTest, AChangeDuringAnUploadStaysPending)
{
    signInToGoogle();
    drive.start();
    const std::string file = putBackup(documentWithInvoice("OLD"));
    UserDefaults::standard().set("bv_drive_folder_file_id", file);
    google.holdAnswers("PATCH", "/upload/drive/v3/files/" + file, 1);
    Outcome outcome;
    drive.backupNowWithCompletion(recorder(outcome));
    // The held answer means that the request with the old document has already arrived, so the
    // save that follows cannot be part of it.
    ASSERT_TRUE(untilHeld());
    BVStore::saveInvoices(Json::array({{{"id", "DURING"}}}));
    google.releaseHeld();
    settle();
    EXPECT_TRUE(outcome.ok);
    // The upload succeeded, but for an older document. Clearing the flag on success alone would
    // lose the invoice saved meanwhile.
    EXPECT_TRUE(drive.hasPendingUpload());
    // The debounce then sends the change.
    loop_->advance(2.5);
    settle();
    EXPECT_FALSE(drive.hasPendingUpload());
    EXPECT_NE(google.file(file)->content.find("DURING"), std::string::npos);
}

// The saves fall at 0, 1 and 2 seconds. The clock then stands at 3; 1.4 more makes 2.4 seconds
// since the last save and nothing is sent, and another 0.1 reaches the quiet time of 2.5.
TEST_F(BVDriveEngineTest, ThreeChangesMakeOneUploadAfterTheLast)
{
    signInToGoogle();
    drive.start();
    const std::string file = putBackup(documentWithInvoice("OLD"));
    UserDefaults::standard().set("bv_drive_folder_file_id", file);
    // Lets the requests made by start() finish before the saves begin.
    settle();
    for (int i = 0; i < 3; ++i) {
        BVStore::saveInvoices(Json::array({{{"id", "C" + std::to_string(i)}}}));
        loop_->advance(1);
    }
    loop_->advance(1.4);
    settle();
    EXPECT_EQ(google.countOf("PATCH", "/upload/drive/v3/files/" + file), 0u);
    loop_->advance(0.1);
    settle();
    EXPECT_EQ(google.countOf("PATCH", "/upload/drive/v3/files/" + file), 1u);
}

// The remote time has to be strictly later than the known one: equal times leave LOCAL in place,
// while a known time one second behind brings REMOTE in.
TEST_F(BVDriveEngineTest, CheckPullsOnlyALaterRemoteTime)
{
    signInToGoogle();
    const std::string file = putBackup(documentWithInvoice("REMOTE"));
    BVStore::saveInvoices(Json::array({{{"id", "LOCAL"}}}));
    const double remote = google.file(file)->modifiedTime;
    const struct {
        const char* name;
        double known;
        bool pulled;
    } cases[] = {{"equal", remote, false}, {"a second later", remote - 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stored again for each case, and the unsent flag is cleared after it, so that the
        // comparison of the two times is what decides.
        BVStore::saveInvoices(Json::array({{{"id", "LOCAL"}}}));
        drive.setPending(false);
        drive.setKnownRemoteMtime(c.known, file);
        UserDefaults::standard().set("bv_drive_folder_file_id", file);
        clearPosted();
        drive.checkForRemoteUpdateNow();
        settle();
        EXPECT_EQ(storedInvoiceId(), c.pulled ? "REMOTE" : "LOCAL");
        EXPECT_EQ(posted(BVDriveDidPullRemoteNotification), c.pulled ? 1 : 0);
        // A pull has to record the time it took in; otherwise the next check would fetch the same
        // version again.
        if (c.pulled) EXPECT_EQ(drive.knownRemoteMtimeForFile(file), remote);
    }
}

TEST_F(BVDriveEngineTest, DirtyFormHoldsTheCopyASaveDropsItAResetAppliesIt)
{
    signInToGoogle();
    drive.start();
    installForm();
    const std::string file = putBackup(documentWithInvoice("REMOTE"));
    BVStore::replaceStoreWithSyncData(documentWithInvoice("LOCAL"));
    settle();

    // Reset: the held copy is applied once the form is clean.
    formDirty = true;
    drive.checkForRemoteUpdateNow();
    settle();
    EXPECT_TRUE(drive.hasPendingRemoteData());
    EXPECT_EQ(storedInvoiceId(), "LOCAL");
    drive.applyPendingRemoteIfPossible();
    EXPECT_EQ(storedInvoiceId(), "LOCAL") << "still dirty";
    formDirty = false;
    clearPosted();
    drive.applyPendingRemoteIfPossible();
    settle();
    EXPECT_EQ(storedInvoiceId(), "REMOTE");
    EXPECT_EQ(posted(BVDriveDidPullRemoteNotification), 1);

    // Save: the held copy is dropped and the local document, merged with the remote one, goes up.
    google.setModifiedTime(file, google.file(file)->modifiedTime + 10);
    formDirty = true;
    drive.checkForRemoteUpdateNow();
    settle();
    ASSERT_TRUE(drive.hasPendingRemoteData());
    // saveInvoices replaces the whole list. Against the agreed base that means REMOTE was deleted
    // here and SAVED was added, which is why the upload below holds SAVED alone.
    BVStore::saveInvoices(Json::array({{{"id", "SAVED"}}}));
    formDirty = false; // the save leaves the form clean
    // No loop turn has passed since the save, so the held copy is dropped within the save and not
    // by a later job.
    EXPECT_FALSE(drive.hasPendingRemoteData());
    loop_->advance(2.5);
    settle();
    EXPECT_NE(google.file(file)->content.find("SAVED"), std::string::npos);
    EXPECT_EQ(google.file(file)->content.find("REMOTE"), std::string::npos) << "deleted here, unchanged there";
}

TEST_F(BVDriveEngineTest, ASaveDuringTheDownloadDropsIt)
{
    signInToGoogle();
    drive.start();
    const std::string file = putBackup(documentWithInvoice("REMOTE"));
    // The folder is remembered but the data file is not. With a remembered file, a metadata read
    // of the same path could come first and use up the single hold.
    UserDefaults::standard().set("bv_drive_folder_id", folderId);
    google.holdAnswers("GET", "/drive/v3/files/" + file, 1); // the download, found by listing
    drive.checkForRemoteUpdateNow();
    ASSERT_TRUE(untilHeld());
    BVStore::saveInvoices(Json::array({{{"id", "SAVED"}}}));
    google.releaseHeld();
    settle();
    EXPECT_EQ(storedInvoiceId(), "SAVED");
    // The outdated download is thrown away completely, not kept as a held copy that might be
    // applied later.
    EXPECT_FALSE(drive.hasPendingRemoteData());
}

// A remote document whose top-level key comes twice, met by work here that it already holds: the
// merge is the remote document, and the worker frees its parse itself while the main thread goes on
// releasing what it drops (under ThreadSanitizer, a release list shared by both threads is a race).
TEST_F(BVDriveEngineTest, ARepeatedKeyInTheRemoteDocumentMergesWhileTheMainThreadReleases)
{
    signInToGoogle();
    drive.start();
    const std::string file = putBackup(documentWithInvoice("REMOTE"));
    // This first pull sets the agreed base, so the later check has a common document to merge
    // from.
    drive.checkForRemoteUpdateNow();
    settle();
    ASSERT_EQ(storedInvoiceId(), "REMOTE");

    google.writeAsAnotherDevice(
        file, R"({"version":2,"version":2,"invoices":[{"id":"REMOTE"},{"id":"THEIRS"}],"revenues":[]})");
    ASSERT_TRUE(BVStore::upsertInvoice(Json{{"id", "THEIRS"}})); // unsent, and already on Drive
    loop_->advance(2.5);
    const auto held = std::make_shared<int>(0);
    // With a second owner, giving up "held" does not destroy the integer, so the loop below
    // exercises the release list and nothing else.
    const auto stillHeld = held; // released by nobody: only the list of releases is touched
    // The loop is written out because every turn has to release something, which runUntil would
    // not do. A real-time deadline keeps it from hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (HttpClient::shared().inFlightCount() != 0 && std::chrono::steady_clock::now() < deadline) {
        loop_->runPending();
        bvstore::releaseOffMainThread(held);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    settle();
    std::vector<std::string> ids;
    for (const auto& invoice : BVStore::loadInvoices())
        ids.push_back(stringForKey(invoice, "id").value_or(""));
    // THEIRS exists on both sides and has to appear once, not twice.
    EXPECT_EQ(ids, (std::vector<std::string>{"REMOTE", "THEIRS"}));
    EXPECT_FALSE(drive.hasPendingRemoteData());
}

// A file that would take over sixteen times its size once parsed is refused unbuilt, and the
// check downloads that version no more; the next version comes down as any other.
TEST_F(BVDriveEngineTest, AFileTooLargeToParseIsDownloadedOncePerVersion)
{
    signInToGoogle();
    // One empty object here and 500,000 from the loop: about 1.5 MB of text at three bytes each,
    // but far more once each has become a value of its own.
    std::string emptyObjects = R"({"version":2,"invoices":[{})";
    for (int i = 0; i < 500000; ++i)
        emptyObjects += ",{}";
    emptyObjects += R"(],"revenues":[]})";
    const std::string file = putBackup(emptyObjects);
    BVStore::saveInvoices(Json::array({{{"id", "LOCAL"}}}));
    drive.setPending(false);
    // A known time one second behind makes the check treat the file as new.
    drive.setKnownRemoteMtime(google.file(file)->modifiedTime - 1, file);
    UserDefaults::standard().set("bv_drive_folder_file_id", file);
    // Metadata and content are read from the same path, so the query "alt=media" is what singles
    // out the downloads.
    auto downloads = [&] {
        const auto log = google.requestLog();
        return std::count_if(log.begin(), log.end(), [&](const LoggedRequest& r) {
            return r.method == "GET" && r.path == "/drive/v3/files/" + file && r.rawQuery == "alt=media";
        });
    };
    // Three checks with one download: the refused version has to be remembered, although nothing
    // of it was stored and the local document is unchanged.
    for (int poll = 0; poll < 3; ++poll) {
        drive.checkForRemoteUpdateNow();
        settle();
    }
    EXPECT_EQ(storedInvoiceId(), "LOCAL");
    EXPECT_EQ(downloads(), 1);

    google.writeAsAnotherDevice(file, documentWithInvoice("REMOTE"));
    drive.checkForRemoteUpdateNow();
    settle();
    EXPECT_EQ(storedInvoiceId(), "REMOTE");
    EXPECT_EQ(downloads(), 2);
}

// A check gives way to whatever was written while its download waited for the worker, be it a save
// in this process or a file replaced from outside. The check counts as running until then, so the
// backup asked for meanwhile has to queue and later sends the newer document.
TEST_F(BVDriveEngineTest, AWriteWhileTheDownloadIsTakenInWinsAndTheJobLastsUntilThen)
{
    const std::string other = R"({"version":2,"invoices":[{"id":"OTHER-PROCESS"}],"revenues":[]})";
    struct Case {
        const char* name;
        bool localSave; // else another process writes the data file
        std::string storedAfter;
    };
    const Case cases[] = {{"a save here", true, "SAVED"}, {"another process's write", false, "OTHER-PROCESS"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The engine is shared by the two cases, so its state from the first has to go before the
        // second sets up its own.
        drive.resetForTesting();
        signInToGoogle();
        BVStore::saveInvoices(Json::array({{{"id", "LOCAL"}}}));
        drive.setPending(false);
        const std::string file = putBackup(documentWithInvoice("REMOTE"));
        UserDefaults::standard().set("bv_drive_folder_id", folderId);
        UserDefaults::standard().set("bv_drive_folder_file_id", file);
        drive.setKnownRemoteMtime(google.file(file)->modifiedTime - 1, file);
        drive.start();
        clearPosted();

        // Keeps the worker occupied from here to release(). A pending count of 2 then means the
        // hold itself and the job that takes the download in.
        WorkerHold worker;
        drive.checkForRemoteUpdateNow();
        // The download is in and its take waits on the worker behind the hold.
        ASSERT_TRUE(loop_->runUntil([] { return BackgroundWork::pendingCount() >= 2; }, 10));
        EXPECT_TRUE(drive.driveBusy()) << "the check lasts until the document is in";
        Outcome outcome;
        drive.backupNowWithCompletion(recorder(outcome));
        EXPECT_EQ(drive.queuedDriveOpCount(), 1u) << "queued behind the check";
        if (c.localSave)
            saveInvoicesWithoutWaiting(Json::array({{{"id", "SAVED"}}}));
        else
            ASSERT_TRUE(writeFileAtomically(BVStore::syncFilePath(), other).ok);
        worker.release();
        settle();

        EXPECT_EQ(storedInvoiceId(), c.storedAfter);
        // Nothing was taken in, so nobody may be told of a pull.
        EXPECT_EQ(posted(BVDriveDidPullRemoteNotification), 0);
        ASSERT_TRUE(outcome.called);
        EXPECT_TRUE(outcome.ok) << outcome.message.value_or("");
        // The queued backup sent what the device holds, not the download.
        EXPECT_NE(google.file(file)->content.find(c.storedAfter), std::string::npos);
        // putBackup makes a new folder and file for each case; a left-over pair of the same names
        // could be found by the next one.
        google.removeFile(file);
        google.removeFile(folderId);
    }
}

// The check is stuck for good as far as the engine can tell. After 119 seconds it still blocks the
// queue; at 119 + 2 = 121 it counts as abandoned and the next job may start.
TEST_F(BVDriveEngineTest, QueueWithAHeldCheckAt119And121Seconds)
{
    signInToGoogle();
    const std::string file = putBackup(documentWithInvoice("REMOTE"));
    UserDefaults::standard().set("bv_drive_folder_id", folderId);
    google.holdAnswers("GET", "/drive/v3/files/" + file, 1);
    drive.checkForRemoteUpdateNow();
    ASSERT_TRUE(untilHeld());
    ASSERT_TRUE(drive.driveBusy());

    loop_->advance(119);
    Outcome outcome;
    drive.backupNowWithCompletion(recorder(outcome));
    loop_->runPending();
    EXPECT_EQ(drive.queuedDriveOpCount(), 1u) << "queued behind the check";
    loop_->advance(2);
    // Time alone does not end the stuck check: the rule is applied when another operation is
    // requested. The restore then waits its turn, as the backup was queued before it.
    drive.restoreNowWithCompletion([](bool, auto) {}); // applies the stale rule: the check is abandoned
    EXPECT_EQ(drive.activeDriveOp(), 1) << "the queued backup runs first";
    // The answer of the abandoned check arrives only now, while the backup is under way, and must
    // not disturb it.
    google.releaseHeld();
    settle();
    EXPECT_TRUE(outcome.called);
    EXPECT_TRUE(outcome.ok) << outcome.message.value_or("");
}

TEST_F(BVDriveEngineTest, LookupOrderAndRememberedIds)
{
    signInToGoogle();
    const std::string legacy = google.addFile({"brevana-data.json", "", documentWithInvoice("LEGACY"), {}, 0, false, true});

    // Reading with no folder falls back to the app-data file; writing never does.
    DriveLookup read, write;
    // Both lookups are asked for at once, so they also must not mix up their results.
    drive.findDriveFile([&](DriveLookup r) { read = r; });
    drive.findDriveFileForUpload([&](DriveLookup r) { write = r; });
    settle();
    EXPECT_EQ(read.fileId, legacy);
    EXPECT_FALSE(write.fileId);
    // Neither an id nor an error means "there is none yet", which tells an upload to create the
    // file; an error would have to stop it.
    EXPECT_FALSE(write.error);

    // A remembered data file that was deleted, or trashed, is searched for again in the folder.
    for (bool trash : {false, true}) {
        SCOPED_TRACE(trash ? "trashed" : "deleted");
        const std::string file = putBackup(documentWithInvoice("B"));
        UserDefaults::standard().set("bv_drive_folder_file_id", "gone-file");
        // With the folder forgotten as well, the search has to find it by name before it can look
        // inside.
        UserDefaults::standard().remove("bv_drive_folder_id");
        if (trash) {
            UserDefaults::standard().set("bv_drive_folder_file_id", file);
            // A trashed file still answers to its id, so a successful read is not enough; the
            // trashed mark has to be looked at. The fresh file in the same folder is the one to be
            // found and remembered.
            google.setTrashed(file, true);
            const std::string fresh = google.addFile({"brevana-data.json", "", documentWithInvoice("C"), {folderId}});
            drive.findDriveFile([&](DriveLookup r) { read = r; });
            settle();
            EXPECT_EQ(read.fileId, fresh);
            EXPECT_EQ(UserDefaults::standard().stringForKey("bv_drive_folder_file_id"), fresh);
        } else {
            drive.findDriveFile([&](DriveLookup r) { read = r; });
            settle();
            EXPECT_EQ(read.fileId, file);
            EXPECT_EQ(UserDefaults::standard().stringForKey("bv_drive_folder_file_id"), file);
        }
        // In the deleted case both ids name the same file; in the trashed case they are the fresh
        // one and the trashed one.
        google.removeFile(read.fileId.value_or(""));
        google.removeFile(file);
        google.removeFile(folderId);
    }
}

TEST_F(BVDriveEngineTest, ATrashedOrDeletedRememberedFolderIsForgottenBeforeAFileIsMadeInIt)
{
    signInToGoogle();
    for (bool trash : {true, false}) {
        SCOPED_TRACE(trash ? "trashed" : "deleted");
        std::string old = "gone-folder";
        if (trash) {
            old = google.addFile({"Kavoli", "application/vnd.google-apps.folder", "", {}});
            google.setTrashed(old, true);
        }
        UserDefaults::standard().set("bv_drive_folder_id", old);
        // A remembered file would be updated where it lies. Without one the backup has to create
        // it, and for that it needs a usable folder.
        UserDefaults::standard().remove("bv_drive_folder_file_id");
        ASSERT_TRUE(backup().ok);
        const std::string file = google.idOfFile("brevana-data.json");
        ASSERT_FALSE(file.empty());
        const std::string folder = google.file(file)->parents.front();
        EXPECT_NE(folder, old);
        // The trashed folder of the first round stays on the fake, so in the second round a search
        // by name also has to pass over it.
        EXPECT_FALSE(google.file(folder)->trashed);
        google.removeFile(file);
        google.removeFile(folder);
    }
}

TEST_F(BVDriveEngineTest, FolderRefusalAsksToSignInAgainOnlyWithoutThePerFileScope)
{
    signInToGoogle();
    // Without a count the refusal holds for both cases; the granted scopes are the only difference
    // between them.
    google.failWith("GET", "/drive/v3/files", 403, "forbidden");
    const struct {
        const char* scopes;
        std::string message;
    } cases[] = {
        {"https://x/auth/drive.appdata",
         "Hãy đăng xuất Google trong app rồi đăng nhập lại để cấp quyền cho thư mục \"Kavoli\" trên Google Drive."},
        {"https://x/auth/drive.appdata https://x/auth/drive.file", "HTTP 403: forbidden"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scopes);
        // Without the drive.file scope a new sign-in can help, so the message asks for it. With
        // the scope granted a 403 has another cause, and the server's own text is shown.
        UserDefaults::standard().set("bv_drive_granted_scopes", c.scopes);
        auto outcome = backup();
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_TRUE(drive.hasPendingUpload());
    }
}

TEST_F(BVDriveEngineTest, IdsThatCannotStandInAnAddressCountAsAbsent)
{
    signInToGoogle();
    UserDefaults::standard().set("bv_drive_folder_file_id", "../../evil?x=1");
    DriveLookup read;
    drive.findDriveFile([&](DriveLookup r) { read = r; });
    settle();
    // The stored id is treated as if nothing were remembered, and the log proves that it was not
    // put into a path.
    EXPECT_FALSE(read.fileId);
    for (const auto& request : google.requestLog()) EXPECT_EQ(request.path.find("evil"), std::string::npos);

    // A shared file id of that kind ends shared mode instead of backing the shared data up privately.
    UserDefaults::standard().set("bv_drive_shared_file_id", "a/b");
    auto outcome = backup();
    EXPECT_FALSE(outcome.ok);
    EXPECT_FALSE(drive.sharedMode());
    EXPECT_EQ(google.countOf("POST", "/upload/drive/v3/files"), 0u);
}

// The steps build on one another: each block removes the obstacle that the block before it
// reported, so their order cannot be changed freely.
TEST_F(BVDriveEngineTest, RestoreMessages)
{
    {
        SCOPED_TRACE("signed out");
        EXPECT_EQ(restore().message, "Chưa đăng nhập Google");
    }
    signInToGoogle();
    {
        SCOPED_TRACE("read-only");
        drive.setExternalReadOnly(true);
        EXPECT_EQ(restore().message, "Bạn đang ở chế độ xem — không có quyền khôi phục dữ liệu.");
        // Has to be taken back, or the remaining blocks would report read-only instead of their
        // own message.
        drive.setExternalReadOnly(false);
    }
    {
        SCOPED_TRACE("nothing on Drive");
        EXPECT_EQ(restore().message, "Chưa có bản sao lưu nào trên Drive");
    }
    const std::string file = putBackup("not a document");
    {
        SCOPED_TRACE("refused");
        auto outcome = restore();
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.message, "File trên Drive không đúng định dạng dữ liệu của app");
    }
    {
        SCOPED_TRACE("download failed");
        google.failWith("GET", "/drive/v3/files/" + file, 500, "x", 2);
        auto outcome = restore();
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.message, "HTTP 500: x");
        google.clearFaults();
    }
}

TEST_F(BVDriveEngineTest, RestoreReplacesEvenWhileTheFormIsDirtyAndKeepsWhatItRemoves)
{
    signInToGoogle();
    installForm();
    // A check would hold the copy in this state. A restore was asked for explicitly, so it
    // replaces the document at once.
    formDirty = true;
    const std::string file = putBackup(documentWithInvoice("REMOTE"));
    BVStore::saveInvoices(Json::array({{{"id", "LOCAL"}}}));
    drive.setPending(true);
    clearPosted();
    auto outcome = restore();
    EXPECT_TRUE(outcome.ok);
    EXPECT_FALSE(outcome.message) << "no account server: no message";
    EXPECT_EQ(storedInvoiceId(), "REMOTE");
    // The restore answers through its completion; the pull notification stays reserved for checks.
    EXPECT_EQ(posted(BVDriveDidPullRemoteNotification), 0);
    EXPECT_FALSE(drive.hasPendingUpload());
    EXPECT_EQ(drive.knownRemoteMtimeForFile(file), google.file(file)->modifiedTime);
    std::error_code ec;
    // One file is expected: the records that the restore removed. Passing the error code makes a
    // missing folder count as 0 instead of throwing.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(BVSyncGate::keptRecordsDir(), ec),
                            std::filesystem::directory_iterator()),
              1);

    // Signed in to the account server but waiting for approval.
    signInToCloud("an", "pending");
    // The restore itself still succeeds; the pending role merely adds a message saying that the
    // restored document has not gone up to the cloud.
    outcome = restore();
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.message,
              "Đã khôi phục từ Drive. Tài khoản Cloud đang Chờ duyệt nên bản này chưa đẩy lên Cloud được.");
}

// The opposite of a check in the same position: here the Drive document wins over a save made
// while it waits for the worker. The save is not lost, as it goes to the kept records.
TEST_F(BVDriveEngineTest, ASaveWhileTheRestoreIsTakenInIsKeptAsideAndTheRestoreStillGoes)
{
    signInToGoogle();
    const std::string file = putBackup(documentWithInvoice("REMOTE"));
    UserDefaults::standard().set("bv_drive_folder_id", folderId);
    BVStore::saveInvoices(Json::array({{{"id", "LOCAL"}}}));

    WorkerHold worker;
    Outcome outcome;
    drive.restoreNowWithCompletion(recorder(outcome));
    ASSERT_TRUE(loop_->runUntil([] { return BackgroundWork::pendingCount() >= 2; }, 10));
    EXPECT_TRUE(drive.driveBusy()) << "the restore lasts until the document is in";
    // The worker is still held, hence the variant that does not wait for it.
    saveInvoicesWithoutWaiting(Json::array({{{"id", "SAVED"}}}));
    worker.release();
    settle();

    ASSERT_TRUE(outcome.called);
    EXPECT_TRUE(outcome.ok) << outcome.message.value_or("");
    EXPECT_EQ(storedInvoiceId(), "REMOTE");
    const std::string kept = keptText();
    EXPECT_NE(kept.find("SAVED"), std::string::npos);
    EXPECT_FALSE(drive.driveBusy());
}

TEST_F(BVDriveEngineTest, RestoreFailsWhenTheReplacedRecordsCannotBeKept)
{
    signInToGoogle();
    putBackup(documentWithInvoice("REMOTE"));
    BVStore::saveInvoices(Json::array({{{"id", "LOCAL"}}}));
    // A plain file where the folder should be makes it impossible to store the kept records.
    writeText(BVSyncGate::keptRecordsDir(), "not a folder");
    auto outcome = restore();
    EXPECT_FALSE(outcome.ok);
    // The fixed start is compared; what follows the colon is the cause of the failure. Keeping
    // comes before replacing, so LOCAL is still there afterwards.
    EXPECT_EQ(outcome.message->rfind("Không ghi được dữ liệu vào máy: ", 0), 0u) << *outcome.message;
    EXPECT_EQ(storedInvoiceId(), "LOCAL");
}

TEST_F(BVDriveEngineTest, ReadOnlyDeviceStillPulls)
{
    signInToGoogle();
    putBackup(documentWithInvoice("REMOTE"));
    BVStore::saveInvoices(Json::array({{{"id", "LOCAL"}}}));
    // Marks unsent work as well. The read-only device cannot send it, and the pull must go ahead
    // all the same.
    drive.setPending(true);
    drive.setExternalReadOnly(true);
    drive.checkForRemoteUpdateNow();
    settle();
    EXPECT_EQ(storedInvoiceId(), "REMOTE");
}

TEST_F(BVDriveEngineTest, SignOutForgetsTheAccountKeepsTheUnsentWorkAndALaterDebounceDoesNothing)
{
    signInToGoogle();
    drive.start();
    putBackup(documentWithInvoice("REMOTE"));
    for (const char* key : {"bv_drive_email", "bv_drive_file_id", "bv_drive_folder_id", "bv_drive_folder_file_id",
                            "bv_drive_remote_mtime_file", "bv_drive_last_sync", "bv_drive_granted_scopes",
                            "bv_drive_remote_mtime_known", "bv_drive_shared_file_id", "bv_drive_shared_role",
                            "bv_drive_shared_mine", "bv_drive_shared_owner_email"})
        UserDefaults::standard().set(key, "x");
    settle();
    BVSyncBaseWriter::drive().write(
        BVSyncBaseSource::bytes("F1", std::make_shared<const std::string>(documentWithInvoice("REMOTE"))));
    // Leaves an unsent change with the debounce running, which is the situation the sign-out has
    // to cope with.
    BVStore::saveInvoices(Json::array({{{"id", "LOCAL"}}}));
    drive.beginDriveOp(2);
    // Placed behind a job that is marked as running, so it cannot start by itself. Should it run
    // after the sign-out, the test fails.
    drive.enqueueDriveOp([] { FAIL() << "a queued job survived sign-out"; });
    drive.signOut();
    EXPECT_FALSE(drive.isSignedIn());
    EXPECT_FALSE(drive.driveBusy());
    EXPECT_EQ(drive.queuedDriveOpCount(), 0u);
    // What is unsent and the document it was made on wait for the next sign-in's first check.
    EXPECT_TRUE(drive.hasPendingUpload());
    EXPECT_TRUE(BVSyncBaseWriter::drive().readOnMainThread("F1"));
    for (const char* key :
         {"bv_drive_email", "bv_drive_folder_id", "bv_drive_last_sync", "bv_drive_shared_file_id",
          "bv_drive_shared_owner_email", "bv_drive_remote_mtime_known"})
        EXPECT_FALSE(UserDefaults::standard().hasStoredValue(key)) << key;
    google.clearLog();
    // Well beyond the 2.5 seconds of the debounce. The timer may still come due, but without a
    // sign-in it must not lead to a request, not even for a token.
    loop_->advance(30);
    settle();
    EXPECT_TRUE(google.requestLog().empty());
    EXPECT_EQ(drive.statusText(), "Chưa đăng nhập Google");
}

} // namespace
