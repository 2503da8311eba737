/*
 * Plays the token endpoint, the userinfo endpoint and the Drive file store for the tests, with
 * routes that the constructor registers and that work on one map of files by id. A token request
 * puts an access token into the accepted set, and the other routes answer 401 unless the request
 * carries a token from that set, so a client has to pass through "/token" first. Uploads and test
 * calls change the same map, which lets a test prepare or inspect what the client sees. Route
 * handlers and test methods share all this state under one mutex.
 */
#include "DriveFake.h"

#include <cstdlib>
#include <ctime>
#include <regex>

namespace {

// Splits at '&' and '=' before decoding, so an escaped "%26" or "%3D" stays inside its value:
// "a=x%26y&b=1+2" gives a → "x&y" and b → "1 2". A name without '=' gets "", and a repeated name
// keeps its last value.
std::map<std::string, std::string> formFields(const std::string& body)
{
    auto decode = [](const std::string& s) {
        std::string out;
        for (std::size_t i = 0; i < s.size(); ++i) {
            // Needs two more characters after the '%'; an escape cut short at the end, as in
            // "5%2", is copied as it stands.
            if (s[i] == '%' && i + 2 < s.size()) {
                out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                out += s[i] == '+' ? ' ' : s[i];
            }
        }
        return out;
    };
    std::map<std::string, std::string> fields;
    std::size_t at = 0;
    // The last pair sets amp to body.size(), so at ends one past it and stops the loop; an empty
    // body takes one round and adds nothing.
    while (at <= body.size()) {
        auto amp = body.find('&', at);
        if (amp == std::string::npos) amp = body.size();
        const std::string pair = body.substr(at, amp - at);
        const auto eq = pair.find('=');
        if (!pair.empty()) fields[decode(pair.substr(0, eq))] = eq == std::string::npos ? "" : decode(pair.substr(eq + 1));
        at = amp + 1;
    }
    return fields;
}

// The parts' bodies of a multipart/related request: "--B\r\n" headers "\r\n\r\n" body "\r\n", closed
// by "--B--\r\n". None when it does not read as one.
std::optional<std::vector<std::string>> multipartParts(const FakeRequest& request)
{
    const std::string type = request.header("Content-Type");
    const auto at = type.find("boundary=");
    if (at == std::string::npos) return std::nullopt;
    // 9 is the length of "boundary=". The rest of the header is taken as the boundary, so it has
    // to be the last parameter and unquoted.
    const std::string delimiter = "--" + type.substr(at + 9);
    std::vector<std::string> parts;
    std::size_t pos = request.body.find(delimiter);
    while (pos != std::string::npos) {
        const std::size_t start = pos + delimiter.size();
        // "--" straight after the delimiter marks the closing line, not another part.
        if (request.body.compare(start, 2, "--") == 0) break;
        // The line break belongs to the delimiter, so it is searched for with it and stays out of
        // the part's body.
        const std::size_t next = request.body.find("\r\n" + delimiter, start);
        if (next == std::string::npos) return std::nullopt;
        const std::size_t headersEnd = request.body.find("\r\n\r\n", start);
        parts.push_back(request.body.substr(headersEnd + 4, next - headersEnd - 4));
        // Skips the "\r\n" so that pos stands on the delimiter again, as the loop expects at its
        // start.
        pos = next + 2;
    }
    return parts;
}

FakeResponse notFound()
{
    return FakeResponse::json(404, R"({"error":{"code":404,"message":"File not found"}})");
}

} // namespace

// UTC with three decimals, the fraction rounded to the nearest millisecond: 1767225601.25 gives
// "2026-01-01T00:00:01.250Z".
std::string DriveFake::timeText(double seconds)
{
    const std::time_t whole = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&whole, &tm);
    char buffer[40];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &tm);
    const int millis = static_cast<int>((seconds - whole) * 1000 + 0.5);
    char out[48];
    std::snprintf(out, sizeof out, "%s.%03dZ", buffer, millis);
    return out;
}

DriveFake::DriveFake()
{
    exchangeAnswer_ = {
        {"access_token", "access-1"},
        {"expires_in", 3600},
        {"refresh_token", "refresh-1"},
        {"scope",
         "https://www.googleapis.com/auth/drive.appdata https://www.googleapis.com/auth/drive.file"}};

    route("POST", "/token", [this](const FakeRequest& request) {
        std::lock_guard lock(mutex_);
        tokenRequest_ = formFields(request.body);
        const std::string grant = tokenRequest_["grant_type"];
        // Whatever code is sent, the prepared answer goes out. Its refresh token replaces the
        // accepted one, so after the default answer only "refresh-1" can be refreshed; an answer
        // without one leaves the earlier token valid.
        if (grant == "authorization_code") {
            if (auto token = stringForKey(exchangeAnswer_, "access_token")) accessTokens_.insert(*token);
            if (auto refresh = stringForKey(exchangeAnswer_, "refresh_token")) refreshToken_ = *refresh;
            return FakeResponse::json(200, dumpJson(exchangeAnswer_));
        }
        // Each refresh issues a new token, "access-r1", then "access-r2"; the earlier ones stay
        // accepted.
        if (grant == "refresh_token" && tokenRequest_["refresh_token"] == refreshToken_) {
            const std::string token = "access-r" + std::to_string(++issued_);
            accessTokens_.insert(token);
            return FakeResponse::json(200,
                                      dumpJson({{"access_token", token}, {"expires_in", refreshLifetime_}}));
        }
        return FakeResponse::json(400, R"({"error":"invalid_grant"})");
    });
    route("GET", "/oauth2/v2/userinfo", [this](const FakeRequest& request) {
        std::lock_guard lock(mutex_);
        if (!authorised(request)) return FakeResponse::json(401, "{}");
        if (userinfoFails_) return FakeResponse::json(500, "{}");
        return FakeResponse::json(200, dumpJson({{"email", email_}}));
    });
    // No lock here: list() and metadataOrContent() take mutex_ themselves, and locking a
    // std::mutex twice on one thread is undefined behaviour.
    route("GET", "/drive/v3/files", [this](const FakeRequest& request) { return list(request); });
    route("GET", R"(/drive/v3/files/([^/]+))", [this](const FakeRequest& request) { return metadataOrContent(request); });
    route("POST", "/drive/v3/files", [this](const FakeRequest& request) {
        std::lock_guard lock(mutex_);
        if (!authorised(request)) return FakeResponse::json(401, "{}");
        auto body = parseJson(request.body);
        if (!body) return FakeResponse::json(400, "{}");
        // The counter is shared with the uploads, so ids don't repeat across kinds: "folder1" may
        // be followed by "file2".
        const std::string id = "folder" + std::to_string(nextId_++);
        files_[id] = File{stringForKey(*body, "name").value_or(""), stringForKey(*body, "mimeType").value_or(""), "", {}, clock_ += 1};
        return FakeResponse::json(200, dumpJson({{"id", id}}));
    });
    route("PATCH", R"(/upload/drive/v3/files/([^/]+))", [this](const FakeRequest& request) {
        std::lock_guard lock(mutex_);
        if (!authorised(request)) return FakeResponse::json(401, "{}");
        auto it = files_.find(request.matches[1]);
        if (it == files_.end()) return notFound();
        if (request.param("uploadType") == std::optional<std::string>("multipart")) {
            auto parts = multipartParts(request);
            // Exactly two parts are wanted, metadata then content. A refusal returns before the
            // file or the clock is touched.
            auto metadata = parts && parts->size() == 2 ? parseJson((*parts)[0]) : std::nullopt;
            if (!metadata) return FakeResponse::json(400, "{}");
            const Json properties = objectForKey(*metadata, "appProperties");
            for (const auto& [key, value] : properties.items()) {
                // Properties are merged: null removes a key, another value sets it, and keys not
                // sent stay. With {"a":"1","b":"2"} stored, sending {"a":null} leaves {"b":"2"}.
                if (value.is_null())
                    it->second.appProperties.erase(key);
                else
                    it->second.appProperties[key] = value;
            }
            it->second.content = (*parts)[1];
        } else {
            it->second.content = request.body;
        }
        it->second.modifiedTime = clock_ += 1;
        return FakeResponse::json(200, dumpJson({{"id", it->first}, {"modifiedTime", timeText(it->second.modifiedTime)}}));
    });
    route("POST", "/upload/drive/v3/files", [this](const FakeRequest& request) {
        std::lock_guard lock(mutex_);
        if (!authorised(request)) return FakeResponse::json(401, "{}");
        // Kept before the checks below, so a test can also look at an upload that was refused.
        multipartType_ = request.header("Content-Type");
        multipartBody_ = request.body;
        const auto parts = multipartParts(request);
        if (!parts || parts->size() != 2) return FakeResponse::json(400, "{}");
        auto metadata = parseJson((*parts)[0]);
        if (!metadata) return FakeResponse::json(400, "{}");
        File file;
        file.appProperties = objectForKey(*metadata, "appProperties");
        file.name = stringForKey(*metadata, "name").value_or("");
        for (const auto& parent : arrayForKey(*metadata, "parents"))
            if (parent.is_string()) file.parents.push_back(parent.get<std::string>());
        file.content = (*parts)[1];
        file.modifiedTime = clock_ += 1;
        const std::string id = "file" + std::to_string(nextId_++);
        files_[id] = file;
        return FakeResponse::json(200, dumpJson({{"id", id}, {"modifiedTime", timeText(file.modifiedTime)}}));
    });
}

// One address serves all three services, as their paths differ. The variables stay set in the
// process afterwards.
void DriveFake::install()
{
    setenv("KAVOLI_GOOGLE_API_URL", baseUrl().c_str(), 1);
    setenv("KAVOLI_GOOGLE_OAUTH_URL", baseUrl().c_str(), 1);
    setenv("KAVOLI_GOOGLE_ACCOUNTS_URL", baseUrl().c_str(), 1);
    setenv("KAVOLI_GOOGLE_CLIENT_ID", "kavoli-test-client", 1);
}

// Reads accessTokens_ without locking, so the caller must hold mutex_. The prefix test comes first
// because substr(7) throws on a shorter header.
bool DriveFake::authorised(const FakeRequest& request) const
{
    const std::string header = request.header("Authorization");
    return header.rfind("Bearer ", 0) == 0 && accessTokens_.count(header.substr(7)) > 0;
}

// Picks the conditions it knows out of q; a condition that is absent filters nothing. Matches come
// back in one answer, in the map's text order of ids, so "file10" stands before "file2".
FakeResponse DriveFake::list(const FakeRequest& request)
{
    std::lock_guard lock(mutex_);
    if (!authorised(request)) return FakeResponse::json(401, "{}");
    const std::string q = request.param("q").value_or("");
    const bool appData = request.param("spaces") == std::optional<std::string>("appDataFolder");
    std::smatch m;
    std::optional<std::string> name, mime, parent;
    if (std::regex_search(q, m, std::regex(R"(name='([^']*)')"))) name = m[1];
    if (std::regex_search(q, m, std::regex(R"(mimeType='([^']*)')"))) mime = m[1];
    if (std::regex_search(q, m, std::regex(R"('([^']*)' in parents)"))) parent = m[1];
    const bool notTrashed = q.find("trashed=false") != std::string::npos;
    Json list = Json::array();
    for (const auto& [id, file] : files_) {
        // The two spaces exclude each other: appData files show only when "appDataFolder" is asked
        // for, and the others only when it is not.
        if (file.appData != appData || (name && file.name != *name) || (mime && file.mimeType != *mime)) continue;
        if (parent && std::find(file.parents.begin(), file.parents.end(), *parent) == file.parents.end()) continue;
        if (notTrashed && file.trashed) continue;
        list.push_back({{"id", id},
                        {"name", file.name},
                        {"modifiedTime", timeText(file.modifiedTime)},
                        {"appProperties", file.appProperties}});
    }
    return FakeResponse::json(200, dumpJson({{"files", list}}));
}

// A trashed file is still found here and says so in its metadata; only an id absent from the map
// gives 404.
FakeResponse DriveFake::metadataOrContent(const FakeRequest& request)
{
    std::lock_guard lock(mutex_);
    if (!authorised(request)) return FakeResponse::json(401, "{}");
    auto it = files_.find(request.matches[1]);
    if (it == files_.end()) return notFound();
    if (request.param("alt") == std::optional<std::string>("media")) {
        FakeResponse r;
        r.body = it->second.content;
        return r;
    }
    const File& file = it->second;
    return FakeResponse::json(200, dumpJson({{"id", it->first},
                                             {"name", file.name},
                                             {"modifiedTime", timeText(file.modifiedTime)},
                                             {"trashed", file.trashed},
                                             {"appProperties", file.appProperties},
                                             {"ownedByMe", true},
                                             {"capabilities", {{"canEdit", true}}}}));
}

std::string DriveFake::addFile(File file)
{
    std::lock_guard lock(mutex_);
    // Zero means "now" and moves the clock one second; a time given by the test is kept and leaves
    // the clock alone.
    if (file.modifiedTime == 0) file.modifiedTime = clock_ += 1;
    const std::string id = (file.mimeType.empty() ? "file" : "folder") + std::to_string(nextId_++);
    files_[id] = std::move(file);
    return id;
}

// Returns a copy, so the test can read it after the lock is released while the server goes on
// writing.
std::optional<DriveFake::File> DriveFake::file(const std::string& id) const
{
    std::lock_guard lock(mutex_);
    auto it = files_.find(id);
    if (it == files_.end()) return std::nullopt;
    return it->second;
}

// The id has to exist, as operator[] would add a blank file under an unknown one. The modification
// time stays as it was.
void DriveFake::setTrashed(const std::string& id, bool trashed)
{
    std::lock_guard lock(mutex_);
    files_[id].trashed = trashed;
}

void DriveFake::removeFile(const std::string& id)
{
    std::lock_guard lock(mutex_);
    files_.erase(id);
}

// Does not move clock_: after setting a time 100 seconds ahead of it, the next upload still gets
// clock_ + 1, an earlier time.
void DriveFake::setModifiedTime(const std::string& id, double seconds)
{
    std::lock_guard lock(mutex_);
    files_[id].modifiedTime = seconds;
}

// Both settings hold for every later request until they are set again.
void DriveFake::setExchange(Json exchangeAnswer, bool userinfoFails)
{
    std::lock_guard lock(mutex_);
    exchangeAnswer_ = std::move(exchangeAnswer);
    userinfoFails_ = userinfoFails;
}

// Applies to refresh answers only; the code exchange sends the "expires_in" of its own prepared
// answer.
void DriveFake::setRefreshLifetime(double seconds)
{
    std::lock_guard lock(mutex_);
    refreshLifetime_ = seconds;
}

// Adds to the file's own time, not to clock_: a file written at second 1 moves to 11, while the
// next upload gets 2. The appProperties keep their values, so they still describe the content
// before this write.
void DriveFake::writeAsAnotherDevice(const std::string& id, std::string content)
{
    std::lock_guard lock(mutex_);
    File& file = files_[id];
    file.content = std::move(content);
    file.modifiedTime += 10;
}

// Counts folders and trashed files too.
std::size_t DriveFake::fileCount() const
{
    std::lock_guard lock(mutex_);
    return files_.size();
}

// "First" is by text order of the ids, not by age.
std::string DriveFake::idOfFile(const std::string& name) const
{
    std::lock_guard lock(mutex_);
    for (const auto& [id, file] : files_)
        if (file.name == name && !file.trashed) return id;
    return "";
}

// Set by uploads that create a file; an update through PATCH leaves it and the body unchanged.
std::string DriveFake::lastMultipartContentType() const
{
    std::lock_guard lock(mutex_);
    return multipartType_;
}

std::string DriveFake::lastMultipartBody() const
{
    std::lock_guard lock(mutex_);
    return multipartBody_;
}

// Refused token requests are recorded as well.
std::map<std::string, std::string> DriveFake::lastTokenRequest() const
{
    std::lock_guard lock(mutex_);
    return tokenRequest_;
}
