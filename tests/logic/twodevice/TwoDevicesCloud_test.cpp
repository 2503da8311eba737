// Two devices on one account server (the owner's device A and an editor's device B): saves at the
// same time, a demotion with unsent changes, a storm of conflicts, the server away while a device
// restarts, a token that ends between the read and the push, and a Drive restore pushed while the
// other device edits. The oracle of the Drive backup holds throughout, and once the faults are over
// every store equals the server's latest version.
#include "FakeAccountServer.h"
#include "TwoDevices.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class TwoDevicesOnCloud : public TwoDevicesTest {
  protected:
    FakeAccountServer server;

    void SetUp() override
    {
        // The devices inherit the address from this process.
        ASSERT_TRUE(server.start());
        setenv("KAVOLI_CLOUD_DEFAULT_URL", server.baseUrl().c_str(), 1);
        TwoDevicesTest::SetUp();
        if (HasFatalFailure()) return;
        server.addAccount("chu", "pw", "owner", "Chủ");
        server.addAccount("nv", "pw", "editor", "Nhân viên");
        cloudLogin(0, "chu");
        cloudLogin(1, "nv");
    }
    void TearDown() override
    {
        TwoDevicesTest::TearDown();
        server.stop();
        unsetenv("KAVOLI_CLOUD_DEFAULT_URL");
    }

    void cloudLogin(int d, const std::string& user)
    {
        Json answer = device(d).expectOk("cloudlogin " + user + " pw");
        EXPECT_TRUE(answer.value("message", Json()).is_null()) << answer.dump();
        advanceAll(3); // the first cycle and the debounce of the seeded settings
    }
    Json cloudState(int d) { return objectForKey(device(d).expectOk("state cloud"), "cloud"); }
    std::size_t puts() const { return server.countOf("PUT", "/api/data"); }
    bool serverHoldsNote(const std::string& id, const std::string& note) const
    {
        auto data = server.data();
        if (!data) return false;
        for (const Json& invoice : arrayForKey(*data, "invoices"))
            if (stringForKey(invoice, "id") == id && stringForKey(invoice, "note") == note) return true;
        return false;
    }

    // Forms clean, each device saves once more, then polls until every store is the server's
    // latest document with nothing unsent or held (bounded). Checks the oracle as well.
    void convergeOnServer(const std::string& context)
    {
        saveOnceMoreEverywhere();
        std::string why;
        const std::vector<Json> all = convergeOnAccountServer(
            server, 6, [this] { advanceAll(31); }, why);
        EXPECT_EQ(why, "") << context;
        EXPECT_EQ(lostContents(all), "") << context;
    }

    // Every kept-records file of every device, in these states (their "kept" parts).
    static std::size_t keptFiles(const std::vector<Json>& all)
    {
        std::size_t count = 0;
        for (const Json& state : all)
            count += arrayForKey(state, "kept").size();
        return count;
    }
    // The end of a scenario whose edits all survive: every record live on both devices and on
    // the server, nothing more kept aside than before.
    void expectEverySaveLiveAndNothingKept(std::size_t keptBefore, const std::string& context)
    {
        advanceAll(31); // the other device's poll
        const auto all = states("notes kept cloud");
        EXPECT_EQ(notLiveEverywhere(all), "") << context;
        EXPECT_EQ(keptFiles(all), keptBefore) << context;
        auto data = server.data();
        ASSERT_TRUE(data) << context;
        EXPECT_EQ(notLiveEverywhere({Json{{"notes", {{"store", notesOf(*data)}}}}}), "") << context << " (server)";
    }
    static Json notesOf(const Json& document)
    {
        Json notes = Json::array();
        for (const Json& invoice : arrayForKey(document, "invoices"))
            notes.push_back(Json::array({stringForKey(invoice, "id").value_or(""), stringForKey(invoice, "note").value_or("")}));
        return notes;
    }
};

TEST_F(TwoDevicesOnCloud, TwoEditorsSavingAtOnce)
{
    const std::size_t keptBefore = keptFiles(states("kept"));
    save(0, "A-1", "from A");
    save(1, "B-1", "from B");
    const auto before = puts();
    advanceAll(3); // both push on the same version: one gets 409, merges and pushes again
    EXPECT_GE(puts(), before + 2);
    EXPECT_EQ(lostContents(states("notes")), "");
    expectEverySaveLiveAndNothingKept(keptBefore, "two editors");
    convergeOnServer("two editors");
}

TEST_F(TwoDevicesOnCloud, ASaveBeforeThePollOfTheOtherDevicesPushIsMerged)
{
    const std::size_t keptBefore = keptFiles(states("kept"));
    save(0, "A-first", "the owner's change");
    advanceAll(3); // pushed; the employee has not polled since
    advanceAll(1);
    save(1, "B-invoice", "400.000 đ");
    advanceAll(3); // the employee's cycle finds the newer version: merged and pushed on it
    EXPECT_TRUE(serverHoldsNote("A-first", "the owner's change"));
    EXPECT_TRUE(serverHoldsNote("B-invoice", "400.000 đ"));
    expectEverySaveLiveAndNothingKept(keptBefore, "save before the poll");
}

TEST_F(TwoDevicesOnCloud, BothSaveWhileTheServerIsDownAndBothChangesSurvive)
{
    const std::size_t keptBefore = keptFiles(states("kept"));
    server.stop();
    save(0, "A-outage", "during the outage");
    save(1, "B-outage", "during the outage");
    advanceAll(3);
    ASSERT_TRUE(server.start());
    advanceAll(31); // the first to push wins the version; the other merges with it
    advanceAll(3);
    expectEverySaveLiveAndNothingKept(keptBefore, "outage");
}

TEST_F(TwoDevicesOnCloud, ASaveAfterACopyWasHeldForTheFormIsMergedWithIt)
{
    const std::size_t keptBefore = keptFiles(states("kept"));
    device(1).expectOk("dirty");
    save(0, "A-house", "added while the employee types");
    advanceAll(3);
    advanceAll(31); // the employee's poll holds the server's copy
    EXPECT_TRUE(truthForKey(cloudState(1), "heldRemote", false));
    device(1).expectOk("clean");
    save(1, "B-typed", "the form saved");
    advanceAll(3);
    EXPECT_TRUE(serverHoldsNote("A-house", "added while the employee types"));
    EXPECT_TRUE(serverHoldsNote("B-typed", "the form saved"));
    expectEverySaveLiveAndNothingKept(keptBefore, "held copy");
}

TEST_F(TwoDevicesOnCloud, TheSameInvoiceEditedOnBothKeepsTheServersAndSetsTheOtherAside)
{
    save(0, "X", "first");
    advanceAll(3);
    advanceAll(31);
    const std::size_t keptBefore = keptFiles(states("kept"));
    device(0).expectOk("edit X owner's edit");
    device(1).expectOk("edit X employee's edit");
    advanceOnly(0, 3);
    device(0).expectOk("settle");
    advanceAll(3); // the employee's push meets the owner's version: a real conflict
    advanceAll(31);
    EXPECT_TRUE(serverHoldsNote("X", "owner's edit"));
    const auto all = states("notes kept");
    for (const Json& state : all) {
        const Json store = objectForKey(state, "notes");
        EXPECT_NE(dumpJson(store).find("owner's edit"), std::string::npos);
    }
    EXPECT_EQ(keptFiles(all), keptBefore + 1);
    EXPECT_NE(dumpJson(objectForKey(all[1], "notes")["kept"]).find("employee's edit"), std::string::npos);
}

TEST_F(TwoDevicesOnCloud, AnotherAccountAfterTheOwnersSignOutKeepsTheUnsentInvoiceAside)
{
    server.failWith("PUT", "/api/data", 500, R"({"message":"x"})", 5);
    save(0, "A-unsent", "refused by the server");
    advanceAll(3);
    EXPECT_TRUE(truthForKey(cloudState(0), "dirty", false));
    device(0).expectOk("cloudlogout");
    EXPECT_TRUE(truthForKey(cloudState(0), "dirty", false)) << "the owner's sign-out keeps the unsent flag";
    server.clearFaults();
    cloudLogin(0, "nv");
    const Json kept = objectForKey(device(0).expectOk("state notes"), "notes")["kept"];
    EXPECT_NE(dumpJson(kept).find("A-unsent"), std::string::npos) << dumpJson(kept);
}

TEST_F(TwoDevicesOnCloud, OwnerDemotesAnEditorWithUnsentChanges)
{
    save(1, "B-unsent", "written before the demotion");
    Json role = device(0).expectOk("cloudrole viewer nv");
    EXPECT_TRUE(role.value("ok", false));
    const auto before = puts();
    advanceAll(3);  // B's push is refused; its profile tells the new role; it takes the server's copy
    advanceAll(95); // polls
    EXPECT_EQ(puts(), before + 1) << "no PUT after the 403";
    const Json cloud = cloudState(1);
    EXPECT_EQ(cloud.value("role", -1), 2);
    EXPECT_FALSE(truthForKey(cloud, "dirty", true));
    EXPECT_EQ(lostContents(states("notes")), "") << "the gate kept B's unsent record";
    EXPECT_TRUE(truthForKey(objectForKey(device(1).expectOk("state drive"), "drive"), "readOnly", false));
    // The reader follows the owner's later saves (its own settings entry aside, which it never sends).
    save(0, "A-after", "after the demotion");
    advanceAll(3);
    advanceAll(31);
    EXPECT_EQ(arrayForKey(objectForKey(device(1).expectOk("state store"), "store"), "invoices"),
              arrayForKey(*server.data(), "invoices"));
    EXPECT_EQ(puts(), before + 2); // B's refused push and A's
}

TEST_F(TwoDevicesOnCloud, ADemotionReachesTheEmployeeWithinOnePollWithoutTheWindowComingToTheFront)
{
    ASSERT_TRUE(device(0).expectOk("cloudrole viewer nv").value("ok", false));
    const auto profiles = server.countOf("GET", "/api/me");
    advanceAll(31); // one poll on each device; the data answers alone say nothing of the role
    EXPECT_EQ(cloudState(1).value("role", -1), 2);
    EXPECT_TRUE(truthForKey(objectForKey(device(1).expectOk("state drive"), "drive"), "readOnly", false));
    EXPECT_EQ(server.countOf("GET", "/api/me"), profiles + kDevices) << "one profile a poll";
    EXPECT_EQ(cloudState(1).value("refusedNotice", "?"), "") << "nothing of the employee's was refused";
}

TEST_F(TwoDevicesOnCloud, AChangeTheServerRefusedAfterADemotionIsToldOnceWithWhereItWasKept)
{
    save(0, "X", "the owner's invoice");
    advanceAll(3);
    advanceAll(31); // the employee holds it
    const std::string refused =
        "Kavoli Cloud không nhận thay đổi vừa rồi — tài khoản của bạn không còn quyền chỉnh "
        "sửa. Máy đã lấy lại dữ liệu trên máy chủ.";
    struct Case {
        const char* name;
        std::string change; // made on the employee's device before it learns the demotion
        bool kept;          // an edit goes aside; a deletion only comes undone
    };
    const Case cases[] = {{"edit", "edit X the employee's edit", true}, {"delete", "delete X", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(device(0).expectOk("cloudrole viewer nv").value("ok", false));
        const auto before = puts();
        device(1).expectOk(c.change);
        advanceOnly(1, 3); // the push is refused; the profile tells the role; the server's copy comes back
        device(1).expectOk("settle");
        EXPECT_EQ(puts(), before + 1);
        const Json cloud = cloudState(1);
        EXPECT_EQ(cloud.value("role", -1), 2);
        const std::string notice = cloud.value("refusedNotice", "");
        const Json kept = arrayForKey(device(1).expectOk("state kept"), "kept");
        if (c.kept) {
            ASSERT_FALSE(kept.empty());
            const std::string file = kept.back().value("file", "");
            EXPECT_EQ(notice, refused +
                                  " Thay đổi của bạn được giữ lại trên máy này, trong tệp sync-backups/" +
                                  file);
            EXPECT_NE(dumpJson(kept.back()).find("the employee's edit"), std::string::npos);
        } else {
            EXPECT_EQ(notice, refused);
        }
        const Json store = objectForKey(device(1).expectOk("state store"), "store");
        EXPECT_EQ(arrayForKey(store, "invoices"), arrayForKey(*server.data(), "invoices"))
            << "the server's copy";
        EXPECT_EQ(device(1).expectOk("cloudnotice").value("notice", "?"), notice);
        EXPECT_EQ(device(1).expectOk("cloudnotice").value("notice", "?"), "") << "told once";
        // Made editor again, learned at the next poll.
        ASSERT_TRUE(device(0).expectOk("cloudrole editor nv").value("ok", false));
        advanceAll(31);
        ASSERT_EQ(cloudState(1).value("role", -1), 1);
    }
}

TEST_F(TwoDevicesOnCloud, TheWipeKeepsAsideOnlyWhatTheServerNeverReceived)
{
    save(0, "A-owners", "the owner's invoice");
    advanceAll(3);
    advanceAll(31); // the employee holds the owner's data
    struct Case {
        const char* name;
        std::string wipe; // what ends this account's data on the employee's device
    };
    const Case cases[] = {{"sign-out", "cloudlogout"}, {"another account's sign-in", "cloudlogin chu pw"}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string unsent = "B-unsent-" + std::to_string(++n);
        server.failWith("PUT", "/api/data", 500, R"({"message":"x"})", 5);
        save(1, unsent, "never reached the server");
        advanceAll(3);
        ASSERT_TRUE(truthForKey(cloudState(1), "dirty", false));
        Json answer = device(1).expectOk(c.wipe);
        ASSERT_TRUE(answer.value("ok", false)) << answer.dump();
        device(1).expectOk("settle");
        server.clearFaults();

        Json wipe;
        for (const Json& file : arrayForKey(device(1).expectOk("state kept"), "kept"))
            if (stringForKey(file, "reason") == "cloud-wipe") wipe = file;
        ASSERT_TRUE(wipe.is_object()) << "nothing kept aside";
        Json ids = Json::array();
        for (const Json& invoice : arrayForKey(wipe, "invoices"))
            ids.push_back(stringForKey(invoice, "id").value_or(""));
        EXPECT_EQ(ids, Json::array({unsent})) << dumpJson(wipe);
        EXPECT_FALSE(objectForKey(wipe, "settingsByUser").contains("chu"))
            << "the owner's settings stay off the device: " << dumpJson(wipe);
        if (n == 1) cloudLogin(1, "nv"); // back for the next case
    }
}

TEST_F(TwoDevicesOnCloud, ConflictStormFromTheServer)
{
    server.failWith("PUT", "/api/data", 409, R"({"message":"Dữ liệu trên máy chủ đã thay đổi"})");
    save(0, "A-storm", "during the storm");
    const auto before = puts();
    advanceAll(3);
    EXPECT_EQ(puts(), before + 4) << "the push and three immediate re-runs, then the next poll";
    EXPECT_TRUE(truthForKey(cloudState(0), "dirty", false));
    server.clearFaults();
    convergeOnServer("409 storm");
    EXPECT_TRUE(serverHoldsNote("A-storm", "during the storm"));
}

TEST_F(TwoDevicesOnCloud, ServerAwayWhileADeviceRestarts)
{
    server.stop();
    save(1, "B-away", "while the server was away");
    advanceAll(3);
    EXPECT_TRUE(truthForKey(cloudState(1), "dirty", false));
    Json restarted = device(1).send("restart");
    EXPECT_TRUE(restarted.value("ok", false)) << restarted.dump();
    EXPECT_TRUE(truthForKey(cloudState(1), "dirty", false)) << "the unsent flag survives the restart";
    ASSERT_TRUE(server.start());
    advanceAll(31);
    EXPECT_TRUE(serverHoldsNote("B-away", "while the server was away"));
    convergeOnServer("server away");
}

TEST_F(TwoDevicesOnCloud, TokenEndsBetweenReadAndPushThenTheSameAccountSignsInAgain)
{
    server.holdAnswers("PUT", "/api/data", 1);
    save(0, "A-expiry", "before the sign-in ended");
    advanceOnly(0, 3);
    ASSERT_TRUE(server.waitForHeld(1, 20));
    server.expireTokens("chu");
    server.releaseHeld();
    device(0).expectOk("settle");
    advanceAll(1);
    Json cloud = cloudState(0);
    EXPECT_FALSE(truthForKey(cloud, "loggedIn", true));
    EXPECT_TRUE(truthForKey(cloud, "dirty", false));
    EXPECT_FALSE(serverHoldsNote("A-expiry", "before the sign-in ended"));

    cloudLogin(0, "chu");
    EXPECT_TRUE(serverHoldsNote("A-expiry", "before the sign-in ended"));
    convergeOnServer("token expiry");
}

class TwoDevicesOnDriveAndCloud : public TwoDevicesOnCloud {
  protected:
    void SetUp() override
    {
        TwoDevicesOnCloud::SetUp();
        if (HasFatalFailure()) return;
        signIn(0);
        signIn(1);
    }
};

TEST_F(TwoDevicesOnDriveAndCloud, DriveRestorePushedWhileTheOtherDeviceEdits)
{
    save(0, "A-backed-up", "in the Drive backup");
    advanceAll(3);
    Json backup = device(0).expectOk("backup");
    ASSERT_TRUE(backup.value("ok", false)) << backup.dump();
    save(1, "B-meanwhile", "edited during the restore");
    Json restore = device(0).expectOk("restore");
    EXPECT_TRUE(restore.value("ok", false)) << restore.dump();
    EXPECT_EQ(restore.value("message", ""),
              "Đã khôi phục từ Drive và đẩy bản này lên Kavoli Cloud — hai nơi đã khớp nhau.");
    advanceAll(3);
    EXPECT_EQ(lostContents(states("notes")), "");
    convergeOnServer("restore pushed");
}

} // namespace
