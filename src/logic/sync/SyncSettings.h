#pragma once
// Settings of the sync services: each is the build's value (CMake cache variable of the same name)
// unless the environment variable of its name is set, so tests and trials point the app at fakes.
// Addresses come without a trailing "/".

#include <string>

struct SyncSettings {
    // KAVOLI_GOOGLE_ACCOUNTS_URL: the host of the authorization page.
    static std::string googleAccountsURL();
    // KAVOLI_GOOGLE_OAUTH_URL: the host of the token endpoint.
    static std::string googleOAuthURL();
    // KAVOLI_GOOGLE_API_URL: the host of userinfo and every Drive call.
    static std::string googleApiURL();
    // KAVOLI_GOOGLE_CLIENT_ID: the OAuth client identifier (empty when the build has none).
    static std::string googleClientId();
    // KAVOLI_GOOGLE_CLIENT_SECRET: the OAuth client secret, empty for a client without one.
    static std::string googleClientSecret();
    // KAVOLI_CLOUD_DEFAULT_URL: the account server used when the user typed none.
    static std::string cloudDefaultURL();
    // KAVOLI_DRIVE_SECRET_SERVICE: the secret-store service of the Google refresh token.
    static std::string driveSecretService();
    // KAVOLI_CLOUD_SECRET_SERVICE: the secret-store service of the account server's token.
    static std::string cloudSecretService();
    // KAVOLI_DRIVE_WEB_URL: Google Drive's web home, opened in the browser to grant access. Only an
    // https address is taken, from the environment too; otherwise the build's, else Google's.
    static std::string driveWebURL();
    // KAVOLI_OWNER_GOOGLE_ADDRESS: the owner's Google account named in the settings; empty: none.
    static std::string ownerGoogleAddress();
};
