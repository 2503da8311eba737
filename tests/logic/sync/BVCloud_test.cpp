/*
 * Puts the shared cloud engine through sign-in, role changes, documents arriving from the server,
 * local saves and a wipe, then reads back the stored document, the server version and the held and
 * unsent state. A document given to adoptRemoteObject is held while the form is dirty; otherwise
 * the worker prepares it and the loop swaps it in. Its result therefore shows once the loop has
 * run until HttpClient has nothing in flight, the barrier repeated below. Secrets, user defaults
 * and the engine outlive a table row, so the loops clear what the previous case left.
 */
#include "SyncTestFixture.h"

#include "BVDriveKeys.h"
#include "BVStoreDocument.h"
#include "BVSyncBase.h"
#include "BVWriteAccess.h"
#include "HttpClient.h"

namespace {

class BVCloudTest : public SyncTest {
  protected:
    BVCloud& cloud = BVCloud::shared();
    bool formDirty = false;
    // The checker is installed on BVDrive, yet the cloud engine obeys it too. It captures this
    // fixture and reads formDirty when called, so a test can flip the flag later without
    // installing it again.
    void installForm()
    {
        BVDrive::shared().setFormDirtyChecker([this] { return formDirty; });
    }
    // The parse result is dereferenced unchecked, so documentWithInvoice has to yield valid JSON.
    static Json documentObject(const std::string& id) { return *parseJson(documentWithInvoice(id)); }
    // An editor's store "LOCAL" agreed at version 5, and the server's "SERVER" of version 7 held
    // because the form has unsaved edits.
    void holdServerCopyWhileTheFormIsDirty()
    {
        signInToCloud("an", "editor");
        BVStore::replaceStoreWithSyncData(documentWithInvoice("LOCAL"));
        // Agreed version 5 and offered version 7 differ on purpose: a test can tell from
        // serverVersion() whether the server's copy was really taken in or is merely waiting.
        cloud.setServerVersion(5);
        installForm();
        // Has to be set before the adoption; with a clean form the document would go straight to
        // the worker and nothing would be held.
        formDirty = true;
        cloud.adoptRemoteObject(documentObject("SERVER"), 7);
    }
};

TEST_F(BVCloudTest, LoggedInNeedsBothATokenAndAUserName)
{
    struct Case {
        const char* name;
        const char* token;    // nullptr: none stored
        const char* username; // nullptr: none stored
        bool loggedIn;
    };
    const Case cases[] = {
        {"nothing stored", nullptr, nullptr, false},
        {"token only", "t", nullptr, false},
        {"token with an empty name", "t", "", false},
        {"name only", nullptr, "an", false},
        {"empty token", "", "an", false},
        {"both", "t", "an", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the token of the previous case. Without it "name only" would still find the "t"
        // stored one row earlier and read as logged in.
        SecretStore::setShared(nullptr);
        UserDefaults::standard().remove("bv_cloud_username");
        if (c.token) SecretStore::shared().set(SyncSettings::cloudSecretService(), "api_token", c.token);
        if (c.username) UserDefaults::standard().set("bv_cloud_username", c.username);
        // Stored for signed-out cases as well, so that role 3 there comes from the missing login
        // and not from a missing role text.
        UserDefaults::standard().set("bv_cloud_role", "owner");
        EXPECT_EQ(cloud.isLoggedIn(), c.loggedIn);
        EXPECT_EQ(cloud.role(), c.loggedIn ? 0 : 3); // signed out always reads as pending
    }
}

TEST_F(BVCloudTest, RoleFromTheStoredRoleText)
{
    struct Case {
        // Json instead of a C string lets one column hold both a text and "no key", and dump()
        // gives a readable trace for either.
        Json stored; // null: key absent
        int role;
    };
    const Case cases[] = {
        {"owner", 0}, {"editor", 1}, {"viewer", 2}, {"pending", 3}, {"Owner", 3}, {"", 3}, {nullptr, 3},
    };
    // One sign-in serves the whole table: token and name stay valid, so the stored role text alone
    // decides. The match is exact, which is why "Owner" ends as 3 like an unknown or absent text.
    signInToCloud("an", "owner");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.dump());
        if (c.stored.is_null())
            UserDefaults::standard().remove("bv_cloud_role");
        else
            UserDefaults::standard().set("bv_cloud_role", c.stored);
        EXPECT_EQ(cloud.role(), c.role);
        // Roles 0 to 2 take part in syncing, so a viewer syncs although it may not write; 3 does
        // not.
        EXPECT_EQ(cloud.syncActive(), c.role <= 2);
    }
}

// A write needs the consent of both engines. A cloud editor (role 1) on a shared Drive file with
// role 2 may not write, while a signed-out device with Drive role 1 may. Hiding the business data
// follows the cloud role: in this table it happens for pending and for an unknown role, which
// counts as pending.
TEST_F(BVCloudTest, WritesAndBusinessDataFollowBothEngines)
{
    struct Case {
        const char* name;
        const char* role; // nullptr: signed out
        int driveRole;    // the role on a shared Drive file; -1 outside shared mode
        bool mayWrite;
        bool hidden;
    };
    const Case cases[] = {
        {"signed out", nullptr, -1, true, false},
        {"owner", "owner", -1, true, false},
        {"editor", "editor", -1, true, false},
        {"viewer", "viewer", -1, false, false},
        {"pending", "pending", -1, false, true},
        {"a role this app does not know", "removed", -1, false, true},
        {"editor viewing a shared Drive file", "editor", 2, false, false},
        {"signed out, editing a shared Drive file", nullptr, 1, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SecretStore::setShared(nullptr);
        UserDefaults::standard().remove("bv_cloud_username");
        UserDefaults::standard().remove(kBVDriveSharedFileIdKey);
        cloud.resetForTesting();
        if (c.role) signInToCloud("an", c.role);
        // Role 0 would be a real role, so -1 marks "not in shared mode"; the file id then stays
        // absent after the removal above.
        if (c.driveRole >= 0) {
            UserDefaults::standard().set(kBVDriveSharedFileIdKey, "shared-file");
            UserDefaults::standard().set(kBVDriveSharedRoleKey, c.driveRole);
        }
        // Comes last because the effects are worked out from the login, role and shared-file
        // values stored just before.
        cloud.applySessionEffects();
        EXPECT_EQ(BVDeviceMayWrite(), c.mayWrite);
        EXPECT_EQ(BVBusinessDataHidden(), c.hidden);
    }
}

// Pending is the odd row: it neither polls nor turns Drive read-only, although the table above
// shows that such a device may not write. Viewer is the one role here that is read-only and still
// polls.
TEST_F(BVCloudTest, SessionEffectsSetReadOnlySettingsAccountAndPoll)
{
    struct Case {
        const char* name;
        const char* role; // nullptr: signed out
        bool readOnly;
        bool polls;
    };
    const Case cases[] = {
        {"signed out", nullptr, false, false}, {"owner", "owner", false, true},
        {"editor", "editor", false, true},     {"viewer", "viewer", true, true},
        {"pending", "pending", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SecretStore::setShared(nullptr);
        UserDefaults::standard().remove("bv_cloud_username");
        cloud.resetForTesting();
        // Starts from the opposite of the expected value, so a row cannot pass merely because the
        // flag was already right.
        BVDrive::shared().setExternalReadOnly(!c.readOnly); // the effects must overwrite it
        if (c.role) signInToCloud("an", c.role);

        cloud.applySessionEffects();
        loop_->runPending();

        EXPECT_EQ(BVDrive::shared().readOnly(), c.readOnly);
        EXPECT_EQ(BVStore::activeSettingsUsername(),
                  c.role ? std::optional<std::string>("an") : std::nullopt);
        EXPECT_EQ(loop_->pendingTimerCount() > 0, c.polls);
    }
}

TEST_F(BVCloudTest, SigningOutStopsThePollAndClearsReadOnly)
{
    signInToCloud("an", "viewer");
    cloud.start();
    loop_->runPending();
    ASSERT_TRUE(BVDrive::shared().readOnly());

    // Removing the token alone is enough to sign out, since a login needs token and name; the name
    // stays stored, yet the settings account must still become empty.
    SecretStore::shared().remove(SyncSettings::cloudSecretService(), "api_token");
    cloud.applySessionEffects();
    loop_->runPending();

    EXPECT_FALSE(BVDrive::shared().readOnly());
    EXPECT_EQ(BVStore::activeSettingsUsername(), std::nullopt);
    EXPECT_EQ(loop_->pendingTimerCount(), 0u);
}

TEST_F(BVCloudTest, ServerDocumentIsHeldWhileTheFormIsDirty)
{
    holdServerCopyWhileTheFormIsDirty();

    EXPECT_TRUE(cloud.hasPendingRemoteData());
    EXPECT_EQ(cloud.serverVersion(), 5); // taken with the copy: a save meanwhile is merged, not sent over it
    EXPECT_EQ(storedInvoiceId(), "LOCAL");
    // The status notification is queued on the loop and not posted from within the call, hence 0
    // before runPending() and 1 after it.
    EXPECT_EQ(posted(BVCloudStatusChangedNotification), 0);
    loop_->runPending();
    EXPECT_EQ(posted(BVCloudStatusChangedNotification), 1);

    cloud.applyPendingRemoteIfPossible(); // still dirty
    EXPECT_TRUE(cloud.hasPendingRemoteData());

    formDirty = false;
    cloud.applyPendingRemoteIfPossible();
    // The held copy is given up as soon as it is handed to the worker, before the store has
    // changed. Between these two moments the device shows neither a held copy nor the new
    // document.
    EXPECT_FALSE(cloud.hasPendingRemoteData());
    EXPECT_EQ(storedInvoiceId(), "LOCAL"); // compared and written on the worker, swapped in afterwards
    ASSERT_TRUE(loop_->runUntil([] { return HttpClient::shared().inFlightCount() == 0; }, 10));
    EXPECT_EQ(storedInvoiceId(), "SERVER");
    EXPECT_EQ(cloud.lastNote(), "Đã đồng bộ bản mới nhất từ máy chủ");
    EXPECT_EQ(UserDefaults::standard().stringForKey("bv_cloud_data_owner"), "an");
    EXPECT_DOUBLE_EQ(UserDefaults::standard().doubleForKey("bv_cloud_last_sync"), loop_->now());
    EXPECT_EQ(cloud.serverVersion(), 7);
    const auto base = BVSyncBaseWriter::cloud().readOnMainThread(7); // agreed on as taken
    ASSERT_TRUE(base);
    // The agreed base is compared with the normalised form of the server document, because that is
    // the form recorded, not the raw object as received.
    EXPECT_EQ(base->document, bvstore::normalisedDocument(documentObject("SERVER")));
}

TEST_F(BVCloudTest, ASaveWhileTheHeldCopyIsPreparedIsNeverLost)
{
    holdServerCopyWhileTheFormIsDirty();
    formDirty = false;

    cloud.applyPendingRemoteIfPossible();
    // No loop turn lies between the hand-over and this save, so the swap cannot have happened yet.
    // The swap must then notice that the store has moved on and give up.
    ASSERT_TRUE(BVStore::writeTopLevelKey("note", "typed")); // saved before the copy is swapped in
    ASSERT_TRUE(loop_->runUntil([] { return HttpClient::shared().inFlightCount() == 0; }, 10));

    EXPECT_EQ(storedInvoiceId(), "LOCAL");
    EXPECT_EQ(stringForKey(BVStore::loadRootDictionary(), "note"), "typed");
    // Staying at 5 matters: recording 7 here would claim that the device agreed to a document it
    // did not take.
    EXPECT_EQ(cloud.serverVersion(), 5);
    EXPECT_EQ(cloud.lastNote(), "");
    EXPECT_FALSE(cloud.hasPendingRemoteData());
}

TEST_F(BVCloudTest, CleanFormAdoptsTheServerDocument)
{
    signInToCloud("an", "editor");
    cloud.start();
    // Makes localDirty true first, so the test shows that adopting on a clean form takes the
    // server's document even over unsent changes and clears the flag.
    ASSERT_TRUE(BVStore::writeTopLevelKey("note", "x")); // an editor's write: unsent changes
    ASSERT_TRUE(cloud.localDirty());
    loop_->runPending();
    // The write and the start may have queued notifications of their own; they are drained and
    // forgotten so that the count of exactly 1 below belongs to the adoption.
    clearPosted();

    cloud.adoptRemoteObject(documentObject("SERVER"), 7);
    ASSERT_TRUE(loop_->runUntil([] { return HttpClient::shared().inFlightCount() == 0; }, 10));

    EXPECT_EQ(storedInvoiceId(), "SERVER");
    EXPECT_EQ(cloud.serverVersion(), 7);
    EXPECT_FALSE(cloud.localDirty());
    EXPECT_FALSE(cloud.hasPendingRemoteData());
    EXPECT_EQ(cloud.lastNote(), "Đã đồng bộ bản mới nhất từ máy chủ");
    loop_->runPending();
    EXPECT_EQ(posted(BVCloudStatusChangedNotification), 1);

    cloud.adoptRemoteObject(std::nullopt, 9); // no document: only the version moves
    EXPECT_EQ(cloud.serverVersion(), 9);
    EXPECT_EQ(storedInvoiceId(), "SERVER");
}

// Two malformed shapes are tried: no "invoices" key at all, and "invoices" as an object instead of
// a list. Version 7 must not be recorded for either, nor a sync time or data owner.
TEST_F(BVCloudTest, RefusedServerDocumentChangesNothing)
{
    signInToCloud("an", "editor");
    BVStore::replaceStoreWithSyncData(documentWithInvoice("LOCAL"));
    cloud.setServerVersion(5);

    cloud.adoptRemoteObject(Json{{"revenues", Json::array()}}, 7);
    // Lets the first refusal finish before the second document is offered, so the two cannot
    // overlap on the worker.
    ASSERT_TRUE(loop_->runUntil([] { return HttpClient::shared().inFlightCount() == 0; }, 10));
    cloud.adoptRemoteObject(Json{{"invoices", Json::object()}}, 7);
    ASSERT_TRUE(loop_->runUntil([] { return HttpClient::shared().inFlightCount() == 0; }, 10));

    EXPECT_EQ(storedInvoiceId(), "LOCAL");
    EXPECT_EQ(cloud.serverVersion(), 5);
    EXPECT_EQ(cloud.lastNote(), "");
    EXPECT_FALSE(UserDefaults::standard().hasStoredValue("bv_cloud_last_sync"));
    EXPECT_FALSE(UserDefaults::standard().hasStoredValue("bv_cloud_data_owner"));
}

TEST_F(BVCloudTest, RefusedHeldCopyIsDropped)
{
    signInToCloud("an", "editor");
    BVStore::replaceStoreWithSyncData(documentWithInvoice("LOCAL"));
    installForm();
    formDirty = true;
    cloud.adoptRemoteObject(Json{{"invoices", "not a list"}}, 7);
    // A malformed document is held like a good one; its shape is judged when it is applied, which
    // is why the refusal shows up only after the form is clean.
    ASSERT_TRUE(cloud.hasPendingRemoteData());
    formDirty = false;

    cloud.applyPendingRemoteIfPossible();
    ASSERT_TRUE(loop_->runUntil([] { return HttpClient::shared().inFlightCount() == 0; }, 10));

    EXPECT_FALSE(cloud.hasPendingRemoteData());
    EXPECT_EQ(storedInvoiceId(), "LOCAL");
    EXPECT_EQ(cloud.lastNote(), "");
}

// A save by an owner or editor makes the held copy outdated, so it is dropped and the change is
// marked as unsent. For the other rows the write itself succeeds, but it marks nothing and the
// copy stays held: the two expectations are exact opposites.
TEST_F(BVCloudTest, LocalWriteDropsTheHeldCopyOnlyForOwnerAndEditor)
{
    struct Case {
        const char* role; // nullptr: signed out
        bool dropsAndMarks;
    };
    const Case cases[] = {
        {"owner", true}, {"editor", true}, {"viewer", false}, {"pending", false}, {nullptr, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role ? c.role : "signed out");
        SecretStore::setShared(nullptr);
        cloud.resetForTesting();
        UserDefaults::standard().remove("bv_cloud_dirty"); // the previous case's unsent flag
        if (c.role) signInToCloud("an", c.role);
        cloud.start();
        installForm();
        formDirty = true;
        cloud.adoptRemoteObject(documentObject("SERVER"), 7);

        ASSERT_TRUE(BVStore::writeTopLevelKey("note", "typed"));

        EXPECT_EQ(cloud.hasPendingRemoteData(), !c.dropsAndMarks);
        EXPECT_EQ(cloud.localDirty(), c.dropsAndMarks);
    }
}

TEST_F(BVCloudTest, PollAppliesTheHeldCopyOnceTheFormIsClean)
{
    signInToCloud("an", "viewer");
    cloud.start(); // its first cycle fails: this device has no server address
    // Waits for the first cycle to fail, so that it cannot interfere with the copy about to be
    // held.
    ASSERT_TRUE(loop_->runUntil([] { return HttpClient::shared().inFlightCount() == 0; }, 10));
    installForm();
    formDirty = true;
    cloud.adoptRemoteObject(documentObject("SERVER"), 3);

    // One poll period on the loop's clock passes with a dirty form, and the copy must survive it.
    // The second advance below, with a clean form, is the one that applies it.
    loop_->advance(30);
    EXPECT_TRUE(cloud.hasPendingRemoteData());

    formDirty = false;
    ASSERT_TRUE(loop_->runUntil([] { return HttpClient::shared().inFlightCount() == 0; }, 10)); // the poll's GET
    loop_->advance(30);
    ASSERT_TRUE(loop_->runUntil([] { return HttpClient::shared().inFlightCount() == 0; }, 10));
    EXPECT_FALSE(cloud.hasPendingRemoteData());
    EXPECT_EQ(storedInvoiceId(), "SERVER");
}

TEST_F(BVCloudTest, WipeEmptiesTheStoreAndForgetsUnsentState)
{
    signInToCloud("an", "editor");
    cloud.start();
    BVStore::replaceStoreWithSyncData(documentWithInvoice("OTHER"));
    // An editor's write makes the store dirty but would also drop a held copy, so it has to come
    // before the adoption below; in this order both kinds of unsent state exist when the wipe
    // starts.
    ASSERT_TRUE(BVStore::writeTopLevelKey("savedHouses", Json::array({Json{{"name", "Nhà A"}}})));
    installForm();
    formDirty = true;
    cloud.adoptRemoteObject(documentObject("SERVER"), 7);

    // An empty optional means "not answered yet", which keeps a callback reporting false apart
    // from one that did not come.
    std::optional<bool> wiped;
    cloud.wipeLocalStoreInBackground([&](bool done) { wiped = done; });
    ASSERT_TRUE(loop_->runUntil([&] { return wiped.has_value(); }, 10));
    EXPECT_TRUE(*wiped);

    EXPECT_EQ(storedInvoiceId(), "");
    // Both sides are parsed, so key order and spacing do not count; savedHouses must be gone and
    // not merely emptied.
    EXPECT_EQ(parseJson(BVStore::syncFileData()), parseJson(R"({"version":2,"invoices":[],"revenues":[]})"));
    EXPECT_FALSE(cloud.localDirty());
    EXPECT_FALSE(cloud.hasPendingRemoteData());
}

} // namespace
