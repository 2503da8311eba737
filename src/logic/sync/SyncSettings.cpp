/*
 * Looks up each setting in the environment first and falls back to the value built in. The lookup
 * is repeated at every call, so a changed variable takes effect at the next one. Addresses also
 * pass through a clean-up or an https check.
 */
#include "SyncSettings.h"

#include "SyncSettingsBuild.h"

#include <cctype>
#include <cstdlib>
#include <string_view>

namespace {

// A variable that is set but empty still wins over the built value, which lets a setting be
// blanked.
std::string setting(const char* name, const char* built)
{
    const char* value = std::getenv(name);
    return value ? value : built;
}

std::string address(const char* name, const char* built)
{
    std::string url = setting(name, built);
    // Strips every trailing slash, so callers can append a path that starts with one.
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    return url;
}

bool isHttpsAddress(const std::string& url)
{
    constexpr std::string_view prefix = "https://";
    // The scheme alone, with nothing after it, is refused. This test also keeps the loop below
    // within url.
    if (url.size() <= prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
    return true;
}

} // namespace

std::string SyncSettings::googleAccountsURL()
{
    return address("KAVOLI_GOOGLE_ACCOUNTS_URL", kBuildGoogleAccountsURL);
}

std::string SyncSettings::googleOAuthURL()
{
    return address("KAVOLI_GOOGLE_OAUTH_URL", kBuildGoogleOAuthURL);
}

std::string SyncSettings::googleApiURL()
{
    return address("KAVOLI_GOOGLE_API_URL", kBuildGoogleApiURL);
}

std::string SyncSettings::googleClientId()
{
    return setting("KAVOLI_GOOGLE_CLIENT_ID", kBuildGoogleClientId);
}

std::string SyncSettings::googleClientSecret()
{
    return setting("KAVOLI_GOOGLE_CLIENT_SECRET", kBuildGoogleClientSecret);
}

std::string SyncSettings::cloudDefaultURL()
{
    return address("KAVOLI_CLOUD_DEFAULT_URL", kBuildCloudDefaultURL);
}

std::string SyncSettings::driveSecretService()
{
    return setting("KAVOLI_DRIVE_SECRET_SERVICE", kBuildDriveSecretService);
}

std::string SyncSettings::cloudSecretService()
{
    return setting("KAVOLI_CLOUD_SECRET_SERVICE", kBuildCloudSecretService);
}

std::string SyncSettings::driveWebURL()
{
    // The address leaves the app for the browser: nothing but https.
    if (const char* value = std::getenv("KAVOLI_DRIVE_WEB_URL"); value && isHttpsAddress(value)) return value;
    // Reached also when the variable is set but not https. The value is returned as written,
    // trailing slash included.
    if (isHttpsAddress(kBuildDriveWebURL)) return kBuildDriveWebURL;
    return "https://drive.google.com/";
}

std::string SyncSettings::ownerGoogleAddress()
{
    return setting("KAVOLI_OWNER_GOOGLE_ADDRESS", kBuildOwnerGoogleAddress);
}
