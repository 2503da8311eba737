// The shared data file against the fake Google with an owner, an editor and a viewer: enabling,
// the candidate list, connecting, the role facts, the end of shared mode and disconnecting.
#include "GoogleAccountsFixture.h"

#include "BVDriveEncoders.h"
#include "BackgroundWork.h"
#include "BVSyncGate.h"

#include <filesystem>

namespace {

// The base fixture supplies the fake Google, the accounts, the loop and helpers such as connect(),
// backup() and settle(); what is added here serves the tests that start inside shared mode or look
// at the kept records.
class BVDriveSharingTest : public GoogleAccountsTest {
  protected:
    // Enabling and listing the candidates must both answer with this exact text when the sign-in
    // lacks the drive.file scope, so the two tests compare against one copy of it.
    const char* scopeText =
        "Tài khoản chưa cấp quyền Drive (drive.file). Hãy đăng xuất rồi đăng nhập lại để cấp quyền.";

    // Shared mode on someone else's file, as a connect leaves it, with a synced store.
    void connectedAs(const std::string& email, const std::string& fileId)
    {
        // Goes through a real connect instead of setting the defaults by hand, so the role, the
        // owner, the known remote time and the last sync are all set the way the product sets
        // them. A failing ASSERT leaves only this helper, not the test that called it.
        signInAs(email);
        const Outcome outcome = connect(fileId);
        ASSERT_TRUE(outcome.ok) << outcome.message.value_or("");
    }
    void check()
    {
        // The check finishes on the loop, so its effects may be looked at only after settle().
        drive.checkForRemoteUpdateNow();
        settle();
    }
    static std::size_t keptFiles()
    {
        // With an error code instead of exceptions, a folder that does not exist yet yields the
        // end iterator at once and the count is 0. The count is of folder entries, one per kept
        // file, not of the records inside them.
        std::error_code ec;
        std::size_t n = 0;
        for (std::filesystem::directory_iterator it(BVSyncGate::keptRecordsDir(), ec), end; !ec && it != end;
             it.increment(ec))
            ++n;
        return n;
    }
};

TEST_F(BVDriveSharingTest, EnablingChecksInOrderWithoutARequest)
{
    // The first two rows also have a shared file set, yet they expect their own message: the
    // sign-in and the scope are looked at before the shared mode. The last row passes both and so
    // reaches the third check.
    const struct {
        const char* name;
        bool signedIn, fileScope, shared;
        const char* message;
    } cases[] = {
        {"signed out", false, true, true, "Chưa đăng nhập Google"},
        {"no drive.file", true, false, true, scopeText},
        {"already shared", true, true, true, "Bạn đang ở chế độ chia sẻ rồi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.signedIn)
            signInAs(owner, c.fileScope);
        else
            drive.signOut();
        // The file id alone puts the device into shared mode; no role or owner is needed for the
        // third row to be refused.
        if (c.shared) UserDefaults::standard().set(kBVDriveSharedFileIdKey, "fileShared");
        // Cleared after the sign-in so that the zero below counts enableSharing() alone. The OAuth
        // log is not cleared in this test, so its zero covers the sign-in as well.
        google.api().clearLog();
        const Outcome outcome = enableSharing();
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(apiRequests(), 0u);
        EXPECT_EQ(google.oauth().requestLog().size(), 0u);
    }
}

// Follows one successful enabling from the request on the wire to the stored defaults, then shows
// that a second enabling is refused and that the next backup updates the same file.
TEST_F(BVDriveSharingTest, EnablingMakesTheDataFileInTheRootAndUsesItAsOwner)
{
    signInAs(owner);
    ASSERT_TRUE(BVStore::saveInvoices(Json::array({{{"id", "HD1"}}})));
    // An owner email left from an earlier connection must be gone once the account shares its own
    // file, which is checked further down.
    UserDefaults::standard().set(kBVDriveSharedOwnerEmailKey, "left.over@example.com");
    clearPosted();

    const Outcome outcome = enableSharing();
    ASSERT_TRUE(outcome.ok) << outcome.message.value_or("");
    EXPECT_EQ(outcome.message, std::nullopt);

    const auto files = google.filesNamed("brevana-data.json");
    // The file is looked up by name on the server, and its id is then the yardstick for what the
    // device remembers.
    ASSERT_EQ(files.size(), 1u);
    const std::string id = files[0];
    const Json metadata = *google.metadata(id);
    EXPECT_EQ(metadata["parents"], Json::array()); // the Drive root
    EXPECT_EQ(metadata["mimeType"], "application/json");
    EXPECT_EQ(metadata["owners"][0]["emailAddress"], owner);
    EXPECT_EQ(google.content(id), BVStore::syncFileData());

    // The request and its body, byte for byte.
    const auto log = google.api().requestLog();
    // One request has to do it all: the metadata and the content travel together, and no lookup
    // comes before the file is made.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].path, "/upload/drive/v3/files");
    EXPECT_EQ(log[0].rawQuery, "uploadType=multipart&fields=id,modifiedTime");
    const std::string& body = log[0].body;
    // rfind with position 0 is a prefix test. The first line of a multipart body is two dashes
    // followed by the boundary.
    ASSERT_EQ(body.rfind("--brevana-share-", 0), 0u);
    // The boundary has a varying tail, so it is read back from the body: the two dashes are
    // skipped and the rest is taken up to the first line break. With a 14-character prefix and a
    // 16-character tail the break is at 32, which gives 32 - 2 = 30 characters.
    const std::string boundary = body.substr(2, body.find("\r\n") - 2);
    EXPECT_EQ(boundary.size(), std::string("brevana-share-").size() + 16);
    // The new file's first version is this device's upload.
    const std::string upload =
        google.metadata(id)->value("appProperties", Json::object()).value("kavoliUpload", "");
    EXPECT_EQ(upload.size(), 12u);
    // The metadata part comes first, with its keys in alphabetical order, then the content part.
    // Lines end in CR LF, and the last boundary is closed by two more dashes. A change in key
    // order, spacing or headers fails here.
    EXPECT_EQ(body, "--" + boundary + "\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n" +
                        R"({"appProperties":{"kavoliUpload":")" + upload +
                        R"("},"mimeType":"application/json","name":"brevana-data.json"})" + "\r\n--" +
                        boundary + "\r\nContent-Type: application/json\r\n\r\n" + BVStore::syncFileData() +
                        "\r\n--" + boundary + "--\r\n");

    // The id, the role and the ownership flag must agree. Role 0 is the owner, the same fact the
    // status text spells out below, and it leaves the device free to write.
    EXPECT_EQ(drive.sharedFileId(), id);
    EXPECT_EQ(drive.sharedRole(), 0);
    EXPECT_TRUE(UserDefaults::standard().boolForKey(kBVDriveSharedMineKey));
    EXPECT_FALSE(defaultsHas(kBVDriveSharedOwnerEmailKey));
    EXPECT_FALSE(drive.readOnly());
    // The known time can only come from the answer to the upload, which asked for modifiedTime,
    // since no second request was made. The key below records which file that time belongs to.
    EXPECT_EQ(drive.knownRemoteMtimeForFile(id), BVParseISO8601(stringForKey(metadata, "modifiedTime")));
    EXPECT_EQ(UserDefaults::standard().stringForKey(kBVDriveRemoteMtimeFileKey), id);
    EXPECT_TRUE(drive.lastSyncDate());
    EXPECT_FALSE(drive.hasPendingUpload());
    EXPECT_GE(posted(BVDriveStatusChangedNotification), 1);
    EXPECT_NE(drive.statusText().find("Chế độ: Đang chia sẻ dữ liệu của bạn (Chủ dữ liệu)"),
              std::string::npos);

    // A second time: the answer comes without a request.
    google.api().clearLog();
    const Outcome again = enableSharing();
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(again.message, "Bạn đang ở chế độ chia sẻ rồi");
    EXPECT_EQ(apiRequests(), 0u);
    EXPECT_EQ(google.filesNamed("brevana-data.json").size(), 1u);

    // From now on the backup goes into the shared file.
    ASSERT_TRUE(BVStore::saveInvoices(Json::array({{{"id", "HD2"}}})));
    ASSERT_TRUE(backup().ok);
    EXPECT_NE(google.content(id)->find("HD2"), std::string::npos);
}

// Holding the worker splits enabling into two moments: before the data file is read, when nothing
// may have been sent, and after, when the upload must carry exactly that file.
TEST_F(BVDriveSharingTest, EnablingReadsTheDataFileOnTheWorkerBeforeAnythingIsSent)
{
    signInAs(owner);
    ASSERT_TRUE(BVStore::saveInvoices(Json::array({{{"id", "HD1"}}})));
    google.api().clearLog();

    Outcome outcome;
    WorkerHold worker;
    drive.enableSharingWithCompletion(recorder(outcome));
    // While the worker is held, the read stays pending and the loop keeps turning. If the main
    // thread did the read, this count would not be reached and the message below would be shown.
    EXPECT_TRUE(loop_->runUntil([] { return BackgroundWork::pendingCount() >= 2; }, 5))
        << "the data file was read on the main thread";
    EXPECT_EQ(apiRequests(), 0u);
    // The read can run only from here on, and the request, the answer and the completion follow
    // while settle() waits.
    worker.release();
    settle();

    ASSERT_TRUE(outcome.called);
    EXPECT_TRUE(outcome.ok) << outcome.message.value_or("");
    const auto files = google.filesNamed("brevana-data.json");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(google.content(files[0]), BVStore::syncFileData());
    EXPECT_EQ(drive.sharedFileId(), files[0]);
    EXPECT_FALSE(drive.hasPendingUpload());
}

TEST_F(BVDriveSharingTest, EnablingFailsWithGooglesTextOrWithoutAnId)
{
    signInAs(owner);
    // The first row's message is built from the status and the body. The other two are successful
    // answers that still count as failures, because without a usable id the new file could not be
    // addressed: an id with a slash is treated like a missing one.
    const struct {
        const char* name;
        int status;
        std::string body;
        std::string message;
    } cases[] = {
        {"refused", 500, "oops", "HTTP 500: oops"},
        {"no id", 200, R"({"modifiedTime":"2024-05-01T10:00:00Z"})", "Google không trả về file mới"},
        {"id of another kind", 200, R"({"id":"a/b"})", "Google không trả về file mới"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        google.api().clearFaults();
        google.api().failWith("POST", "/upload/drive/v3/files", c.status, c.body, 1);
        const Outcome outcome = enableSharing();
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.message, c.message);
        // Each failure must leave sharing off. It also lets the next row run at all, since a
        // device already in shared mode would be refused before its request.
        EXPECT_FALSE(drive.sharedMode());
        EXPECT_FALSE(drive.lastSyncDate());
    }
}

TEST_F(BVDriveSharingTest, CandidatesAreWhatTheListHoldsInDrivesOrder)
{
    // The files are made from oldest to newest, so the expected order is the reverse of this one.
    // The one with another name and the trashed one must not appear, which leaves three.
    const std::string older = ownersSharedFile(document("OLD"));
    const std::string newer = ownersSharedFile(document("NEW"));
    const std::string editorsOwn = google.addFile(editor, "brevana-data.json", document("MINE"));
    google.addFile(editor, "other.json", document("X")); // another name
    const std::string trashed = ownersSharedFile(document("TRASH"));
    google.trash(trashed);
    signInAs(editor);

    // A success sets the list and leaves the error empty; a failure does the opposite. Two
    // optionals let an empty list be told from no list.
    std::optional<std::vector<SharedFileCandidate>> list;
    std::optional<std::string> error;
    drive.fetchSharedCandidatesWithCompletion([&](auto candidates, auto message) {
        list = std::move(candidates);
        error = std::move(message);
    });
    settle();
    ASSERT_TRUE(list) << error.value_or("");
    EXPECT_EQ(error, std::nullopt);
    // The entries are read by index below, so a wrong size has to end the test here.
    ASSERT_EQ(list->size(), 3u);
    // Newest change first, the account's own file included.
    EXPECT_EQ((*list)[0].fileId, editorsOwn);
    EXPECT_TRUE((*list)[0].ownedByMe);
    EXPECT_TRUE((*list)[0].canEdit);
    EXPECT_EQ((*list)[0].ownerEmail, editor);
    EXPECT_EQ((*list)[1].fileId, newer);
    EXPECT_FALSE((*list)[1].ownedByMe);
    EXPECT_TRUE((*list)[1].canEdit);
    EXPECT_EQ((*list)[1].ownerEmail, owner);
    EXPECT_EQ((*list)[1].modifiedTime, BVParseISO8601(stringForKey(*google.metadata(newer), "modifiedTime")));
    EXPECT_EQ((*list)[2].fileId, older);

    // The request: q, fields and orderBy, each value encoded.
    const auto log = google.api().requestLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().path, "/drive/v3/files");
    // Within a value the quotes, spaces, equals signs, commas and brackets are percent-encoded,
    // and a space is %20 rather than a plus. The ampersands between the parameters and the equals
    // sign after each name stay plain.
    EXPECT_EQ(
        log.back().rawQuery,
        "q=name%3D%27brevana-data.json%27%20and%20trashed%3Dfalse"
        "&fields=files%28id%2Cname%2CmodifiedTime%2Ccapabilities%2Cowners%28emailAddress%2CdisplayName%29%"
        "2CownedByMe%29&orderBy=modifiedTime%20desc");

    // The viewer sees the file without editing rights.
    signInAs(viewer);
    drive.fetchSharedCandidatesWithCompletion([&](auto candidates, auto) { list = std::move(candidates); });
    settle();
    ASSERT_TRUE(list);
    // The editor's own file was not shared with the viewer, so two of the three remain. The list
    // from before had three entries, so this size also shows that the second answer arrived.
    ASSERT_EQ(list->size(), 2u);
    EXPECT_FALSE((*list)[0].canEdit);
}

TEST_F(BVDriveSharingTest, CandidatesSkipWhatIsNoFileAndReadMissingTimesAsTheEpoch)
{
    signInAs(editor);
    // An answer without a proper list counts as an empty one, not as an error. In the fifth row
    // seven entries come in and one goes out: a number, a string, an entry without an id, a
    // numeric id and two ids with characters no Drive id has are skipped, and C stays with time 0.
    // In the last row B and C have no readable time, yet they keep their places between A and D.
    const struct {
        const char* name;
        std::string answer;
        std::vector<std::string> ids;
        std::vector<double> times;
    } cases[] = {
        {"empty list", R"({"files":[]})", {}, {}},
        {"no list", R"({"kind":"drive#fileList"})", {}, {}},
        {"list of another type", R"({"files":{"id":"A"}})", {}, {}},
        {"not an object", R"([1,2])", {}, {}},
        {"entries without a usable id",
         R"({"files":[1,"B",{"name":"x"},{"id":7},{"id":"a'b"},{"id":"../x"},{"id":"C"}]})",
         {"C"},
         {0}},
        {"missing and unreadable times keep their place",
         R"({"files":[{"id":"A","modifiedTime":"2024-05-01T10:20:30.123Z"},{"id":"B"},)"
         R"({"id":"C","modifiedTime":"yesterday"},{"id":"D","modifiedTime":"2024-05-01T10:20:30Z"}]})",
         {"A", "B", "C", "D"},
         {1714558830.123, 0, 0, 1714558830}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        google.api().clearFaults();
        // The fault hook also serves successful answers: with status 200 it lets the test choose
        // the exact body of the list.
        google.api().failWith("GET", "/drive/v3/files", 200, c.answer, 1);
        std::optional<std::vector<SharedFileCandidate>> list;
        std::optional<std::string> error;
        drive.fetchSharedCandidatesWithCompletion([&](auto candidates, auto message) {
            list = std::move(candidates);
            error = std::move(message);
        });
        settle();
        ASSERT_TRUE(list); // an empty list is a success
        EXPECT_EQ(error, std::nullopt);
        ASSERT_EQ(list->size(), c.ids.size());
        for (std::size_t i = 0; i < c.ids.size(); ++i) {
            EXPECT_EQ((*list)[i].fileId, c.ids[i]);
            // The fraction of a second has to survive: 10:20:30.123 gives 1714558830.123, while a
            // time without a fraction gives the whole number. The tolerance allows for rounding of
            // the double.
            EXPECT_NEAR((*list)[i].modifiedTime, c.times[i], 1e-3);
            // None of these entries names owners or capabilities, and each gap is read as the
            // lesser claim: no owner email, no editing rights, not the account's own.
            EXPECT_EQ((*list)[i].ownerEmail, "");
            EXPECT_FALSE((*list)[i].canEdit);
            EXPECT_FALSE((*list)[i].ownedByMe);
        }
    }
}

TEST_F(BVDriveSharingTest, CandidatesFailWithTheirMessage)
{
    // The first two rows are decided on the device, the third by the server, whose status and text
    // make up the message.
    const struct {
        const char* name;
        bool signedIn, fileScope, refused;
        std::string message;
    } cases[] = {
        {"signed out", false, true, false, "Chưa đăng nhập Google"},
        {"no drive.file", true, false, false, scopeText},
        {"refused", true, true, true, "HTTP 503: busy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.signedIn)
            signInAs(editor, c.fileScope);
        else
            drive.signOut();
        google.api().clearFaults();
        if (c.refused) google.api().failWith("GET", "/drive/v3/files", 503, "busy", 1);
        google.api().clearLog();
        // Records that the completion came, apart from what it carried, since a failure has to be
        // reported as well as a success.
        bool called = false;
        std::optional<std::vector<SharedFileCandidate>> list;
        std::optional<std::string> error;
        drive.fetchSharedCandidatesWithCompletion([&](auto candidates, auto message) {
            called = true;
            list = std::move(candidates);
            error = std::move(message);
        });
        settle();
        EXPECT_TRUE(called);
        EXPECT_FALSE(list);
        EXPECT_EQ(error, c.message);
        // The refused row does need its request; the other two must answer before one is made.
        if (!c.refused) EXPECT_EQ(apiRequests(), 0u);
    }
}

TEST_F(BVDriveSharingTest, ConnectingToAFileWithoutInvoicesChangesNothing)
{
    // The name and the editing rights are in order and the JSON is valid, so the content alone
    // decides: invoices is an object here where a list is needed.
    const std::string notOurs =
        google.addFile(owner, "brevana-data.json", R"({"revenues":[],"invoices":{}})");
    google.share(notOurs, editor, "writer");
    signInAs(editor);
    ASSERT_TRUE(BVStore::saveInvoices(Json::array({{{"id", "LOCAL"}}})));
    // The store is compared as whole text, so a change beyond the invoices would show up too.
    const std::string before = BVStore::syncFileData();
    clearPosted();

    const Outcome outcome = connect(notOurs);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.message, "File đã chọn không phải dữ liệu Kavoli (thiếu danh sách hoá đơn)");
    EXPECT_EQ(BVStore::syncFileData(), before);
    EXPECT_FALSE(drive.sharedMode());
    EXPECT_FALSE(defaultsHas(kBVDriveSharedRoleKey));
    EXPECT_FALSE(drive.lastSyncDate());
    EXPECT_EQ(posted(BVDriveDidPullRemoteNotification), 0);
    // The document is judged before the local records are compared with it; otherwise LOCAL, which
    // it lacks, would have been kept aside.
    EXPECT_EQ(keptFiles(), 0u);
}

TEST_F(BVDriveSharingTest, ConnectingToAFileWhoseParseWouldPassTheBoundChangesNothing)
{
    // 1.5 MB of empty objects, over 20 MB once parsed: refused before it is built, whatever it holds.
    std::string objects = "[{}";
    for (int i = 0; i < 500000; ++i)
        objects += ",{}";
    objects += "]";
    // The first row has no invoice list and the second has one, yet both get the message for
    // unreadable data. The bound is therefore applied before the look at the invoices.
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"a list", objects},
        {"an invoice list", R"({"invoices":)" + objects + "}"},
    };
    signInAs(editor);
    ASSERT_TRUE(BVStore::saveInvoices(Json::array({{{"id", "LOCAL"}}})));
    const std::string before = BVStore::syncFileData();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = connect(ownersSharedFile(c.content));
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.message, "Máy chủ trả dữ liệu không đọc được");
        EXPECT_EQ(BVStore::syncFileData(), before);
        EXPECT_FALSE(drive.sharedMode());
        EXPECT_EQ(keptFiles(), 0u);
    }
}

TEST_F(BVDriveSharingTest, ConnectingRefusesWithoutARequestOrWithTheRequestsText)
{
    const std::string shared = ownersSharedFile(document("SHARED"));
    // The ids in the third and fourth rows would change the query or the path of a request if they
    // were put into it, so they are refused like an empty id, with no request made.
    const struct {
        const char* name;
        bool signedIn;
        std::string fileId;
        const char* failPath; // a request answered 404
        std::string message;
        bool requests;
    } cases[] = {
        {"signed out", false, shared, nullptr, "Chưa đăng nhập Google", false},
        {"no id", true, "", nullptr, "Chưa chọn file", false},
        {"an id that is no Drive id", true, "abc?alt=media", nullptr, "Chưa chọn file", false},
        {"a path for an id", true, "../files", nullptr, "Chưa chọn file", false},
        {"metadata refused", true, shared, "/drive/v3/files/X", "HTTP 404: nope", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.signedIn)
            signInAs(editor);
        else
            drive.signOut();
        google.api().clearFaults();
        // failPath serves as a switch here; the path itself is built from the id of the shared
        // file.
        if (c.failPath) google.api().failWith("GET", "/drive/v3/files/" + shared, 404, "nope", 1);
        google.api().clearLog();
        const Outcome outcome = connect(c.fileId);
        // An early refusal must still complete, and exactly once.
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(apiRequests() > 0, c.requests);
        EXPECT_FALSE(drive.sharedMode());
    }

    // A download that fails or brings nothing.
    signInAs(editor);
    google.api().clearFaults();
    // Both answers are for the same path, each good for one request, so they are used in order.
    // Metadata without any facts is let through, and the empty content is what fails the connect.
    google.api().failWith("GET", "/drive/v3/files/" + shared, 200, "{}", 1); // the metadata
    google.api().failWith("GET", "/drive/v3/files/" + shared, 200, "", 1);   // the content
    Outcome empty = connect(shared);
    EXPECT_FALSE(empty.ok);
    EXPECT_EQ(empty.message, "Tải dữ liệu thất bại");
    EXPECT_FALSE(drive.sharedMode());
}

TEST_F(BVDriveSharingTest, ConnectingReplacesTheStoreEvenWithUnsavedFormEdits)
{
    const std::string shared = ownersSharedFile(document("SHARED"));
    signInAs(editor);
    installForm();
    // A dirty form makes an ordinary check hold its copy back. Connecting is the user's own choice
    // of file and does not wait for the form.
    formDirty = true;
    ASSERT_TRUE(BVStore::saveInvoices(Json::array({{{"id", "EDITORS"}}})));
    clearPosted();

    const Outcome outcome = connect(shared);
    ASSERT_TRUE(outcome.ok) << outcome.message.value_or("");
    EXPECT_EQ(outcome.message, std::nullopt);
    EXPECT_EQ(storedInvoiceId(), "SHARED");
    // The document went straight into the store, so no copy may be left that a later reset of the
    // form would apply.
    EXPECT_FALSE(drive.hasPendingRemoteData());
    EXPECT_EQ(posted(BVDriveDidPullRemoteNotification), 1);
    EXPECT_GE(posted(BVDriveStatusChangedNotification), 1);
    EXPECT_EQ(drive.sharedFileId(), shared);
    // Role 1 is the editor: someone else's file, but writable, as the status text says below.
    EXPECT_EQ(drive.sharedRole(), 1);
    EXPECT_EQ(drive.sharedOwnerEmail(), owner);
    EXPECT_FALSE(drive.readOnly());
    EXPECT_EQ(drive.knownRemoteMtimeForFile(shared),
              BVParseISO8601(stringForKey(*google.metadata(shared), "modifiedTime")));
    EXPECT_TRUE(drive.lastSyncDate());
    // Replacing the store is no change of the user's, so nothing may be queued to go back to the
    // file it came from.
    EXPECT_FALSE(drive.hasPendingUpload());
    EXPECT_EQ(keptFiles(), 1u); // the editor's own invoice is kept aside
    EXPECT_NE(drive.statusText().find("Chế độ: Đang xem dữ liệu của " + owner + "\nQuyền: Người chỉnh sửa"),
              std::string::npos);

    // Nothing newer: the check leaves the store alone.
    check();
    // A single version means that neither the connect nor the check uploaded anything.
    EXPECT_EQ(google.versions(shared).size(), 1u);
    EXPECT_EQ(storedInvoiceId(), "SHARED");
}

TEST_F(BVDriveSharingTest, ASaveWhileTheChosenFileIsTakenInIsKeptAsideAndTheFileIsUsedOnceItsDocumentIsIn)
{
    const std::string shared = ownersSharedFile(document("SHARED"));
    signInAs(editor);
    ASSERT_TRUE(BVStore::saveInvoices(Json::array({{{"id", "EDITORS"}}})));

    // With the worker held, the test can place a save between the download and the moment its
    // document is written to the store.
    WorkerHold worker;
    Outcome outcome;
    drive.connectSharedFileWithId(shared, recorder(outcome));
    ASSERT_TRUE(loop_->runUntil([] { return BackgroundWork::pendingCount() >= 2; }, 10));
    EXPECT_FALSE(drive.sharedMode()) << "the file is taken into use together with its document";
    // The save comes after the work for the connect has been queued, so a comparison made before
    // it would know only EDITORS. It must not wait, because the worker it would wait for is still
    // held.
    saveInvoicesWithoutWaiting(Json::array({{{"id", "SAVED"}}}));
    worker.release();
    settle();

    ASSERT_TRUE(outcome.called);
    EXPECT_TRUE(outcome.ok) << outcome.message.value_or("");
    // The chosen document wins over the save, which is not lost but must turn up among the kept
    // records.
    EXPECT_EQ(storedInvoiceId(), "SHARED");
    EXPECT_EQ(drive.sharedFileId(), shared);
    const std::string kept = keptText();
    EXPECT_NE(kept.find("SAVED"), std::string::npos) << "compared again after the save, which is kept aside";
}

TEST_F(BVDriveSharingTest, AViewerConnectsAndIsReadOnly)
{
    const std::string shared = ownersSharedFile(document("SHARED"));
    connectedAs(viewer, shared);
    // Role 2 is the viewer, the one role in these tests that makes the device read-only.
    EXPECT_EQ(drive.sharedRole(), 2);
    EXPECT_TRUE(drive.readOnly());
    EXPECT_EQ(storedInvoiceId(), "SHARED");
    EXPECT_NE(drive.statusText().find("Quyền: Người xem — chỉ xem & xuất, không sửa"), std::string::npos);
    const Outcome refused = backup();
    EXPECT_FALSE(refused.ok);
    // The refused backup must leave the file at the version it was made with.
    EXPECT_EQ(google.versions(shared).size(), 1u);
}

TEST_F(BVDriveSharingTest, ConnectingSwitchesFromOneSharedFileToAnother)
{
    const std::string first = ownersSharedFile(document("FIRST"));
    const std::string other = "lan.chu@example.com";
    // A third account owns the second file and gives the editor reading rights only, so the owner,
    // the role and the data all have to change with the switch. Role 1 from the first file would
    // leave the device writable.
    const std::string second = google.addFile(other, "brevana-data.json", document("SECOND"));
    google.share(second, editor, "reader");
    connectedAs(editor, first);

    const Outcome outcome = connect(second);
    ASSERT_TRUE(outcome.ok) << outcome.message.value_or("");
    EXPECT_EQ(drive.sharedFileId(), second);
    EXPECT_EQ(drive.sharedRole(), 2);
    EXPECT_EQ(drive.sharedOwnerEmail(), other);
    EXPECT_EQ(storedInvoiceId(), "SECOND");
    // The known remote time counts only for the file named here. If this still named the first
    // file, the next check would compare times of two different files.
    EXPECT_EQ(UserDefaults::standard().stringForKey(kBVDriveRemoteMtimeFileKey), second);

    // The backup engine now reads the second file.
    google.updateContent(second, document("SECOND2"));
    check();
    EXPECT_EQ(storedInvoiceId(), "SECOND2");
    EXPECT_EQ(google.versions(first).size(), 1u);
}

TEST_F(BVDriveSharingTest, AConnectTheSyncGateRefusesKeepsTheFileUsedBefore)
{
    // FIRST is not in the second document, so replacing the store would remove it, and it would
    // have to be kept aside first.
    const std::string first = ownersSharedFile(document("FIRST"));
    const std::string second = ownersSharedFile(document("SECOND"));
    connectedAs(editor, first);
    const auto lastSync = drive.lastSyncDate();
    // The records the replacement would remove cannot be kept aside: a file stands where the
    // folder of kept records goes.
    ASSERT_TRUE(writeFileAtomically(BVSyncGate::keptRecordsDir(), "in the way").ok);
    clearPosted();

    const Outcome outcome = connect(second);
    EXPECT_FALSE(outcome.ok);
    ASSERT_TRUE(outcome.message);
    // Only the fixed opening is compared; the whole message is printed if it does not match.
    EXPECT_EQ(outcome.message->rfind("Không ghi được dữ liệu vào máy: ", 0), 0u) << *outcome.message;
    EXPECT_EQ(storedInvoiceId(), "FIRST");
    // The file, the role, the owner and the last sync all stay as they were: the switch is made
    // only once the gate has let the document through.
    EXPECT_EQ(drive.sharedFileId(), first);
    EXPECT_EQ(drive.sharedRole(), 1);
    EXPECT_EQ(drive.sharedOwnerEmail(), owner);
    EXPECT_EQ(drive.lastSyncDate(), lastSync);
    EXPECT_EQ(posted(BVDriveDidPullRemoteNotification), 0);
}

TEST_F(BVDriveSharingTest, AStoreThatCannotBeWrittenEndsSharedModeLikeLeavingIt)
{
    const std::string first = ownersSharedFile(document("FIRST"));
    // A superset of the first document: nothing to keep aside, so the store write itself fails.
    const std::string second =
        ownersSharedFile(R"({"version":2,"invoices":[{"id":"FIRST"},{"id":"MORE"}],"revenues":[]})");
    connectedAs(editor, first);
    const std::string before = BVStore::syncFileData();
    ASSERT_TRUE(drive.lastSyncDate());

    setWriteFailureForTesting(0);
    const Outcome outcome = connect(second);
    // Turned off before the assertions, because a failing ASSERT would return with the write
    // failure still on and spoil whatever runs next.
    setWriteFailureForTesting(std::nullopt);
    EXPECT_FALSE(outcome.ok);
    ASSERT_TRUE(outcome.message);
    EXPECT_EQ(outcome.message->rfind("Không ghi được dữ liệu vào máy: ", 0), 0u) << *outcome.message;
    EXPECT_EQ(BVStore::syncFileData(), before);
    EXPECT_FALSE(drive.sharedMode());
    EXPECT_FALSE(defaultsHas(kBVDriveSharedRoleKey));
    // The store still holds the first shared document: the own backup is pulled before anything
    // is uploaded there.
    EXPECT_FALSE(drive.lastSyncDate());
    EXPECT_FALSE(defaultsHas(kBVDriveRemoteMtimeKnownKey));
    EXPECT_FALSE(drive.hasPendingUpload());
}

TEST_F(BVDriveSharingTest, RoleFactsFollowEveryMetadataReadAndPostOnlyOnAChange)
{
    // The owner changes the editor's rights on the server while the device stays connected, so
    // each new role has to be learned from metadata, by a check or by the lookup of a backup.
    const std::string shared = ownersSharedFile(document("SHARED"));
    connectedAs(editor, shared);
    ASSERT_FALSE(drive.readOnly());

    clearPosted();
    check(); // nothing changed
    EXPECT_EQ(posted(BVDriveStatusChangedNotification), 0);

    google.share(shared, editor, "reader"); // the owner demotes the editor
    check();
    EXPECT_TRUE(drive.readOnly());
    EXPECT_EQ(drive.sharedRole(), 2);
    EXPECT_EQ(posted(BVDriveStatusChangedNotification), 1);

    // A read-only device uploads nothing, also not its changes from before.
    clearPosted();
    // Sets up a change waiting from the time when the device could still write, then fires the
    // debounce directly instead of waiting for its timer.
    UserDefaults::standard().set(kBVDrivePendingKey, true);
    drive.debounceFired();
    settle();
    EXPECT_EQ(google.versions(shared).size(), 1u);
    check();
    EXPECT_EQ(posted(BVDriveStatusChangedNotification), 0);

    // The backup's own answer carries the role too.
    google.share(shared, editor, "writer");
    // Brings the device back to writable first, so that the second demotion is news to the backup
    // and not something a check had already found.
    check();
    EXPECT_FALSE(drive.readOnly());
    ASSERT_TRUE(BVStore::saveInvoices(Json::array({{{"id", "EDIT"}}})));
    google.share(shared, editor, "reader");
    clearPosted();
    const Outcome refused = backup(); // the lookup already reads the new role
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(drive.readOnly());
}

TEST_F(BVDriveSharingTest, TheEndOfSomeoneElsesFileForgetsTheSyncSoTheOwnBackupIsPulledFirst)
{
    // Both answers mean that this account can no longer use the file. A 403 with a rate limit as
    // its reason is handled differently, as the next test shows.
    const struct {
        const char* name;
        int status;
        std::string reason;
    } cases[] = {{"stopped sharing", 404, "notFound"}, {"refused", 403, "insufficientFilePermissions"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string shared = ownersSharedFile(document("SHARED"));
        signInAs(editor);
        // Made before the connect, so that there is an own backup to fall back on when the shared
        // file ends.
        const std::string own = ownBackup(editor, document("EDITORS-OWN"));
        ASSERT_TRUE(connect(shared).ok);
        const auto ownVersions = google.versions(own).size();
        // A change not yet uploaded when the owner stops sharing.
        ASSERT_TRUE(BVStore::saveInvoices(Json::array({{{"id", "SHARED"}}, {{"id", "UNSENT"}}})));
        drive.storeDidChange();
        ASSERT_TRUE(drive.hasPendingUpload());

        google.api().clearFaults();
        // The fault is good for one request, the lookup of the backup below. That single answer is
        // enough to end shared mode.
        google.api().failWith("GET", "/drive/v3/files/" + shared, c.status,
                              FakeGoogle::driveError(c.status, c.reason), 1);
        const Outcome upload = backup();
        EXPECT_FALSE(upload.ok);
        EXPECT_FALSE(drive.sharedMode());
        // With no last sync there is nothing to compare the own backup with, so the next check
        // takes it in whatever its age. A last sync left from the shared file would make the
        // backup look old and let the shared records be uploaded over it.
        EXPECT_FALSE(drive.lastSyncDate());
        EXPECT_FALSE(defaultsHas(kBVDriveRemoteMtimeKnownKey));
        EXPECT_FALSE(defaultsHas(kBVDriveRemoteMtimeFileKey));
        EXPECT_FALSE(drive.hasPendingUpload()); // the upload whose lookup ended it leaves it cleared
        EXPECT_EQ(google.versions(own).size(), ownVersions);

        // The next check pulls the own backup; the shared records are kept aside.
        check();
        EXPECT_EQ(storedInvoiceId(), "EDITORS-OWN");
        EXPECT_EQ(google.versions(own).size(), ownVersions);
        EXPECT_EQ(*google.content(own), document("EDITORS-OWN"));
        const auto keptDir = BVSyncGate::keptRecordsDir();
        bool unsentKept = false;
        std::error_code ec;
        // Connecting keeps records aside too, so the folder can hold several files, and the search
        // goes on until one of them has the record.
        for (std::filesystem::directory_iterator it(keptDir, ec), end; !ec && it != end; it.increment(ec))
            unsentKept = unsentKept || readFile(it->path()).value_or("").find("UNSENT") != std::string::npos;
        EXPECT_TRUE(unsentKept);
    }
}

TEST_F(BVDriveSharingTest, ARateLimitIsAnOrdinaryFailureNotTheEndOfSharedMode)
{
    const std::string shared = ownersSharedFile(document("SHARED"));
    connectedAs(editor, shared);
    // The status is the same 403 that ended shared mode in the test before; the reason inside the
    // body makes the difference.
    for (const char* reason : {"rateLimitExceeded", "userRateLimitExceeded"}) {
        SCOPED_TRACE(reason);
        google.api().clearFaults();
        google.api().failWith("GET", "/drive/v3/files/" + shared, 403, FakeGoogle::driveError(403, reason),
                              1);
        // The reason doubles as the invoice id, so the final look at the file can tell that the
        // latest save was the one uploaded.
        ASSERT_TRUE(BVStore::saveInvoices(Json::array({{{"id", reason}}})));
        drive.storeDidChange();
        const Outcome upload = backup();
        EXPECT_FALSE(upload.ok);
        EXPECT_EQ(upload.message.value_or("").rfind("HTTP 403", 0), 0u);
        EXPECT_EQ(drive.sharedFileId(), shared);
        EXPECT_TRUE(drive.lastSyncDate());
        // The change stays queued, so the backup after the loop, with no fault left, can still
        // deliver it.
        EXPECT_TRUE(drive.hasPendingUpload());
    }
    ASSERT_TRUE(backup().ok);
    EXPECT_NE(google.content(shared)->find("userRateLimitExceeded"), std::string::npos);
}

TEST_F(BVDriveSharingTest, TheEndOfTheOwnersOwnSharedFileKeepsTheSync)
{
    signInAs(owner);
    ASSERT_TRUE(BVStore::saveInvoices(Json::array({{{"id", "NEWEST"}}})));
    ASSERT_TRUE(enableSharing().ok);
    const std::string shared = drive.sharedFileId();
    // Kept for comparison: when the file was the owner's own, the store already holds the newest
    // data and its sync date must survive the end of the file.
    const auto lastSync = drive.lastSyncDate();
    const std::string own = ownBackup(owner, document("PRE-SHARING"));

    google.api().failWith("GET", "/drive/v3/files/" + shared, 404, FakeGoogle::driveError(404, "notFound"),
                          1);
    check();
    EXPECT_FALSE(drive.sharedMode());
    // If the date were forgotten here, as it is for someone else's file, the next check would pull
    // PRE-SHARING over NEWEST.
    EXPECT_EQ(drive.lastSyncDate(), lastSync);
    // The stale backup from before sharing does not replace the newest data.
    loop_->advance(1);
    check();
    EXPECT_EQ(storedInvoiceId(), "NEWEST");
    (void)own;
}

TEST_F(BVDriveSharingTest, DisconnectingFromSomeoneElsesFilePullsTheOwnBackupAndLeavesItUntouched)
{
    const std::string shared = ownersSharedFile(document("SHARED"));
    signInAs(editor);
    const std::string own = ownBackup(editor, document("EDITORS-OWN"));
    ASSERT_TRUE(connect(shared).ok);
    // The own backup is older than the last sync: compared with it, it would never be pulled.
    ASSERT_LT(*BVParseISO8601(stringForKey(*google.metadata(own), "modifiedTime")), *drive.lastSyncDate());
    clearPosted();

    drive.disconnectSharing();
    EXPECT_FALSE(drive.sharedMode());
    // Looked at before settle(), because the disconnect starts a pull of the own backup by itself,
    // and that pull sets the sync keys again for the own file.
    for (const char* key :
         {kBVDriveSharedFileIdKey, kBVDriveSharedRoleKey, kBVDriveSharedMineKey, kBVDriveSharedOwnerEmailKey,
          kBVDriveRemoteMtimeKnownKey, kBVDriveRemoteMtimeFileKey, kBVDriveLastSyncKey})
        EXPECT_FALSE(defaultsHas(key)) << key;
    settle();
    EXPECT_GE(posted(BVDriveStatusChangedNotification), 1);
    EXPECT_EQ(storedInvoiceId(), "EDITORS-OWN");
    // Both files still have their first version: the disconnect only reads, and the shared records
    // are not uploaded anywhere.
    EXPECT_EQ(google.versions(own).size(), 1u);
    EXPECT_EQ(google.versions(shared).size(), 1u);
    EXPECT_NE(drive.statusText().find("Chế độ: Riêng tư (chỉ mình bạn)"), std::string::npos);

    // Outside shared mode nothing happens.
    google.api().clearLog();
    drive.disconnectSharing();
    settle();
    EXPECT_EQ(apiRequests(), 0u);
}

TEST_F(BVDriveSharingTest, DisconnectingFromTheOwnersOwnFileComparesTheOwnBackupWithTheLastSync)
{
    signInAs(owner);
    const std::string own = ownBackup(owner, document("PRE-SHARING"));
    // Moves the clock so that the own backup is clearly older than the sync made by enabling.
    loop_->advance(5);
    ASSERT_TRUE(BVStore::saveInvoices(Json::array({{{"id", "NEWEST"}}})));
    ASSERT_TRUE(enableSharing().ok);

    drive.disconnectSharing();
    // The known time belonged to the shared file and is dropped, but the last sync stays, so the
    // older own backup is left where it is and NEWEST survives.
    EXPECT_FALSE(defaultsHas(kBVDriveRemoteMtimeKnownKey));
    EXPECT_TRUE(drive.lastSyncDate());
    settle();
    EXPECT_EQ(storedInvoiceId(), "NEWEST");
    EXPECT_EQ(google.versions(own).size(), 1u);
}

TEST_F(BVDriveSharingTest, AHeldCopyNeverLandsInAnotherFile)
{
    const std::string shared = ownersSharedFile(document("SHARED"));
    signInAs(editor);
    const std::string own = ownBackup(editor, document("OWN-REMOTE"));
    installForm();
    formDirty = true;
    // With unsaved edits in the form the check downloads the copy but holds it back instead of
    // replacing the store.
    check();
    ASSERT_TRUE(drive.hasPendingRemoteData());

    // Connecting drops it: a reset of the form afterwards applies nothing.
    ASSERT_TRUE(connect(shared).ok);
    EXPECT_FALSE(drive.hasPendingRemoteData());
    // With a clean form a held copy would be applied at once, so SHARED still being in the store
    // shows that connecting had dropped it.
    formDirty = false;
    drive.applyPendingRemoteIfPossible();
    EXPECT_EQ(storedInvoiceId(), "SHARED");

    // A copy held from a file no longer in use is dropped, not applied.
    google.updateContent(shared, document("SHARED-NEWER"));
    formDirty = true;
    check();
    ASSERT_TRUE(drive.hasPendingRemoteData());
    // The file in use is changed directly in the defaults, since a connect or disconnect would
    // drop the copy by itself. The copy must therefore be compared with the file in use at the
    // moment it is applied.
    UserDefaults::standard().set(kBVDriveSharedFileIdKey, own);
    formDirty = false;
    drive.applyPendingRemoteIfPossible();
    EXPECT_FALSE(drive.hasPendingRemoteData());
    EXPECT_EQ(storedInvoiceId(), "SHARED");
}

TEST_F(BVDriveSharingTest, EnablingDropsAHeldCopyOfTheOwnBackup)
{
    signInAs(owner);
    ownBackup(owner, document("OWN-REMOTE"));
    ASSERT_TRUE(BVStore::saveInvoices(Json::array({{{"id", "LOCAL"}}})));
    // Leaves no upload waiting, so the check meets the remote backup without a local change in its
    // way.
    UserDefaults::standard().set(kBVDrivePendingKey, false);
    installForm();
    formDirty = true;
    check();
    ASSERT_TRUE(drive.hasPendingRemoteData());

    ASSERT_TRUE(enableSharing().ok);
    EXPECT_FALSE(drive.hasPendingRemoteData());
    formDirty = false;
    drive.applyPendingRemoteIfPossible();
    // LOCAL is both what stays in the store and what went into the new shared file: enabling
    // shares the store as it is, not the held copy.
    EXPECT_EQ(storedInvoiceId(), "LOCAL");
    EXPECT_NE(google.content(drive.sharedFileId())->find("LOCAL"), std::string::npos);
}

// A pure function on strings, so it runs without the fixture. It prepares a value to stand between
// single quotes in a Drive query.
TEST(BVDriveQueryLiteral, EscapesBackslashesAndQuotes)
{
    // Each backslash and each quote gets a backslash of its own, so the two characters \' become
    // the four \\\'. Quotes escaped first and backslashes second would turn a lone quote into \\',
    // where the quote ends the literal.
    const struct {
        std::string in, out;
    } cases[] = {
        {"brevana-data.json", "brevana-data.json"},
        {"x' or name != '", "x\\' or name != \\'"},
        {"a\\b", "a\\\\b"},
        {"\\'", "\\\\\\'"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BVDriveQueryLiteral(c.in), c.out) << c.in;
}

} // namespace
