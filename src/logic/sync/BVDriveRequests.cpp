// The request layer every Drive call goes through: transport, tokens, authorised requests and
// the two single-file requests.
#include "BVDrive.h"

#include "BVDriveEncoders.h"
#include "BVDriveKeys.h"
#include "SyncSettings.h"
#include "RunLoop.h"
#include "UserDefaults.h"

#include <cmath>

namespace {

// Turns Drive calls into HTTP requests and hands each answer to a completion as either data or a
// DriveError. authorizedRequest checks the address, gets a token from validAccessToken and passes
// the request to sendRequest; the two file requests at the end build on it. Token refreshes go
// through sendRequest too, so transport failures and refused statuses are sorted in one place. The
// held token and its expiry are the shared state: takeAccessToken fills them, and a 401 empties
// them. With a held token or an early refusal, work goes on before the call returns; otherwise it
// continues in callbacks.
constexpr double kTokenMarginSeconds = 60;
// Stands in when the answer gives no usable lifetime; less the margin above, such a token is
// reused for just under 3540 seconds.
constexpr double kDefaultTokenLifetime = 3600;
constexpr std::size_t kExcerptCharacters = 200;

// The first n characters (not bytes) of UTF-8 text.
std::string firstCharacters(const std::string& text, std::size_t n)
{
    std::size_t i = 0;
    for (std::size_t count = 0; i < text.size() && count < n; ++count) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte tells the length: "hoá" is 68 6F C3 A1, so three characters end at byte 4.
        // A byte that can't lead counts as one, which keeps the loop moving through malformed
        // text.
        std::size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
        // Clamped because a sequence cut off at the end of the text would otherwise carry i past
        // it.
        i = std::min(text.size(), i + len);
    }
    return text.substr(0, i);
}

// An absolute http(s) address without blanks or control characters.
bool addressIsWellFormed(const std::string& url)
{
    const bool scheme = url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0;
    if (!scheme) return false;
    const std::size_t hostStart = url.find("//") + 2;
    if (hostStart >= url.size() || url[hostStart] == '/') return false;
    // Taken as unsigned so that bytes from 0x80 up don't turn negative and fail as control
    // characters.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F) return false;
    return true;
}

// The "HttpClient" domain sets these apart from status errors: tokenRequestWithParams rewrites
// only errors of the "BVDrive" domain and passes these on unchanged.
DriveError transportError(const HttpError& error)
{
    return DriveError{"HttpClient", static_cast<long>(error.kind), error.description, {}};
}

// Google's reason for a refusal ("rateLimitExceeded", "notFound", ...), or "".
std::string errorReason(const std::string& body)
{
    auto answer = parseJson(body);
    if (!answer) return {};
    // Just the first entry counts: {"error":{"errors":[{"reason":"notFound"}]}} gives "notFound".
    const Json errors = arrayForKey(objectForKey(*answer, "error"), "errors");
    if (errors.empty()) return {};
    return stringForKey(errors[0], "reason").value_or("");
}

// The transport's error for an answer with status: "HTTP %ld: %@" with the body's first 200
// characters, and Google's reason.
DriveError httpStatusError(long status, const std::string& body)
{
    DriveError error = DriveError::make(status, "HTTP " + std::to_string(status) + ": " +
                                                    firstCharacters(body, kExcerptCharacters));
    // Read from the whole body, as the 200-character excerpt could cut the JSON short.
    error.reason = errorReason(body);
    return error;
}

// The error of a token request that failed with status: "HTTP %ld: %@" with only the error code
// and description Google's answer names. The answer itself is never quoted: it may hold the very
// tokens (or echo the refresh token sent), and this text reaches alerts.
DriveError tokenStatusError(long status, const std::string& body)
{
    std::string told;
    if (auto answer = parseJson(body); answer && answer->is_object()) {
        const std::string code = stringForKey(*answer, "error").value_or("");
        const std::string description = stringForKey(*answer, "error_description").value_or("");
        // The colon is added when both parts are there, as in "invalid_grant: Bad Request";
        // otherwise the one present stands alone.
        told = code.empty() || description.empty() ? code + description : code + ": " + description;
    }
    return DriveError::make(status, "HTTP " + std::to_string(status) + ": " +
                                        firstCharacters(told, kExcerptCharacters));
}

// False when "access_token" or "refresh_token" is text with a control character: sent in a
// header, it would add lines of its own.
bool tokensAreSafe(const Json& answer)
{
    // A missing token passes, since a refresh answer need not bring a new refresh token.
    for (const char* key : {"access_token", "refresh_token"})
        if (auto token = stringForKey(answer, key); token && !isSafeHeaderValue(*token)) return false;
    return true;
}

} // namespace

std::string BVDrive::apiAddress(const std::string& path)
{
    return SyncSettings::googleApiURL() + path;
}

void BVDrive::sendRequest(HttpRequest request, RawCompletion completion)
{
    // Both timeouts replace whatever the caller set in the request.
    request.connectTimeout = 30;
    request.idleTimeout = 30;
    HttpClient::shared().send(std::move(request), [this, completion](HttpResponse response) {
        // Without a usable answer there is no verdict on the token, so this path leaves it held.
        if (response.error) {
            completion(std::move(response.body), response.status, transportError(*response.error));
            return;
        }
        OptionalError error;
        // A redirect status that reaches this point counts as a failure too.
        if (response.status < 200 || response.status >= 300) {
            if (response.status == 401) {
                // The held token is no longer good: the next request refreshes it.
                accessToken_.reset();
                accessTokenExpiry_.reset();
            }
            error = httpStatusError(response.status, response.body);
        }
        // The body goes along even with an error, because tokenRequestWithParams builds its own
        // error text from it.
        completion(std::move(response.body), response.status, std::move(error));
    });
}

void BVDrive::tokenRequestWithParams(const std::vector<std::pair<std::string, std::string>>& params,
                                     JsonCompletion completion)
{
    HttpRequest request;
    request.method = "POST";
    request.url = SyncSettings::googleOAuthURL() + "/token";
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = BVFormBody(params);
    sendRequest(std::move(request), [completion](std::string body, long status, OptionalError error) {
        // sendRequest's status error quotes the body, so it is replaced here before anyone else
        // sees it.
        if (error && error->domain == "BVDrive")
            return completion(std::nullopt, tokenStatusError(status, body));
        if (error) return completion(std::nullopt, error);
        auto answer = parseJson(body);
        if (!answer || !answer->is_object() || !hasKey(*answer, "access_token"))
            return completion(std::nullopt, DriveError::make(-2, "Google không trả về access token"));
        // Refused whole, as an answer gone wrong: nothing of it is kept.
        if (!tokensAreSafe(*answer)) return completion(std::nullopt, tokenStatusError(status, body));
        completion(std::move(answer), std::nullopt);
    });
}

namespace {

double lifetimeOf(const Json& answer)
{
    const Json* expires = valueForKey(answer, "expires_in");
    if (expires && expires->is_number()) {
        const double value = expires->get<double>();
        // An infinite lifetime would keep the token in use for good, and NaN would force a refresh
        // on every request.
        if (std::isfinite(value)) return value;
    }
    return kDefaultTokenLifetime;
}

} // namespace

void BVDrive::validAccessToken(TokenCompletion completion)
{
    const double now = RunLoop::main().now();
    // With an expiry at 3600, the token is still reused at 3539 (61 left) but refreshed at 3540,
    // where exactly 60 are left.
    if (accessToken_ && accessTokenExpiry_ && *accessTokenExpiry_ - now > kTokenMarginSeconds)
        return completion(accessToken_, std::nullopt);
    auto refresh = keychainRefreshToken();
    if (!refresh || refresh->empty()) return completion(std::nullopt, DriveError::make(-1, "Chưa đăng nhập Google"));
    std::vector<std::pair<std::string, std::string>> params = {
        {"client_id", SyncSettings::googleClientId()}, {"grant_type", "refresh_token"}, {"refresh_token", *refresh}};
    if (!SyncSettings::googleClientSecret().empty()) params.emplace_back("client_secret", SyncSettings::googleClientSecret());
    tokenRequestWithParams(params, [this, completion](std::optional<Json> answer, OptionalError error) {
        if (error) return completion(std::nullopt, error);
        // The answer can be dereferenced: tokenRequestWithParams gives either an error or an
        // object with "access_token".
        takeAccessToken(*answer);
        completion(accessToken_, std::nullopt);
    });
}

void BVDrive::takeAccessToken(const Json& answer)
{
    noteGrantedScopesFromTokenJSON(answer);
    accessToken_ = stringForKey(answer, "access_token").value_or("");
    // Must use the same clock as the check in validAccessToken, which subtracts its own now from
    // this value.
    accessTokenExpiry_ = RunLoop::main().now() + lifetimeOf(answer);
}

void BVDrive::noteGrantedScopesFromTokenJSON(const Json& answer)
{
    auto scope = stringForKey(answer, "scope");
    // An answer that names no scope leaves the stored one as it was.
    if (scope && !scope->empty()) UserDefaults::standard().set(kBVDriveGrantedScopesKey, *scope);
}

void BVDrive::authorizedRequest(const std::string& url, const std::string& method,
                                const std::optional<std::string>& body,
                                const std::optional<std::string>& contentType, BodyCompletion completion)
{
    // Checked before the token is fetched, so a bad address never costs a refresh.
    if (!addressIsWellFormed(url))
        return completion(std::nullopt,
                          DriveError::make(-1002, "Không tạo được địa chỉ yêu cầu, hãy thử lại"));
    // An answer to a request sent before a sign-out (and a later sign-in) is not this device's.
    auto signedOut = [session = accountSession_.ticket()] { return !session.current(); };
    // Captures copies, since a refresh may finish after the caller's url, method and body are
    // gone.
    validAccessToken([=, this](std::optional<std::string> token, OptionalError error) {
        // Comes before the error check, so a refresh that fails after a sign-out is reported as
        // signed out.
        if (signedOut()) return completion(std::nullopt, DriveError::make(-1, "Chưa đăng nhập Google"));
        if (error) return completion(std::nullopt, error);
        HttpRequest request;
        request.method = method;
        request.url = url;
        request.headers = {{"Authorization", "Bearer " + *token}};
        if (body) {
            request.body = *body;
            // A content type given without a body is ignored.
            if (contentType) request.headers.emplace_back("Content-Type", *contentType);
        }
        sendRequest(std::move(request),
                    [completion, signedOut](std::string answer, long, OptionalError failure) {
                        if (signedOut())
                            return completion(std::nullopt, DriveError::make(-1, "Chưa đăng nhập Google"));
                        // On a refused status the completion gets both the error body and the
                        // error, so callers must test the error first.
                        completion(std::move(answer), std::move(failure));
                    });
    });
}

void BVDrive::fetchMetadataForFileId(const std::string& fileId, JsonCompletion completion)
{
    const std::string fields =
        "id,name,modifiedTime,capabilities,owners(emailAddress,displayName),ownedByMe,appProperties";
    // fileId goes into the path unencoded, so it must already be a valid Drive id;
    // connectSharedFileWithId checks this with BVIsDriveId.
    const std::string url = apiAddress("/drive/v3/files/" + fileId + "?fields=" + BVURLEncode(fields));
    authorizedRequest(url, "GET", std::nullopt, std::nullopt,
                      [completion](std::optional<std::string> body, OptionalError error) {
                          if (error) return completion(std::nullopt, error);
                          auto answer = body ? parseJson(*body) : std::nullopt;
                          // An unreadable answer becomes an empty object, so success always
                          // carries a value; connectSharedFileWithId dereferences it without
                          // checking.
                          if (!answer || !answer->is_object()) answer = Json::object();
                          completion(std::move(answer), std::nullopt);
                      });
}

void BVDrive::downloadStoreFile(const std::string& fileId, BodyCompletion completion)
{
    // alt=media asks for the file's content instead of its metadata. An empty file is no error
    // here; connectSharedFileWithId refuses it itself.
    authorizedRequest(apiAddress("/drive/v3/files/" + fileId + "?alt=media"), "GET", std::nullopt, std::nullopt,
                      std::move(completion));
}
