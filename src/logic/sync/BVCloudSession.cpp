// Signing in, registering, signing out, the profile, expiry, and the texts of the sign-in state.
#include "BVCloud.h"

#include "BVCloudKeys.h"
#include "Dates.h"
#include "HttpClient.h"
#include "UserDefaults.h"
#include "bv_core.h"

#include <cctype>
#include <cstdio>

namespace {

constexpr const char kNoAddress[] = "Chưa có địa chỉ máy chủ Kavoli Cloud";
constexpr const char kTokenNotStored[] = "Không lưu được thông tin đăng nhập trên máy này";
constexpr const char kLoginFailed[] = "Đăng nhập thất bại";
constexpr const char kExpiredNote[] = "Phiên đăng nhập đã hết hạn — hãy đăng nhập lại.";

bool equalIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string textOr(const Json& object, const char* key, const std::string& fallback)
{
    return stringForKey(object, key).value_or(fallback);
}

} // namespace

// ---- Sign-in state

int BVCloud::role() const
{
    if (!isLoggedIn()) return 3;
    auto text = UserDefaults::standard().stringForKey(kBVCloudRoleKey);
    return bv_cloud_role_code(text ? text->c_str() : nullptr);
}

std::string BVCloud::roleTitle() const
{
    switch (role()) {
    case 0: return "Chủ dữ liệu";
    case 1: return "Người chỉnh sửa";
    case 2: return "Người xem";
    default: return "Chờ duyệt";
    }
}

bool BVCloud::syncActive() const
{
    return bv_cloud_role_allows_data(role()) != 0; // role() is 3, no data, when signed out
}

std::string BVCloud::username() const
{
    return UserDefaults::standard().stringForKey(kBVCloudUsernameKey).value_or(std::string());
}

std::string BVCloud::displayName() const
{
    return UserDefaults::standard().stringForKey(kBVCloudDisplayNameKey).value_or(std::string());
}

std::string BVCloud::statusText() const
{
    if (!isLoggedIn()) {
        std::string text =
            "Chưa đăng nhập. Có tài khoản Kavoli là đồng bộ được dữ liệu giữa các máy — không cần Google.";
        // Signed out by an expiry: the reason stays until the next sign-in.
        if (!lastNote_.empty()) text += "\n" + lastNote_;
        return text;
    }
    const std::string name = username();
    const std::string shown = displayName().empty() ? name : displayName();
    std::string text = "Đã đăng nhập: " + shown + " (@" + name + ")";
    text += "\nQuyền: " + roleTitle();
    if (!syncActive()) {
        text += "\nTài khoản đang chờ chủ dữ liệu duyệt — chưa xem được dữ liệu. Nhờ chủ mở Cài đặt → Quản lý "
                "người dùng để cấp quyền Xem / Sửa.";
    } else {
        const double last = UserDefaults::standard().doubleForKey(kBVCloudLastSyncKey);
        text += last > 0 ? "\nĐồng bộ gần nhất: " + formatDate(last, "HH:mm") + " " + formatDate(last, "dd/MM/yyyy")
                         : std::string("\nChưa đồng bộ lần nào");
        if (localDirty_) text += "\nCó thay đổi đang chờ đồng bộ";
        if (!lastNote_.empty()) text += "\n" + lastNote_;
    }
    text += "\nKavoli Cloud và Google Drive đang cùng đồng bộ TỰ ĐỘNG song song.";
    return text;
}

bool BVCloud::saveSessionWithToken(const std::string& token, const std::string& username,
                                   const std::string& displayName, const std::string& role)
{
    if (!keychainSaveToken(token)) return false;
    session_.beginAnew();
    pushRefused_ = false; // another sign-in's refusal
    UserDefaults::standard().set(kBVCloudUsernameKey, username);
    UserDefaults::standard().set(kBVCloudDisplayNameKey, displayName);
    UserDefaults::standard().set(kBVCloudRoleKey, role);
    return true;
}

void BVCloud::clearSession()
{
    keychainSaveToken(std::nullopt);
    session_.beginAnew();
    pushRefused_ = false;
    UserDefaults::standard().remove(kBVCloudUsernameKey);
    UserDefaults::standard().remove(kBVCloudDisplayNameKey);
    UserDefaults::standard().remove(kBVCloudRoleKey);
}

// ---- Sign-in and registration

void BVCloud::loginWithUsername(const std::string& username, const std::string& password, Completion completion)
{
    if (baseURL().empty()) {
        RunLoop::main().post([completion] {
            if (completion) completion(false, std::string(kNoAddress));
        });
        return;
    }
    const Json body = {{"username", username}, {"password", password}};
    apiRequest("POST", "/api/login", body,
               [this, completion](std::optional<Json> answer, long, std::optional<BVCloudError> error) {
                   auto fail = [&](std::string message) {
                       if (completion) completion(false, std::move(message));
                   };
                   const auto token = answer ? stringForKey(*answer, "token") : std::nullopt;
                   if (error || !token) return fail(error ? error->description : std::string(kLoginFailed));
                   // It would write header lines of its own.
                   if (!isSafeHeaderValue(*token)) return fail(kBVCloudUnreadableAnswer);
                   finishLoginWithJSON(*answer, completion);
               });
}

void BVCloud::finishLoginWithJSON(const Json& answer, Completion completion)
{
    auto finish = [completion](std::optional<std::string> failure) {
        if (completion) completion(!failure, std::move(failure));
    };
    const std::string token = textOr(answer, "token", "");
    const std::string name = textOr(answer, "username", "");
    // The token goes in first: a secret store that cannot take it must fail the sign-in before the
    // local store is wiped. Should the wipe be refused, the previous token comes back.
    const auto previousToken = keychainToken();
    if (!keychainSaveToken(token)) {
        keychainSaveToken(previousToken);
        return finish(std::string(kTokenNotStored));
    }
    auto signIn = [this, token, name, displayName = textOr(answer, "displayName", ""),
                   role = textOr(answer, "role", "pending"), finish](std::optional<std::string> failure) {
        if (failure) return finish(std::move(failure));
        if (!saveSessionWithToken(token, name, displayName, role)) {
            clearSession();
            applySessionEffects();
            notifyStatus();
            return finish(std::string(kTokenNotStored));
        }
        lastNote_.clear(); // an expiry note belongs to the sign-in that ended
        applySessionEffects();
        notifyStatus();
        if (syncActive()) runSyncCycle();
        finish(std::nullopt);
    };
    prepareLocalStoreForUser(name, previousToken, std::move(signIn));
}

void BVCloud::prepareLocalStoreForUser(const std::string& username, const std::optional<std::string>& previousToken,
                                       std::function<void(std::optional<std::string> failure)> done)
{
    const bool ownerSet = UserDefaults::standard().hasStoredValue(kBVCloudDataOwnerKey);
    const std::string owner = UserDefaults::standard().stringForKey(kBVCloudDataOwnerKey).value_or("");
    const bool sameAccount = ownerSet && equalIgnoringCase(owner, username);
    if (ownerSet && !sameAccount) {
        // Another account's data: it goes, its unsent records aside first, on the worker. Until the
        // wipe is in, the sign-in state stays as it was, its token too: a profile refresh or a cycle
        // meanwhile would otherwise send that data with the new account's token.
        keychainSaveToken(previousToken);
        const auto session = session_.ticket();
        wipeLocalStoreInBackground([this, session, done = std::move(done)](bool wiped) {
            // Another change of the sign-in state came first and decided the token.
            if (!session.current()) return done(std::string(kLoginFailed));
            if (!wiped) return done("Không ghi được dữ liệu vào máy: " + lastWipeError_);
            // The wipe forgot the unsent changes and the held copy.
            UserDefaults::standard().remove(kBVCloudDataOwnerKey);
            setServerVersion(0);
            done(std::nullopt);
        });
        return;
    }
    if (!ownerSet) setServerVersion(0);
    // The same account again keeps its unsent changes: made before the sign-in ended, they go up.
    if (!sameAccount) setLocalDirty(false);
    dropHeldCopy();
    exchangedGeneration_.reset();
    done(std::nullopt);
}

void BVCloud::registerWithUsername(const std::string& username, const std::string& password,
                                   const std::string& displayName, RegisterCompletion completion)
{
    if (baseURL().empty()) {
        RunLoop::main().post([completion] {
            if (completion) completion(false, std::nullopt, std::string(kNoAddress));
        });
        return;
    }
    const Json body = {{"username", username}, {"password", password}, {"displayName", displayName}};
    apiRequest("POST", "/api/register", body,
               [this, username, password, completion](std::optional<Json> answer, long,
                                                      std::optional<BVCloudError> error) {
                   if (error) {
                       if (completion) completion(false, std::nullopt, error->description);
                       return;
                   }
                   const auto role = answer ? stringForKey(*answer, "role") : std::nullopt;
                   loginWithUsername(username, password,
                                     [role, completion](bool ok, std::optional<std::string> message) {
                                         if (!completion) return;
                                         if (ok) return completion(true, role, std::nullopt);
                                         completion(false, role,
                                                    "Đã tạo tài khoản nhưng chưa đăng nhập tự động được (" +
                                                        message.value_or("") + "). Hãy bấm Đăng nhập.");
                                     });
               });
}

// ---- Sign-out, profile and expiry

void BVCloud::logout()
{
    const bool wasSignedIn = isLoggedIn();
    const int previousRole = role();
    const bool wasOwner = wasSignedIn && previousRole == 0;
    clearSession();
    // The owner's device keeps its store and its unsent work: the flag tells the next sign-in,
    // which sends it (same account) or keeps it aside before a wipe (another account).
    if (!wasOwner) setLocalDirty(false);
    dropHeldCopy();
    lastNote_.clear();
    if (wasSignedIn && !wasOwner) {
        // Records the server never agreed to are kept aside, whatever the flags say; the agreed
        // document is read for that on the worker. Until the wipe is in, and when it is refused,
        // the data owner stays, so that the next account's sign-in wipes again instead of sending
        // this account's records to its server.
        wipeLocalStoreInBackground([this](bool wiped) {
            if (!wiped) return;
            UserDefaults::standard().remove(kBVCloudDataOwnerKey);
            setServerVersion(0);
            notifyStatus();
        });
    }
    applySessionEffects();
    notifyStatus();
}

void BVCloud::refreshProfileWithCompletion(ProfileCompletion completion)
{
    refreshProfile(std::move(completion), true);
}

void BVCloud::refreshProfile(ProfileCompletion completion, bool announceUnchanged)
{
    if (!keychainToken()) {
        if (completion) completion(false);
        return;
    }
    const bool hadNoName = username().empty();
    const auto session = session_.ticket();
    apiRequest("GET", "/api/me", std::nullopt,
               [this, completion, hadNoName, session, announceUnchanged](
                   std::optional<Json> answer, long status, std::optional<BVCloudError> error) {
                   // An answer about a sign-in that has ended or changed meanwhile changes nothing.
                   if (!session.current()) {
                       if (completion) completion(false);
                       return;
                   }
                   if (bv_cloud_auth_failure_is_real(status, answer.has_value(), 1)) {
                       expireSession();
                       if (completion) completion(false);
                       return;
                   }
                   if (error || !answer) {
                       if (completion) completion(false);
                       return;
                   }
                   const int previousRole = role();
                   bool changed = false;
                   for (const auto& [key, field] : {std::pair{kBVCloudUsernameKey, "username"},
                                                    std::pair{kBVCloudDisplayNameKey, "displayName"},
                                                    std::pair{kBVCloudRoleKey, "role"}})
                       if (auto value = stringForKey(*answer, field)) {
                           changed = changed || UserDefaults::standard().stringForKey(key) != value;
                           UserDefaults::standard().set(key, *value);
                       }
                   if (role() != previousRole || hadNoName) {
                       applySessionEffects();
                       if (syncActive()) runSyncCycle();
                   }
                   if (changed || announceUnchanged) notifyStatus();
                   if (completion) completion(true);
               });
}

void BVCloud::expireSession()
{
    clearSession();
    lastNote_ = kExpiredNote;
    applySessionEffects();
    notifyStatus();
}

void BVCloud::confirmSessionAfterDataAuthFailure()
{
    refreshProfileWithCompletion(nullptr);
}
