/*
 * Plays Google's sign-in, token and Drive endpoints on three local HTTP servers, with a browser
 * that walks through the consent redirect. In a sign-in, authorize stores a one-time code bound to
 * the redirect and the PKCE challenge, token trades it for a refresh and an access token, and the
 * Drive handlers resolve the access token through bearer before checking scopes and file roles.
 * Files keep their contents as a list of versions. Tokens, files and the settable clock are shared
 * under mutex_, which handlers and test methods take, while helpers such as bearer and
 * newFileLocked expect it held.
 */
#include "FakeGoogle.h"

#include <httplib.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <sstream>

namespace {

// A file is a folder exactly by this MIME type, both in createFolder and in addFile.
const char kFolderType[] = "application/vnd.google-apps.folder";

// The fake's own PKCE arithmetic, independent of the app's encoders.
std::string s256(const std::string& verifier)
{
    unsigned char d[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), d);
    // The URL-safe Base64 alphabet, with - and _ in place of + and /.
    static const char a[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    int bits = 0;
    unsigned buffer = 0;
    for (unsigned char c : d) {
        // Old bits run off the top of the buffer; that is harmless, because at most 12 low bits
        // are still waiting to be written.
        buffer = (buffer << 8) | c;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += a[(buffer >> bits) & 63];
        }
    }
    // The 32 digest bytes are 256 bits: 42 full characters and 4 bits over, which are padded with
    // two zero bits into a 43rd. No = signs follow, as PKCE requires.
    if (bits) out += a[(buffer << (6 - bits)) & 63];
    return out;
}

// Formats in UTC with three decimals: 1700000000123 becomes 2023-11-14T22:13:20.123Z. Milliseconds
// must stay visible, since nextModifiedMillis may separate two changes by just one.
std::string rfc3339Millis(std::int64_t millis)
{
    const std::time_t seconds = static_cast<std::time_t>(millis / 1000);
    std::tm t{};
    gmtime_r(&seconds, &t);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(millis % 1000));
    return buffer;
}

FakeResponse oauthError(int status, const std::string& error)
{
    return FakeResponse::json(status, Json{{"error", error}}.dump());
}

// The HTTP status and the code inside the body are the same number, and the reason doubles as the
// message.
FakeResponse driveFailure(int code, const std::string& reason)
{
    return FakeResponse::json(code, FakeGoogle::driveError(code, reason));
}

// A multipart/related upload body, strictly: a boundary, a JSON metadata part, a content part and
// the closing line. The refusal when it is not one.
std::optional<FakeResponse> readMultipart(const FakeRequest& req, Json& meta, std::string& media)
{
    // The boundary may be quoted or bare. Nothing may follow it, so a header with further
    // parameters is refused.
    static const std::regex type(R"re(^multipart/related; *boundary="?([^";]+)"?$)re");
    std::smatch m;
    const std::string contentType = req.header("Content-Type");
    if (!std::regex_match(contentType, m, type)) return driveFailure(400, "badContent");
    const std::string dash = "--" + m[1].str();
    const std::string& b = req.body;
    // Reads one part that starts at from and returns the offset of the next delimiter line, or
    // npos when the delimiter, the blank line or the end is missing. Returning the offset lets the
    // same code read the metadata and then the media.
    auto part = [&](std::size_t from, std::string& headers, std::string& body) -> std::size_t {
        if (b.compare(from, dash.size() + 2, dash + "\r\n") != 0) return std::string::npos;
        const std::size_t start = from + dash.size() + 2;
        const std::size_t blank = b.find("\r\n\r\n", start);
        if (blank == std::string::npos) return std::string::npos;
        headers = b.substr(start, blank - start);
        // The line break before a delimiter belongs to the delimiter, not to the content, so media
        // that itself ends in a line break keeps it.
        const std::size_t end = b.find("\r\n" + dash, blank + 4);
        if (end == std::string::npos) return std::string::npos;
        body = b.substr(blank + 4, end - blank - 4);
        // Skips that line break, so the result points at the dashes, where the next call or the
        // closing check compares.
        return end + 2;
    };
    std::string metaHeaders, metaBody, mediaHeaders;
    const std::size_t second = part(0, metaHeaders, metaBody);
    if (second == std::string::npos) return driveFailure(400, "badContent");
    // The media is written to the caller's string before the remaining checks, so it has meaning
    // only when nullopt is returned.
    const std::size_t close = part(second, mediaHeaders, media);
    if (close == std::string::npos || b.compare(close, dash.size() + 2, dash + "--") != 0)
        return driveFailure(400, "badContent");
    // After the closing delimiter nothing but a single line break may remain.
    const std::string tail = b.substr(close + dash.size() + 2);
    if (!tail.empty() && tail != "\r\n") return driveFailure(400, "badContent");
    if (metaHeaders.find("application/json") == std::string::npos) return driveFailure(400, "badContent");
    meta = Json::parse(metaBody, nullptr, false);
    if (meta.is_discarded() || !meta.is_object()) return driveFailure(400, "parseError");
    return std::nullopt;
}

// Leaves the unreserved characters of RFC 3986 alone and writes other bytes as %XX, so a space
// becomes %20 and a state value containing & cannot split the redirect's query.
std::string urlEncode(const std::string& s)
{
    std::string out;
    char hex[4];
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

// Field selection of the "fields" parameter: "a,b(c,d),e".
struct Field {
    std::string name;
    std::vector<Field> sub;
};

// Reads a list from position i and stops at the first character that does not continue it. In
// "files(id,name)" the nested call starts after the bracket and returns with i on the closing one,
// which the outer call consumes. A caller at the top level must check that i reached the end, or
// trailing text would go unnoticed.
std::optional<std::vector<Field>> parseFields(const std::string& s, std::size_t& i)
{
    std::vector<Field> out;
    while (i < s.size()) {
        Field f;
        while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '*' || s[i] == '_'))
            f.name += s[i++];
        // A name is required here, so empty brackets or a doubled comma are refused.
        if (f.name.empty()) return std::nullopt;
        if (i < s.size() && s[i] == '(') {
            ++i;
            auto sub = parseFields(s, i);
            if (!sub || i >= s.size() || s[i] != ')') return std::nullopt;
            ++i;
            f.sub = *sub;
        }
        out.push_back(f);
        if (i < s.size() && s[i] == ',') {
            ++i;
            continue;
        }
        break;
    }
    return out;
}

// Cuts a full JSON object down to the requested fields, going into nested objects and into the
// elements of arrays.
Json select(const Json& full, const std::vector<Field>& fields)
{
    // The star counts only when it stands alone; in a longer list it would be looked up as an
    // ordinary name.
    if (fields.size() == 1 && fields[0].name == "*") return full;
    Json out = Json::object();
    for (const Field& f : fields) {
        auto it = full.find(f.name);
        // Unknown names are dropped without an error, so a request for a field that the file
        // lacks, such as the size of a folder, simply gets no such key.
        if (it == full.end()) continue;
        if (f.sub.empty()) {
            out[f.name] = *it;
        } else if (it->is_array()) {
            Json list = Json::array();
            for (const Json& e : *it)
                list.push_back(e.is_object() ? select(e, f.sub) : e);
            out[f.name] = list;
        } else if (it->is_object()) {
            out[f.name] = select(*it, f.sub);
        }
    }
    return out;
}

// The query subset: terms joined by "and": name = '…', mimeType = / != '…', '…' in parents,
// trashed = true|false; literals with \' and \\ escapes.
struct Term {
    std::string field, op, value;
};

// One cursor, i, is shared by the small readers below, which each move it past what they accept.
// nullopt means that the query falls outside the supported subset, and listFiles turns that into
// 400 invalidQuery.
std::optional<std::vector<Term>> parseQuery(const std::string& q)
{
    std::vector<Term> terms;
    std::size_t i = 0;
    auto skip = [&] {
        while (i < q.size() && q[i] == ' ')
            ++i;
    };
    auto literal = [&]() -> std::optional<std::string> {
        if (i >= q.size() || q[i] != '\'') return std::nullopt;
        ++i;
        std::string v;
        while (i < q.size() && q[i] != '\'') {
            if (q[i] == '\\') {
                // A backslash may precede only a quote or another backslash. The literal 'it\'s'
                // therefore yields it's, and the escaped quote does not end it.
                if (i + 1 >= q.size() || (q[i + 1] != '\'' && q[i + 1] != '\\')) return std::nullopt;
                ++i;
            }
            v += q[i++];
        }
        // The input ended before the closing quote.
        if (i >= q.size()) return std::nullopt;
        ++i;
        return v;
    };
    // Names and operators are read apart, so "trashed=false" parses as Drive reads it.
    auto word = [&] {
        std::string w;
        while (i < q.size() && std::isalnum(static_cast<unsigned char>(q[i])))
            w += q[i++];
        return w;
    };
    auto op = [&] {
        if (q.compare(i, 2, "!=") == 0) {
            i += 2;
            return std::string("!=");
        }
        if (i < q.size() && q[i] == '=') {
            ++i;
            return std::string("=");
        }
        // An empty operator matches none of the accepted combinations below, so a term without one
        // is refused.
        return std::string();
    };
    for (;;) {
        skip();
        Term t;
        // A leading quote marks the one form that has its value first, as in 'id' in parents; the
        // other terms start with a field name.
        if (i < q.size() && q[i] == '\'') {
            auto v = literal();
            skip();
            if (!v || word() != "in") return std::nullopt;
            skip();
            if (word() != "parents") return std::nullopt;
            t = {"parents", "in", *v};
        } else {
            t.field = word();
            skip();
            t.op = op();
            skip();
            if (t.field == "trashed" && t.op == "=") {
                t.value = word();
                if (t.value != "true" && t.value != "false") return std::nullopt;
            } else if ((t.field == "name" && t.op == "=") ||
                       (t.field == "mimeType" && (t.op == "=" || t.op == "!="))) {
                auto v = literal();
                if (!v) return std::nullopt;
                t.value = *v;
            } else {
                return std::nullopt;
            }
        }
        terms.push_back(t);
        skip();
        // Ending is allowed only right after a term. An empty query or one that ends in "and"
        // comes back to the top, finds no field name and is refused.
        if (i >= q.size()) break;
        if (word() != "and") return std::nullopt;
    }
    return terms;
}

} // namespace

std::string FakeGoogle::driveError(int code, const std::string& reason)
{
    return Json{{"error", {{"code", code}, {"message", reason}, {"errors", {{{"reason", reason}}}}}}}.dump();
}

FakeGoogle::FakeGoogle()
{
    installRoutes();
}

// Stopping here ends the servers before the members that their handlers use through this are
// destroyed, and gives the environment back even if the test did not.
FakeGoogle::~FakeGoogle()
{
    stop();
}

void FakeGoogle::installRoutes()
{
    accounts_.route("GET", "/o/oauth2/v2/auth", [this](const FakeRequest& r) { return authorize(r); });
    oauth_.route("POST", "/token", [this](const FakeRequest& r) { return token(r); });
    oauth_.route("POST", "/revoke", [this](const FakeRequest& r) { return revoke(r); });
    api_.route("GET", "/oauth2/v2/userinfo", [this](const FakeRequest& r) { return userinfo(r); });
    api_.route("GET", "/drive/v3/files", [this](const FakeRequest& r) { return listFiles(r); });
    // The bracketed group becomes the file id, which getFile reads from req.matches at index 1;
    // updateMedia does the same with its own path.
    api_.route("GET", R"(/drive/v3/files/([^/]+))", [this](const FakeRequest& r) { return getFile(r); });
    api_.route("POST", "/drive/v3/files", [this](const FakeRequest& r) { return createFolder(r); });
    api_.route("PATCH", R"(/upload/drive/v3/files/([^/]+))",
               [this](const FakeRequest& r) { return updateMedia(r); });
    api_.route("POST", "/upload/drive/v3/files", [this](const FakeRequest& r) { return createMultipart(r); });
}

// Stops at the first server that fails to start. Those already running stay up until stop, which
// the destructor calls.
bool FakeGoogle::start()
{
    return accounts_.start() && oauth_.start() && api_.start();
}

void FakeGoogle::stop()
{
    accounts_.stop();
    oauth_.stop();
    api_.stop();
    for (const auto& [name, value] : savedEnvironment_) {
        // A variable that was unset before is removed again rather than left as an empty string,
        // since programs can tell the two apart.
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    // With the list empty, a second stop, such as the destructor's after an explicit one, does not
    // touch the environment again.
    savedEnvironment_.clear();
}

void FakeGoogle::pointSettingsHere()
{
    std::string clientId, clientSecret;
    {
        // Copies the client data under the lock. A setClient after this call reaches the
        // environment only when pointSettingsHere runs again.
        std::lock_guard lock(mutex_);
        clientId = clientId_;
        clientSecret = clientSecret_;
    }
    const std::pair<const char*, std::string> values[] = {{"KAVOLI_GOOGLE_ACCOUNTS_URL", accounts_.baseUrl()},
                                                          {"KAVOLI_GOOGLE_OAUTH_URL", oauth_.baseUrl()},
                                                          {"KAVOLI_GOOGLE_API_URL", api_.baseUrl()},
                                                          {"KAVOLI_GOOGLE_CLIENT_ID", clientId},
                                                          {"KAVOLI_GOOGLE_CLIENT_SECRET", clientSecret}};
    for (const auto& [name, value] : values) {
        // Only the first call saves the old value. Saving again would record the fake's own
        // address as the original, and stop would restore that.
        if (!savedEnvironment_.count(name)) {
            const char* before = std::getenv(name);
            savedEnvironment_[name] = before ? std::optional<std::string>(before) : std::nullopt;
        }
        setenv(name, value.c_str(), 1);
    }
}

// Scope names are built on this fake's own API address, so they differ from run to run with the
// port. Takes no lock, which lets handlers call it while they hold mutex_.
std::string FakeGoogle::appDataScope() const
{
    return api_.baseUrl() + "/auth/drive.appdata";
}

std::string FakeGoogle::fileScope() const
{
    return api_.baseUrl() + "/auth/drive.file";
}

void FakeGoogle::setClient(const std::string& clientId, const std::string& clientSecret)
{
    std::lock_guard lock(mutex_);
    clientId_ = clientId;
    clientSecret_ = clientSecret;
}

void FakeGoogle::setConsentingAccount(const std::string& email)
{
    std::lock_guard lock(mutex_);
    consenting_ = email;
}

void FakeGoogle::setRefuseConsent(bool refuse)
{
    std::lock_guard lock(mutex_);
    refuseConsent_ = refuse;
}

void FakeGoogle::setWithholdFileScope(bool withhold)
{
    std::lock_guard lock(mutex_);
    withholdFile_ = withhold;
}

void FakeGoogle::setUserinfoOmitsEmail(bool omit)
{
    std::lock_guard lock(mutex_);
    userinfoOmitsEmail_ = omit;
}

void FakeGoogle::setNow(double seconds)
{
    std::lock_guard lock(mutex_);
    now_ = seconds;
}

double FakeGoogle::now() const
{
    std::lock_guard lock(mutex_);
    return now_;
}

// Refresh tokens survive, so a client gets 401 from the API and can recover through the refresh
// grant.
void FakeGoogle::expireAccessTokens()
{
    std::lock_guard lock(mutex_);
    accessTokens_.clear();
}

// Removes both kinds of token, so neither the next API call nor a refresh works and the account
// has to consent again. Codes not yet exchanged are untouched.
void FakeGoogle::revokeAccess(const std::string& email)
{
    std::lock_guard lock(mutex_);
    std::erase_if(refreshTokens_, [&](const auto& r) { return r.second == email; });
    std::erase_if(accessTokens_, [&](const auto& t) { return t.second.email == email; });
}

// Appends 32 hex digits to the prefix. The buffer holds 63 characters, which leaves 31 for the
// prefix. The caller holds mutex_, as random_ is shared.
std::string FakeGoogle::randomToken(const char* prefix)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s%016llx%016llx", prefix,
                  static_cast<unsigned long long>(random_()), static_cast<unsigned long long>(random_()));
    return buffer;
}

// The caller holds mutex_. With the clock at 1000.5 seconds the first change gets 1000500 and a
// second one at the same moment 1000501, so a client comparing times sees both.
std::int64_t FakeGoogle::nextModifiedMillis()
{
    // Strictly increasing, even when the clock stands still or goes back.
    const auto clock = static_cast<std::int64_t>(now_ * 1000);
    lastModifiedMillis_ = std::max(clock, lastModifiedMillis_ + 1);
    return lastModifiedMillis_;
}

// Checks the client, the redirect, the PKCE parameters and the scopes, then answers with a
// redirect to the app. Those refusals are plain JSON errors and do not redirect; a refused consent
// does.
FakeResponse FakeGoogle::authorize(const FakeRequest& req)
{
    std::lock_guard lock(mutex_);
    // Only http loopback addresses with an explicit port pass, and the path may not contain a
    // query, because the answer's parameters are appended after a "?" below.
    static const std::regex loopback(R"(^http://(127\.0\.0\.1|\[::1\]|localhost):[0-9]{1,5}(/[^?#]*)?$)");
    const std::string redirect = req.param("redirect_uri").value_or("");
    // A missing parameter compares unequal to the configured id. The extra test for empty refuses
    // requests that send an empty id before setClient has run.
    if (req.param("client_id") != clientId_ || clientId_.empty()) return oauthError(401, "invalid_client");
    if (!std::regex_match(redirect, loopback)) return oauthError(400, "redirect_uri_mismatch");
    const std::string challenge = req.param("code_challenge").value_or("");
    if (req.param("response_type") != "code" || req.param("code_challenge_method") != "S256" ||
        challenge.size() < 43 || challenge.size() > 128)
        return oauthError(400, "invalid_request");
    const std::string scope = req.param("scope").value_or("");
    std::istringstream words(scope);
    std::string granted, word;
    bool any = false;
    while (words >> word) {
        if (word != appDataScope() && word != fileScope() && word != "email")
            return oauthError(400, "invalid_scope");
        // The withheld scope is left out without an error, so the app learns of it only from the
        // scope value in the redirect and in the token answer.
        if (word == fileScope() && withholdFile_) continue;
        granted += (any ? " " : "") + word;
        any = true;
    }
    // Reached with an empty scope parameter, and also when the file scope was the sole one asked
    // for and is withheld.
    if (!any) return oauthError(400, "invalid_scope");

    std::string location = redirect + "?";
    const std::string state = req.param("state").value_or("");
    if (refuseConsent_) {
        location += "error=access_denied&state=" + urlEncode(state);
    } else {
        const std::string code = randomToken("code-");
        // The code remembers the redirect and the challenge for the later comparison in token, and
        // the account and scopes as they are now, so a later change of the consenting account does
        // not affect it.
        codes_[code] = {redirect, challenge, consenting_, granted, false};
        location += "state=" + urlEncode(state) + "&code=" + urlEncode(code) + "&scope=" + urlEncode(granted);
    }
    FakeResponse r;
    r.status = 302;
    r.contentType = "text/html";
    r.headers.emplace_back("Location", location);
    return r;
}

FakeResponse FakeGoogle::token(const FakeRequest& req)
{
    std::lock_guard lock(mutex_);
    // A prefix test, so a charset after the media type is accepted.
    if (req.header("Content-Type").rfind("application/x-www-form-urlencoded", 0) != 0)
        return oauthError(400, "invalid_request");
    if (req.param("client_id") != clientId_) return oauthError(401, "invalid_client");
    // The secret is checked only when one is configured, which lets a client without a secret use
    // the same endpoint.
    if (!clientSecret_.empty() && req.param("client_secret") != clientSecret_)
        return oauthError(401, "invalid_client");
    const std::string grant = req.param("grant_type").value_or("");
    std::string email, scopes, refresh;
    bool newRefresh = false;
    if (grant == "authorization_code") {
        auto it = codes_.find(req.param("code").value_or(""));
        if (it == codes_.end() || it->second.used) return oauthError(400, "invalid_grant");
        it->second.used = true; // single use, even when the rest fails
        // The redirect must equal the one given to authorize, character for character, and the
        // verifier must hash to the stored challenge. Because the code is already marked as used,
        // a failed attempt cannot be repeated with a corrected verifier.
        if (it->second.redirectURI != req.param("redirect_uri") ||
            s256(req.param("code_verifier").value_or("")) != it->second.challenge)
            return oauthError(400, "invalid_grant");
        email = it->second.email;
        scopes = it->second.scopes;
        refresh = randomToken("refresh-");
        refreshTokens_[refresh] = email;
        refreshScopes_[refresh] = scopes;
        newRefresh = true;
    } else if (grant == "refresh_token") {
        refresh = req.param("refresh_token").value_or("");
        auto it = refreshTokens_.find(refresh);
        if (it == refreshTokens_.end()) return oauthError(400, "invalid_grant");
        email = it->second;
        // A refresh keeps the scopes of the original consent, whatever the request says.
        scopes = refreshScopes_[refresh];
    } else {
        return oauthError(400, "unsupported_grant_type");
    }
    const std::string access = randomToken("access-");
    // The access token remembers its refresh token so that revoke can find it. With the clock at
    // 1000 it expires at 4599: still good at 4598, refused at 4599.
    accessTokens_[access] = {email, scopes, now_ + 3599, refresh};
    Json answer = {
        {"access_token", access}, {"expires_in", 3599}, {"scope", scopes}, {"token_type", "Bearer"}};
    // Sent only for a new sign-in. A refresh answer has no refresh token, so the client must keep
    // the one it has.
    if (newRefresh) answer["refresh_token"] = refresh;
    return FakeResponse::json(200, answer.dump());
}

// Revoking a refresh token also ends the access tokens made from it; revoking an access token ends
// that one alone, and its refresh token still works. A token already revoked is unknown and gets
// 400.
FakeResponse FakeGoogle::revoke(const FakeRequest& req)
{
    std::lock_guard lock(mutex_);
    const std::string t = req.param("token").value_or("");
    if (refreshTokens_.erase(t)) {
        std::erase_if(accessTokens_, [&](const auto& a) { return a.second.refresh == t; });
        return FakeResponse::json(200, "{}");
    }
    if (accessTokens_.erase(t)) return FakeResponse::json(200, "{}");
    return oauthError(400, "invalid_token");
}

// Null stands for a missing header, an unknown token and an expired one. The result points into
// accessTokens_, so it may be used only while mutex_ stays held.
const FakeGoogle::Token* FakeGoogle::bearer(const FakeRequest& req) const
{
    const std::string header = req.header("Authorization");
    if (header.rfind("Bearer ", 0) != 0) return nullptr;
    auto it = accessTokens_.find(header.substr(7));
    if (it == accessTokens_.end() || it->second.expiry <= now_) return nullptr;
    return &it->second;
}

// Compares whole words, because a plain text search would also find a scope whose name merely
// begins with the one wanted.
bool FakeGoogle::hasScope(const Token& t, const std::string& scope) const
{
    std::istringstream words(t.scopes);
    std::string w;
    while (words >> w)
        if (w == scope) return true;
    return false;
}

// An empty result means that the account has no access, which the handlers report as a file that
// does not exist.
std::string FakeGoogle::roleOf(const File& f, const std::string& email) const
{
    auto it = f.roles.find(email);
    return it == f.roles.end() ? "" : it->second;
}

// Files in the app data space need one scope and ordinary files the other; holding one does not
// open the other kind.
bool FakeGoogle::scopeAllows(const Token& t, const File& f) const
{
    return hasScope(t, f.appData ? appDataScope() : fileScope());
}

// Describes the file as seen by viewer: ownedByMe and canEdit depend on that account's role, so
// two accounts get different answers for the same file. The caller holds mutex_.
Json FakeGoogle::fileJson(const File& f, const std::string& viewer) const
{
    Json owners = Json::array();
    owners.push_back({{"emailAddress", f.owner}, {"displayName", f.owner.substr(0, f.owner.find('@'))}});
    const std::string role = roleOf(f, viewer);
    Json j = {{"kind", "drive#file"},
              {"id", f.id},
              {"name", f.name},
              {"mimeType", f.mimeType},
              {"parents", f.parents},
              {"trashed", f.trashed},
              {"modifiedTime", rfc3339Millis(f.modifiedMillis)},
              {"owners", owners},
              {"ownedByMe", role == "owner"},
              {"capabilities", {{"canEdit", role == "owner" || role == "writer"}}}};
    // The size is a string, as in Drive's JSON, and folders have none.
    if (!f.folder) j["size"] = std::to_string(f.contents.empty() ? 0 : f.contents.back().size());
    if (!f.appProperties.empty()) j["appProperties"] = f.appProperties;
    return j;
}

std::string FakeGoogle::newFileLocked(File f)
{
    // substr(1, 8) skips the one-letter prefix and keeps eight hex digits. The counter already
    // makes ids unique; the random tail makes them differ between runs.
    f.id = "file" + std::to_string(++fileCounter_) + randomToken("x").substr(1, 8);
    f.order = fileCounter_;
    f.modifiedMillis = nextModifiedMillis();
    // The owner is entered in the role table as well, so roleOf needs no special case for owners.
    f.roles[f.owner] = "owner";
    const std::string id = f.id;
    files_[id] = std::move(f);
    return id;
}

FakeResponse FakeGoogle::userinfo(const FakeRequest& req)
{
    std::lock_guard lock(mutex_);
    const Token* t = bearer(req);
    if (!t) return driveFailure(401, "authError");
    Json answer = {{"id", "1000"}, {"verified_email", true}};
    // The address needs the email scope; without it, or with the omission switched on, the answer
    // is still 200 but has no email.
    if (!userinfoOmitsEmail_ && hasScope(*t, "email")) answer["email"] = t->email;
    return FakeResponse::json(200, answer.dump());
}

FakeResponse FakeGoogle::listFiles(const FakeRequest& req)
{
    std::lock_guard lock(mutex_);
    const Token* t = bearer(req);
    if (!t) return driveFailure(401, "authError");
    const bool appData = req.param("spaces") == "appDataFolder";
    // A missing spaces parameter means the ordinary drive space. Other values than the two known
    // ones are refused.
    if (req.param("spaces") && !appData && req.param("spaces") != "drive")
        return driveFailure(400, "invalidParameter");
    if (!hasScope(*t, appData ? appDataScope() : fileScope()))
        return driveFailure(403, "insufficientPermissions");
    const auto q = req.param("q");
    // No q lists everything the account may see in that space, while a q that is present but empty
    // does not parse and is refused.
    auto terms = q ? parseQuery(*q) : std::optional<std::vector<Term>>(std::vector<Term>{});
    if (!terms) return driveFailure(400, "invalidQuery");
    std::vector<Field> fields{{"kind", {}},
                              {"files", {{"kind", {}}, {"id", {}}, {"name", {}}, {"mimeType", {}}}}};
    if (auto f = req.param("fields")) {
        std::size_t i = 0;
        auto parsed = parseFields(*f, i);
        // parseFields stops quietly at the first character it cannot use, so the position shows
        // whether the whole text was understood.
        if (!parsed || i != f->size()) return driveFailure(400, "invalidParameter");
        fields = *parsed;
    }

    std::vector<const File*> found;
    // Trashed files stay out unless the query has trashed = true, and then only trashed ones are
    // listed. The loop below therefore has no branch for that field.
    bool wantTrashed = false;
    for (const Term& term : *terms)
        if (term.field == "trashed" && term.value == "true") wantTrashed = true;
    for (const auto& [id, f] : files_) {
        if (f.appData != appData || roleOf(f, t->email).empty() || f.trashed != wantTrashed) continue;
        bool match = true;
        for (const Term& term : *terms) {
            if (term.field == "name")
                match = match && f.name == term.value;
            else if (term.field == "mimeType")
                match = match && ((f.mimeType == term.value) == (term.op == "="));
            else if (term.field == "parents")
                match = match && std::find(f.parents.begin(), f.parents.end(), term.value) != f.parents.end();
        }
        if (match) found.push_back(&f);
    }
    // Creation order first, so that results do not depend on how files_ iterates.
    std::sort(found.begin(), found.end(), [](const File* a, const File* b) { return a->order < b->order; });
    if (auto order = req.param("orderBy")) {
        std::istringstream keys(*order);
        std::string key;
        std::vector<std::pair<std::string, bool>> sortKeys;
        while (std::getline(keys, key, ',')) {
            // Removes spaces after a comma. An entry of nothing but spaces is erased entirely and
            // then refused as an unknown key.
            key.erase(0, key.find_first_not_of(' '));
            // For "modifiedTime desc" the last five characters are cut off and the direction is
            // kept apart.
            const bool desc = key.size() > 5 && key.substr(key.size() - 5) == " desc";
            if (desc) key.resize(key.size() - 5);
            if (key != "modifiedTime" && key != "name" && key != "createdTime")
                return driveFailure(400, "invalidParameter");
            sortKeys.emplace_back(key, desc);
        }
        // Keys apply in the order given, the next one deciding only when the earlier ones tie. The
        // stable sort leaves files that tie on all of them in creation order.
        std::stable_sort(found.begin(), found.end(), [&](const File* a, const File* b) {
            for (const auto& [k, desc] : sortKeys) {
                auto less = [&](const File* x, const File* y) {
                    if (k == "modifiedTime") return x->modifiedMillis < y->modifiedMillis;
                    if (k == "name") return x->name < y->name;
                    // createdTime compares the creation counter, which is exact even when files
                    // were made at the same clock time.
                    return x->order < y->order;
                };
                if (less(a, b)) return !desc;
                if (less(b, a)) return desc;
            }
            return false;
        });
    }
    Json list = Json::array();
    for (const File* f : found)
        list.push_back(fileJson(*f, t->email));
    return FakeResponse::json(200, select(Json{{"kind", "drive#fileList"}, {"files", list}}, fields).dump());
}

FakeResponse FakeGoogle::getFile(const FakeRequest& req)
{
    std::lock_guard lock(mutex_);
    const Token* t = bearer(req);
    if (!t) return driveFailure(401, "authError");
    auto it = files_.find(req.matches.at(1));
    // A file without a role for this account looks the same as one that does not exist. Only an
    // account that has a role gets as far as the scope error.
    if (it == files_.end() || roleOf(it->second, t->email).empty()) return driveFailure(404, "notFound");
    if (!scopeAllows(*t, it->second)) return driveFailure(403, "insufficientPermissions");
    if (req.param("alt") == "media") {
        // Must come before the download, because a folder has no contents and back() on an empty
        // list is undefined.
        if (it->second.folder) return driveFailure(403, "fileNotDownloadable");
        FakeResponse r;
        r.body = it->second.contents.back();
        r.contentType = it->second.mimeType;
        return r;
    }
    // Without a fields parameter the answer has just these four, so a client that needs
    // modifiedTime or capabilities must ask for them.
    std::vector<Field> fields{{"kind", {}}, {"id", {}}, {"name", {}}, {"mimeType", {}}};
    if (auto f = req.param("fields")) {
        std::size_t i = 0;
        auto parsed = parseFields(*f, i);
        if (!parsed || i != f->size()) return driveFailure(400, "invalidParameter");
        fields = *parsed;
    }
    return FakeResponse::json(200, select(fileJson(it->second, t->email), fields).dump());
}

// Creates from metadata alone. The MIME type decides between a folder and an ordinary file, so the
// route serves both.
FakeResponse FakeGoogle::createFolder(const FakeRequest& req)
{
    std::lock_guard lock(mutex_);
    const Token* t = bearer(req);
    if (!t) return driveFailure(401, "authError");
    Json meta = Json::parse(req.body, nullptr, false);
    if (meta.is_discarded() || !meta.is_object() || !meta.value("name", Json()).is_string())
        return driveFailure(400, "parseError");
    File f;
    f.name = meta["name"];
    f.mimeType = meta.value("mimeType", std::string("application/octet-stream"));
    f.folder = f.mimeType == kFolderType;
    f.owner = t->email;
    if (auto p = meta.find("parents"); p != meta.end() && p->is_array())
        for (const Json& id : *p)
            if (id.is_string()) f.parents.push_back(id);
    // Naming appDataFolder as a parent places the file in the app data space, which decides the
    // scope needed here and in later requests.
    f.appData = std::find(f.parents.begin(), f.parents.end(), "appDataFolder") != f.parents.end();
    if (!hasScope(*t, f.appData ? appDataScope() : fileScope()))
        return driveFailure(403, "insufficientPermissions");
    // A file created without content begins with an empty first version, so a download has
    // something to return.
    if (!f.folder) f.contents.push_back("");
    const std::string id = newFileLocked(f);
    return FakeResponse::json(
        200, select(fileJson(files_[id], t->email), {{"id", {}}, {"name", {}}, {"mimeType", {}}}).dump());
}

FakeResponse FakeGoogle::updateMedia(const FakeRequest& req)
{
    std::lock_guard lock(mutex_);
    const Token* t = bearer(req);
    if (!t) return driveFailure(401, "authError");
    const auto uploadType = req.param("uploadType");
    Json meta = Json::object();
    // For uploadType=media the whole body is the content. For multipart this is replaced by the
    // second part.
    std::string media = req.body;
    if (uploadType == "multipart") {
        if (auto refused = readMultipart(req, meta, media)) return *refused;
    } else if (uploadType != "media") {
        return driveFailure(400, "invalidParameter");
    }
    // Of the metadata only appProperties is used; a name or parents sent along do not change the
    // file. A plain media upload has none, so the stored properties stay as they are.
    Json properties = meta.value("appProperties", Json::object());
    if (!properties.is_object()) return driveFailure(400, "invalidParameter");
    for (const auto& [key, value] : properties.items())
        if (!value.is_null() && (!value.is_string() || key.size() + value.get<std::string>().size() > 124))
            return driveFailure(400, "invalidParameter");
    auto it = files_.find(req.matches.at(1));
    if (it == files_.end() || roleOf(it->second, t->email).empty()) return driveFailure(404, "notFound");
    if (!scopeAllows(*t, it->second)) return driveFailure(403, "insufficientPermissions");
    const std::string role = roleOf(it->second, t->email);
    // A reader gets 403 rather than 404, since the file is visible to that account.
    if (role != "owner" && role != "writer") return driveFailure(403, "insufficientFilePermissions");
    if (it->second.folder) return driveFailure(400, "invalidParameter");
    // Adds a version instead of replacing the last one; versions returns the whole history, and
    // downloads take the newest.
    it->second.contents.push_back(media);
    it->second.modifiedMillis = nextModifiedMillis();
    for (const auto& [key, value] : properties.items()) {
        // Null removes the key, a string sets it, and keys that are not mentioned keep their
        // values.
        if (value.is_null())
            it->second.appProperties.erase(key);
        else
            it->second.appProperties[key] = value.get<std::string>();
    }
    std::vector<Field> fields{{"id", {}}, {"name", {}}, {"mimeType", {}}};
    if (auto f = req.param("fields")) {
        std::size_t i = 0;
        auto parsed = parseFields(*f, i);
        if (!parsed || i != f->size()) return driveFailure(400, "invalidParameter");
        fields = *parsed;
    }
    return FakeResponse::json(200, select(fileJson(it->second, t->email), fields).dump());
}

FakeResponse FakeGoogle::createMultipart(const FakeRequest& req)
{
    std::lock_guard lock(mutex_);
    const Token* t = bearer(req);
    if (!t) return driveFailure(401, "authError");
    if (req.param("uploadType") != "multipart") return driveFailure(400, "invalidParameter");
    Json meta;
    std::string media;
    if (auto refused = readMultipart(req, meta, media)) return *refused;
    if (!meta.value("name", Json()).is_string()) return driveFailure(400, "parseError");

    File f;
    f.name = meta["name"];
    f.mimeType = meta.value("mimeType", std::string("application/octet-stream"));
    f.owner = t->email;
    if (auto p = meta.find("parents"); p != meta.end() && p->is_array())
        for (const Json& id : *p)
            if (id.is_string()) f.parents.push_back(id);
    f.appData = std::find(f.parents.begin(), f.parents.end(), "appDataFolder") != f.parents.end();
    if (!hasScope(*t, f.appData ? appDataScope() : fileScope()))
        return driveFailure(403, "insufficientPermissions");
    for (const std::string& parent : f.parents) {
        // This name is an alias, not an entry in files_, so looking it up would end in 404.
        if (parent == "appDataFolder") continue;
        auto it = files_.find(parent);
        if (it == files_.end() || roleOf(it->second, t->email).empty()) return driveFailure(404, "notFound");
        const std::string role = roleOf(it->second, t->email);
        // Putting a file into a folder takes write access to that folder; one shared for reading
        // is refused.
        if (role != "owner" && role != "writer") return driveFailure(403, "insufficientFilePermissions");
    }
    if (auto p = meta.find("appProperties"); p != meta.end() && p->is_object())
        for (const auto& [key, value] : p->items())
            if (value.is_string()) f.appProperties[key] = value.get<std::string>();
    f.contents.push_back(media);
    // The new file belongs to the uploading account alone. Roles on the parent folder are not
    // copied to it, so it must be shared by itself.
    const std::string id = newFileLocked(f);
    std::vector<Field> fields{{"id", {}}, {"name", {}}, {"mimeType", {}}};
    if (auto fs = req.param("fields")) {
        std::size_t i = 0;
        auto parsed = parseFields(*fs, i);
        if (!parsed || i != fs->size()) return driveFailure(400, "invalidParameter");
        fields = *parsed;
    }
    return FakeResponse::json(200, select(fileJson(files_[id], t->email), fields).dump());
}

// Puts a file in place without token, scope or parent checks. Names need not be unique: a second
// call with the same name and parent makes another file with its own id.
std::string FakeGoogle::addFile(const std::string& ownerEmail, const std::string& name,
                                const std::string& content, const std::string& parentId,
                                const std::string& mimeType)
{
    std::lock_guard lock(mutex_);
    File f;
    f.name = name;
    f.mimeType = mimeType;
    f.folder = mimeType == kFolderType;
    f.owner = ownerEmail;
    if (!parentId.empty()) f.parents.push_back(parentId);
    f.appData = parentId == "appDataFolder";
    if (!f.folder) f.contents.push_back(content);
    return newFileLocked(f);
}

// Replaces a role given earlier. Any non-empty role lets the account see the file, but only
// "writer" lets it edit. The owner's own entry cannot be changed this way.
void FakeGoogle::share(const std::string& fileId, const std::string& email, const std::string& role)
{
    std::lock_guard lock(mutex_);
    auto it = files_.find(fileId);
    if (it != files_.end() && it->second.owner != email) it->second.roles[email] = role;
}

// Afterwards the file answers 404 to that account and drops out of its listings, though its tokens
// remain valid.
void FakeGoogle::unshare(const std::string& fileId, const std::string& email)
{
    std::lock_guard lock(mutex_);
    auto it = files_.find(fileId);
    if (it != files_.end() && it->second.owner != email) it->second.roles.erase(email);
}

// A change made behind the client's back: a new version and a later modified time, with no role
// check and appProperties left alone. Unknown ids and folders are ignored.
void FakeGoogle::updateContent(const std::string& fileId, const std::string& content)
{
    std::lock_guard lock(mutex_);
    auto it = files_.find(fileId);
    if (it == files_.end() || it->second.folder) return;
    it->second.contents.push_back(content);
    it->second.modifiedMillis = nextModifiedMillis();
}

std::string FakeGoogle::grantedScopes(bool withFileScope) const
{
    return appDataScope() + (withFileScope ? " " + fileScope() : std::string()) + " email";
}

// Gives an account a finished sign-in without browser or code. There is no access token yet; the
// client obtains one with the refresh grant.
std::string FakeGoogle::issueRefreshToken(const std::string& email, bool withFileScope)
{
    const std::string scopes = grantedScopes(withFileScope);
    std::lock_guard lock(mutex_);
    const std::string refresh = randomToken("refresh-");
    refreshTokens_[refresh] = email;
    refreshScopes_[refresh] = scopes;
    return refresh;
}

// The file stays in files_ and can still be fetched by id; it only leaves listings that do not ask
// for trashed files.
void FakeGoogle::trash(const std::string& fileId)
{
    std::lock_guard lock(mutex_);
    auto it = files_.find(fileId);
    if (it != files_.end()) it->second.trashed = true;
}

// nullopt for an unknown id and for a folder; a file that exists but is empty gives an empty
// string.
std::optional<std::string> FakeGoogle::content(const std::string& fileId) const
{
    std::lock_guard lock(mutex_);
    auto it = files_.find(fileId);
    if (it == files_.end() || it->second.contents.empty()) return std::nullopt;
    return it->second.contents.back();
}

// Oldest first. An unknown id and a folder both give an empty list.
std::vector<std::string> FakeGoogle::versions(const std::string& fileId) const
{
    std::lock_guard lock(mutex_);
    auto it = files_.find(fileId);
    return it == files_.end() ? std::vector<std::string>{} : it->second.contents;
}

std::optional<Json> FakeGoogle::metadata(const std::string& fileId) const
{
    std::lock_guard lock(mutex_);
    auto it = files_.find(fileId);
    if (it == files_.end()) return std::nullopt;
    // Seen through the owner's eyes, so ownedByMe and canEdit are true here whatever other
    // accounts would get.
    return fileJson(it->second, it->second.owner);
}

// Looks across all accounts, both spaces and the trash, oldest first, so a test can detect
// duplicates that a listing would hide.
std::vector<std::string> FakeGoogle::filesNamed(const std::string& name) const
{
    std::lock_guard lock(mutex_);
    std::vector<const File*> found;
    for (const auto& [id, f] : files_)
        if (f.name == name) found.push_back(&f);
    std::sort(found.begin(), found.end(), [](const File* a, const File* b) { return a->order < b->order; });
    std::vector<std::string> ids;
    for (const File* f : found)
        ids.push_back(f->id);
    return ids;
}

// Accepts only the fake's own sign-in page and returns as soon as the visit has started on its own
// thread. The result comes later through waitForLastVisit.
bool FakeBrowser::open(const std::string& url)
{
    static const std::regex page(R"(^http://127\.0\.0\.1:([0-9]+)(/o/oauth2/v2/auth\?.*)$)");
    std::smatch m;
    if (!std::regex_match(url, m, page)) return false;
    const int port = std::stoi(m[1].str());
    const std::string target = m[2].str();
    {
        std::lock_guard lock(mutex_);
        // -1 means that a visit is under way. It is set before the thread starts, otherwise a
        // quick visit could store its status first and have it overwritten.
        lastStatus_ = -1;
    }
    // port and target are captured by value, because the thread goes on after open has returned.
    visits_.emplace_back([this, port, target] {
        int status = 0;
        httplib::Client signIn("127.0.0.1", port);
        signIn.set_connection_timeout(5);
        signIn.set_read_timeout(5);
        // The client does not follow redirects by default, so the 302 and its Location can be
        // inspected here.
        auto answer = signIn.Get(target.c_str());
        static const std::regex listener(R"(^http://127\.0\.0\.1:([0-9]+)(/.*)$)");
        std::smatch where;
        std::string location = answer ? answer->get_header_value("Location") : "";
        if (answer && answer->status == 302 && std::regex_match(location, where, listener)) {
            httplib::Client app("127.0.0.1", std::stoi(where[1].str()));
            app.set_connection_timeout(5);
            app.set_read_timeout(5);
            auto landed = app.Get(where[2].str().c_str());
            // 0 stands for no answer from the app's listener, and likewise for no answer from the
            // sign-in page.
            status = landed ? landed->status : 0;
        } else if (answer) {
            status = answer->status;
        }
        // Locked only now, after the network calls, so that a waiting test is not held up beyond
        // its own time limit.
        std::lock_guard lock(mutex_);
        lastStatus_ = status;
        done_.notify_all();
    });
    return true;
}

int FakeBrowser::waitForLastVisit(double seconds)
{
    std::unique_lock lock(mutex_);
    // The condition is checked again on each wake-up, so a spurious one does not end the wait
    // early, and a visit that has already finished returns at once.
    done_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return lastStatus_ >= 0; });
    // A timeout leaves -1, which is reported as 0, the same as a visit that got no answer.
    return std::max(lastStatus_, 0);
}

FakeBrowser::~FakeBrowser()
{
    // Destroying a joinable thread would terminate the program, and the visits still use mutex_
    // and done_. The five-second timeouts keep this wait short when a server does not answer.
    for (auto& t : visits_)
        if (t.joinable()) t.join();
}
