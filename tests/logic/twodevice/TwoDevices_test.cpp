// Two devices on one Google account: saves at the same time, Drive going away and coming back, an
// access token that expires between the lookup and the upload, and a download held past the
// stale limit while the user saves.
#include "TwoDevices.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

TEST_F(TwoDevicesOnDrive, ConcurrentSavesAreMergedAndNothingIsKeptAside)
{
    save(0, "A-1", "from A");
    save(1, "B-1", "from B");
    advanceAll(3);  // the second upload finds the file changed since its last exchange and merges
    advanceAll(21); // the poll: the first device pulls the merged file
    const auto all = states();
    EXPECT_EQ(lostContents(all), "");
    EXPECT_EQ(notLiveEverywhere(all), "");
    int keptFiles = 0;
    for (const Json& state : all)
        keptFiles += static_cast<int>(arrayForKey(state, "kept").size());
    EXPECT_EQ(keptFiles, 0);
    convergeAndCheck("concurrent saves");
}

// Two uploads whose lookups both come before either PATCH: Drive has no conflict test, so the
// later PATCH replaces the earlier upload unseen. The file's version then lacks device A's upload:
// A merges against the document its upload was made on, so A-1 is work the file lacks, not a
// record deleted there, and it goes up again with A's next upload.
TEST_F(TwoDevicesOnDrive, OverlappingUploadsPutTheReplacedSaveBack)
{
    save(0, "A-1", "replaced unseen");
    save(1, "B-1", "uploaded over it");
    google.api().holdAnswers("PATCH", "/upload/drive/v3/files/" + fileId, 1);
    advanceOnly(1, 3); // B's lookup passes; its upload waits at Google
    ASSERT_TRUE(google.api().waitForHeld(1, 20));
    advanceOnly(0, 3);
    device(0).expectOk("settle"); // A's upload lands
    google.api().releaseHeld();
    device(1).expectOk("settle"); // B's lands over it
    EXPECT_EQ(google.content(fileId).value_or("").find("replaced unseen"), std::string::npos);

    save(0, "A-2", "saved after");
    advanceAll(3);  // A's upload finds the file changed without its own upload and merges
    advanceAll(21); // B pulls the merged file
    const auto all = states("notes");
    EXPECT_EQ(lostContents(all), "");
    EXPECT_EQ(notLiveEverywhere(all), "");
    for (const Json& state : all) {
        std::set<std::string> live;
        for (const Json& pair : arrayForKey(objectForKey(state, "notes"), "store"))
            live.insert(pair[0].get<std::string>());
        EXPECT_TRUE(live.count("A-1") && live.count("A-2") && live.count("B-1")) << dumpJson(state);
        EXPECT_TRUE(arrayForKey(objectForKey(state, "notes"), "kept").empty()) << dumpJson(state);
    }
    convergeAndCheck("overlapping uploads");
}

namespace {

// The ids of the invoices a "state notes" answer holds under where ("store" or "kept").
std::set<std::string> noteIds(const Json& state, const char* where)
{
    std::set<std::string> found;
    for (const Json& pair : arrayForKey(objectForKey(state, "notes"), where))
        if (pair.is_array() && !pair.empty() && pair[0].is_string()) found.insert(pair[0].get<std::string>());
    return found;
}

} // namespace

// Signing out of Google and back in to the same account: what was saved just before the sign-out
// (its upload never ran) and while signed out is merged with the file, beside what the other
// device saved meanwhile, instead of being replaced by the Drive copy.
TEST_F(TwoDevicesOnDrive, GoogleSignOutAndBackKeepsWhatWasUnsent)
{
    save(0, "A-before", "saved just before signing out");
    device(0).expectOk("signout");
    save(0, "A-out", "saved while signed out");
    save(1, "B-meanwhile", "saved on the other device meanwhile");
    advanceAll(3);
    advanceAll(21);
    signIn(0);
    advanceAll(21);
    const auto all = states("notes");
    EXPECT_EQ(lostContents(all), "");
    EXPECT_EQ(notLiveEverywhere(all), "");
    for (const Json& state : all)
        EXPECT_TRUE(noteIds(state, "kept").empty()) << dumpJson(state);
    convergeAndCheck("signed out and back");
}

// An upload whose answer lands after the sign-out leaves the signed-out device's Drive state as
// the sign-out left it: nothing synced, the work still unsent, no file or time remembered.
TEST_F(TwoDevicesOnDrive, AnUploadAnsweredAfterSignOutChangesNothingOnTheDevice)
{
    google.api().holdAnswers("PATCH", "/upload/drive/v3/files/" + fileId, 1);
    save(0, "A-flight", "uploading while signing out");
    advanceOnly(0, 3);
    ASSERT_TRUE(google.api().waitForHeld(1, 20));
    device(0).expectOk("signout");
    google.api().releaseHeld();
    device(0).expectOk("settle");
    const Json drive = objectForKey(device(0).expectOk("state drive"), "drive");
    EXPECT_TRUE(truthForKey(drive, "pending", false)) << dumpJson(drive);
    for (const char* fact : {"lastSync", "knownRemoteMtime", "knownRemoteFile", "fileId", "folderId"})
        EXPECT_TRUE(drive.value(fact, Json()).is_null()) << fact << ": " << dumpJson(drive);

    signIn(0);
    advanceAll(21);
    EXPECT_EQ(notLiveEverywhere(states("notes")), "");
    convergeAndCheck("upload answered after sign-out");
}

// Signing in to another account, whose own backup holds other data: that backup replaces the
// store, and what this device held unsent is kept aside, not sent into the other account's file.
TEST_F(TwoDevicesOnDrive, AnotherAccountsBackupReplacesTheStoreAndTheUnsentIsKeptAside)
{
    const std::string other = "nguoi.khac@example.com";
    const std::string folder = google.addFile(other, "Kavoli", "", "", "application/vnd.google-apps.folder");
    const std::string otherFile = google.addFile(
        other, "brevana-data.json",
        R"({"version":2,"invoices":[{"id":"K-1","note":"the other account's"}],"revenues":[]})", folder);
    save(0, "A-unsent", "saved just before signing out");
    device(0).expectOk("signout");
    google.setConsentingAccount(other);
    ASSERT_TRUE(device(0).expectOk("signin").value("ok", false));
    device(0).expectOk("settle");
    advanceOnly(0, 3);
    device(0).expectOk("settle");
    advanceOnly(0, 21);
    device(0).expectOk("settle");

    const Json state = device(0).expectOk("state notes drive");
    EXPECT_EQ(noteIds(state, "store"), std::set<std::string>{"K-1"}) << dumpJson(state);
    EXPECT_TRUE(noteIds(state, "kept").count("A-unsent")) << dumpJson(state);
    EXPECT_FALSE(truthForKey(objectForKey(state, "drive"), "pending", true)) << dumpJson(state);
    EXPECT_EQ(google.content(otherFile).value_or("").find("A-unsent"), std::string::npos);
    EXPECT_EQ(google.content(fileId).value_or("").find("A-unsent"), std::string::npos);
    EXPECT_EQ(lostContents(states("notes")), "");
}

TEST_F(TwoDevicesOnDrive, ASaveWhileANewerCopyIsHeldIsMergedWithIt)
{
    device(1).expectOk("dirty");
    save(0, "A-held", "uploaded while B types");
    advanceAll(3);
    advanceAll(21); // B's check holds the newer copy: its form has unsaved edits
    EXPECT_TRUE(truthForKey(objectForKey(device(1).expectOk("state drive"), "drive"), "heldRemote", false));
    device(1).expectOk("clean");
    save(1, "B-saved", "saved over the held copy");
    advanceAll(3);
    advanceAll(21);
    const auto all = states();
    EXPECT_EQ(notLiveEverywhere(all), "");
    for (const Json& state : all) EXPECT_TRUE(arrayForKey(state, "kept").empty()) << dumpJson(state);
    // Both records on Drive too.
    const auto content = google.content(fileId);
    ASSERT_TRUE(content);
    EXPECT_NE(content->find("A-held"), std::string::npos);
    EXPECT_NE(content->find("B-saved"), std::string::npos);
}

struct DriveFault {
    const char* name;
    std::function<void(FakeGoogle&)> begin, end;
};

TEST_F(TwoDevicesOnDrive, DriveDownAndBack)
{
    const std::vector<DriveFault> faults = {
        {"dropped connections", [](FakeGoogle& g) { g.api().dropConnection("*", "*"); },
         [](FakeGoogle& g) { g.api().clearFaults(); }},
        {"HTTP 500",
         [](FakeGoogle& g) { g.api().failWith("*", "*", 500, FakeGoogle::driveError(500, "backendError")); },
         [](FakeGoogle& g) { g.api().clearFaults(); }},
        {"server gone", [](FakeGoogle& g) { g.api().stop(); },
         [](FakeGoogle& g) { ASSERT_TRUE(g.api().start()); }},
    };
    int round = 0;
    for (const DriveFault& fault : faults) {
        SCOPED_TRACE(fault.name);
        ++round;
        fault.begin(google);
        save(0, "A-down-" + std::to_string(round), "A while Drive is down");
        save(1, "B-down-" + std::to_string(round), "B while Drive is down");
        advanceAll(3);
        advanceAll(21);
        for (const Json& state : states()) {
            const Json drive = objectForKey(state, "drive");
            EXPECT_TRUE(truthForKey(drive, "pending", false))
                << "a failed upload stays pending: " << dumpJson(drive);
            EXPECT_NE(stringForKey(drive, "status").value_or("").find("Có thay đổi đang chờ đồng bộ"),
                      std::string::npos);
        }
        Json backup = device(0).send("backup");
        EXPECT_FALSE(backup.value("ok", true)) << "a manual backup reports the failure: " << backup.dump();
        fault.end(google);
        convergeAndCheck(fault.name);
    }
}

TEST_F(TwoDevicesOnDrive, AccessTokenExpiredBetweenLookupAndUpload)
{
    const std::string patch = "/upload/drive/v3/files/" + fileId;
    google.api().holdAnswers("PATCH", patch, 1);
    save(0, "A-1", "before the token ran out");
    advanceOnly(0, 3); // the debounce: the lookup passes, the upload waits at Google
    ASSERT_TRUE(google.api().waitForHeld(1, 20));
    google.expireAccessTokens();
    google.api().releaseHeld();
    device(0).expectOk("settle");
    Json state = device(0).expectOk("state drive");
    EXPECT_TRUE(truthForKey(objectForKey(state, "drive"), "pending", false));
    EXPECT_EQ(google.content(fileId).value_or("").find("before the token ran out"), std::string::npos);

    // Device B meets the refusal on its next check; both drop the refused token, so their next
    // requests refresh instead of failing until the token's expiry.
    advanceAll(21);
    save(0, "A-2", "with a fresh token");
    advanceAll(3);
    state = device(0).expectOk("state drive");
    EXPECT_FALSE(truthForKey(objectForKey(state, "drive"), "pending", true));
    EXPECT_NE(google.content(fileId).value_or("").find("before the token ran out"), std::string::npos);
    convergeAndCheck("expired token");
}

TEST_F(TwoDevicesOnDrive, DownloadHeldPastTheStaleLimitWhileTheUserSaves)
{
    save(1, "B-1", "newer on Drive");
    advanceAll(3);
    google.api().holdAnswers("GET", "/drive/v3/files/" + fileId + "?alt=media", 1);
    device(0).expectOk("check");
    ASSERT_TRUE(google.api().waitForHeld(1, 20)) << "device A downloads B's upload";
    advanceOnly(0, 121); // the check's job is abandoned as stale
    save(0, "A-1", "saved while the download hangs");
    advanceOnly(0, 3); // the upload runs beside the abandoned check
    device(0).expectOk("settle 1");
    google.api().releaseHeld();
    device(0).expectOk("settle");

    const Json state = device(0).expectOk("state");
    bool saved = false;
    for (const Json& invoice : arrayForKey(objectForKey(state, "store"), "invoices"))
        saved = saved || stringForKey(invoice, "id") == "A-1";
    EXPECT_TRUE(saved) << "the late download does not undo the save";
    EXPECT_TRUE(arrayForKey(state, "kept").empty()) << "the late download was dropped, not applied";
    EXPECT_NE(google.content(fileId).value_or("").find("saved while the download hangs"), std::string::npos);
    convergeAndCheck("held download");
}

} // namespace
