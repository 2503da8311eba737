// The account-server client against the in-memory server: the address, the request layer,
// sign-in with its wipe rule, registration, sign-out, the profile, expiry, administration, texts.
#include "CloudServerFixture.h"

#include "BVSyncBase.h"
#include "BVSyncGate.h"
#include "BackgroundWork.h"
#include "Dates.h"
#include "Files.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using CloudClientTest = CloudServerTest;

// ---- Address

TEST_F(CloudClientTest, AddressIsTrimmedStoredAndUsedWithoutTrailingSlashes)
{
    struct Case {
        std::optional<std::string> typed;
        std::optional<std::string> stored; // nullopt: key removed
        std::string used;
    };
    const std::string fallback = server.baseUrl();
    const Case cases[] = {
        {"  https://cloud.example.vn///  \n", "https://cloud.example.vn///", "https://cloud.example.vn"},
        {"http://127.0.0.1:9/", "http://127.0.0.1:9/", "http://127.0.0.1:9"},
        {"http://localhost:8080", "http://localhost:8080", "http://localhost:8080"},
        {"http://[::1]:8080/api", "http://[::1]:8080/api", "http://[::1]:8080/api"},
        {"HTTPS://Upper.example", "HTTPS://Upper.example", "HTTPS://Upper.example"},
        {" \t\n", std::nullopt, fallback},
        {std::nullopt, std::nullopt, fallback},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.value_or("(none)"));
        clearPosted();
        EXPECT_EQ(cloud.setBaseURLOverride(c.typed), std::nullopt);
        EXPECT_EQ(UserDefaults::standard().stringForKey("bv_cloud_base_url"), c.stored);
        EXPECT_EQ(cloud.baseURL(), c.used);
        // The notification is counted after the loop has run its pending work, and the count was
        // cleared at the top of the case, so 1 means one for this call.
        loop_->runPending();
        EXPECT_EQ(posted(BVCloudStatusChangedNotification), 1); // also with nobody signed in
    }
}

TEST_F(CloudClientTest, AddressThatIsNotHttpsIsRefusedAndChangesNothing)
{
    signInAs("an", "owner");
    ASSERT_EQ(cloud.setBaseURLOverride(server.baseUrl() + "/"), std::nullopt); // ends the sign-in
    // The override set just before ended the first sign-in. A second one is needed, or the check
    // that a refused address leaves the user signed in would have nothing to test.
    signInAs("an", "owner");
    const std::string https =
        "Địa chỉ máy chủ phải bắt đầu bằng https:// (http:// chỉ dùng cho máy chủ trên chính máy này)";
    const struct {
        const char* address;
        std::string refusal;
    } refused[] = {
        {"http://cloud.example.vn", https},
        {"ftp://127.0.0.1", https},
        {"cloud.example.vn", https},
        {"https://", "Địa chỉ máy chủ còn thiếu tên máy chủ sau https:// (vd: https://ten-may-chu)"},
        {"http://127.0.0.1.example.vn", https},
        {"http://user@example.vn", https}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(cloud.setBaseURLOverride(std::string(c.address)), c.refusal);
        EXPECT_EQ(cloud.baseURL(), server.baseUrl());
        EXPECT_TRUE(cloud.isLoggedIn());
    }
}

TEST_F(CloudClientTest, ChangingTheAddressEndsAnySignInButKeepsTheStore)
{
    struct Case {
        const char* name;
        bool halfSignIn; // a token without a user name
    };
    // Both cases hold a token, but only the first has a user name. The half sign-in shows that the
    // token goes even when isLoggedIn() was already false beforehand.
    for (const Case c : {Case{"signed in", false}, Case{"half sign-in", true}}) {
        SCOPED_TRACE(c.name);
        SecretStore::shared().set(SyncSettings::cloudSecretService(), "api_token", "old-token");
        UserDefaults::standard().set("bv_cloud_username", c.halfSignIn ? "" : "an");
        UserDefaults::standard().set("bv_cloud_role", "owner");
        UserDefaults::standard().set("bv_cloud_data_owner", "an");
        cloud.setServerVersion(4);
        BVStore::replaceStoreWithSyncData(documentWithInvoice("KEEP"));

        EXPECT_EQ(cloud.setBaseURLOverride(std::string("https://other.example.vn")), std::nullopt);

        EXPECT_EQ(SecretStore::shared().get(SyncSettings::cloudSecretService(), "api_token"), std::nullopt);
        EXPECT_FALSE(cloud.isLoggedIn());
        // The version and the data owner describe the old server's data, so they are dropped,
        // while the records themselves stay on the device.
        EXPECT_EQ(cloud.serverVersion(), 0);
        EXPECT_FALSE(UserDefaults::standard().hasStoredValue("bv_cloud_data_owner"));
        EXPECT_EQ(storedInvoiceId(), "KEEP");
        // Going back to the default makes the next case change the address again instead of
        // setting the one already in use.
        cloud.setBaseURLOverride(std::nullopt);
    }
}

TEST_F(CloudClientTest, WithoutAnyAddressSignInAndRegistrationFailAtOnce)
{
    // With no override stored, an empty default leaves no address at all. The last argument, 1,
    // makes setenv replace a value that is already there.
    setenv("KAVOLI_CLOUD_DEFAULT_URL", "", 1);
    Outcome signIn;
    cloud.loginWithUsername("an", "pw", recorder(signIn));
    std::optional<std::string> registered;
    bool registerCalled = false;
    cloud.registerWithUsername("an", "pw", "An", [&](bool ok, std::optional<std::string>, std::optional<std::string> m) {
        // Turns true only when the callback runs with a failure, so one flag covers both the call
        // and its result.
        registerCalled = !ok;
        registered = m;
    });
    settle();
    EXPECT_TRUE(signIn.called);
    EXPECT_FALSE(signIn.ok);
    EXPECT_EQ(signIn.message, "Chưa có địa chỉ máy chủ Kavoli Cloud");
    EXPECT_TRUE(registerCalled);
    EXPECT_EQ(registered, "Chưa có địa chỉ máy chủ Kavoli Cloud");
    // An empty log shows that both calls failed on the device before any request was sent.
    EXPECT_TRUE(server.requestLog().empty());
}

// ---- Request layer

TEST_F(CloudClientTest, AnswersBecomeErrorsByStatusAndBody)
{
    struct Case {
        const char* name;
        int status;
        std::string body;
        long code;        // 0: no error
        std::string text; // the error's description
        bool json;        // the object reaches the caller
    };
    // 1.5 MB that would take over 20 MB once parsed, sixteen times its size: refused unbuilt.
    std::string emptyObjects = R"({"data":[{})";
    for (int i = 0; i < 500000; ++i)
        emptyObjects += ",{}";
    emptyObjects += "]}";
    // A 2xx answer must hold a JSON object, otherwise the code is -3. For other statuses the
    // status is the code, and the server's message is the text if it is a non-empty string. The
    // number 5 or an empty message gives the general text with the status in it. An object that
    // comes with an error still reaches the caller beside that error.
    const Case cases[] = {
        {"2xx empty", 200, "", -3, "Máy chủ trả dữ liệu không đọc được", false},
        {"2xx of nothing but empty objects", 200, emptyObjects, -3, "Máy chủ trả dữ liệu không đọc được",
         false},
        {"2xx array", 200, "[1,2]", -3, "Máy chủ trả dữ liệu không đọc được", false},
        {"2xx not JSON", 201, "xin chào", -3, "Máy chủ trả dữ liệu không đọc được", false},
        {"2xx object", 201, R"({"a":1})", 0, "", true},
        {"500 empty message", 500, R"({"message":""})", 500, "Máy chủ trả lỗi 500", true},
        {"500 message not text", 500, R"({"message":5})", 500, "Máy chủ trả lỗi 500", true},
        {"400 with message", 400, R"({"message":"Sai dữ liệu"})", 400, "Sai dữ liệu", true},
        {"404 page", 404, "<html>", 404, "Máy chủ trả lỗi 404", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearFaults();
        server.failWith("GET", "/api/probe", c.status, c.body, 1);
        std::optional<Json> json;
        // No case expects -1, so the comparison below also proves that the callback ran.
        long status = -1;
        std::optional<BVCloudError> error;
        cloud.apiRequest("GET", "/api/probe", std::nullopt, [&](std::optional<Json> j, long s, std::optional<BVCloudError> e) {
            json = j;
            status = s;
            error = e;
        });
        settle();
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(json.has_value(), c.json);
        if (c.code == 0) {
            EXPECT_FALSE(error);
        } else {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->domain, "BVCloud");
            EXPECT_EQ(error->code, c.code);
            EXPECT_EQ(error->description, c.text);
        }
    }
}

TEST_F(CloudClientTest, BearerOnlyWithATokenAndJsonOnlyWithABody)
{
    std::vector<std::pair<std::string, std::string>> seen; // Authorization, Content-Type
    std::mutex seenMutex;                                  // the server's threads write, the test reads
    server.stop(); // routes are taken at start
    server.route("POST", "/api/echo", [&](const FakeRequest& r) {
        const std::lock_guard lock(seenMutex);
        // Type and body are joined by a bar, so a lone bar means that neither was sent.
        seen.emplace_back(r.header("Authorization"), r.header("Content-Type") + "|" + r.body);
        return FakeResponse::json(200, "{}");
    });
    ASSERT_TRUE(server.start());
    cloud.apiRequest("POST", "/api/echo", std::nullopt, nullptr);
    settle();
    // An empty token counts as no token: the second request has a body and its content type, but
    // no Authorization header.
    SecretStore::shared().set(SyncSettings::cloudSecretService(), "api_token", "");
    cloud.apiRequest("POST", "/api/echo", Json{{"a", 1}}, nullptr);
    settle();
    SecretStore::shared().set(SyncSettings::cloudSecretService(), "api_token", "tok");
    cloud.apiRequest("POST", "/api/echo", Json{{"b", "x"}}, nullptr);
    settle();
    const std::lock_guard lock(seenMutex);
    // Each request was settled before the next was sent, so the order in seen is the order of the
    // calls above.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].first, "");
    EXPECT_EQ(seen[0].second, "|");
    EXPECT_EQ(seen[1].first, "");
    EXPECT_EQ(seen[1].second, R"(application/json|{"a":1})");
    EXPECT_EQ(seen[2].first, "Bearer tok");
    EXPECT_EQ(seen[2].second, R"(application/json|{"b":"x"})");
}

TEST_F(CloudClientTest, TransportErrorsPassThrough)
{
    server.dropConnection("GET", "/api/me");
    SecretStore::shared().set(SyncSettings::cloudSecretService(), "api_token", "tok");
    std::optional<BVCloudError> error;
    long status = -1;
    cloud.apiRequest("GET", "/api/me", std::nullopt, [&](std::optional<Json>, long s, std::optional<BVCloudError> e) {
        status = s;
        error = e;
    });
    settle();
    // No answer arrived, so the status is 0 and the error keeps the domain of the HTTP layer. An
    // answer that arrives but is bad has the domain BVCloud instead.
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, "Http");
    EXPECT_FALSE(error->description.empty());
}

TEST_F(CloudClientTest, VersionIsReadClampedTo64Bits)
{
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* json;
        std::int64_t version;
    };
    // Whole numbers above the 64-bit signed range stop at its maximum, as 18446744073709551615 and
    // 1e300 do. Fractions are cut towards zero, so 7.9 gives 7 and -7.9 gives -7. Text, booleans,
    // null and a missing key all read as 0.
    const Case cases[] = {
        {R"({"version":7})", 7},
        {R"({"version":-3})", -3},
        {R"({"version":18446744073709551615})", max},
        {R"({"version":9223372036854775807})", max},
        {R"({"version":7.9})", 7},
        {R"({"version":-7.9})", -7},
        {R"({"version":1e300})", max},
        {R"({"version":"7"})", 0},
        {R"({"version":true})", 0},
        {R"({"version":null})", 0},
        {R"({})", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(bvCloudReadVersion(*parseJson(c.json)), c.version);
    }
}

// ---- Sign-in and its wipe rule

TEST_F(CloudClientTest, SignInWipesOnlyAnotherAccountsDataComparedWithoutCase)
{
    struct Case {
        const char* name;
        std::optional<std::string> owner; // "bv_cloud_data_owner" before
        bool wiped;
        std::int64_t versionAfter;
    };
    // The version survives only when the stored owner is the same account, since it belongs to
    // that account's copy. AN and an count as one. With no owner recorded the records stay, but
    // the version still returns to 0, so the device does not claim to have seen the server's
    // document.
    const Case cases[] = {
        {"same name", "an", false, 4},
        {"differs only in case", "AN", false, 4},
        {"another account", "binh", true, 0},
        {"no owner yet", std::nullopt, false, 0},
    };
    server.addAccount("an", "pw", "pending", "An");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case left a pending account signed in, and signing that out wipes the store
        // and clears the owner and version. It must therefore come before this case's own state is
        // put in.
        cloud.logout();
        settle();
        SecretStore::shared().remove(SyncSettings::cloudSecretService(), "api_token");
        BVStore::replaceStoreWithSyncData(documentWithInvoice("LOCAL"));
        if (c.owner)
            UserDefaults::standard().set("bv_cloud_data_owner", *c.owner);
        else
            UserDefaults::standard().remove("bv_cloud_data_owner");
        cloud.setServerVersion(4);

        Outcome outcome = login("an");

        ASSERT_TRUE(outcome.ok);
        EXPECT_EQ(outcome.message, std::nullopt);
        EXPECT_EQ(storedInvoiceId(), c.wiped ? "" : "LOCAL");
        EXPECT_EQ(cloud.serverVersion(), c.versionAfter);
        EXPECT_EQ(cloud.username(), "an");
        EXPECT_EQ(cloud.displayName(), "An");
        EXPECT_EQ(cloud.role(), 3);
    }
}

TEST_F(CloudClientTest, FailedSignInChangesNothing)
{
    server.addAccount("an", "pw", "owner");
    BVStore::replaceStoreWithSyncData(documentWithInvoice("LOCAL"));
    // The store belongs to another account, so a sign-in that succeeded would wipe LOCAL. Finding
    // both LOCAL and binh afterwards shows that each failure came before the wipe.
    UserDefaults::standard().set("bv_cloud_data_owner", "binh");
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::string message;
    };
    // Status 0 means no prepared answer: the server itself refuses the wrong password. The other
    // cases send the right password and get a prepared body. A token later becomes part of a
    // header line, so one with a line break or a control character is refused as unreadable and
    // not stored.
    const Case cases[] = {
        {"wrong password", 0, "", "Sai tên đăng nhập hoặc mật khẩu"},
        {"no token", 200, R"({"username":"an"})", "Đăng nhập thất bại"},
        {"token not text", 200, R"({"token":5,"username":"an"})", "Đăng nhập thất bại"},
        {"token with a line break", 200, R"({"token":"T\r\nX-Injected: 1","username":"an","role":"owner"})",
         "Máy chủ trả dữ liệu không đọc được"},
        {"token with a control character", 200, R"({"token":"T\u0000","username":"an","role":"owner"})",
         "Máy chủ trả dữ liệu không đọc được"},
        {"server error", 500, R"({"message":""})", "Máy chủ trả lỗi 500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearFaults();
        if (c.status) server.failWith("POST", "/api/login", c.status, c.body, 1);
        Outcome outcome = login("an", c.status ? "pw" : "wrong");
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_FALSE(cloud.isLoggedIn());
        EXPECT_EQ(SecretStore::shared().get(SyncSettings::cloudSecretService(), "api_token"), std::nullopt);
        EXPECT_EQ(storedInvoiceId(), "LOCAL");
        EXPECT_EQ(UserDefaults::standard().stringForKey("bv_cloud_data_owner"), "binh");
    }
}

TEST_F(CloudClientTest, SignInWhoseWipeIsRefusedFailsBeforeAnyTokenIsStored)
{
    signInAs("binh", "editor");
    saveInvoice("BINH-UNSENT"); // unsent: the wipe must keep it aside first
    settle();
    // The expiry ends the sign-in but keeps the store, the unsent record and binh as data owner.
    // That is the state in which a sign-in by an has to wipe.
    cloud.expireSession();
    server.addAccount("an", "pw", "owner");
    // A regular file at the folder's path stops the unsent record from being kept aside. The wipe
    // is then refused, because going on would lose that record.
    writeFileAtomically(BVSyncGate::keptRecordsDir(), "a file where the folder should be");

    Outcome outcome = login("an");

    EXPECT_FALSE(outcome.ok);
    ASSERT_TRUE(outcome.message);
    // Only the fixed start of the message is compared; the reason follows the colon.
    EXPECT_EQ(outcome.message->rfind("Không ghi được dữ liệu vào máy: ", 0), 0u) << *outcome.message;
    EXPECT_EQ(SecretStore::shared().get(SyncSettings::cloudSecretService(), "api_token"), std::nullopt);
    EXPECT_FALSE(cloud.isLoggedIn());
    EXPECT_EQ(stringForKey(BVStore::invoiceWithId("BINH-UNSENT"), "id").value_or(""), "BINH-UNSENT");
    EXPECT_EQ(UserDefaults::standard().stringForKey("bv_cloud_data_owner"), "binh");
}

// A secret store that counts the secrets stored in it, from any thread.
// Keeps the background worker busy until released, or for 2 s at most, so that a step that waits
// for the worker on the main thread ends the hold late instead of hanging the test.
struct BoundedWorkerHold {
    BoundedWorkerHold()
    {
        // The task captures copies of both shared pointers, so the flags stay alive even if this
        // object is destroyed while the worker still waits. Both members are initialised before
        // the constructor body runs, so the task finds them set.
        BackgroundWork::run([released = released, inTime = inTime] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            // The flag is looked at every 5 ms until it is set or the 2 s have passed. A main
            // thread that waits for the worker before calling release() therefore gets going again
            // after 2 s, and inTime stays false to tell of it.
            while (!*released && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            *inTime = released->load();
        });
    }
    void release() { *released = true; }
    // Whether release() came before the 2 s were up (read once the worker has run on).
    bool releasedInTime() const { return *inTime; }

  private:
    std::shared_ptr<std::atomic<bool>> released = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> inTime = std::make_shared<std::atomic<bool>>(false);
};

class CountingSecretStore : public MemorySecretStore {
  public:
    bool set(const std::string& service, const std::string& account, const std::string& secret) override
    {
        // Counted before the secret is stored, so a count above 0 tells that a store has begun.
        // The counter is atomic because the test polls it while another thread may be adding to
        // it.
        ++stored;
        return MemorySecretStore::set(service, account, secret);
    }
    std::atomic<int> stored{0};
};

TEST_F(CloudClientTest, AnotherAccountsSignInWipesOnTheWorkerAndCompletesOnceTheWipeIsIn)
{
    signInAs("binh", "owner");
    saveInvoice("SENT");
    advance(3); // pushed: the agreed document holds it
    // The bytes are taken between the two saves, so they hold SENT but not UNSENT. They are the
    // measure for what the server already has.
    const auto agreed = std::make_shared<const std::string>(BVStore::syncFileData());
    saveInvoice("UNSENT");
    cloud.logout(); // the owner's device keeps its store, its unsent work and its data owner
    settle();
    server.addAccount("an", "pw", "editor", "An");
    auto secrets = std::make_shared<CountingSecretStore>();
    // Put in after the first account has signed out, so the first secret counted is the token of
    // the new sign-in.
    SecretStore::setShared(secrets);
    std::filesystem::remove_all(BVSyncGate::keptRecordsDir());
    const auto profileReads = server.countOf("GET", "/api/me");

    // The worker is busy (a long base write, say) until the sign-in's answer has been handled, or for 2 s.
    BoundedWorkerHold byTheSignIn;
    // Queued behind the hold, so the agreed document is not written before release(). The wipe
    // needs that document to tell sent records from unsent ones, and must wait for it without
    // blocking the main thread.
    BVSyncBaseWriter::cloud().write(BVSyncBaseSource::bytes(cloud.serverVersion(), agreed));

    Outcome outcome;
    std::string storedAtCompletion, userAtCompletion;
    cloud.loginWithUsername("an", "pw", [&](bool ok, std::optional<std::string> message) {
        // The state is sampled inside the callback. By the end of settle() the first pull has
        // filled the store again, and an empty store could no longer be seen.
        outcome = {true, ok, std::move(message)};
        storedAtCompletion = storedInvoiceId();
        userAtCompletion = cloud.username();
    });
    // The token is already being stored while the wipe still waits behind the held worker. This is
    // the gap that the two calls below are made in.
    ASSERT_TRUE(loop_->runUntil([&] { return secrets->stored > 0; }, 10)); // the answer is being handled
    // While the wipe is made: the sign-in state is still the one before, and a save comes.
    std::optional<bool> refreshed;
    // The profile must not be read in this gap: the answer is false, and the count of /api/me
    // stays where it was.
    cloud.refreshProfileWithCompletion([&](bool ok) { refreshed = ok; });
    // Made as a person's save is, without waiting for the disk (the worker is held).
    std::optional<bool> meanwhileSaved;
    BVStore::upsertInvoiceWithThen(Json{{"id", "MEANWHILE"}}, Json::array(), Json::array(),
                                   [&](bool saved) { meanwhileSaved = saved; });
    byTheSignIn.release();
    EXPECT_FALSE(outcome.called) << "completed before the wipe was in";
    settle();

    EXPECT_TRUE(byTheSignIn.releasedInTime()) << "the sign-in waited for the worker on the main thread";
    EXPECT_EQ(meanwhileSaved, true);
    ASSERT_TRUE(outcome.called);
    EXPECT_TRUE(outcome.ok) << outcome.message.value_or("");
    EXPECT_EQ(storedAtCompletion, "");
    EXPECT_EQ(userAtCompletion, "an");
    EXPECT_EQ(refreshed, false);
    EXPECT_EQ(server.countOf("GET", "/api/me"), profileReads) << "the new token went out before the wipe";
    EXPECT_EQ(storedInvoiceId(), "SENT"); // the first pull, after the wipe
    EXPECT_EQ(UserDefaults::standard().stringForKey("bv_cloud_data_owner"), "an");
    // Only what the server never received went aside, the save made during the wipe included.
    std::vector<std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator(BVSyncGate::keptRecordsDir()))
        for (const Json& invoice : arrayForKey(*parseJson(*readFile(entry.path())), "invoices"))
            kept.push_back(stringForKey(invoice, "id").value_or(""));
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"MEANWHILE", "UNSENT"}));
}

class RefusingSecretStore : public MemorySecretStore {
  public:
    // Each store attempt fails, while reading and removing work as in the base class.
    bool set(const std::string&, const std::string&, const std::string&) override { return false; }
};

TEST_F(CloudClientTest, TokenThatCannotBeStoredFailsTheSignInAndKeepsTheStore)
{
    server.addAccount("an", "pw", "owner");
    BVStore::replaceStoreWithSyncData(documentWithInvoice("BINH"));
    // A sign-in by an would wipe binh's data. BINH is still there at the end because the failed
    // token store stops the sign-in before the wipe is put in.
    UserDefaults::standard().set("bv_cloud_data_owner", "binh");
    SecretStore::setShared(std::make_shared<RefusingSecretStore>());

    Outcome outcome = login("an");

    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.message, "Không lưu được thông tin đăng nhập trên máy này");
    EXPECT_FALSE(cloud.isLoggedIn());
    EXPECT_EQ(storedInvoiceId(), "BINH");
}

TEST_F(CloudClientTest, SignInAnswerWithoutUserNameIsCompletedByTheProfile)
{
    server.addAccount("an", "pw", "editor", "An");
    cloud.start();
    // The prepared answer carries a token the server really knows, so the later profile read
    // succeeds with it. Only the user name is missing.
    server.failWith("POST", "/api/login", 200, R"({"token":")" + server.tokenFor("an") + R"("})", 1);

    Outcome outcome = login("an");

    EXPECT_TRUE(outcome.ok);
    EXPECT_FALSE(cloud.isLoggedIn()); // a half sign-in
    // The number 3 is the pending role. It applies until the profile tells the real one, even
    // though the account is an editor.
    EXPECT_EQ(cloud.role(), 3);
    EXPECT_EQ(UserDefaults::standard().stringForKey("bv_cloud_role"), "pending");
    EXPECT_EQ(loop_->pendingTimerCount(), 0u); // no poll

    bool refreshed = false;
    cloud.refreshProfileWithCompletion([&](bool ok) { refreshed = ok; });
    settle();

    EXPECT_TRUE(refreshed);
    // The profile supplies the missing user name and role. That completes the sign-in, switches
    // the settings to this user and starts the syncing that the half sign-in held back.
    EXPECT_TRUE(cloud.isLoggedIn());
    EXPECT_EQ(cloud.role(), 1);
    EXPECT_EQ(BVStore::activeSettingsUsername(), "an");
    EXPECT_GT(loop_->pendingTimerCount(), 0u); // the poll runs now
    EXPECT_GE(gets(), 1u);                     // and a first cycle ran
}

TEST_F(CloudClientTest, ProfileEndsTheSignInOnlyOnA401WithAJsonBody)
{
    struct Case {
        const char* name;
        int status;
        std::string body;
        bool ended;
    };
    // A 401 counts only with a JSON body, which shows that the account server itself answered. The
    // page of a proxy in between says nothing about the token, and neither does a 500, so the user
    // stays signed in for both.
    const Case cases[] = {
        {"401 with JSON", 401, R"({"message":"hết hạn"})", true},
        {"401 page of a proxy", 401, "<html>401</html>", false},
        {"500 with JSON", 500, R"({"message":"x"})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        signInAs("an", "owner");
        BVStore::upsertInvoice(Json{{"id", "KEEP"}});
        settle();
        const auto version = cloud.serverVersion();
        server.clearFaults();
        server.failWith("GET", "/api/me", c.status, c.body, 1);
        bool answer = true;
        cloud.refreshProfileWithCompletion([&](bool ok) { answer = ok; });
        settle();
        EXPECT_FALSE(answer);
        EXPECT_EQ(cloud.isLoggedIn(), !c.ended);
        // Compares two booleans: the expiry note must be there when the sign-in ended and must be
        // absent when it did not.
        EXPECT_EQ(cloud.lastNote() == "Phiên đăng nhập đã hết hạn — hãy đăng nhập lại.", c.ended);
        EXPECT_EQ(stringForKey(BVStore::invoiceWithId("KEEP"), "id").value_or(""), "KEEP"); // store, owner, version stay
        EXPECT_EQ(UserDefaults::standard().stringForKey("bv_cloud_data_owner"), "an");
        EXPECT_EQ(cloud.serverVersion(), version);
        cloud.logout();
        server.clearFaults();
    }
}

TEST_F(CloudClientTest, AProfileAnswerAboutASignInThatEndedMeanwhileChangesNothing)
{
    server.addAccount("binh", "pw", "editor", "Bình");
    const struct {
        const char* name;
        std::optional<std::string> nextUser; // signed in after the sign-out, before the answer
    } cases[] = {
        {"signed out", std::nullopt},
        {"another account signed in", "binh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        signInAs("an", "owner");
        server.holdAnswers("GET", "/api/me", 1);
        std::optional<bool> refreshed;
        cloud.refreshProfileWithCompletion([&](bool ok) { refreshed = ok; });
        // The request must have reached the server before the sign-out, or there would be no late
        // answer to test.
        ASSERT_TRUE(untilHeld());
        cloud.logout();
        if (c.nextUser) {
            Outcome outcome;
            cloud.loginWithUsername(*c.nextUser, "pw", recorder(outcome));
            ASSERT_TRUE(loop_->runUntil([&] { return outcome.called; }, 10));
            ASSERT_TRUE(outcome.ok) << outcome.message.value_or("");
        }
        // Takes the three keys that a profile answer could change. Comparing them before and after
        // the release shows a partial change too.
        auto signIn = [] {
            std::vector<std::optional<std::string>> keys;
            for (const char* key : {"bv_cloud_username", "bv_cloud_display_name", "bv_cloud_role"})
                keys.push_back(UserDefaults::standard().stringForKey(key));
            return keys;
        };
        const auto before = signIn();

        server.releaseHeld(); // the answer tells of "an", the owner
        settle();
        EXPECT_EQ(refreshed, std::optional<bool>(false));
        EXPECT_EQ(signIn(), before);
        // Without a next user the name must be missing altogether, not empty; otherwise it must be
        // the new account's name, not an.
        EXPECT_EQ(UserDefaults::standard().stringForKey("bv_cloud_username"), c.nextUser);
        cloud.logout();
        settle();
        server.clearFaults();
    }
}

TEST_F(CloudClientTest, DataCall401EndsTheSignInOnlyWhenTheProfileConfirmsIt)
{
    signInAs("an", "owner");
    // Only the data call is refused here. The client then asks for the profile, which still
    // accepts the token, so one odd 401 does not sign the user out.
    server.failWith("GET", "/api/data", 401, R"({"message":"x"})", 1);
    cloud.runSyncCycle();
    settle();
    EXPECT_TRUE(cloud.isLoggedIn()); // "/api/me" still accepts the token
    EXPECT_EQ(server.countOf("GET", "/api/me"), 1u); // the confirmation

    // Now the token is refused everywhere, so the profile read confirms the 401 and the sign-in
    // ends.
    server.expireTokens("an");
    cloud.runSyncCycle();
    settle();
    EXPECT_FALSE(cloud.isLoggedIn());
}

// ---- Registration

TEST_F(CloudClientTest, RegistrationSignsInAndReportsTheServersRole)
{
    cloud.start();
    std::tuple<bool, std::optional<std::string>, std::optional<std::string>> first, second;
    cloud.registerWithUsername("chu", "pw", "Chủ", [&](bool ok, auto role, auto m) { first = {ok, role, m}; });
    settle();
    cloud.logout();
    cloud.registerWithUsername("chu", "pw2", "Khác", [&](bool ok, auto role, auto m) { second = {ok, role, m}; });
    settle();
    // The first account on an empty server becomes owner. The second call uses the same name with
    // another password, so it fails with the server's message and without a role.
    EXPECT_EQ(first, std::make_tuple(true, std::optional<std::string>("owner"), std::optional<std::string>()));
    EXPECT_EQ(second, std::make_tuple(false, std::optional<std::string>(),
                                      std::optional<std::string>("Tên đăng nhập đã có người dùng")));
}

TEST_F(CloudClientTest, RegistrationWhoseSignInFailsReportsTheRoleAndTheReason)
{
    // With an owner already present, the accounts registered below become pending, which is the
    // role the results must carry.
    server.addAccount("chu", "pw", "owner");
    struct Case {
        const char* name;
        std::string loginBody;
        int loginStatus;
        std::string expected;
    };
    const Case cases[] = {
        {"server message", R"({"message":"Bảo trì"})", 503,
         "Đã tạo tài khoản nhưng chưa đăng nhập tự động được (Bảo trì). Hãy bấm Đăng nhập."},
        {"no token", R"({"ok":true})", 200,
         "Đã tạo tài khoản nhưng chưa đăng nhập tự động được (Đăng nhập thất bại). Hãy bấm Đăng nhập."},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearFaults();
        server.failWith("POST", "/api/login", c.loginStatus, c.loginBody, 1);
        std::tuple<bool, std::optional<std::string>, std::optional<std::string>> result;
        // Each case needs a fresh name, nv1 and then nv2, because a name already taken would fail
        // at registration and not at the sign-in under test.
        cloud.registerWithUsername("nv" + std::to_string(++n), "pw", "",
                                   [&](bool ok, auto role, auto m) { result = {ok, role, m}; });
        settle();
        // The overall result is false although the account now exists. The role is still passed
        // on, and the text puts the reason for the failed sign-in in brackets.
        EXPECT_EQ(result, std::make_tuple(false, std::optional<std::string>("pending"),
                                          std::optional<std::string>(c.expected)));
        EXPECT_FALSE(cloud.isLoggedIn());
    }
}

// ---- Sign-out

TEST_F(CloudClientTest, SignOutWipesForEveryRoleButOwner)
{
    struct Case {
        const char* role;
        bool wiped;
    };
    const Case cases[] = {{"owner", false}, {"editor", true}, {"viewer", true}, {"pending", true}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role);
        const std::string user = std::string("u") + std::to_string(++n);
        server.addAccount(user, "pw", c.role);
        // With no owner recorded, the sign-in keeps LOCAL. The owner is set only afterwards, so
        // that any wipe seen below is the sign-out's own.
        UserDefaults::standard().remove("bv_cloud_data_owner");
        BVStore::replaceStoreWithSyncData(documentWithInvoice("LOCAL"));
        ASSERT_TRUE(login(user).ok);
        UserDefaults::standard().set("bv_cloud_data_owner", user);
        cloud.setServerVersion(9);
        // Ends the requests that the sign-in started, so that a late answer cannot change the
        // store or the version set just before.
        HttpClient::shared().cancelAllForTesting();

        cloud.logout();
        settle(); // the wipe is made on the worker and put in on the main thread

        EXPECT_FALSE(cloud.isLoggedIn());
        EXPECT_FALSE(cloud.localDirty());
        EXPECT_EQ(storedInvoiceId(), c.wiped ? "" : "LOCAL");
        // The version goes together with the records: 9 stays for the owner, whose store stays,
        // and becomes 0 for the other roles.
        EXPECT_EQ(cloud.serverVersion(), c.wiped ? 0 : 9);
        EXPECT_EQ(UserDefaults::standard().hasStoredValue("bv_cloud_data_owner"), !c.wiped);
        const auto requests = server.requestLog().size();
        advance(31); // neither the poll nor a debounce sends anything now
        EXPECT_EQ(server.requestLog().size(), requests);
    }
}

TEST_F(CloudClientTest, SignOutWhoseWipeIsRefusedKeepsTheDataOwner)
{
    signInAs("nv", "editor");
    saveInvoice("UNSENT");
    writeFileAtomically(BVSyncGate::keptRecordsDir(), "a file where the folder should be");
    cloud.logout();
    settle();
    EXPECT_FALSE(cloud.isLoggedIn());
    // The user is signed out all the same, but the records are still nv's. Keeping the owner lets
    // the next sign-in by another account see that a wipe is due.
    EXPECT_EQ(UserDefaults::standard().stringForKey("bv_cloud_data_owner"), "nv");
    EXPECT_EQ(storedInvoiceId(), "UNSENT");
}

TEST_F(CloudClientTest, WipesKeepOnlyRecordsTheServerNeverAgreedToWhateverTheUnsentFlagSays)
{
    struct Case {
        const char* name;
        bool unsent;
        bool pulledFromDrive; // a document the server never saw, put in without the unsent flag
        bool savedAgain;      // saved once more unchanged after the push: flagged, nothing new
        std::vector<std::string> kept;
    };
    // Records are compared with the last agreed document, not judged by the flag. The Drive
    // document is kept although nothing is flagged as unsent. The record saved again unchanged is
    // flagged, yet nothing of it is kept.
    const Case cases[] = {
        {"sent", false, false, false, {}},
        {"unsent", true, false, false, {"MINE-unsent"}},
        {"pulled from Drive", false, true, false, {"DRIVE"}},
        {"saved again unchanged", false, false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own account and record name, so nothing agreed in one case can match a
        // record of the next.
        signInAs(std::string("nv-") + c.name, "editor");
        const std::string mine = std::string("MINE-") + c.name;
        saveInvoice(mine);
        if (!c.unsent) advance(3); // pushed
        if (c.pulledFromDrive) ASSERT_TRUE(BVStore::replaceStoreWithSyncData(documentWithInvoice("DRIVE")));
        if (c.savedAgain) saveInvoice(mine);
        // Confirms the setup: the flag is set for the unsent record and for the repeated save, but
        // not for the Drive document. Without this the cases would not show that flag and result
        // can differ.
        ASSERT_EQ(cloud.localDirty(), c.unsent || c.savedAgain);
        std::filesystem::remove_all(BVSyncGate::keptRecordsDir()); // what the sign-in's take kept
        cloud.logout();
        settle();
        EXPECT_EQ(storedInvoiceId(), "");
        std::vector<std::string> kept;
        // A wipe with nothing to keep may leave no folder, and listing a missing one would throw.
        if (std::filesystem::exists(BVSyncGate::keptRecordsDir()))
            for (const auto& entry : std::filesystem::directory_iterator(BVSyncGate::keptRecordsDir()))
                for (const Json& invoice : arrayForKey(*parseJson(*readFile(entry.path())), "invoices"))
                    kept.push_back(stringForKey(invoice, "id").value_or(""));
        EXPECT_EQ(kept, c.kept);
    }
}

TEST_F(CloudClientTest, AnEmployeesSignOutLeavesTheAgreedDocumentToTheWorker)
{
    signInAs("nv", "editor");
    saveInvoice("SENT");
    advance(3); // pushed: the agreed document holds it
    const auto agreed = std::make_shared<const std::string>(BVStore::syncFileData());
    saveInvoice("UNSENT");
    // The worker is busy (a long base write, say) until the sign-out has returned, or for 2 s.
    BoundedWorkerHold byTheSignOut;
    // This write waits behind the hold, so the agreed document is not ready when logout() is
    // called. A sign-out that waited for it on this thread would return only after the 2 s, and
    // releasedInTime() would be false.
    BVSyncBaseWriter::cloud().write(BVSyncBaseSource::bytes(cloud.serverVersion(), agreed));
    std::filesystem::remove_all(BVSyncGate::keptRecordsDir());

    cloud.logout();
    byTheSignOut.release();
    settle();

    EXPECT_TRUE(byTheSignOut.releasedInTime()) << "the sign-out waited for the worker on the main thread";
    EXPECT_FALSE(cloud.isLoggedIn());
    EXPECT_EQ(storedInvoiceId(), "");
    EXPECT_FALSE(UserDefaults::standard().hasStoredValue("bv_cloud_data_owner"));
    EXPECT_EQ(cloud.serverVersion(), 0);
    // Only the record the server never received went aside.
    std::vector<std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator(BVSyncGate::keptRecordsDir()))
        for (const Json& invoice : arrayForKey(*parseJson(*readFile(entry.path())), "invoices"))
            kept.push_back(stringForKey(invoice, "id").value_or(""));
    // SENT is in the agreed document and so is not kept. UNSENT was saved after those bytes were
    // taken.
    EXPECT_EQ(kept, std::vector<std::string>{"UNSENT"});
}

TEST_F(CloudClientTest, TheOwnersSignOutKeepsTheUnsentFlagForTheNextSignIn)
{
    signInAs("chu", "owner");
    // The failed upload leaves the change flagged as unsent, which is the state the sign-out has
    // to carry over.
    server.failWith("PUT", "/api/data", 500, R"({"message":"x"})", 1);
    saveInvoice("UNSENT");
    advance(3);
    ASSERT_TRUE(cloud.localDirty());
    cloud.logout();
    // For the owner the flag stays with the store. If it were cleared, the next sign-in would not
    // know that UNSENT still has to go up.
    EXPECT_TRUE(cloud.localDirty());
    EXPECT_EQ(storedInvoiceId(), "UNSENT");
    // The same owner again: the change goes up.
    ASSERT_TRUE(login("chu").ok);
    settle();
    advance(3);
    ASSERT_TRUE(server.data());
    EXPECT_NE(dumpJson(*server.data()).find("UNSENT"), std::string::npos);
    EXPECT_FALSE(cloud.localDirty());
}

// ---- Administration

TEST_F(CloudClientTest, AdministrationCallsAndTheir401Text)
{
    signInAs("chu", "owner");
    server.addAccount("nv", "pw", "pending", "Nhân viên");

    std::optional<Json> users;
    cloud.fetchUsersWithCompletion([&](std::optional<Json> list, std::optional<std::string>) { users = list; });
    Outcome role, removal, refused;
    cloud.setRole("editor", "nv", recorder(role));
    settle();
    ASSERT_TRUE(users);
    // The list holds the owner chu and the new account nv.
    EXPECT_EQ(users->size(), 2u);
    EXPECT_TRUE(role.ok);
    EXPECT_EQ(server.roleOf("nv"), "editor");

    cloud.setRole("editor", "chu", recorder(refused)); // the server's rule, its own message
    cloud.removeUsername("nv", recorder(removal));
    settle();
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message, "Không đổi quyền của chủ dữ liệu");
    EXPECT_TRUE(removal.ok);
    EXPECT_EQ(server.roleOf("nv"), std::nullopt);

    server.failWith("GET", "/api/users", 401, R"({"message":"x"})", 1);
    std::optional<std::string> error;
    cloud.fetchUsersWithCompletion([&](std::optional<Json> list, std::optional<std::string> e) {
        users = list;
        error = e;
    });
    // Read before the loop runs, so the one extra profile request counted below is the check that
    // the 401 sets off.
    const auto profiles = server.countOf("GET", "/api/me");
    settle();
    EXPECT_FALSE(users);
    EXPECT_EQ(error, "Máy chủ từ chối phiên đăng nhập — đang kiểm tra lại, hãy thử lại sau ít giây");
    EXPECT_EQ(server.countOf("GET", "/api/me"), profiles + 1); // confirmed, still valid
    EXPECT_TRUE(cloud.isLoggedIn());

    // The answer is a valid object, but its users is not an array. The caller gets an empty list
    // here, where the 401 above gave no list at all.
    server.failWith("GET", "/api/users", 200, R"({"users":{"a":1}})", 1);
    cloud.fetchUsersWithCompletion([&](std::optional<Json> list, std::optional<std::string>) { users = list; });
    settle();
    EXPECT_EQ(users, Json::array());
}

TEST_F(CloudClientTest, OnlyTheOwnerSendsAdministration)
{
    signInAs("nv", "editor");
    // Removes the requests of the sign-in, so the log holds only what the call below sends.
    server.clearLog();
    Outcome outcome;
    cloud.setRole("viewer", "x", recorder(outcome));
    settle();
    // The editor is refused on the device itself: the call reports a failure and no role request
    // reaches the server.
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(server.countOf("POST", "/api/users/role"), 0u);
}

// ---- Texts

TEST_F(CloudClientTest, StatusTextLineByLine)
{
    EXPECT_EQ(cloud.statusText(),
              "Chưa đăng nhập. Có tài khoản Kavoli là đồng bộ được dữ liệu giữa các máy — không cần Google.");
    // A pending account sees no data, so the text has the waiting notice in place of a line about
    // the last sync.
    signInToCloud("an", "pending");
    EXPECT_EQ(cloud.statusText(), "Đã đăng nhập: an (@an)\nQuyền: Chờ duyệt\n"
                                  "Tài khoản đang chờ chủ dữ liệu duyệt — chưa xem được dữ liệu. Nhờ chủ mở Cài đặt → "
                                  "Quản lý người dùng để cấp quyền Xem / Sửa.\n"
                                  "Kavoli Cloud và Google Drive đang cùng đồng bộ TỰ ĐỘNG song song.");
    signInToCloud("an", "viewer");
    // Replaces the shown name in the first line; the user name after the @ stays an. A viewer who
    // has not synced yet gets a line saying so.
    UserDefaults::standard().set("bv_cloud_display_name", "Anh An");
    EXPECT_EQ(cloud.statusText(), "Đã đăng nhập: Anh An (@an)\nQuyền: Người xem\nChưa đồng bộ lần nào\n"
                                  "Kavoli Cloud và Google Drive đang cùng đồng bộ TỰ ĐỘNG song song.");
    signInToCloud("an", "editor");
    // Sets the last sync to 1 October 2026 at 07:05 local time, which the text further down shows
    // with the hour first and the day before the month.
    UserDefaults::standard().set("bv_cloud_last_sync", makeLocalDate(2026, 10, 1, 7, 5));
    // Marks a change as unsent. The expiry on the next line keeps that mark, so the waiting line
    // is shown again once the editor is back.
    cloud.storeDidChange(); // an editor's write
    cloud.expireSession();
    // Signed out by the expiry: it says why.
    EXPECT_EQ(cloud.statusText(),
              "Chưa đăng nhập. Có tài khoản Kavoli là đồng bộ được dữ liệu giữa các máy — không cần Google.\n"
              "Phiên đăng nhập đã hết hạn — hãy đăng nhập lại.");
    signInToCloud("an", "editor"); // the note of the expiry stays until sign-out or the next sign-in
    UserDefaults::standard().set("bv_cloud_display_name", "Anh An");
    EXPECT_EQ(cloud.statusText(), "Đã đăng nhập: Anh An (@an)\nQuyền: Người chỉnh sửa\n"
                                  "Đồng bộ gần nhất: 07:05 01/10/2026\nCó thay đổi đang chờ đồng bộ\n"
                                  "Phiên đăng nhập đã hết hạn — hãy đăng nhập lại.\n"
                                  "Kavoli Cloud và Google Drive đang cùng đồng bộ TỰ ĐỘNG song song.");
    signInToCloud("an", "owner");
    EXPECT_EQ(cloud.roleTitle(), "Chủ dữ liệu");
}

} // namespace
