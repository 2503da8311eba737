// Google's fake rules, each once through the app's HTTP client and browser sign-in: later sync
// tests trust them.

#include "FakeGoogle.h"

#include "Crypto.h"
#include "HttpClient.h"
#include "TestEnvironment.h"
#include "WebAuthSession.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Turns standard base64 into the URL form that PKCE uses: + becomes -, / becomes _, and the =
// padding is dropped. A 32-byte SHA-256 digest thus gives 43 characters instead of 44.
std::string base64url(const std::string& bytes)
{
    std::string s = base64Encode(bytes);
    std::replace(s.begin(), s.end(), '+', '-');
    std::replace(s.begin(), s.end(), '/', '_');
    s.erase(std::remove(s.begin(), s.end(), '='), s.end());
    return s;
}

// Percent-encodes everything but the unreserved URL characters, byte by byte, so a blank becomes
// %20 and a slash %2F. Redirects, scopes and Drive queries need this to sit inside a query string
// or form without being split at & or =.
std::string encode(const std::string& s)
{
    std::string out;
    // Room for the percent sign, two hex digits and the terminating null.
    char hex[4];
    // The bytes are read as unsigned because std::isalnum is undefined for negative values, which
    // bytes of UTF-8 text could otherwise be.
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~')
            out += static_cast<char>(c);
        else {
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

// Each test gets its own fake Google and a fake browser. signIn() runs the app's WebAuthSession
// against the accounts page, tokenCall() trades the resulting code for tokens, and send() uses
// those tokens on the API.
class FakeGoogleTest : public KavoliTest {
  protected:
    void SetUp() override
    {
        KavoliTest::SetUp();
        ASSERT_TRUE(google.start());
        // Sign-in pages are opened by the fake browser instead of a real one. This has to be in
        // place before signIn() starts a session.
        WebAuthSession::setOpener([this](const std::string& url) { return browser.open(url); });
    }
    void TearDown() override
    {
        // The opener is static and captures this fixture, so it is dropped before the fixture goes
        // away.
        WebAuthSession::setOpener(nullptr);
        google.stop();
        KavoliTest::TearDown();
    }

    // Sends one request and runs the loop until it is answered. If the wait runs out, the test
    // fails and a default response is returned, so callers can still read its fields.
    HttpResponse send(const std::string& method, const std::string& url, const std::string& token = "",
                      const std::string& body = "", const std::string& type = "")
    {
        HttpRequest r;
        r.method = method;
        r.url = url;
        r.body = body;
        if (!token.empty()) r.headers.emplace_back("Authorization", "Bearer " + token);
        if (!type.empty()) r.headers.emplace_back("Content-Type", type);
        std::optional<HttpResponse> out;
        HttpClient::shared().send(r, [&](HttpResponse resp) { out = std::move(resp); });
        EXPECT_TRUE(loop().runUntil([&] { return out.has_value(); }, 10));
        return out.value_or(HttpResponse{});
    }
    // Posts a form to the token endpoint and checks the status here, printing the form and the
    // answer on a mismatch. Callers then look only at the JSON.
    Json tokenCall(const std::string& form, long expectStatus)
    {
        HttpResponse r =
            send("POST", google.oauth().baseUrl() + "/token", "", form, "application/x-www-form-urlencoded");
        EXPECT_EQ(r.status, expectStatus) << form << " -> " << r.body;
        return Json::parse(r.body, nullptr, false);
    }

    // What a token exchange needs from a sign-in. The verifier and redirect must be repeated there
    // exactly as used here; callback stays empty when the page refuses and the listener is never
    // called.
    struct SignIn {
        std::string callback, verifier, redirect;
    };
    // Runs the browser sign-in with scopes; the callback URL the app's listener received.
    SignIn signIn(const std::string& scopes, const std::string& method = "S256")
    {
        SignIn out;
        // 48 random bytes become 64 characters without padding, inside the 43 to 128 that PKCE
        // allows for a verifier.
        out.verifier = base64url(*secureRandomBytes(48));
        auto session = WebAuthSession::create();
        out.redirect = session->redirectURI();
        // Only the hash of the verifier travels in this URL; the verifier itself is shown later,
        // at the token endpoint. The state holds an encoded plus sign to show that it comes back
        // without being altered.
        const std::string url =
            google.accounts().baseUrl() + "/o/oauth2/v2/auth?client_id=kavoli-test-client" +
            "&redirect_uri=" + encode(out.redirect) + "&response_type=code&scope=" + encode(scopes) +
            "&code_challenge=" + base64url(sha256(out.verifier)) + "&code_challenge_method=" + method +
            "&state=st%2B1&access_type=offline";
        // A separate flag is needed because the callback text can be empty even when the session
        // has finished.
        bool done = false;
        EXPECT_TRUE(session->start(url, [&](auto url, auto) {
            done = true;
            out.callback = url.value_or("");
        }));
        // A last page with status 200 means the completion is on its way, so it is awaited. With
        // any other status the page refused and no callback would come, so the session is
        // cancelled instead of waiting in vain.
        const int page = browser.waitForLastVisit();
        if (page == 200)
            EXPECT_TRUE(loop().runUntil([&] { return done; }, 10));
        else
            session->cancel();
        // The completion refers to the local variables done and out, so pending loop work is run
        // before they go out of scope.
        loop().runPending();
        return out;
    }
    // Returns the value as it stands in the URL, still percent-encoded, so a code can be put
    // straight into a form. For the last parameter no & is found, and substr simply stops at the
    // end of the URL.
    static std::string param(const std::string& url, const std::string& name)
    {
        const auto at = url.find(name + "=");
        if (at == std::string::npos) return "";
        const auto from = at + name.size() + 1;
        return url.substr(from, url.find('&', from) - from);
    }
    // The order matters: the token answer's scope is compared with this text as a whole.
    std::string allScopes() const { return google.appDataScope() + " " + google.fileScope() + " email"; }
    // A signed-in account's access token.
    std::string accessToken(const std::string& email)
    {
        google.setConsentingAccount(email);
        SignIn s = signIn(allScopes());
        Json t = tokenCall(
            "grant_type=authorization_code&client_id=kavoli-test-client&code=" + param(s.callback, "code") +
                "&code_verifier=" + s.verifier + "&redirect_uri=" + encode(s.redirect),
            200);
        return t.value("access_token", "");
    }

    FakeGoogle google;
    FakeBrowser browser;
};

TEST_F(FakeGoogleTest, SignInCodeIsSingleUseAndBoundToItsVerifierAndRedirect)
{
    SignIn s = signIn(allScopes());
    ASSERT_FALSE(s.callback.empty());
    EXPECT_EQ(param(s.callback, "state"), "st%2B1");
    const std::string code = param(s.callback, "code");
    ASSERT_FALSE(code.empty());
    const std::string base = "grant_type=authorization_code&client_id=kavoli-test-client&code=" + code;

    // The code is genuine and only the verifier is wrong, so the refusal shows that the two are
    // bound together.
    tokenCall(base + "&code_verifier=wrong&redirect_uri=" + encode(s.redirect), 400);
    // The failed attempt used the code up.
    tokenCall(base + "&code_verifier=" + s.verifier + "&redirect_uri=" + encode(s.redirect), 400);

    // The first code is spent, so the successful exchange needs a new sign-in with its own
    // verifier and redirect.
    SignIn again = signIn(allScopes());
    const std::string good =
        "grant_type=authorization_code&client_id=kavoli-test-client&code=" + param(again.callback, "code") +
        "&code_verifier=" + again.verifier;
    Json t = tokenCall(good + "&redirect_uri=" + encode(again.redirect), 200);
    EXPECT_EQ(t["scope"], allScopes());
    EXPECT_EQ(t["expires_in"], 3599);
    ASSERT_TRUE(t["refresh_token"].is_string());
    // Repeating the exchange that just succeeded fails, so success uses a code up as well.
    EXPECT_EQ(tokenCall(good + "&redirect_uri=" + encode(again.redirect), 400)["error"], "invalid_grant");

    HttpResponse me = send("GET", google.api().baseUrl() + "/oauth2/v2/userinfo", t["access_token"]);
    EXPECT_EQ(Json::parse(me.body)["email"], "chu.xe@example.com");
    // The answer stays a 200 and merely lacks the email, a case that a check of the status alone
    // would miss.
    google.setUserinfoOmitsEmail(true);
    me = send("GET", google.api().baseUrl() + "/oauth2/v2/userinfo", t["access_token"]);
    EXPECT_EQ(me.status, 200);
    EXPECT_FALSE(Json::parse(me.body).contains("email"));

    // Refresh, then revocation.
    const std::string refresh = "grant_type=refresh_token&client_id=kavoli-test-client&refresh_token=" +
                                t["refresh_token"].get<std::string>();
    Json refreshed = tokenCall(refresh, 200);
    // A refresh returns no new refresh token, so the one from the sign-in stays in use, as the
    // next refresh here does.
    EXPECT_FALSE(refreshed.contains("refresh_token"));
    // Revoking ends both kinds of token: the refresh token is now an invalid grant, and the access
    // token it had just produced gets a 401.
    google.revokeAccess("chu.xe@example.com");
    EXPECT_EQ(tokenCall(refresh, 400)["error"], "invalid_grant");
    EXPECT_EQ(send("GET", google.api().baseUrl() + "/oauth2/v2/userinfo", refreshed["access_token"]).status,
              401);
}

TEST_F(FakeGoogleTest, SignInPageRefusals)
{
    google.setRefuseConsent(true);
    // Declined consent still reaches the app's listener, with an error in place of a code. The
    // refusals further down never call it.
    EXPECT_EQ(param(signIn(allScopes()).callback, "error"), "access_denied");
    google.setRefuseConsent(false);

    // The sign-in succeeds even though one scope is held back; only the scope text of the token
    // answer tells that file access is missing.
    google.setWithholdFileScope(true);
    SignIn partial = signIn(allScopes());
    Json t = tokenCall(
        "grant_type=authorization_code&client_id=kavoli-test-client&code=" + param(partial.callback, "code") +
            "&code_verifier=" + partial.verifier + "&redirect_uri=" + encode(partial.redirect),
        200);
    EXPECT_EQ(t["scope"], google.appDataScope() + " email");
    google.setWithholdFileScope(false);

    // A plain challenge, an unknown scope: the page refuses and the listener is never called.
    EXPECT_TRUE(signIn(allScopes(), "plain").callback.empty());
    // The fake's scopes start with its own address, so this Google address is an unknown scope to
    // it.
    EXPECT_TRUE(signIn("https://www.googleapis.com/auth/drive").callback.empty());
    // signIn() goes on sending kavoli-test-client, which the fake no longer knows.
    google.setClient("another-client");
    EXPECT_TRUE(signIn(allScopes()).callback.empty());

    // A redirect that is not on loopback is refused outright.
    HttpResponse page =
        send("GET", google.accounts().baseUrl() + "/o/oauth2/v2/auth?client_id=another-client&redirect_uri=" +
                        encode("https://evil.example/cb") +
                        "&response_type=code&scope=email&code_challenge=" + std::string(43, 'a') +
                        "&code_challenge_method=S256");
    // The client is the configured one and the challenge has the 43 characters of an S256 hash,
    // which leaves the redirect as the reason for the refusal.
    EXPECT_EQ(page.status, 400);
}

TEST_F(FakeGoogleTest, ClientSecretIsCheckedWhenConfigured)
{
    google.setClient("kavoli-test-client", "s3cret");
    SignIn s = signIn(allScopes());
    const std::string form =
        "grant_type=authorization_code&client_id=kavoli-test-client&code=" + param(s.callback, "code") +
        "&code_verifier=" + s.verifier + "&redirect_uri=" + encode(s.redirect);
    // Both a missing and a wrong secret are reported as invalid_client with 401, not as a problem
    // with the code.
    EXPECT_EQ(tokenCall(form, 401)["error"], "invalid_client");
    EXPECT_EQ(tokenCall(form + "&client_secret=wrong", 401)["error"], "invalid_client");
    // With the right secret the client check passes, and the unsupported grant type is what gets
    // reported.
    EXPECT_EQ(
        tokenCall("grant_type=password&client_id=kavoli-test-client&client_secret=s3cret", 400)["error"],
        "unsupported_grant_type");
}

TEST_F(FakeGoogleTest, DriveFilesFollowTheirRules)
{
    const std::string token = accessToken("chu.xe@example.com");
    ASSERT_FALSE(token.empty());
    const std::string api = google.api().baseUrl();

    // Folder, then a multipart file inside it and one in the app's own space.
    HttpResponse folder =
        send("POST", api + "/drive/v3/files", token,
             R"({"name":"Kavoli","mimeType":"application/vnd.google-apps.folder"})", "application/json");
    ASSERT_EQ(folder.status, 200) << folder.body;
    const std::string folderId = Json::parse(folder.body)["id"];
    // Builds a multipart/related body: the metadata part, the content part and the closing
    // delimiter, with CRLF line ends. The boundary must match the one named in the content type
    // below.
    auto multipart = [&](const std::string& meta, const std::string& content,
                         const std::string& boundary = "b0undary") {
        return "--" + boundary + "\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n" + meta +
               "\r\n--" + boundary + "\r\nContent-Type: application/json\r\n\r\n" + content + "\r\n--" +
               boundary + "--";
    };
    const std::string type = "multipart/related; boundary=b0undary";
    HttpResponse created =
        send("POST", api + "/upload/drive/v3/files?uploadType=multipart&fields=id,modifiedTime", token,
             multipart(R"({"name":"it's.json","parents":[")" + folderId + R"("]})", "v1"), type);
    ASSERT_EQ(created.status, 200) << created.body;
    const Json file = Json::parse(created.body);
    const std::string fileId = file["id"];
    EXPECT_EQ(file.size(), 2u) << "only the fields asked for";
    // This file has the same name as the one in the folder, so the lists below must keep the two
    // spaces apart to find one file each.
    HttpResponse hidden = send("POST", api + "/upload/drive/v3/files?uploadType=multipart", token,
                               multipart(R"({"name":"it's.json","parents":["appDataFolder"]})", "app"), type);
    EXPECT_EQ(hidden.status, 200);
    // Three bodies that must be refused: metadata without a name, a body that breaks off after its
    // first part, and text after the closing delimiter.
    for (const std::string& bad : {multipart("{}", "x"), std::string("--b0undary\r\n\r\n{}"),
                                   multipart(R"({"name":"a"})", "x") + "junk"})
        EXPECT_EQ(send("POST", api + "/upload/drive/v3/files?uploadType=multipart", token, bad, type).status,
                  400);

    // Query subset with an escaped quote; the app's space apart from the user's.
    const std::string q =
        encode("name = 'it\\'s.json' and '" + folderId + "' in parents and trashed = false");
    // The query reaches the server as name = 'it\'s.json', with the backslash escaping the quote.
    // The file of the same name in the app's space must not appear.
    Json listed =
        Json::parse(send("GET", api + "/drive/v3/files?q=" + q + "&fields=files(id,name)", token).body);
    ASSERT_EQ(listed["files"].size(), 1u);
    EXPECT_EQ(listed["files"][0], (Json{{"id", fileId}, {"name", "it's.json"}}));
    // Drive reads operators without blanks around them too, as the app writes them.
    const std::string tight = encode("name='it\\'s.json' and '" + folderId + "' in parents and trashed=false");
    EXPECT_EQ(Json::parse(send("GET", api + "/drive/v3/files?q=" + tight + "&fields=files(id)", token).body)["files"],
              (Json{{{"id", fileId}}}));
    Json appData = Json::parse(send("GET",
                                    api + "/drive/v3/files?spaces=appDataFolder&q=" +
                                        encode("'appDataFolder' in parents") + "&fields=files(id)",
                                    token)
                                   .body);
    EXPECT_EQ(appData["files"].size(), 1u);
    // Each query falls outside the supported subset: another operator, an unclosed string, a
    // backslash before an ordinary letter, an unknown field and an "or". They get a 400 instead of
    // an empty list, so a mistaken query cannot pass for "no files".
    for (const char* bad : {"name contains 'x'", "name = 'unclosed", "name = 'a\\b'", "fullText = 'x'",
                            "name = 'a' or name = 'b'"})
        EXPECT_EQ(send("GET", api + "/drive/v3/files?q=" + encode(bad), token).status, 400) << bad;

    // Updates keep every version with strictly increasing times to the millisecond.
    const std::string first = google.metadata(fileId)->at("modifiedTime");
    EXPECT_EQ(first.size(), 24u) << first; // 2024-05-01T09:40:00.000Z
    HttpResponse patched =
        send("PATCH", api + "/upload/drive/v3/files/" + fileId + "?uploadType=media&fields=modifiedTime",
             token, "v2", "application/json");
    ASSERT_EQ(patched.status, 200);
    // The times have a fixed width and run from year to millisecond, so comparing them as text
    // also compares them as times.
    EXPECT_GT(Json::parse(patched.body)["modifiedTime"].get<std::string>(), first);
    EXPECT_EQ(google.versions(fileId), (std::vector<std::string>{"v1", "v2"}));
    // alt=media returns the content; without it the same path returns the metadata.
    EXPECT_EQ(send("GET", api + "/drive/v3/files/" + fileId + "?alt=media", token).body, "v2");
    Json ordered = Json::parse(
        send("GET", api + "/drive/v3/files?orderBy=" + encode("modifiedTime desc") + "&fields=files(id)",
             token)
            .body);
    EXPECT_EQ(ordered["files"][0]["id"], fileId);
    EXPECT_EQ(send("GET", api + "/drive/v3/files?orderBy=size", token).status, 400);

    // Another account: nothing without access, reading as reader, no writing.
    const std::string other = accessToken("ke.toan@example.com");
    // Without access the file looks absent (404). Once it is shared for reading, the account sees
    // it, and a write gets 403.
    EXPECT_EQ(send("GET", api + "/drive/v3/files/" + fileId, other).status, 404);
    google.share(fileId, "ke.toan@example.com", "reader");
    HttpResponse meta = send("GET",
                             api + "/drive/v3/files/" + fileId +
                                 "?fields=" + encode("id,capabilities,owners(emailAddress),ownedByMe"),
                             other);
    // The whole object is compared, so a field that was not asked for would fail the test, also
    // inside owners.
    EXPECT_EQ(Json::parse(meta.body), (Json{{"id", fileId},
                                            {"capabilities", {{"canEdit", false}}},
                                            {"owners", {{{"emailAddress", "chu.xe@example.com"}}}},
                                            {"ownedByMe", false}}));
    HttpResponse refused =
        send("PATCH", api + "/upload/drive/v3/files/" + fileId + "?uploadType=media", other, "x");
    EXPECT_EQ(refused.status, 403);
    EXPECT_NE(refused.body.find("insufficientFilePermissions"), std::string::npos);

    // Trashed files leave lists; expired tokens are refused.
    google.trash(fileId);
    // The same query found the file before it was trashed.
    EXPECT_EQ(Json::parse(send("GET", api + "/drive/v3/files?q=" + q, token).body)["files"].size(), 0u);
    google.expireAccessTokens();
    EXPECT_EQ(send("GET", api + "/drive/v3/files", token).status, 401);
}

TEST_F(FakeGoogleTest, ScopesAndFaultRules)
{
    google.setWithholdFileScope(true);
    // A token keeps the scopes granted at its sign-in, so switching the setting back afterwards
    // does not widen this one.
    const std::string token = accessToken("chu.xe@example.com");
    google.setWithholdFileScope(false);
    const std::string api = google.api().baseUrl();
    // The token itself is valid and lacks only the file scope, hence 403 and not 401. The app's
    // own space stays open to it.
    EXPECT_EQ(send("POST", api + "/drive/v3/files", token, R"({"name":"Kavoli"})", "application/json").status,
              403);
    EXPECT_EQ(send("GET", api + "/drive/v3/files?spaces=appDataFolder", token).status, 200);

    // Only its own paths on each listener.
    EXPECT_EQ(send("GET", google.oauth().baseUrl() + "/drive/v3/files", token).status, 404);
    EXPECT_EQ(send("POST", api + "/token", "", "grant_type=refresh_token").status, 404);

    // The same list request succeeded just above, so the 403 comes from the rule, which answers
    // one request.
    google.api().failWith("GET", "/drive/v3/files", 403, FakeGoogle::driveError(403, "rateLimitExceeded"), 1);
    HttpResponse limited = send("GET", api + "/drive/v3/files?spaces=appDataFolder", token);
    EXPECT_EQ(limited.status, 403);
    EXPECT_NE(limited.body.find("rateLimitExceeded"), std::string::npos);
    // kAlways keeps the rule in force however often it is used, until clearFaults() removes it.
    google.api().failWith("GET", "/oauth2/v2/userinfo", 500, "{}", FakeHttpServer::kAlways);
    EXPECT_EQ(send("GET", api + "/oauth2/v2/userinfo", token).status, 500);
    EXPECT_EQ(send("GET", api + "/oauth2/v2/userinfo", token).status, 500);
    google.api().clearFaults();

    // Scope URLs follow the fake's own address.
    EXPECT_EQ(google.fileScope(), api + "/auth/drive.file");
    // Points the app at this fake through environment variables, as the check of
    // KAVOLI_GOOGLE_API_URL shows.
    google.pointSettingsHere();
    EXPECT_EQ(std::string(std::getenv("KAVOLI_GOOGLE_API_URL")), api);
}

} // namespace
