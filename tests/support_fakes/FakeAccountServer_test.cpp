// The account server's rules, each once through the app's HTTP client: later sync tests trust them.

#include "FakeAccountServer.h"
#include "HttpClient.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

// Gives each test its own server, started before the body and stopped after it. Requests leave
// through the app's shared HttpClient, and call() runs the loop until the answer is in, so tests
// read as plain sequential code.
class FakeAccountServerTest : public KavoliTest {
  protected:
    void SetUp() override
    {
        KavoliTest::SetUp();
        // A fatal failure here makes GoogleTest skip the test body, so no test talks to a server
        // that did not start.
        ASSERT_TRUE(server.start());
    }
    void TearDown() override
    {
        server.stop();
        KavoliTest::TearDown();
    }

    // A status of 0 means no usable HTTP answer came: the wait ran out or the client reported an
    // error. The body is then null.
    struct Answer {
        long status = 0;
        Json body;
    };
    // Sends one request and waits for it by running the loop. An empty token sends no
    // Authorization header at all, which is how the 401 cases without sign-in are made.
    Answer call(const std::string& method, const std::string& path, const std::string& token = "",
                std::optional<Json> body = std::nullopt)
    {
        HttpRequest r;
        r.method = method;
        r.url = server.baseUrl() + path;
        if (!token.empty()) r.headers.emplace_back("Authorization", "Bearer " + token);
        if (body) {
            r.headers.emplace_back("Content-Type", "application/json");
            // A JSON string goes out as its raw text and anything else is serialised. So Json("not
            // json") puts the bare words not json on the wire, which is a malformed body.
            r.body = body->is_string() ? body->get<std::string>() : body->dump();
        }
        std::optional<HttpResponse> out;
        HttpClient::shared().send(r, [&](HttpResponse resp) { out = std::move(resp); });
        EXPECT_TRUE(loop().runUntil([&] { return out.has_value(); }, 10));
        if (!out || out->error) return {};
        // Parsing with exceptions off turns a body that is not JSON into a discarded value instead
        // of throwing, so the status can still be checked.
        return {out->status, Json::parse(out->body, nullptr, false)};
    }
    // Returns the new token, or an empty string when the sign-in is refused.
    std::string login(const std::string& user, const std::string& password)
    {
        Answer a = call("POST", "/api/login", "", Json{{"username", user}, {"password", password}});
        return a.status == 200 ? a.body.value("token", "") : "";
    }
    // Builds a document that differs only by its number of invoices: document(2) holds I0 and I1.
    // Tests use the count to tell stored versions apart and to make a body large.
    static Json document(int invoices)
    {
        Json list = Json::array();
        for (int i = 0; i < invoices; ++i)
            list.push_back({{"id", "I" + std::to_string(i)}});
        return {{"version", 2}, {"invoices", list}, {"revenues", Json::array()}};
    }

    FakeAccountServer server;
};

TEST_F(FakeAccountServerTest, RegistrationAndSignIn)
{
    Answer first = call("POST", "/api/register", "",
                        Json{{"username", "an"}, {"password", "p1"}, {"displayName", "An"}});
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.body["role"], "owner");
    // The first account registered became the owner; the next one has to wait as pending.
    Answer second = call("POST", "/api/register", "", Json{{"username", "binh"}, {"password", "p2"}});
    EXPECT_EQ(second.body["role"], "pending");
    // "AN" collides with "an", so names are compared without regard to case.
    EXPECT_EQ(call("POST", "/api/register", "", Json{{"username", "AN"}, {"password", "x"}}).status, 409);
    EXPECT_EQ(call("POST", "/api/register", "", Json{{"username", ""}, {"password", "x"}}).status, 400);

    // A wrong password and an unknown name get the same status.
    EXPECT_EQ(call("POST", "/api/login", "", Json{{"username", "an"}, {"password", "wrong"}}).status, 401);
    EXPECT_EQ(call("POST", "/api/login", "", Json{{"username", "nobody"}, {"password", "p1"}}).status, 401);
    Answer in = call("POST", "/api/login", "", Json{{"username", "an"}, {"password", "p1"}});
    ASSERT_EQ(in.status, 200);
    EXPECT_EQ(in.body["username"], "an");
    EXPECT_EQ(in.body["displayName"], "An");
    EXPECT_EQ(in.body["role"], "owner");
    const std::string token = in.body["token"];

    Answer me = call("GET", "/api/me", token);
    EXPECT_EQ(me.status, 200);
    EXPECT_EQ(me.body["role"], "owner");
    Answer expired = call("GET", "/api/me", "not-a-token");
    EXPECT_EQ(expired.status, 401);
    EXPECT_TRUE(expired.body.is_object()) << "a 401 of /api/me has a JSON body";
    // The same token was accepted by /api/me above, so only the expiry can explain the refusal
    // that follows.
    server.expireTokens("an");
    EXPECT_EQ(call("GET", "/api/me", token).status, 401);
    // The whole answer's log never shows the token.
    for (const LoggedRequest& r : server.requestLog())
        EXPECT_EQ(r.authorization.find(token), std::string::npos);
}

TEST_F(FakeAccountServerTest, DataFollowsRolesAndVersions)
{
    for (auto [user, role] :
         {std::pair{"owner", "owner"}, {"editor", "editor"}, {"viewer", "viewer"}, {"wait", "pending"}})
        ASSERT_TRUE(server.addAccount(user, "pw", role));
    struct Case {
        const char* user;
        long read, write;
    };
    const Case cases[] = {
        {"owner", 200, 200}, {"editor", 200, 200}, {"viewer", 200, 403}, {"wait", 403, 403}};
    // Each write is based on the server's current version, so a refusal comes from the role and
    // not from a conflict. The owner's and the editor's writes succeed and the other two change
    // nothing, which leaves version 2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        const std::string token = login(c.user, "pw");
        EXPECT_EQ(call("GET", "/api/data", token).status, c.read);
        Answer put =
            call("PUT", "/api/data", token, Json{{"baseVersion", server.version()}, {"data", document(1)}});
        EXPECT_EQ(put.status, c.write);
    }
    EXPECT_EQ(server.version(), 2);
    EXPECT_EQ(call("GET", "/api/data").status, 401);

    const std::string token = login("owner", "pw");
    Answer got = call("GET", "/api/data", token);
    EXPECT_EQ(got.body["version"], 2);
    EXPECT_EQ(got.body["data"], document(1));

    // Base 1 is behind the current version 2, so the write is a conflict and is not stored.
    EXPECT_EQ(call("PUT", "/api/data", token, Json{{"baseVersion", 1}, {"data", document(2)}}).status, 409);
    // Base 2 is current here and below, so the content is what gets refused: first data without
    // invoices, then invoices that are a number instead of a list.
    EXPECT_EQ(
        call("PUT", "/api/data", token, Json{{"baseVersion", 2}, {"data", Json{{"version", 2}}}}).status,
        400);
    EXPECT_EQ(
        call("PUT", "/api/data", token, Json{{"baseVersion", 2}, {"data", Json{{"invoices", 1}}}}).status,
        400);
    EXPECT_EQ(call("PUT", "/api/data", token, Json{{"data", document(2)}}).status, 400);
    EXPECT_EQ(call("PUT", "/api/data", token, Json("not json")).status, 400);
    // Base 2 is still accepted, which shows that none of the refused writes moved the version.
    Answer next = call("PUT", "/api/data", token, Json{{"baseVersion", 2}, {"data", document(3)}});
    EXPECT_EQ(next.status, 200);
    EXPECT_EQ(next.body["version"], 3);
    // One entry for each accepted write, oldest first: the owner's, the editor's and the one just
    // made.
    ASSERT_EQ(server.versions().size(), 3u);
    EXPECT_EQ(server.versions()[0], document(1));

    server.setBodyLimit(200);
    ASSERT_TRUE(server.start());
    // Twenty invoice entries take 230 characters by themselves (ten of 11 and ten of 12), which
    // passes the limit of 200. The refused write leaves version 3 in place.
    EXPECT_EQ(call("PUT", "/api/data", token, Json{{"baseVersion", 3}, {"data", document(20)}}).status, 413);
    EXPECT_EQ(server.version(), 3);
}

TEST_F(FakeAccountServerTest, AdministrationIsTheOwnersAndNeverOnTheOwner)
{
    // The clock is set before the accounts are added, so that createdAt can be compared exactly
    // below.
    server.setNowMillis(1714556400000);
    for (auto [user, role] : {std::pair{"owner", "owner"}, {"editor", "editor"}, {"wait", "pending"}})
        ASSERT_TRUE(server.addAccount(user, "pw", role));
    // All three sign in before any role changes. The pending account gets a token too, and it is
    // kept to show at the end that removal ends it.
    const std::string owner = login("owner", "pw"), editor = login("editor", "pw"),
                      waiting = login("wait", "pw");

    EXPECT_EQ(call("GET", "/api/users", editor).status, 403);
    EXPECT_EQ(call("POST", "/api/users/role", editor, Json{{"username", "wait"}, {"role", "viewer"}}).status,
              403);
    EXPECT_EQ(call("GET", "/api/users").status, 401);
    Answer list = call("GET", "/api/users", owner);
    ASSERT_EQ(list.status, 200);
    ASSERT_EQ(list.body["users"].size(), 3u);
    EXPECT_EQ(list.body["users"][0]["createdAt"], 1714556400000);

    struct Case {
        const char* user;
        const char* role;
        long status;
    };
    // The rows run in order against one server. Ownership cannot be handed out (400), the owner
    // cannot be demoted (403), an unknown name is 404, and an editor may go back to pending. The
    // first row is what makes "wait" a viewer.
    const Case roles[] = {{"wait", "viewer", 200},
                          {"wait", "owner", 400},
                          {"owner", "viewer", 403},
                          {"nobody", "viewer", 404},
                          {"editor", "pending", 200}};
    for (const Case& c : roles)
        EXPECT_EQ(call("POST", "/api/users/role", owner, Json{{"username", c.user}, {"role", c.role}}).status,
                  c.status)
            << c.user << " " << c.role;
    EXPECT_EQ(server.roleOf("wait"), "viewer");
    EXPECT_EQ(server.roleOf("owner"), "owner");

    EXPECT_EQ(call("POST", "/api/users/remove", owner, Json{{"username", "owner"}}).status, 403);
    EXPECT_EQ(call("POST", "/api/users/remove", owner, Json{{"username", "wait"}}).status, 200);
    EXPECT_EQ(server.roleOf("wait"), std::nullopt);
    EXPECT_EQ(call("GET", "/api/me", waiting).status, 401) << "removal ends the account's tokens";
}

TEST_F(FakeAccountServerTest, FaultRulesReachTheClient)
{
    ASSERT_TRUE(server.addAccount("owner", "pw", "owner"));
    const std::string token = login("owner", "pw");
    // The last argument is how many requests the rule answers. The message carries markup and
    // non-ASCII text to show that both reach the client unchanged.
    server.failWith("GET", "/api/me", 500, R"({"message":"<a href=\"x\">lỗi</a>"})", 1);
    Answer failed = call("GET", "/api/me", token);
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(failed.body["message"], "<a href=\"x\">lỗi</a>");
    EXPECT_EQ(call("GET", "/api/me", token).status, 200) << "once only";

    server.failWith("GET", "/api/data", 401, R"({"message":"hết hạn"})", 2);
    EXPECT_EQ(call("GET", "/api/data", token).status, 401);
    EXPECT_EQ(call("GET", "/api/data", token).status, 401);
    EXPECT_EQ(call("GET", "/api/data", token).status, 200);
    // Requests answered by a fault rule are counted as well: two failures and one real answer.
    EXPECT_EQ(server.countOf("GET", "/api/data"), 3u);
}

} // namespace
