#pragma once
// Google's OAuth and Drive v3 services for tests: three loopback servers (accounts, OAuth, API),
// each answering only its own paths, with the rules the app relies on. Sign-in checks the client
// id, a loopback redirect URI, S256 and the scopes; codes are single-use and bound to their
// redirect URI and verifier; the client secret is checked when one is configured; refresh tokens
// can be revoked (400 "invalid_grant"); bearer tokens expire on the fake's own clock (401).
// Drive keeps files per account with roles, every version of their content, the app's
// "appProperties", and strictly increasing "modifiedTime" with milliseconds. Every API request can
// be given added latency (api().setLatency).

#include "FakeHttpServer.h"
#include "Json.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

class FakeGoogle {
  public:
    FakeGoogle();
    ~FakeGoogle();

    // Starts the three listeners; false when one could not listen.
    bool start();
    void stop();
    FakeHttpServer& accounts() { return accounts_; }
    FakeHttpServer& oauth() { return oauth_; }
    FakeHttpServer& api() { return api_; }
    // Sets KAVOLI_GOOGLE_*_URL and the client id and secret to this fake (restored by stop()).
    void pointSettingsHere();

    // The three scopes the app asks for, their URLs on this fake's API address.
    std::string appDataScope() const;
    std::string fileScope() const;
    void setClient(const std::string& clientId, const std::string& clientSecret = "");

    // The account that consents on the sign-in page; refused consent answers "access_denied".
    void setConsentingAccount(const std::string& email);
    void setRefuseConsent(bool refuse);
    // Consent without the per-file Drive scope.
    void setWithholdFileScope(bool withhold);
    // The userinfo answer leaves out "email".
    void setUserinfoOmitsEmail(bool omit);

    // The fake's clock (seconds since 1970): token lifetimes and "modifiedTime".
    void setNow(double seconds);
    double now() const;
    // Every access token handed out so far stops working.
    void expireAccessTokens();
    // The account withdrew the app's access: its refresh and access tokens stop working.
    void revokeAccess(const std::string& email);

    // Files as a user makes them on the web; ids are returned.
    std::string addFile(const std::string& ownerEmail, const std::string& name, const std::string& content,
                        const std::string& parentId = "", const std::string& mimeType = "application/json");
    void share(const std::string& fileId, const std::string& email,
               const std::string& role); // "writer", "reader"; a second call changes the role
    // Takes the account's access away: the file is then not found for it (404).
    void unshare(const std::string& fileId, const std::string& email);
    // A new version written by one of the file's users elsewhere (another device, the web).
    void updateContent(const std::string& fileId, const std::string& content);
    // A signed-in device's refresh token for the account, as a sign-in with consent would leave
    // it; withFileScope false leaves out the per-file Drive scope.
    std::string issueRefreshToken(const std::string& email, bool withFileScope = true);
    // The scopes a sign-in grants, as the app stores them.
    std::string grantedScopes(bool withFileScope = true) const;
    void trash(const std::string& fileId);
    // The latest content, every version and the metadata of a file; nullopt when there is none.
    std::optional<std::string> content(const std::string& fileId) const;
    std::vector<std::string> versions(const std::string& fileId) const;
    std::optional<Json> metadata(const std::string& fileId) const;
    // Ids of files named name (trashed ones too), in creation order.
    std::vector<std::string> filesNamed(const std::string& name) const;

    // A Drive error body with code and reason (for fault rules: 403 "rateLimitExceeded", ...).
    static std::string driveError(int code, const std::string& reason);

  private:
    struct Code {
        std::string redirectURI, challenge, email, scopes;
        bool used = false;
    };
    struct Token {
        std::string email, scopes;
        double expiry = 0;
        std::string refresh; // the refresh token it came from
    };
    struct File {
        std::string id, name, mimeType, owner;
        std::vector<std::string> parents;
        bool appData = false, trashed = false, folder = false;
        std::map<std::string, std::string> roles; // email -> owner, writer, reader
        std::vector<std::string> contents;
        std::int64_t modifiedMillis = 0;
        std::int64_t order = 0;
        // Private to the app that set them; kept across content updates until the app changes them.
        std::map<std::string, std::string> appProperties;
    };

    void installRoutes();
    FakeResponse authorize(const FakeRequest& req);
    FakeResponse token(const FakeRequest& req);
    FakeResponse revoke(const FakeRequest& req);
    FakeResponse userinfo(const FakeRequest& req);
    FakeResponse listFiles(const FakeRequest& req);
    FakeResponse getFile(const FakeRequest& req);
    FakeResponse createFolder(const FakeRequest& req);
    // files.update by upload: "media" replaces the content, "multipart" also applies the metadata
    // part (its "appProperties", key by key; null removes a key).
    FakeResponse updateMedia(const FakeRequest& req);
    FakeResponse createMultipart(const FakeRequest& req);

    // The bearer token's record, or the 401 answer; caller holds mutex_.
    const Token* bearer(const FakeRequest& req) const;
    bool hasScope(const Token& t, const std::string& scope) const;
    std::string roleOf(const File& f, const std::string& email) const;
    bool scopeAllows(const Token& t, const File& f) const;
    std::string randomToken(const char* prefix);
    std::int64_t nextModifiedMillis();
    Json fileJson(const File& f, const std::string& viewer) const;
    std::string newFileLocked(File f);

    FakeHttpServer accounts_, oauth_, api_;
    mutable std::mutex mutex_;
    std::string clientId_ = "kavoli-test-client", clientSecret_;
    std::string consenting_ = "chu.xe@example.com";
    bool refuseConsent_ = false, withholdFile_ = false, userinfoOmitsEmail_ = false;
    double now_ = 1714556400; // 2024-05-01 09:40 UTC
    std::int64_t lastModifiedMillis_ = 0;
    std::int64_t fileCounter_ = 0;
    std::map<std::string, Code> codes_;
    std::map<std::string, Token> accessTokens_;
    std::map<std::string, std::string> refreshTokens_; // refresh -> email
    std::map<std::string, std::string> refreshScopes_;
    std::map<std::string, File> files_;
    std::map<std::string, std::optional<std::string>> savedEnvironment_;
    std::mt19937_64 random_{std::random_device{}()};
};

// A browser that follows the sign-in page's redirect into the app's loopback listener.
class FakeBrowser {
  public:
    // Opens url: when it is the fake's sign-in page, follows its redirect (a GET to the app's
    // listener) on a thread of its own; returns false for any other address.
    bool open(const std::string& url);
    // Waits (bounded, real time) for the last opened page to finish; the listener's status or 0.
    int waitForLastVisit(double seconds = 10);
    ~FakeBrowser();

  private:
    std::vector<std::thread> visits_;
    std::mutex mutex_;
    int lastStatus_ = -1;
    std::condition_variable done_;
};
