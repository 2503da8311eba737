// Google sign-in (authorization code with PKCE over a loopback redirect), the refresh token in
// the secret store, and sign-out.
#include "BVDrive.h"

#include "BVDriveEncoders.h"
#include "BVDriveKeys.h"
#include "SecretStore.h"
#include "SyncSettings.h"
#include "UserDefaults.h"
#include "WebAuthSession.h"

#include <cmath>

namespace {

// The values of "code", "state" and "error" in a redirect address; the last occurrence counts.
struct CallbackItems {
    // An absent item and an empty one differ: "?error=" gives an empty string, no "error" at all
    // gives nullopt. The sign-in callback relies on this when it picks its message.
    std::optional<std::string> code, state, error;
};

// Decodes form-encoded text: "4%2Fa+b" becomes "4/a b". A '%' without two hex digits after it, as
// in "%4" or "%zz", is copied unchanged, so malformed input never throws.
std::string percentDecoded(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            // Each escape gives one byte, so a multi-byte UTF-8 character is built up over several
            // rounds.
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

// Splits the query at '&' and then at the first '='. "?code=4%2Fa&state=x#f" gives code "4/a" and
// state "x"; an address without '?' gives three empty optionals.
CallbackItems BVDriveCallbackItems(const std::string& address)
{
    CallbackItems items;
    const auto question = address.find('?');
    if (question == std::string::npos) return items;
    std::string_view query(address);
    query.remove_prefix(question + 1);
    // The fragment goes first, or it would end up in the last value ("x#f" instead of "x") and the
    // state would not match.
    if (auto hash = query.find('#'); hash != std::string_view::npos) query = query.substr(0, hash);
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const auto eq = pair.find('=');
        // Decoding comes after the splitting, so an encoded '&' or '=' stays part of its value.
        const std::string name = percentDecoded(pair.substr(0, eq));
        const std::string value = eq == std::string_view::npos ? std::string() : percentDecoded(pair.substr(eq + 1));
        if (name == "code") items.code = value;
        else if (name == "state") items.state = value;
        else if (name == "error") items.error = value;
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return items;
}

} // namespace

// Opens Google's consent page and ends in exchangeCode once the redirect brings a code with the
// matching state. The verifier stays in the callback until then; the page's address carries only
// its hash.
void BVDrive::signInFromViewController(DriveCompletion completion)
{
    const std::string clientId = SyncSettings::googleClientId();
    if (clientId.empty())
        return completion(false, std::string("Bản dựng này chưa được cấu hình đăng nhập Google (thiếu mã ứng dụng OAuth)."));
    auto verifier = BVRandomBase64URL(48);
    auto state = BVRandomBase64URL(16);
    // Without a secure random source there is no verifier long enough for PKCE.
    if (!verifier || !state)
        return completion(false, std::string("Không tạo được mã bảo mật để đăng nhập, hãy thử lại"));
    const std::string challenge = BVSHA256Base64URL(*verifier);

    auto session = WebAuthSession::create();
    if (!session) return completion(false, std::string("Không mở được trang đăng nhập Google"));
    // Google compares this address with the one sent in the token request, so the same string is
    // captured for the callback.
    const std::string redirect = session->redirectURI();
    const std::string api = SyncSettings::googleApiURL();
    // Offline access together with forced consent makes Google issue a refresh token even to an
    // account that agreed before; exchangeCode fails without one. The email scope serves the
    // userinfo request.
    const std::vector<std::pair<std::string, std::string>> query = {
        {"client_id", clientId},
        {"redirect_uri", redirect},
        {"response_type", "code"},
        {"scope", api + "/auth/drive.appdata " + api + "/auth/drive.file email"},
        {"code_challenge", challenge},
        {"code_challenge_method", "S256"},
        {"state", *state},
        {"access_type", "offline"},
        {"prompt", "consent"},
    };
    const std::string url = SyncSettings::googleAccountsURL() + "/o/oauth2/v2/auth?" + BVFormBody(query);

    // A session in progress ends cancelled and reports it (letting go of it silently would not).
    if (authSession_) authSession_->cancel();
    authSession_ = session;
    // The callback needs the session only to recognise it; a strong pointer held there could keep
    // the session alive through its own callback.
    std::weak_ptr<WebAuthSession> weak = session;
    const bool started = session->start(
        url, [this, weak, verifier = *verifier, state = *state, redirect, completion](
                 std::optional<std::string> callback, std::optional<WebAuthSession::Error> error) {
            // A cancelled session may report after a newer one has taken its place; the comparison
            // keeps it from dropping the newer one.
            if (authSession_ && authSession_ == weak.lock()) authSession_.reset();
            if (error) {
                if (error->code == WebAuthSession::kCancelled) return completion(false, std::string("Đã huỷ đăng nhập"));
                return completion(false, error->description.empty() ? std::string("Đăng nhập thất bại") : error->description);
            }
            // A missing callback address becomes "", which has no code and so ends in the branch
            // below.
            const CallbackItems items = BVDriveCallbackItems(callback.value_or(""));
            if (items.error || !items.code) {
                const bool told = items.error && !items.error->empty();
                return completion(false, told ? *items.error : std::string("Không nhận được mã xác thực từ Google"));
            }
            // The state ties the redirect to this very request; a code that arrives with another
            // state or none is never exchanged.
            if (!items.state || *items.state != state)
                return completion(false, std::string("Mã state không khớp — đã huỷ vì an toàn"));
            // Must be set before exchangeCode, which reads it for the token request.
            redirectUri_ = redirect;
            exchangeCode(*items.code, verifier, completion);
        });
    if (!started) {
        if (authSession_ == session) authSession_.reset();
        completion(false, std::string("Không mở được trang đăng nhập Google"));
    }
}

// Replaces the stored token, or just deletes it when given nullopt, which counts as success
// whatever the removal did. If storing the new token fails, the old one is already gone.
bool BVDrive::keychainSaveRefreshToken(const std::optional<std::string>& token)
{
    auto& store = SecretStore::shared();
    const std::string service = SyncSettings::driveSecretService();
    store.remove(service, kBVDriveRefreshTokenAccount);
    if (!token) return true;
    return store.set(service, kBVDriveRefreshTokenAccount, *token);
}

std::optional<std::string> BVDrive::keychainRefreshToken() const
{
    return SecretStore::shared().get(SyncSettings::driveSecretService(), kBVDriveRefreshTokenAccount);
}

// Trades the code for tokens. Sign-in goes on only when a refresh token came back and was stored.
void BVDrive::exchangeCode(const std::string& code, const std::string& verifier, DriveCompletion completion)
{
    std::vector<std::pair<std::string, std::string>> params = {
        {"client_id", SyncSettings::googleClientId()}, {"code", code},           {"code_verifier", verifier},
        {"grant_type", "authorization_code"},    {"redirect_uri", redirectUri_}};
    // Desktop clients must send their (not secret) client secret.
    if (!SyncSettings::googleClientSecret().empty()) params.emplace_back("client_secret", SyncSettings::googleClientSecret());
    tokenRequestWithParams(params, [this, completion](std::optional<Json> answer, OptionalError error) {
        if (error) return completion(false, error->description);
        // Taken before the userinfo request below, which is sent with authorization.
        takeAccessToken(*answer);
        auto refresh = stringForKey(*answer, "refresh_token");
        if (!refresh || refresh->empty())
            return completion(false, std::string("Google không cấp refresh token (hãy thử đăng nhập lại)"));
        if (!keychainSaveRefreshToken(*refresh))
            return completion(false, std::string("Không lưu được thông tin đăng nhập Google trên máy này"));
        authorizedRequest(apiAddress("/oauth2/v2/userinfo"), "GET", std::nullopt, std::nullopt,
                          [this, completion](std::optional<std::string> body, OptionalError) {
                              // The request's error is ignored on purpose; finishSignIn judges by
                              // the body alone.
                              finishSignIn(body, completion);
                          });
    });
}

void BVDrive::finishSignIn(const std::optional<std::string>& body, DriveCompletion completion)
{
    // A failed userinfo call still signs in, without an address.
    if (auto info = body ? parseJson(*body) : std::nullopt)
        if (auto email = stringForKey(*info, "email")) UserDefaults::standard().set(kBVDriveEmailKey, *email);
    // Whatever the device holds unsent meets the file before anything goes up.
    UserDefaults::standard().set(kBVDriveCheckAfterSignInKey, true);
    notifyStatus();
    // The check for a newer file is asked for before the upload is scheduled. Success is reported
    // below without regard to how either turns out.
    pullIfRemoteNewer();
    scheduleUpload();
    startPollTimer();
    completion(true, std::nullopt);
}

void BVDrive::signOut()
{
    // An upload still reading the data file holds a ticket from this session; performUpload tests
    // it after the read and stops instead of sending under another account.
    accountSession_.beginAnew();
    stopPollTimer();
    keychainSaveRefreshToken(std::nullopt);
    accessToken_.reset();
    accessTokenExpiry_.reset();
    dropPendingRemote();
    forgetJobs();
    photoUploadsQueued_.clear();
    // The file ids must go because fileInUse would otherwise hand the next account this account's
    // file. The agreed version and own-upload keys are left out of the list, since they describe
    // the agreed base that stays.
    for (const char* key : {kBVDriveEmailKey, kBVDriveFileIdKey, kBVDriveFolderIdKey, kBVDriveFolderFileIdKey,
                            kBVDriveRemoteMtimeFileKey, kBVDriveLastSyncKey, kBVDriveGrantedScopesKey,
                            kBVDriveRemoteMtimeKnownKey})
        UserDefaults::standard().remove(key);
    clearSharedPrefs();
    // The pending flag and the agreed base stay: the next sign-in's first check merges the unsent
    // work with the file they were agreed on, or keeps it aside when that account has another.
    notifyStatus();
}
