// The versioned sync against the in-memory server: the decision, takes and held copies, pushes,
// conflicts, the repair step, the restore push, and what a device that may not write does.
#include "CloudServerFixture.h"

#include "AppLifecycle.h"
#include "BVStoreDocument.h"
#include "BVSyncBase.h"
#include "BVSyncGate.h"
#include "Files.h"

#include <filesystem>

namespace {

class CloudSyncTest : public CloudServerTest {
  protected:
    // A device that starts already signed in as user (token valid on the server), its settings
    // entry seeded before the engine observes the store, so that only what the test does is unsent.
    void launchSignedIn(const std::string& user, const std::string& role, std::int64_t version = 0,
                        bool dirty = false)
    {
        server.addAccount(user, "pw", role);
        SecretStore::shared().set(SyncSettings::cloudSecretService(), "api_token", server.tokenFor(user));
        UserDefaults::standard().set("bv_cloud_username", user);
        UserDefaults::standard().set("bv_cloud_role", role);
        UserDefaults::standard().set("bv_cloud_data_owner", user);
        cloud.setServerVersion(version);
        if (dirty) UserDefaults::standard().set("bv_cloud_dirty", true);
        BVStore::setActiveSettingsUsername(user);
        cloud.start();
        settle();
    }
    // Versions 1..n on the server, each holding one invoice "S<i>".
    void serverAt(int n)
    {
        for (int i = 1; i <= n; ++i)
            server.putData(documentObject("S" + std::to_string(i)));
    }
    // The body of the last PUT.
    Json lastPut() const
    {
        auto bodies = server.putBodies();
        return bodies.empty() ? Json() : bodies.back();
    }
    static bool serverHolds(const Json& document, const std::string& id)
    {
        for (const auto& invoice : arrayForKey(document, "invoices"))
            if (stringForKey(invoice, "id") == id) return true;
        return false;
    }
    int reloads = 0;
    void countReloads()
    {
        NotificationCenter::shared().addObserver(this, BVStoreDidReloadNotification,
                                                 [this](const std::string&) { ++reloads; });
    }
};

TEST_F(CloudSyncTest, EmptyServerGetsTheFirstPushOnlyFromADeviceWithSomethingToSend)
{
    struct Case {
        const char* name;
        bool hasInvoice;
        bool dirty;
        bool pushes;
    };
    const Case cases[] = {
        {"clean and empty", false, false, false},
        {"holds an invoice", true, false, true},
        {"dirty without records", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeAccountServer fresh;
        ASSERT_TRUE(fresh.start());
        cloud.setBaseURLOverride(fresh.baseUrl());
        server.stop();
        if (c.hasInvoice) BVStore::replaceStoreWithSyncData(documentWithInvoice("MINE"));
        else BVStore::replaceStoreWithSyncData(std::string(R"({"version":2,"invoices":[],"revenues":[]})"));
        fresh.addAccount("chu", "pw", "owner");
        SecretStore::shared().set(SyncSettings::cloudSecretService(), "api_token", fresh.tokenFor("chu"));
        UserDefaults::standard().set("bv_cloud_username", "chu");
        UserDefaults::standard().set("bv_cloud_role", "owner");
        UserDefaults::standard().set("bv_cloud_dirty", c.dirty);
        BVStore::setActiveSettingsUsername("chu");
        cloud.resetForTesting();
        cloud.start();
        settle();

        EXPECT_EQ(fresh.countOf("PUT", "/api/data"), c.pushes ? 1u : 0u);
        EXPECT_EQ(fresh.version(), c.pushes ? 1 : 0);
        EXPECT_EQ(cloud.serverVersion(), c.pushes ? 1 : 0);
        EXPECT_FALSE(cloud.localDirty());
        if (c.pushes) {
            EXPECT_EQ(fresh.putBodies().back().value("baseVersion", -1), 0);
            EXPECT_EQ(UserDefaults::standard().stringForKey("bv_cloud_data_owner"), "chu");
        }
        HttpClient::shared().cancelAllForTesting();
        fresh.stop();
        ASSERT_TRUE(server.start());
        cloud.setBaseURLOverride(std::nullopt);
    }
}

// Without a document agreed before (no base to merge on) the server's newer document wins and
// the device's unsent records go aside.
TEST_F(CloudSyncTest, WithoutAgreedDocumentNewerServerVersionReplacesUnsentChangesOrIsHeldWhileTheFormIsDirty)
{
    for (bool formHasEdits : {false, true}) {
        SCOPED_TRACE(formHasEdits ? "form dirty" : "form clean");
        FakeAccountServer& s = server;
        s.stop();
        FakeAccountServer fresh;
        ASSERT_TRUE(fresh.start());
        cloud.setBaseURLOverride(fresh.baseUrl());
        for (int i = 1; i <= 7; ++i)
            fresh.putData(documentObject("S" + std::to_string(i)));
        BVStore::replaceStoreWithSyncData(documentWithInvoice("LOCAL"));
        fresh.addAccount("nv", "pw", "editor");
        SecretStore::shared().set(SyncSettings::cloudSecretService(), "api_token", fresh.tokenFor("nv"));
        UserDefaults::standard().set("bv_cloud_username", "nv");
        UserDefaults::standard().set("bv_cloud_role", "editor");
        UserDefaults::standard().set("bv_cloud_data_owner", "nv");
        UserDefaults::standard().set("bv_cloud_dirty", true);
        BVStore::setActiveSettingsUsername("nv");
        cloud.resetForTesting();
        cloud.setServerVersion(5);
        installForm();
        formDirty = formHasEdits;

        cloud.start();
        settle();

        EXPECT_EQ(cloud.serverVersion(), formHasEdits ? 5 : 7);
        EXPECT_EQ(fresh.countOf("PUT", "/api/data"), 0u);
        if (!formHasEdits) {
            EXPECT_EQ(storedInvoiceId(), "S7");
            EXPECT_FALSE(cloud.localDirty());
            EXPECT_EQ(cloud.lastNote(), "Đã đồng bộ bản mới nhất từ máy chủ");
            EXPECT_NE(keptText().find("LOCAL"), std::string::npos); // the replaced changes went aside
        } else {
            EXPECT_EQ(storedInvoiceId(), "LOCAL");
            EXPECT_TRUE(cloud.hasPendingRemoteData());
            // Saving the form drops the copy; the next cycle takes the server's document again,
            // the saved records going aside, never over the server's newer one.
            formDirty = false;
            saveInvoice("EDIT");
            for (int i = 0; i < 6; ++i) {
                loop_->advance(0.5);
                ASSERT_TRUE(loop_->runUntil([] { return HttpClient::shared().inFlightCount() == 0; }, 10));
            }
            EXPECT_EQ(fresh.countOf("PUT", "/api/data"), 0u);
            EXPECT_EQ(fresh.version(), 7);
            EXPECT_EQ(storedInvoiceId(), "S7");
            EXPECT_NE(keptText().find("EDIT"), std::string::npos);
        }
        HttpClient::shared().cancelAllForTesting();
        fresh.stop();
        ASSERT_TRUE(s.start());
        cloud.setBaseURLOverride(std::nullopt);
        formDirty = false;
    }
}

TEST_F(CloudSyncTest, ATakenDocumentIsStoredAndAgreedOnAsEncodedWhole)
{
    // The data file and the agreed base are written piece by piece from the parsed answer: they
    // must hold exactly the bytes of the whole document's encoding.
    Json document = documentObject("S2");
    document["invoices"][0]["note"] = "Mùn cưa \"khô\"\n\ttab \\ \u0001 😀";
    document["invoices"][0]["amounts"] = Json::array({-9223372036854775807LL - 1, 18446744073709551615ULL, 0.1, 1e21,
                                                      -0.0, 152500.0, 2.5e-5});
    document["invoices"][0]["rows"] = *parseJson(R"([[{"a":[{}]}],{"b":{"c":[null,true,false]}}])");
    document["invoices"][0]["long"] = std::string(3u << 20, 'x'); // beyond one written piece
    serverAt(1);
    server.putData(document);
    launchSignedIn("nv", "editor", 1);

    ASSERT_EQ(cloud.serverVersion(), 2);
    const std::string expected = dumpJson(*server.data());
    EXPECT_EQ(readFile(BVStore::syncFilePath()), expected);
    EXPECT_EQ(readFile(BVSyncBase::path(BVSyncBase::Side::Cloud)), R"({"agreedOn":2,"document":)" + expected + "}");
    const auto base = BVSyncBaseWriter::cloud().readOnMainThread(2);
    ASSERT_TRUE(base);
    EXPECT_EQ(base->document, bvstore::normalisedDocument(*server.data()));
    // Nothing of the staging is left beside the files.
    for (const auto& entry : std::filesystem::directory_iterator(BVStore::documentsDir()))
        EXPECT_FALSE(isAtomicWriteTemporaryName(entry.path().filename().string())) << entry.path();
}

TEST_F(CloudSyncTest, WriterTakesTheServerCopyBackAfterADrivePull)
{
    serverAt(7);
    launchSignedIn("chu", "owner", 7);
    ASSERT_EQ(storedInvoiceId(), "S7"); // repair at start: the store was not the server's copy
    BVStore::replaceStoreWithSyncData(documentWithInvoice("DRIVE")); // a Drive pull, no change notice

    advance(30);

    EXPECT_EQ(storedInvoiceId(), "S7");
    EXPECT_EQ(cloud.serverVersion(), 7);
    EXPECT_EQ(puts(), 0u);
    EXPECT_NE(keptText().find("DRIVE"), std::string::npos);
}

TEST_F(CloudSyncTest, ReaderDoesNotRetakeTheDocumentForItsOwnSettings)
{
    serverAt(1);
    launchSignedIn("xem", "viewer", 0);
    ASSERT_EQ(storedInvoiceId(), "S1");
    // The reader's settings are seeded again into the taken document (a write the server never sees).
    BVStore::setActiveSettingsUsername(std::nullopt);
    BVStore::setActiveSettingsUsername("xem");
    ASSERT_TRUE(BVStore::loadRootDictionary().contains("settingsByUser"));
    countReloads();

    advance(95);

    EXPECT_EQ(reloads, 0);
    EXPECT_GE(gets(), 4u);
    EXPECT_EQ(puts(), 0u);
}

TEST_F(CloudSyncTest, ConflictRunsANewCycleThatMergesWithTheServerDocument)
{
    serverAt(1);
    launchSignedIn("nv", "editor", 1);
    std::filesystem::remove_all(BVSyncGate::keptRecordsDir()); // what the launch's take kept
    saveInvoice("MINE");
    server.holdAnswers("PUT", "/api/data", 1);
    loop_->advance(2.6);
    ASSERT_TRUE(untilHeld());
    server.putData(documentObject("OTHER")); // another device pushed first
    server.releaseHeld();
    settle();

    // The 409 reads version 2 and merges: the other device's document with this one's invoice.
    EXPECT_EQ(puts(), 2u);
    EXPECT_EQ(lastPut().value("baseVersion", -1), 2);
    EXPECT_EQ(cloud.serverVersion(), 3);
    EXPECT_TRUE(serverHolds(*server.data(), "OTHER"));
    EXPECT_TRUE(serverHolds(*server.data(), "MINE"));
    EXPECT_EQ(*server.data(), BVStore::loadRootDictionary());
    EXPECT_FALSE(cloud.localDirty());
    // Only S1, which the other device's document no longer holds, went aside; MINE is live.
    const std::string kept = keptText();
    EXPECT_NE(kept.find("S1"), std::string::npos);
    EXPECT_EQ(kept.find("MINE"), std::string::npos);
}

TEST_F(CloudSyncTest, ASaveWhileTheMergeIsPreparedRunsTheCycleAgainAndBothSavesGoUp)
{
    serverAt(1);
    launchSignedIn("nv", "editor", 1);
    saveInvoice("MINE");
    server.putData(documentObject("OTHER")); // another device pushed first

    WorkerHold worker;
    cloud.runSyncCycle();
    // The answer is in and its merge waits on the worker behind the hold.
    ASSERT_TRUE(loop_->runUntil([] { return BackgroundWork::pendingCount() >= 2; }, 10));
    EXPECT_TRUE(cloud.syncInFlight()) << "the cycle lasts until the merge is in";
    EXPECT_EQ(cloud.serverVersion(), 1);
    // A person's save: its write queues behind what the worker holds.
    BVStore::upsertInvoiceWithThen(Json{{"id", "SECOND"}}, Json(), Json(), [](bool saved) { EXPECT_TRUE(saved); });
    worker.release();
    settle();

    EXPECT_EQ(cloud.serverVersion(), 3);
    EXPECT_EQ(puts(), 1u);
    for (const char* id : {"OTHER", "MINE", "SECOND"}) EXPECT_TRUE(serverHolds(*server.data(), id)) << id;
    EXPECT_EQ(*server.data(), BVStore::loadRootDictionary());
    EXPECT_FALSE(cloud.localDirty());
    EXPECT_FALSE(cloud.syncInFlight());
}

TEST_F(CloudSyncTest, WithoutAReadableAgreedDocumentTheServersNewerOneIsTakenAndTheUnsentKeptAside)
{
    for (const char* base : {"missing", "unreadable"}) {
        SCOPED_TRACE(base);
        FakeAccountServer fresh;
        ASSERT_TRUE(fresh.start());
        cloud.setBaseURLOverride(fresh.baseUrl());
        fresh.putData(documentObject("S1"));
        fresh.addAccount("nv", "pw", "editor");
        SecretStore::shared().set(SyncSettings::cloudSecretService(), "api_token", fresh.tokenFor("nv"));
        UserDefaults::standard().set("bv_cloud_username", "nv");
        UserDefaults::standard().set("bv_cloud_role", "editor");
        UserDefaults::standard().set("bv_cloud_data_owner", "nv");
        BVStore::setActiveSettingsUsername("nv");
        cloud.resetForTesting();
        cloud.setServerVersion(1);
        cloud.start();
        settle(); // the repair step takes version 1 and agrees on it
        ASSERT_TRUE(std::filesystem::exists(BVSyncBase::path(BVSyncBase::Side::Cloud)));
        if (std::string(base) == "missing")
            std::filesystem::remove(BVSyncBase::path(BVSyncBase::Side::Cloud));
        else
            writeFileAtomically(BVSyncBase::path(BVSyncBase::Side::Cloud), "{\"agreedOn\":1,\"document\":");
        fresh.putData(documentObject("OTHER"));
        saveInvoice("MINE");
        for (int i = 0; i < 6; ++i) {
            loop_->advance(0.5);
            ASSERT_TRUE(loop_->runUntil([] { return HttpClient::shared().inFlightCount() == 0; }, 10));
        }
        EXPECT_EQ(storedInvoiceId(), "OTHER");
        EXPECT_FALSE(serverHolds(*fresh.data(), "MINE"));
        EXPECT_NE(keptText().find("MINE"), std::string::npos);
        HttpClient::shared().cancelAllForTesting();
        fresh.stop();
        cloud.setBaseURLOverride(std::nullopt);
        std::filesystem::remove_all(BVSyncGate::keptRecordsDir());
    }
}

TEST_F(CloudSyncTest, ChangeDuringThePutIsPushedAfterItOnTheNewVersion)
{
    serverAt(1);
    launchSignedIn("nv", "editor", 1);
    saveInvoice("FIRST");
    server.holdAnswers("PUT", "/api/data", 1);
    loop_->advance(2.6);
    ASSERT_TRUE(untilHeld());
    saveInvoice("LATER"); // written while the PUT is in flight
    server.releaseHeld();
    settle();
    EXPECT_EQ(server.version(), 2);
    EXPECT_TRUE(cloud.localDirty());
    EXPECT_FALSE(serverHolds(*server.data(), "LATER"));

    advance(3);

    EXPECT_EQ(puts(), 2u);
    EXPECT_EQ(lastPut().value("baseVersion", -1), 2);
    EXPECT_EQ(server.version(), 3);
    EXPECT_TRUE(serverHolds(*server.data(), "LATER"));
    EXPECT_FALSE(cloud.localDirty());
}

TEST_F(CloudSyncTest, ReaderNeverPushesNorMarksItsWritesUnsent)
{
    struct Case {
        const char* name;
        int serverVersions;
    };
    for (const Case c : {Case{"empty server", 0}, Case{"server with a document", 2}}) {
        SCOPED_TRACE(c.name);
        FakeAccountServer fresh;
        ASSERT_TRUE(fresh.start());
        cloud.setBaseURLOverride(fresh.baseUrl());
        for (int i = 1; i <= c.serverVersions; ++i)
            fresh.putData(documentObject("S" + std::to_string(i)));
        BVStore::replaceStoreWithSyncData(documentWithInvoice("LOCAL"));
        fresh.addAccount("xem", "pw", "viewer");
        SecretStore::shared().set(SyncSettings::cloudSecretService(), "api_token", fresh.tokenFor("xem"));
        UserDefaults::standard().set("bv_cloud_username", "xem");
        UserDefaults::standard().set("bv_cloud_role", "viewer");
        UserDefaults::standard().set("bv_cloud_dirty", true); // left over from when it could write
        cloud.resetForTesting();
        cloud.setServerVersion(c.serverVersions);
        cloud.start();
        settle();
        EXPECT_TRUE(BVDrive::shared().readOnly());
        BVStore::writeTopLevelKey("note", "x");
        for (int i = 0; i < 190; ++i) {
            loop_->advance(0.5);
            ASSERT_TRUE(loop_->runUntil([] { return HttpClient::shared().inFlightCount() == 0; }, 10));
        }
        EXPECT_EQ(fresh.countOf("PUT", "/api/data"), 0u);
        EXPECT_GE(fresh.countOf("GET", "/api/data"), 3u);
        HttpClient::shared().cancelAllForTesting();
        fresh.stop();
        cloud.setBaseURLOverride(std::nullopt);
    }
}

TEST_F(CloudSyncTest, DemotedEditorTakesTheServerCopyAndStopsPushing)
{
    serverAt(1);
    launchSignedIn("nv", "editor", 1);
    saveInvoice("UNSENT");
    server.setRoleOf("nv", "viewer"); // the owner demotes the editor meanwhile

    advance(3);  // the PUT is refused, the profile tells the new role
    advance(95); // polls

    EXPECT_EQ(puts(), 1u);
    EXPECT_EQ(cloud.role(), 2);
    EXPECT_TRUE(BVDrive::shared().readOnly());
    EXPECT_EQ(storedInvoiceId(), "S1");
    EXPECT_NE(keptText().find("UNSENT"), std::string::npos); // the gate kept the unsent record
}

TEST_F(CloudSyncTest, ConflictStormRerunsAtMostThreeTimesUntilTheNextPoll)
{
    serverAt(1);
    launchSignedIn("nv", "editor", 1);
    server.failWith("PUT", "/api/data", 409, R"({"message":"Dữ liệu trên máy chủ đã thay đổi"})");
    saveInvoice("MINE");

    advance(3);
    EXPECT_EQ(puts(), 4u); // the push and three immediate re-runs
    EXPECT_TRUE(cloud.localDirty());

    advance(28); // the next poll starts a new round
    EXPECT_EQ(puts(), 8u);
}

TEST_F(CloudSyncTest, UnsentChangesSurviveARestartAndArePushed)
{
    serverAt(1);
    launchSignedIn("nv", "editor", 1);
    saveInvoice("UNSENT");
    ASSERT_TRUE(UserDefaults::standard().boolForKey("bv_cloud_dirty"));

    cloud.resetForTesting(); // the app ends before the debounce
    HttpClient::shared().cancelAllForTesting();
    cloud.start();
    settle();

    EXPECT_EQ(puts(), 1u);
    EXPECT_TRUE(serverHolds(*server.data(), "UNSENT"));
    EXPECT_EQ(storedInvoiceId(), "S1");
    EXPECT_NE(BVStore::invoiceWithId("UNSENT"), nullptr);
    EXPECT_FALSE(UserDefaults::standard().boolForKey("bv_cloud_dirty"));
}

TEST_F(CloudSyncTest, SameAccountSigningInAgainAfterExpiryPushesItsEarlierChanges)
{
    serverAt(1);
    launchSignedIn("nv", "editor", 1);
    saveInvoice("BEFORE");
    server.expireTokens("nv");
    advance(3); // GET 401, confirmed by "/api/me": the sign-in ends
    ASSERT_FALSE(cloud.isLoggedIn());
    ASSERT_TRUE(cloud.localDirty());

    ASSERT_TRUE(login("NV").ok); // the same account, typed in capitals

    EXPECT_TRUE(serverHolds(*server.data(), "BEFORE"));
    EXPECT_EQ(server.version(), 2);
    EXPECT_FALSE(cloud.localDirty());
}

TEST_F(CloudSyncTest, ActivationRefreshesAndSyncsAtMostOncePer30Seconds)
{
    serverAt(1);
    launchSignedIn("nv", "editor", 1);
    const auto profiles = server.countOf("GET", "/api/me");
    NotificationCenter::shared().post(AppDidBecomeActiveNotification);
    settle();
    NotificationCenter::shared().post(AppDidBecomeActiveNotification);
    settle();
    EXPECT_EQ(server.countOf("GET", "/api/me"), profiles + 1);
    advance(30); // the poll asks once
    NotificationCenter::shared().post(AppDidBecomeActiveNotification);
    settle();
    EXPECT_EQ(server.countOf("GET", "/api/me"), profiles + 3);
}

TEST_F(CloudSyncTest, StartRefreshesThePendingAccountButSendsNoDataCall)
{
    launchSignedIn("cho", "pending");
    EXPECT_EQ(server.countOf("GET", "/api/me"), 1u);
    EXPECT_EQ(gets(), 0u);
    EXPECT_EQ(loop_->pendingTimerCount(), 0u);
}

// ---- Push after a Drive restore

TEST_F(CloudSyncTest, RestorePushReplacesWhateverTheServerHolds)
{
    serverAt(1);
    launchSignedIn("chu", "owner", 1);
    server.putData(documentObject("OTHER"));                            // version 2 from another device
    BVStore::replaceStoreWithSyncData(documentWithInvoice("RESTORED")); // the restore
    Outcome outcome;
    cloud.pushLocalStoreAfterDriveRestoreWithCompletion(recorder(outcome));
    settle();
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.message, std::nullopt);
    EXPECT_EQ(lastPut().value("baseVersion", -1), 2);
    EXPECT_EQ(server.version(), 3);
    EXPECT_EQ(firstInvoiceId(*server.data()), "RESTORED");
    EXPECT_FALSE(cloud.localDirty());
}

TEST_F(CloudSyncTest, RestorePushGivesUpAfterSixWaitsForARunningCycle)
{
    serverAt(1);
    launchSignedIn("chu", "owner", 1);
    server.holdAnswers("GET", "/api/data", 1);
    cloud.runSyncCycle();
    ASSERT_TRUE(untilHeld());
    Outcome outcome;
    cloud.pushLocalStoreAfterDriveRestoreWithCompletion(recorder(outcome));
    loop_->advance(5.5);
    EXPECT_FALSE(outcome.called);
    loop_->advance(0.5);
    EXPECT_TRUE(outcome.called);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.message, "Cloud đang bận đồng bộ — bản khôi phục đã nằm trên máy và sẽ tự được đẩy lên ở chu kỳ "
                               "kế tiếp.");
    EXPECT_TRUE(cloud.localDirty());
    server.releaseHeld();
    settle();
}

TEST_F(CloudSyncTest, ACycleRunningMoreThan120SecondsIsGivenUpAndItsLateAnswerDropped)
{
    serverAt(1);
    launchSignedIn("chu", "owner", 1);
    server.holdAnswers("GET", "/api/data", 1); // a server that never finishes its answer
    cloud.runSyncCycle();
    ASSERT_TRUE(server.waitForHeld(1));
    const std::size_t held = gets();
    // The polls of the first 120 s find the cycle still running.
    loop_->advance(120);
    EXPECT_EQ(gets(), held);
    EXPECT_TRUE(cloud.syncInFlight());
    // The device's later save is sent all the same: its cycle gives the old one up.
    saveInvoice("LATER");
    loop_->advance(2.5);
    ASSERT_TRUE(loop_->runUntil([&] { return puts() == 1 && !cloud.syncInFlight(); }, 10));
    EXPECT_TRUE(serverHolds(*server.data(), "LATER"));
    EXPECT_EQ(cloud.serverVersion(), 2);
    EXPECT_FALSE(cloud.localDirty());

    // Another device pushes; the abandoned answer then arrives, telling of that version: dropped.
    server.putData(documentObject("OTHER"));
    server.releaseHeld();
    settle();
    EXPECT_EQ(cloud.serverVersion(), 2);
    EXPECT_FALSE(serverHolds(BVStore::loadRootDictionary(), "OTHER"));
    // The next poll takes it as usual.
    advance(30);
    EXPECT_EQ(cloud.serverVersion(), 3);
    EXPECT_TRUE(serverHolds(BVStore::loadRootDictionary(), "OTHER"));
}

TEST_F(CloudSyncTest, RestorePushRetriesTwoConflictsAndReportsTheThird)
{
    serverAt(1);
    launchSignedIn("chu", "owner", 1);
    server.failWith("PUT", "/api/data", 409, R"({"message":"x"})");
    Outcome outcome;
    cloud.pushLocalStoreAfterDriveRestoreWithCompletion(recorder(outcome));
    settle();
    EXPECT_EQ(puts(), 3u);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.message, "Cloud vừa nhận thay đổi từ máy khác — bản khôi phục đã nằm trên máy, mở lại app để "
                               "đồng bộ tiếp.");
    EXPECT_TRUE(cloud.localDirty());
}

TEST_F(CloudSyncTest, DriveRestoreHandOverReportsThePush)
{
    struct Case {
        const char* name;
        const char* role;
        int getStatus; // 0: the server answers normally
        std::optional<std::string> message;
    };
    const Case cases[] = {
        {"pushed", "owner", 0, "Đã khôi phục từ Drive và đẩy bản này lên Kavoli Cloud — hai nơi đã khớp nhau."},
        {"server unreadable", "editor", 500,
         "Đã khôi phục từ Drive. Không đọc được trạng thái máy chủ Cloud — bản khôi phục đã nằm trên máy, app sẽ tự "
         "đẩy lên sau."},
        {"session refused", "editor", 401,
         "Đã khôi phục từ Drive. Phiên đăng nhập Cloud bị từ chối — hãy đăng nhập lại rồi khôi phục lại nếu cần."},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        launchSignedIn("u" + std::to_string(++n), c.role);
        if (c.getStatus) server.failWith("GET", "/api/data", c.getStatus, R"({"message":""})", 1);
        Outcome outcome;
        BVDrive::shared().finishRestoreConvergenceWithCompletion(recorder(outcome));
        settle();
        EXPECT_TRUE(outcome.ok);
        EXPECT_EQ(outcome.message, c.message);
        cloud.resetForTesting();
        server.clearFaults();
    }
}

} // namespace
