// The account server's address and the request layer every call goes through.
#include "BVCloud.h"

#include "BVCloudKeys.h"
#include "BVServerAddress.h"
#include "HttpClient.h"
#include "SecretStore.h"
#include "SyncSettings.h"
#include "UserDefaults.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>

namespace {

constexpr double kRequestTimeoutSeconds = 30;
constexpr const char kAddressRefused[] =
    "Địa chỉ máy chủ phải bắt đầu bằng https:// (http:// chỉ dùng cho máy chủ trên chính máy này)";
// After the scheme the user typed ("https://", "http://").
constexpr const char kHostMissing[] =
    "Địa chỉ máy chủ còn thiếu tên máy chủ sau %s (vd: https://ten-may-chu)";

// Blanks inside the text stay. Text of nothing but blanks becomes "", which setBaseURLOverride
// takes as a return to the default address.
std::string trimSpacesAndLineBreaks(const std::string& text)
{
    const char* blanks = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return "";
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// The host of an http(s) address ("[::1]" without brackets), or "" when there is none.
std::string hostOf(std::string_view rest)
{
    const auto end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    // Whatever stands before the last '@' is user information, not the host.
    // "localhost@other:8443/x" is cut to "localhost@other:8443", then "other:8443", and ends as
    // "other", so the loopback test judges the machine really contacted.
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
    // An IPv6 address has colons of its own, so it is taken up to the closing bracket before the
    // port is cut at a colon. Without that bracket there is no host.
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        return close == std::string_view::npos ? "" : std::string(authority.substr(1, close - 1));
    }
    return std::string(authority.substr(0, authority.find(':')));
}

std::string hostMissing(const char* scheme)
{
    char text[160];
    std::snprintf(text, sizeof text, kHostMissing, scheme);
    return text;
}

// https anywhere, plain http only to this machine: the token travels with every request. nullopt
// when allowed, else the refusal's text: a scheme typed with nothing after it is told so.
std::optional<std::string> addressRefusal(const std::string& address)
{
    if (startsWithIgnoringCase(address, "https://")) {
        if (hostOf(std::string_view(address).substr(8)).empty()) return hostMissing("https://");
        return std::nullopt;
    }
    if (startsWithIgnoringCase(address, "http://")) {
        const std::string host = hostOf(std::string_view(address).substr(7));
        if (host.empty()) return hostMissing("http://");
        // A plain http address to any other host falls through to the general refusal.
        if (isLoopbackHost(host)) return std::nullopt;
    }
    return std::string(kAddressRefused);
}

std::string serverErrorText(long status)
{
    char text[64];
    std::snprintf(text, sizeof text, "Máy chủ trả lỗi %ld", status);
    return text;
}

} // namespace

// Brings any JSON number into the int64 range: fractions are cut towards zero (3.9 gives 3) and
// larger values are clamped. A missing or non-numeric version reads as 0, which the sync cycle
// treats as a server without a version.
std::int64_t bvCloudReadVersion(const Json& answer)
{
    const Json* value = valueForKey(answer, "version");
    if (!value) return 0;
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    // Must come before the integer test, which is true for unsigned values as well; reading one
    // above the int64 maximum as signed would give a wrong number instead of the clamp.
    if (value->is_number_unsigned()) {
        const auto v = value->get<std::uint64_t>();
        return v > static_cast<std::uint64_t>(max) ? max : static_cast<std::int64_t>(v);
    }
    if (value->is_number_integer()) return value->get<std::int64_t>();
    if (value->is_number_float()) {
        const double v = std::trunc(value->get<double>());
        if (!std::isfinite(v)) return 0;
        // As a double this literal rounds up to 2^63, one more than int64 holds, so equality has
        // to clamp too: casting an out-of-range double is undefined.
        if (v >= 9223372036854775807.0) return max;
        if (v <= -9223372036854775808.0) return min;
        return static_cast<std::int64_t>(v);
    }
    return 0;
}

std::string BVCloud::defaultBaseURL()
{
    return SyncSettings::cloudDefaultURL();
}

std::string BVCloud::baseURL() const
{
    auto stored = UserDefaults::standard().stringForKey(kBVCloudBaseURLKey);
    std::string address = stored && !stored->empty() ? *stored : defaultBaseURL();
    while (!address.empty() && address.back() == '/')
        address.pop_back();
    return address;
}

// Returns the refusal's text, or nullopt once the address is stored. Both checks come before any
// change, so a refused address leaves the old one and the session as they were. A missing or blank
// address removes the override.
std::optional<std::string> BVCloud::setBaseURLOverride(const std::optional<std::string>& address)
{
    const std::string trimmed = address ? trimSpacesAndLineBreaks(*address) : std::string();
    if (!trimmed.empty()) {
        if (auto refused = addressRefusal(trimmed)) return refused;
        if (auto refused = BVServerAddressShapeRefusal(trimmed)) return refused;
    }
    auto& defaults = UserDefaults::standard();
    if (trimmed.empty())
        defaults.remove(kBVCloudBaseURLKey);
    else
        defaults.set(kBVCloudBaseURLKey, trimmed);
    // Any stored token goes, a half sign-in's too: it belongs to the previous server.
    if (keychainToken() || isLoggedIn()) {
        // What was agreed with the previous server goes along with its session. Were the version
        // or exchanged generation kept, an equal version number on the new server could pass for a
        // document already exchanged, and the cycle would skip its comparison. This runs whenever
        // a token or sign-in exists, even if the address is unchanged.
        clearSession();
        setLocalDirty(false);
        dropHeldCopy();
        defaults.remove(kBVCloudDataOwnerKey);
        setServerVersion(0);
        exchangedGeneration_.reset();
        applySessionEffects();
    }
    notifyStatus();
    return std::nullopt;
}

void BVCloud::apiRequest(const std::string& method, const std::string& path, const std::optional<Json>& body,
                         ApiCompletion completion)
{
    apiRequestWithBytes(method, path, body ? std::optional<std::string>(dumpJson(*body)) : std::nullopt,
                        std::move(completion));
}

// The completion receives the raw status beside the error, so callers can single out 401, 403 or
// 409. The error's code is 0 when the request itself failed, the HTTP status outside 200-299, and
// -3 for a success without a JSON object. A refusal may carry both an object and an error.
void BVCloud::apiRequestWithBytes(const std::string& method, const std::string& path,
                                  std::optional<std::string> body, ApiCompletion completion)
{
    HttpRequest request;
    request.method = method;
    request.url = baseURL() + path;
    request.connectTimeout = kRequestTimeoutSeconds;
    request.idleTimeout = kRequestTimeoutSeconds;
    request.parseJsonBody = true; // a whole document is parsed off the main thread
    request.dropBodyOnceParsed = true;
    // Read anew for each request, so a changed token applies from the next one. Without a token
    // the request still goes out, just without the header.
    if (auto token = keychainToken()) request.headers.emplace_back("Authorization", "Bearer " + *token);
    if (body) {
        request.headers.emplace_back("Content-Type", "application/json");
        request.body = std::move(*body);
    }
    HttpClient::shared().send(std::move(request), [completion = std::move(completion)](HttpResponse response) {
        std::optional<Json> object;
        // An array or a bare value counts as no object, so callers can look up keys without
        // checking the type.
        if (response.json && response.json->is_object()) object = std::move(response.json);
        std::optional<BVCloudError> error;
        if (response.error) {
            error = BVCloudError{"Http", 0, response.error->description};
        } else if (response.status < 200 || response.status > 299) {
            // The server's own message is preferred; when absent or empty, the status number is
            // shown instead.
            auto message = object ? stringForKey(*object, "message") : std::nullopt;
            error = BVCloudError{"BVCloud", response.status,
                                 message && !message->empty() ? *message : serverErrorText(response.status)};
        } else if (!object) {
            error = BVCloudError{"BVCloud", -3, kBVCloudUnreadableAnswer};
        }
        if (completion) completion(std::move(object), response.status, std::move(error));
    });
}

// An empty stored token counts as none, so no request carries a bare "Bearer ".
std::optional<std::string> BVCloud::keychainToken() const
{
    auto token = SecretStore::shared().get(SyncSettings::cloudSecretService(), kBVCloudApiTokenAccount);
    if (!token || token->empty()) return std::nullopt;
    return token;
}

// nullopt deletes the entry; the result is the secret store's own report of success.
bool BVCloud::keychainSaveToken(const std::optional<std::string>& token)
{
    auto& store = SecretStore::shared();
    if (!token) return store.remove(SyncSettings::cloudSecretService(), kBVCloudApiTokenAccount);
    return store.set(SyncSettings::cloudSecretService(), kBVCloudApiTokenAccount, *token);
}
