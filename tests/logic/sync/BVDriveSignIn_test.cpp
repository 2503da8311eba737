// Google sign-in through the loopback redirect: the browser is a stand-in that records the
// sign-in page's address; the test then sends the redirect the page would have sent.
#include "DriveFake.h"
#include "SyncTestFixture.h"

#include "BVDriveEncoders.h"
#include "HttpClient.h"
#include "Log.h"
#include "WebAuthSession.h"

#include <cstdlib>

namespace {

// The last value of name in the query of url, percent-decoding nothing (our values need none).
std::optional<std::string> queryValue(const std::string& url, const std::string& name)
{
    // Kept in an optional so that a missing name differs from one with an empty value. Later pairs
    // overwrite earlier ones: in "?code=first&state=x&code=CODE42", asking for code ends with
    // CODE42.
    std::optional<std::string> value;
    const auto question = url.find('?');
    if (question == std::string::npos) return value;
    std::size_t at = question + 1;
    while (at < url.size()) {
        auto amp = url.find('&', at);
        // The final pair has no "&" after it, so its end is the end of the string. at then becomes
        // size + 1, which ends the loop.
        if (amp == std::string::npos) amp = url.size();
        const std::string pair = url.substr(at, amp - at);
        // The "=" is part of the prefix being matched, so asking for code does not pick up
        // code_challenge or code_challenge_method.
        if (pair.rfind(name + "=", 0) == 0) value = pair.substr(name.size() + 1);
        at = amp + 1;
    }
    return value;
}

std::string percentDecoded(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Fixture for the sign-in tests. The opener fills opened with page addresses; redirect() and
// state() read the newest one, and runUntil() turns the loop until the recorded Outcome has its
// answer. drive is the process-wide instance, so what a test changes in it is not undone by
// destroying the fixture.
class BVDriveSignInTest : public SyncTest {
  protected:
    BVDrive& drive = BVDrive::shared();
    DriveFake google;
    std::vector<std::string> opened;

    void SetUp() override
    {
        SyncTest::SetUp();
        ASSERT_TRUE(google.start());
        google.install();
        WebAuthSession::setOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }
    void TearDown() override
    {
        // The opener captures this, so it has to be gone before the fixture is destroyed.
        WebAuthSession::setOpener(nullptr);
        google.stop();
        // Environment variables belong to the process and would otherwise reach the next test. The
        // client secret is in the list because one of the tests sets it itself.
        for (const char* name : {"KAVOLI_GOOGLE_API_URL", "KAVOLI_GOOGLE_OAUTH_URL", "KAVOLI_GOOGLE_ACCOUNTS_URL",
                                 "KAVOLI_GOOGLE_CLIENT_ID", "KAVOLI_GOOGLE_CLIENT_SECRET"})
            unsetenv(name);
        SyncTest::TearDown();
    }

    // called separates "not answered yet" from "answered with a failure", since ok is false in
    // both.
    struct Outcome {
        bool called = false, ok = false;
        std::optional<std::string> message;
    };
    // The completion writes through a reference, so the Outcome must outlive the sign-in it is
    // given to.
    DriveCompletion recorder(Outcome& outcome)
    {
        return [&outcome](bool ok, std::optional<std::string> message) { outcome = {true, ok, std::move(message)}; };
    }

    // The redirect the sign-in page sends: query is appended to the session's redirect address.
    void redirect(const std::string& query)
    {
        // A fatal assertion in a helper returns from the helper alone; the calling test goes on
        // and then fails in its own checks.
        ASSERT_FALSE(opened.empty());
        const std::string to = percentDecoded(queryValue(opened.back(), "redirect_uri").value_or("")) + "?" + query;
        HttpRequest request;
        request.url = to;
        // The response is ignored because the test judges the sign-in by its completion. The
        // request still counts as in flight, which runUntil() waits out.
        HttpClient::shared().send(request, [](HttpResponse) {});
    }
    // Needs at least one opened page. After several sign-ins it gives the state of the latest.
    std::string state() const { return queryValue(opened.back(), "state").value_or(""); }

    // Waiting for the completion alone is not enough: the redirect's own request may still be
    // open, and checks on the fake's request log should see settled traffic.
    void runUntil(const Outcome& outcome)
    {
        ASSERT_TRUE(loop_->runUntil(
            [&] { return outcome.called && HttpClient::shared().inFlightCount() == 0; }, 10));
    }
};

TEST_F(BVDriveSignInTest, SignsInStoresTheTokenAndTheAddressAndStartsSyncing)
{
    setenv("KAVOLI_GOOGLE_CLIENT_SECRET", "desktop-secret", 1);
    Outcome outcome;
    drive.signInFromViewController(recorder(outcome));
    ASSERT_EQ(opened.size(), 1u);
    const std::string url = opened.back();
    EXPECT_EQ(url.rfind(google.baseUrl() + "/o/oauth2/v2/auth?", 0), 0u);
    EXPECT_EQ(state().size(), 22u);
    // A SHA-256 digest is 32 bytes; its 256 bits at 6 per Base64URL character round up to 43
    // characters without padding.
    EXPECT_EQ(queryValue(url, "code_challenge").value_or("").size(), 43u);
    EXPECT_EQ(queryValue(url, "code_challenge_method"), "S256");
    EXPECT_EQ(queryValue(url, "access_type"), "offline");
    EXPECT_EQ(queryValue(url, "prompt"), "consent");
    EXPECT_EQ(queryValue(url, "client_id"), "kavoli-test-client");
    const std::string scope = percentDecoded(queryValue(url, "scope").value_or(""));
    EXPECT_EQ(scope, google.baseUrl() + "/auth/drive.appdata " + google.baseUrl() + "/auth/drive.file email");
    const std::string redirectUri = percentDecoded(queryValue(url, "redirect_uri").value_or(""));
    EXPECT_EQ(redirectUri.rfind("http://127.0.0.1:", 0), 0u);

    // The code is given twice on purpose, with the state between them, so that taking the first
    // occurrence would send "first" to the token request.
    redirect("code=first&state=" + state() + "&code=CODE42");
    runUntil(outcome);
    EXPECT_TRUE(outcome.ok) << outcome.message.value_or("");
    EXPECT_FALSE(outcome.message);
    EXPECT_TRUE(drive.isSignedIn());
    EXPECT_EQ(drive.accountEmail(), "chu@example.com");
    EXPECT_TRUE(drive.canUseSharedFeatures());

    auto exchange = google.lastTokenRequest();
    EXPECT_EQ(exchange["code"], "CODE42") << "the last occurrence counts";
    EXPECT_EQ(exchange["grant_type"], "authorization_code");
    // OAuth requires the exchange to repeat the redirect address the page was given, hence the
    // comparison with the value taken from the page's own query.
    EXPECT_EQ(exchange["redirect_uri"], redirectUri);
    EXPECT_EQ(exchange["client_secret"], "desktop-secret");
    EXPECT_EQ(exchange["code_verifier"].size(), 64u);
    // Ties the two halves of PKCE together: the page carried only the hash, and the verifier sent
    // now must hash to that same value.
    EXPECT_EQ(BVSHA256Base64URL(exchange["code_verifier"]), queryValue(url, "code_challenge"));

    // Userinfo, then the remote check; the debounce and the poll are armed.
    const auto log = google.requestLog();
    // Fatal, because the next lines index log[1] and log[2].
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[1].path, "/oauth2/v2/userinfo");
    EXPECT_EQ(log[2].path, "/drive/v3/files");
    EXPECT_GE(loop_->pendingTimerCount(), 2u);
}

// Covers redirects that must end the sign-in before any code is exchanged. The table also fixes a
// precedence: an error in the query is reported even when a code comes with it, and even when the
// state is missing, so "error=access_denied" alone gives access_denied and not the state message.
TEST_F(BVDriveSignInTest, FailuresLeaveTheDeviceSignedOut)
{
    const struct {
        const char* name;
        std::string query; // "%s" stands for the right state
        std::string message;
    } cases[] = {
        {"code and error", "code=C&error=access_denied&state=%s", "access_denied"},
        {"error only", "error=access_denied", "access_denied"},
        {"no code", "state=%s", "Không nhận được mã xác thực từ Google"},
        {"no state", "code=C", "Mã state không khớp — đã huỷ vì an toàn"},
        {"other state", "code=C&state=forged", "Mã state không khớp — đã huỷ vì an toàn"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome;
        drive.signInFromViewController(recorder(outcome));
        std::string query = c.query;
        // The state is known only once the page has been opened, so it is filled in here. Queries
        // without the placeholder go out unchanged.
        if (auto at = query.find("%s"); at != std::string::npos) query.replace(at, 2, state());
        redirect(query);
        runUntil(outcome);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_FALSE(drive.isSignedIn());
        // The fake is not reset between cases, so the zero covers all the cases run so far.
        EXPECT_EQ(google.countOf("POST", "/token"), 0u);
    }
}

// The redirect is good in these cases; what varies is the answer to the code exchange. Both tokens
// are required, while the account address is optional: with userinfo failing, the sign-in still
// succeeds and accountEmail() stays empty.
TEST_F(BVDriveSignInTest, ExchangeOutcomes)
{
    struct Case {
        const char* name;
        Json answer;
        bool userinfoFails;
        bool ok;
        std::optional<std::string> message;
        bool signedIn;
        std::optional<std::string> email;
    };
    // A token that would add header lines of its own fails as the transport's HTTP text, without
    // quoting the answer (it holds the tokens).
    const Json accessBroken = {{"access_token", "a\r\nX-Injected: 1"}, {"refresh_token", "r"}};
    const Json refreshBroken = {{"access_token", "a"}, {"refresh_token", "r\r\nX-Injected: 1"}};
    const Case cases[] = {
        {"no refresh token",
         {{"access_token", "a"}, {"expires_in", 3600}},
         false,
         false,
         "Google không cấp refresh token (hãy thử đăng nhập lại)",
         false,
         std::nullopt},
        {"no access token",
         {{"refresh_token", "r"}},
         false,
         false,
         "Google không trả về access token",
         false,
         std::nullopt},
        {"failing userinfo",
         {{"access_token", "a"}, {"refresh_token", "r"}},
         true,
         true,
         std::nullopt,
         true,
         std::nullopt},
        {"access token with a line break", accessBroken, false, false, "HTTP 200: ", false, std::nullopt},
        {"refresh token with a line break", refreshBroken, false, false, "HTTP 200: ", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The "failing userinfo" case leaves the device signed in, so without this the following
        // cases would start with its token.
        drive.signOut();
        google.setExchange(c.answer, c.userinfoFails);
        Outcome outcome;
        drive.signInFromViewController(recorder(outcome));
        redirect("code=C&state=" + state());
        runUntil(outcome);
        EXPECT_EQ(outcome.ok, c.ok);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(drive.isSignedIn(), c.signedIn);
        EXPECT_EQ(drive.accountEmail(), c.email);
    }
}

TEST_F(BVDriveSignInTest, ARefreshedTokenHoldingALineBreakIsNeitherKeptNorSent)
{
    signInToGoogle();
    // In a raw literal the \r\n stays as JSON escapes, so the answer is valid JSON and the line
    // break appears when it is parsed.
    const std::string answer = R"({"access_token":"a\r\nX-Injected: 1","expires_in":3600})";
    google.failWith("POST", "/token", 200, answer, 1);
    auto token = [&] {
        // The outer optional tells whether the callback has run, the inner one whether it brought
        // a token. Waiting on the outer one lets a refusal end the wait too.
        std::optional<std::optional<std::string>> out;
        OptionalError error;
        drive.validAccessToken([&](std::optional<std::string> t, OptionalError e) {
            out = std::move(t);
            error = std::move(e);
        });
        EXPECT_TRUE(loop_->runUntil([&] { return out.has_value(); }, 10));
        return std::pair{out.value_or(std::nullopt), error};
    };
    auto [refused, error] = token();
    EXPECT_FALSE(refused);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 200);
    EXPECT_EQ(error->description, "HTTP 200: ");
    EXPECT_TRUE(drive.isSignedIn()); // as after any refused refresh
    // Nothing of it was held: the next request refreshes again.
    EXPECT_EQ(token().first, "access-r1");
    // One request for the refused answer and one for the good one. A count of 1 would mean the
    // second call was served from something kept.
    EXPECT_EQ(google.countOf("POST", "/token"), 2u);
}

TEST_F(BVDriveSignInTest, ARefusedTokenRequestShowsOnlyGooglesErrorFields)
{
    signInToGoogle();
    const std::string secret = "1//SECRET-REFRESH";
    // Expected texts are built from the status plus error and error_description where the body has
    // them: 400 shows both, 401 has no description and shows the error alone, and the HTML body
    // and the 200 answer leave nothing after the colon. Each body holds the secret, so quoting any
    // of them whole would show up.
    const struct {
        int status;
        std::string body;
        std::string description;
    } cases[] = {
        {400,
         R"({"error":"invalid_grant","error_description":"Token has been expired or revoked.","refresh_token":")" +
             secret + R"("})",
         "HTTP 400: invalid_grant: Token has been expired or revoked."},
        {401, R"({"error":"invalid_client","access_token":")" + secret + R"("})", "HTTP 401: invalid_client"},
        {502, "<html>proxy echoed refresh_token=" + secret + "</html>", "HTTP 502: "},
        {200, R"({"access_token":"a\r\nb","refresh_token":")" + secret + R"("})", "HTTP 200: "},
    };
    std::vector<std::string> logged;
    setLogSinkForTesting([&](const std::string& line) { logged.push_back(line); });
    setenv("KAVOLI_HTTP_LOG", "1", 1); // the transport's diagnostic lines too
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // Removes the previous case's fault before the next is set, so each status is matched with
        // its own body.
        google.clearFaults();
        google.failWith("POST", "/token", c.status, c.body, 1);
        std::optional<DriveError> error;
        bool called = false;
        drive.validAccessToken([&](std::optional<std::string>, OptionalError e) {
            called = true;
            error = std::move(e);
        });
        EXPECT_TRUE(loop_->runUntil([&] { return called; }, 10));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, c.status);
        EXPECT_EQ(error->description, c.description);
    }
    unsetenv("KAVOLI_HTTP_LOG");
    setLogSinkForTesting(nullptr);
    // Without any captured line the loop below would pass without having checked anything.
    EXPECT_FALSE(logged.empty());
    for (const auto& line : logged)
        EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

TEST_F(BVDriveSignInTest, ANewSignInCancelsTheOneInProgress)
{
    // Both Outcomes are alive together because the first completion is answered after the second
    // sign-in has begun.
    Outcome first, second;
    drive.signInFromViewController(recorder(first));
    drive.signInFromViewController(recorder(second));
    ASSERT_TRUE(loop_->runUntil([&] { return first.called; }, 10));
    EXPECT_FALSE(first.ok);
    EXPECT_EQ(first.message, "Đã huỷ đăng nhập");
    // state() reads the last opened page, so this redirect belongs to the second sign-in.
    redirect("code=C&state=" + state());
    runUntil(second);
    EXPECT_TRUE(second.ok);
}

TEST_F(BVDriveSignInTest, WithoutAClientIdNothingStarts)
{
    unsetenv("KAVOLI_GOOGLE_CLIENT_ID");
    setenv("KAVOLI_GOOGLE_CLIENT_ID", "", 1);
    Outcome outcome;
    drive.signInFromViewController(recorder(outcome));
    // Checked without turning the loop: this refusal is answered inside the call itself.
    EXPECT_TRUE(outcome.called);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.message, "Bản dựng này chưa được cấu hình đăng nhập Google (thiếu mã ứng dụng OAuth).");
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(google.requestLog().empty());
}

TEST_F(BVDriveSignInTest, AFailingRandomSourceFailsTheSignIn)
{
    BVSetRandomSourceForTesting([](std::size_t) { return std::nullopt; });
    Outcome outcome;
    drive.signInFromViewController(recorder(outcome));
    // Can be put back at once, since the sign-in has already failed inside the call, as the next
    // check shows.
    BVSetRandomSourceForTesting(nullptr);
    EXPECT_TRUE(outcome.called);
    EXPECT_EQ(outcome.message, "Không tạo được mã bảo mật để đăng nhập, hãy thử lại");
    EXPECT_TRUE(opened.empty());
}

// A secret store that refuses to keep anything.
class RefusingSecretStore : public MemorySecretStore {
  public:
    // Refuses writes alone; reading still works as in MemorySecretStore, so isSignedIn() can be
    // asked afterwards.
    bool set(const std::string&, const std::string&, const std::string&) override { return false; }
};

// The exchange itself goes well here and the failure comes from saving its result. A sign-in that
// cannot be kept must be reported as failed and must not leave the device looking signed in.
TEST_F(BVDriveSignInTest, ATokenThatCannotBeStoredFailsTheSignIn)
{
    SecretStore::setShared(std::make_shared<RefusingSecretStore>());
    Outcome outcome;
    drive.signInFromViewController(recorder(outcome));
    redirect("code=C&state=" + state());
    runUntil(outcome);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.message, "Không lưu được thông tin đăng nhập Google trên máy này");
    EXPECT_FALSE(drive.isSignedIn());
}

} // namespace
