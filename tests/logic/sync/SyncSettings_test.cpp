/*
 * Checks that a sync setting gives the build's constant while its KAVOLI_ environment variable is
 * unset and the variable's value once it is set. The variables belong to the whole process, so the
 * tests that walk through the address and secret settings remember what was there and put it back
 * afterwards. Each reader is called again after every change, so a value cached from the first
 * call would fail here.
 */
#include "SyncSettings.h"

#include "SyncSettingsBuild.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>

namespace {

TEST(SyncSettingsTest, EachSettingIsTheBuildsUnlessItsVariableIsSet)
{
    struct Case {
        const char* variable;
        std::function<std::string()> read;
        const char* built;
        // True where the reader drops trailing slashes, false where the text must come back
        // exactly as given.
        bool isAddress;
    };
    const Case cases[] = {
        {"KAVOLI_GOOGLE_ACCOUNTS_URL", SyncSettings::googleAccountsURL, kBuildGoogleAccountsURL, true},
        {"KAVOLI_GOOGLE_OAUTH_URL", SyncSettings::googleOAuthURL, kBuildGoogleOAuthURL, true},
        {"KAVOLI_GOOGLE_API_URL", SyncSettings::googleApiURL, kBuildGoogleApiURL, true},
        {"KAVOLI_GOOGLE_CLIENT_ID", SyncSettings::googleClientId, kBuildGoogleClientId, false},
        {"KAVOLI_GOOGLE_CLIENT_SECRET", SyncSettings::googleClientSecret, kBuildGoogleClientSecret, false},
        {"KAVOLI_CLOUD_DEFAULT_URL", SyncSettings::cloudDefaultURL, kBuildCloudDefaultURL, true},
        {"KAVOLI_DRIVE_SECRET_SERVICE", SyncSettings::driveSecretService, kBuildDriveSecretService, false},
        {"KAVOLI_CLOUD_SECRET_SERVICE", SyncSettings::cloudSecretService, kBuildCloudSecretService, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable);
        const char* before = std::getenv(c.variable);
        // Copied before the first unsetenv, since the pointer from getenv may not outlive a change
        // to the environment. nullopt means the variable was unset, which differs from set but
        // empty.
        const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;

        unsetenv(c.variable);
        std::string built = c.built;
        if (c.isAddress)
            while (!built.empty() && built.back() == '/')
                built.pop_back();
        EXPECT_EQ(c.read(), built);

        setenv(c.variable, "http://127.0.0.1:8080/", 1);
        // One value serves both kinds: an address loses its last slash, while an id, secret or
        // service name keeps it.
        EXPECT_EQ(c.read(), c.isAddress ? "http://127.0.0.1:8080" : "http://127.0.0.1:8080/");

        if (saved)
            setenv(c.variable, saved->c_str(), 1);
        else
            unsetenv(c.variable);
    }
    // The two secret services are distinct names, so one sign-in never reads the other's token.
    EXPECT_NE(std::string(kBuildDriveSecretService), std::string(kBuildCloudSecretService));
    EXPECT_FALSE(std::string(kBuildDriveSecretService).empty());
}

TEST(SyncSettingsTest, TestsReachNoOutsideService)
{
    // rfind with position 0 can match only at the very start, so 0 means the address begins with
    // the loopback prefix; a match further along gives npos.
    for (const auto& url : {SyncSettings::googleAccountsURL(), SyncSettings::googleOAuthURL(),
                            SyncSettings::googleApiURL(), SyncSettings::cloudDefaultURL()})
        EXPECT_EQ(url.rfind("http://127.0.0.1:", 0), 0u) << url;
}

TEST(SyncSettingsTest, DriveWebAddressIsHttpsOnly)
{
    const char* before = std::getenv("KAVOLI_DRIVE_WEB_URL");
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    unsetenv("KAVOLI_DRIVE_WEB_URL");
    EXPECT_EQ(SyncSettings::driveWebURL(), kBuildDriveWebURL);
    setenv("KAVOLI_DRIVE_WEB_URL", "https://127.0.0.1:8443/drive/", 1);
    // Unlike the service addresses above, this one keeps its trailing slash.
    EXPECT_EQ(SyncSettings::driveWebURL(), "https://127.0.0.1:8443/drive/");
    // Plain http, a file path, https with no host and a script each fall back to the build's
    // address.
    for (const char* refused : {"http://drive.example.vn/", "file:///etc/passwd", "https://", "javascript:x"}) {
        SCOPED_TRACE(refused);
        setenv("KAVOLI_DRIVE_WEB_URL", refused, 1);
        EXPECT_EQ(SyncSettings::driveWebURL(), kBuildDriveWebURL);
    }
    if (saved)
        setenv("KAVOLI_DRIVE_WEB_URL", saved->c_str(), 1);
    else
        unsetenv("KAVOLI_DRIVE_WEB_URL");
}

TEST(SyncSettingsTest, OwnerAddressIsEmptyUnlessSet)
{
    unsetenv("KAVOLI_OWNER_GOOGLE_ADDRESS");
    EXPECT_EQ(SyncSettings::ownerGoogleAddress(), kBuildOwnerGoogleAddress);
    setenv("KAVOLI_OWNER_GOOGLE_ADDRESS", "chu.xe@example.com", 1);
    EXPECT_EQ(SyncSettings::ownerGoogleAddress(), "chu.xe@example.com");
    unsetenv("KAVOLI_OWNER_GOOGLE_ADDRESS");
}

} // namespace
