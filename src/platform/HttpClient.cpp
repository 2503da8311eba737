/*
 * Sends HTTP requests from one worker thread that drives libcurl's multi interface and posts each
 * outcome to a run loop. send checks a request and queues it; the worker gives it an easy handle,
 * runs it beside the others and finishes it through deliverLocked, as refusals are too. One mutex
 * guards the queue, the flags and the generation number, which a cancel raises so that older
 * answers are dropped; the active list belongs to the worker. The callbacks collect headers and
 * body, and record the progress from which the worker judges timeouts. Methods ending in Locked
 * need the mutex held.
 */
#include "HttpClient.h"

#include "BackgroundWork.h"

#include "Log.h"
#include "RunLoop.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t)
{
    return std::chrono::duration<double>(Clock::now() - t).count();
}

bool equalsIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool loggingEnabled()
{
    const char* v = std::getenv("KAVOLI_HTTP_LOG");
    return v && std::strcmp(v, "1") == 0;
}

constexpr bool kLoopbackOnly =
#ifdef KAVOLI_HTTP_LOOPBACK_ONLY
    true;
#else
    false;
#endif

bool isLoopbackAddress(const sockaddr* addr)
{
    if (addr->sa_family == AF_INET) {
        auto* in = reinterpret_cast<const sockaddr_in*>(addr);
        // After ntohl the first octet is the top byte, so the whole 127 block counts as loopback,
        // not just its first address.
        return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    }
    if (addr->sa_family == AF_INET6) {
        auto* in6 = reinterpret_cast<const sockaddr_in6*>(addr);
        return IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr);
    }
    return false;
}

// The test build refuses every socket that would leave this machine, whatever the name resolved to.
curl_socket_t openLoopbackSocketOnly(void*, curlsocktype, curl_sockaddr* address)
{
    if (!isLoopbackAddress(&address->addr)) return CURL_SOCKET_BAD;
    return socket(address->family, address->socktype, address->protocol);
}

// Folds libcurl's codes into the few kinds the user is told about. Codes not listed, such as a
// receive error or an empty reply, become ConnectionLost; finish handles refused redirects and
// oversized bodies before it asks here.
HttpError::Kind kindOfCurlCode(CURLcode code)
{
    using K = HttpError::Kind;
    switch (code) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return K::CannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
        return K::TimedOut;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_USE_SSL_FAILED:
        return K::SecureConnection;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_TOO_MANY_REDIRECTS:
        return K::InvalidAddress;
    default:
        return K::ConnectionLost;
    }
}

struct ParsedUrl {
    std::string scheme, host, path;
};

// The host and port (the scheme's default when none is written) of location, read against base
// as a browser would read it; nullopt when it does not form an address.
std::optional<std::pair<std::string, std::string>> hostAndPort(const std::string& base, const std::string& location)
{
    CURLU* u = curl_url();
    if (!u) return std::nullopt;
    std::optional<std::pair<std::string, std::string>> result;
    // The second set resolves location against the URL already in u: "/y" on an https base without
    // a port keeps the host and gives port "443". An empty location skips it and yields the base's
    // own pair.
    if (curl_url_set(u, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
        (location.empty() || curl_url_set(u, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK)) {
        char *host = nullptr, *port = nullptr;
        if (curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK)
            result = std::pair{std::string(host), std::string(port)};
        curl_free(host);
        curl_free(port);
    }
    curl_url_cleanup(u);
    return result;
}

std::optional<ParsedUrl> parseUrl(const std::string& url)
{
    CURLU* u = curl_url();
    if (!u) return std::nullopt;
    std::optional<ParsedUrl> result;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char *scheme = nullptr, *host = nullptr, *path = nullptr;
        if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_PATH, &path, 0) == CURLUE_OK)
            result = ParsedUrl{scheme, host, path};
        curl_free(scheme);
        curl_free(host);
        curl_free(path);
    }
    curl_url_cleanup(u);
    return result;
}

} // namespace

HttpError HttpError::make(Kind kind)
{
    switch (kind) {
    case Kind::CannotConnect:
        return {kind, "Không kết nối được máy chủ"};
    case Kind::TimedOut:
        return {kind, "Máy chủ không phản hồi (quá thời gian chờ)"};
    case Kind::SecureConnection:
        return {kind, "Kết nối bảo mật không hợp lệ"};
    case Kind::InvalidAddress:
        return {kind, "Địa chỉ máy chủ không hợp lệ"};
    case Kind::ConnectionLost:
        return {kind, "Mất kết nối với máy chủ"};
    case Kind::TooLarge:
        return {kind, "Dữ liệu nhận về quá lớn"};
    }
    return {Kind::ConnectionLost, "Mất kết nối với máy chủ"};
}

std::optional<std::string> HttpResponse::header(const std::string& name) const
{
    // The first match wins when a name is repeated; onHeader clears the list at each status line,
    // so only the last response's headers are here.
    for (const auto& [key, value] : headers)
        if (equalsIgnoringCase(key, name)) return value;
    return std::nullopt;
}

bool isSafeHeaderValue(std::string_view text)
{
    return std::none_of(text.begin(), text.end(), [](char c) {
        // Control characters are refused, among them CR, LF, NUL and tab. The unsigned cast lets
        // bytes from 0x80 up, such as UTF-8 text, pass instead of looking negative and so below
        // 0x20.
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

bool isLoopbackHost(const std::string& hostText)
{
    std::string host = hostText;
    // curl_url_get returns an IPv6 host in brackets, which inet_pton does not accept.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (equalsIgnoringCase(host, "localhost")) return true;
    in_addr v4{};
    // No name is resolved here: apart from localhost, only a literal address can be loopback.
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

struct HttpClient::Impl {
    // One request from send to its completion. It is held by unique_ptr because libcurl keeps its
    // address as callback data, so it must not move while the easy handle lives.
    struct Transfer {
        HttpRequest request;
        Completion completion;
        std::shared_ptr<RunLoop> loop;
        // Impl::generation at send time; a different value later means the request was cancelled.
        std::uint64_t generation = 0;
        ParsedUrl where;
        CURL* easy = nullptr;
        curl_slist* headerList = nullptr;
        HttpResponse response;
        // Copied at send, so changing the limit affects later requests only; it bounds the
        // request's body as well as the answer's.
        std::size_t limit = kHttpBodyLimit;
        bool tooLarge = false;
        std::size_t downloaded = 0; // the body's size, also once it is let go
        Clock::time_point started = Clock::now();
        Clock::time_point lastActivity = Clock::now();
        curl_off_t lastUp = 0, lastDown = 0;
        bool connected = false;
        // The low-speed window: bytes moved so far (growth of either counter), and samples of that
        // count from the end of the answer's headers on, at most about 64 a window.
        curl_off_t moved = 0;
        double lowSpeedWindow = kHttpLowSpeedWindowSeconds;
        std::size_t lowSpeedMinimum = kHttpLowSpeedMinimumBytes;
        std::deque<std::pair<Clock::time_point, curl_off_t>> movedSamples;
        // The header block being read: its status and first Location.
        long blockStatus = 0;
        std::optional<std::string> blockLocation;
        bool redirectRefused = false;
    };

    mutable std::mutex mutex;
    std::deque<std::unique_ptr<Transfer>> queued;
    std::list<std::unique_ptr<Transfer>> active; // worker thread only
    std::uint64_t generation = 0;
    bool cancelRequested = false;
    bool stopping = false;
    std::atomic<std::size_t> inFlight{0};
    std::atomic<std::size_t> bodyLimit{kHttpBodyLimit};
    std::mutex lowSpeedMutex;
    double lowSpeedWindow = kHttpLowSpeedWindowSeconds;
    std::size_t lowSpeedMinimum = kHttpLowSpeedMinimumBytes;
    CURLM* multi = nullptr;
    std::thread worker;

    // The order matters: set stopping, wake the poll, join, and only then clean up the multi
    // handle the worker was using. Transfers unfinished by then are released without calling their
    // completions.
    ~Impl()
    {
        if (worker.joinable()) {
            {
                std::lock_guard lock(mutex);
                stopping = true;
            }
            curl_multi_wakeup(multi);
            worker.join();
        }
        if (multi) curl_multi_cleanup(multi);
    }

    // Does its work on the first accepted request; a client that never sends one starts no thread.
    // The multi handle is made before the thread, which uses it at once.
    void startWorkerLocked()
    {
        if (worker.joinable()) return;
        static std::once_flag global;
        std::call_once(global, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        multi = curl_multi_init();
        worker = std::thread([this] { run(); });
    }

    // Posts the outcome to the sender's loop unless a cancel came in between. Caller holds mutex.
    void deliverLocked(Transfer& t)
    {
        // A cancel has already set inFlight to 0, so an old transfer must neither count down nor
        // answer.
        if (t.generation != generation) return;
        if (loggingEnabled()) {
            char line[512];
            // The path is logged without its query. Parsing may have emptied the body, so the
            // larger of downloaded and what is left gives its size.
            std::snprintf(line, sizeof line, "HTTP %s %s %s %ld up=%zu down=%zu %.0f ms",
                          t.request.method.c_str(), t.where.host.c_str(), t.where.path.c_str(),
                          t.response.status, t.request.body.size(), std::max(t.downloaded, t.response.body.size()),
                          secondsSince(t.started) * 1000);
            logLine(line);
        }
        auto completion = std::make_shared<Completion>(std::move(t.completion));
        auto response = std::make_shared<HttpResponse>(std::move(t.response));
        const std::uint64_t sentIn = t.generation;
        t.loop->post([this, completion, response, sentIn] {
            {
                std::lock_guard lock(mutex);
                // Asked again on the loop, since a cancel may come between the post and now.
                if (sentIn != generation) return;
                --inFlight;
            }
            // Runs after the mutex is let go, so a completion may call send, which locks it again.
            if (*completion) (*completion)(std::move(*response));
        });
    }

    // Starts from a blank response, so a failed transfer shows no partial body, headers or status.
    void failLocked(Transfer& t, HttpError::Kind kind)
    {
        t.response = HttpResponse{};
        t.response.error = HttpError::make(kind);
        deliverLocked(t);
    }

    // libcurl calls this with pieces of the body; returning anything other than n ends the
    // transfer with an error. tooLarge records the reason, which finish checks before the curl
    // code. This covers answers without an announced length, which CURLOPT_MAXFILESIZE_LARGE
    // cannot refuse up front.
    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user)
    {
        auto* t = static_cast<Transfer*>(user);
        const std::size_t n = size * count;
        if (t->response.body.size() + n > t->limit) {
            t->tooLarge = true;
            return 0; // aborts the transfer
        }
        if (t->response.body.empty()) {
            // A body of announced length is held in one block of its size (with room for a
            // parser's padding), not grown by doubling, which would hold up to three times it.
            curl_off_t announced = -1;
            curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
            if (announced > 0 && static_cast<std::uint64_t>(announced) <= t->limit)
                t->response.body.reserve(static_cast<std::size_t>(announced) + kJsonParsePadding);
        }
        t->response.body.append(data, n);
        return n;
    }

    // Gets one header line per call, also for interim answers and redirects. A status line starts
    // a new block, a line with a colon adds to it, and the empty line closes it.
    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user)
    {
        auto* t = static_cast<Transfer*>(user);
        const std::size_t n = size * count;
        std::string line(data, n);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        if (line.rfind("HTTP/", 0) == 0) {
            t->response.headers.clear(); // a new response (after a redirect or a 100)
            const auto space = line.find(' ');
            t->blockStatus = space == std::string::npos ? 0 : std::strtol(line.c_str() + space + 1, nullptr, 10);
            t->blockLocation.reset();
        } else if (auto colon = line.find(':'); colon != std::string::npos) {
            std::string value = line.substr(colon + 1);
            // An all-blank value becomes empty: erase(0, npos) clears it, then npos + 1 wraps to 0
            // and the second erase has nothing left to remove.
            value.erase(0, value.find_first_not_of(" \t"));
            value.erase(value.find_last_not_of(" \t") + 1);
            std::string name = line.substr(0, colon);
            if (!t->blockLocation && equalsIgnoringCase(name, "Location")) t->blockLocation = value;
            t->response.headers.emplace_back(std::move(name), std::move(value));
        } else if (line.empty()) {
            return endOfHeaders(*t) ? n : 0;
        }
        return n;
    }

    // At the end of a header block: refuses a redirect that would carry the request's body to
    // another host or port (false aborts the transfer), and starts the low-speed window.
    static bool endOfHeaders(Transfer& t)
    {
        // Any 3xx with a Location counts, whatever libcurl would do with the body for that status.
        // Requests without a body follow redirects under the limits set in prepare.
        if (!t.request.body.empty() && t.blockStatus >= 300 && t.blockStatus < 400 && t.blockLocation) {
            char* current = nullptr;
            curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &current);
            const std::string base = current ? current : t.request.url;
            const auto from = hostAndPort(base, "");
            const auto to = hostAndPort(base, *t.blockLocation);
            // A change of scheme alone fails too when no port is written: http to https moves the
            // default from 80 to 443.
            if (!from || !to || !equalsIgnoringCase(from->first, to->first) || from->second != to->second) {
                t.redirectRefused = true;
                return false;
            }
        }
        // One sample at this moment, so the time spent uploading or waiting for the answer does
        // not count; a further header block starts over.
        t.movedSamples.assign(1, {Clock::now(), t.moved});
        return true;
    }

    // True when a whole low-speed window has passed since the answer's headers and the last such
    // window moved fewer bytes than its minimum.
    static bool movingTooSlowly(Transfer& t, Clock::time_point now)
    {
        if (t.movedSamples.empty()) return false; // no headers yet: the idle limit applies alone
        const auto window = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(t.lowSpeedWindow));
        // Samples only growth, and at least a 64th of a window apart: a 64 s window gives at most
        // one a second, which bounds the list.
        if (t.moved != t.movedSamples.back().second && now - t.movedSamples.back().first >= window / 64)
            t.movedSamples.emplace_back(now, t.moved);
        const auto cutoff = now - window;
        if (t.movedSamples.front().first > cutoff) return false;
        // Keeps the newest sample at or before the cutoff as the front. With a 64 s window at 100
        // s the cutoff is 36 s: of samples at 10, 30 and 40, the first goes and 30 stays, so the
        // growth is measured over 70 s, never less than a window.
        while (t.movedSamples.size() > 1 && t.movedSamples[1].first <= cutoff)
            t.movedSamples.pop_front();
        return static_cast<std::size_t>(t.moved - t.movedSamples.front().second) < t.lowSpeedMinimum;
    }

    // libcurl calls this also when nothing moved, so only a changed counter refreshes
    // lastActivity. A fall is a change but adds nothing to moved: down going from 100 to 0 and
    // then to 30 after a redirect adds 0 and then 30.
    static int onProgress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up)
    {
        auto* t = static_cast<Transfer*>(user);
        if (down != t->lastDown || up != t->lastUp) {
            // Each request of a redirect counts from 0 again: only growth is bytes moved.
            t->moved += std::max<curl_off_t>(0, down - t->lastDown) + std::max<curl_off_t>(0, up - t->lastUp);
            t->lastDown = down;
            t->lastUp = up;
            t->lastActivity = Clock::now();
        }
        return 0;
    }

    // Configures the easy handle; false when it could not be made.
    bool prepare(Transfer& t)
    {
        CURL* e = curl_easy_init();
        if (!e) return false;
        t.easy = e;
        const HttpRequest& r = t.request;
        curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
        curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
        // Narrower than the first request's set: a redirect to plain http is refused, on loopback
        // too.
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        curl_easy_setopt(e, CURLOPT_UNRESTRICTED_AUTH, 0L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!r.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, r.caFile.c_str());
        // An empty string, unlike an unset option, also overrides the proxy environment variables.
        if (kLoopbackOnly || isLoopbackHost(t.where.host)) curl_easy_setopt(e, CURLOPT_PROXY, "");
        if (kLoopbackOnly) curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, openLoopbackSocketOnly);
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(r.connectTimeout * 1000));
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
        curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, onProgress);
        curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.limit));

        // A GET with a body takes the last branch, where CUSTOMREQUEST puts its method name in
        // place of libcurl's POST.
        if (r.method == "GET" && r.body.empty()) {
            curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        } else if (r.method == "HEAD") {
            curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
        } else {
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
            // Not copied by libcurl: request.body must stay unchanged until release.
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body.data());
            if (r.method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
        }

        bool hasContentType = false;
        for (const auto& [name, value] : r.headers) {
            if (equalsIgnoringCase(name, "Content-Type")) hasContentType = true;
            t.headerList = curl_slist_append(t.headerList, (name + ": " + value).c_str());
        }
        // libcurl would add a form content type and a 100-continue wait of its own.
        if (!hasContentType) t.headerList = curl_slist_append(t.headerList, "Content-Type:");
        // A name with a colon and no value tells libcurl to leave that header out.
        t.headerList = curl_slist_append(t.headerList, "Expect:");
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList);
        return true;
    }

    // Also serves a transfer whose prepare failed or that was never added, and a second call finds
    // both pointers null. The handle leaves the multi before its cleanup, and the list is freed
    // only after the handle that points to it.
    void release(Transfer& t)
    {
        if (t.easy) {
            curl_multi_remove_handle(multi, t.easy);
            curl_easy_cleanup(t.easy);
            t.easy = nullptr;
        }
        curl_slist_free_all(t.headerList);
        t.headerList = nullptr;
    }

    // Turns a finished handle into an answer; the easy handle must still be alive for its status.
    // Reasons recorded by the callbacks come before the curl code, since an aborting callback
    // shows up there only as a write error. An HTTP status such as 404 is still a delivered
    // response, not a failure.
    void finish(Transfer& t, CURLcode code)
    {
        long status = 0;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
        // Parsed before the lock, so that the main thread's sends never wait for a parse.
        if (code == CURLE_OK && !t.tooLarge && t.request.parseJsonBody && !t.response.body.empty()) {
            t.downloaded = t.response.body.size();
            try {
                // An answer whose value would take more memory than its kind ever does is answered
                // as unreadable before it is built.
                JsonParseNotes notes;
                notes.treeLimit = jsonAnswerTreeLimit(t.downloaded);
                // An answer let go once parsed is read without a second copy of it beside the tree.
                if (t.request.dropBodyOnceParsed)
                    t.response.json = parseJsonConsuming(t.response.body, &notes);
                else
                    t.response.json = parseJson(t.response.body, &notes);
            } catch (const std::bad_alloc&) {
                t.response.json.reset(); // too large to hold parsed: answered as unreadable
            }
        }
        std::lock_guard lock(mutex);
        if (t.redirectRefused) {
            failLocked(t, HttpError::Kind::InvalidAddress);
        } else if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
            failLocked(t, HttpError::Kind::TooLarge);
        } else if (code != CURLE_OK) {
            failLocked(t, kindOfCurlCode(code));
        } else {
            t.response.status = status;
            deliverLocked(t);
        }
    }

    // The worker's loop: take new work, apply a cancel, start transfers, let libcurl act, finish
    // what is done, then time out what stalls. The mutex is not held during curl_multi_perform or
    // the poll, so send does not wait for the network.
    void run()
    {
        for (;;) {
            std::deque<std::unique_ptr<Transfer>> incoming;
            bool cancel = false;
            {
                std::lock_guard lock(mutex);
                if (stopping) break;
                // Taken together with the cancel flag: a cancel empties queued, so whatever is
                // here was sent after it and survives, while the cancel applies to active.
                incoming.swap(queued);
                cancel = std::exchange(cancelRequested, false);
            }
            if (cancel) {
                for (auto& t : active)
                    release(*t);
                active.clear();
            }
            for (auto& t : incoming) {
                if (!prepare(*t) || curl_multi_add_handle(multi, t->easy) != CURLM_OK) {
                    release(*t);
                    std::lock_guard lock(mutex);
                    failLocked(*t, HttpError::Kind::ConnectionLost);
                    continue;
                }
                active.push_back(std::move(t));
            }

            int running = 0;
            curl_multi_perform(multi, &running);
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
                if (msg->msg != CURLMSG_DONE) continue;
                Transfer* done = nullptr;
                curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &done);
                // Copied now, because msg is not valid once release removes the handle.
                const CURLcode code = msg->data.result;
                auto it =
                    std::find_if(active.begin(), active.end(), [&](auto& p) { return p.get() == done; });
                if (it == active.end()) continue;
                finish(**it, code);
                release(**it);
                active.erase(it);
            }
            for (auto it = active.begin(); it != active.end();) {
                Transfer& t = **it;
                if (!t.connected) {
                    // Connecting has its own limit (libcurl's); idleness counts from the connection.
                    curl_off_t connectTime = 0;
                    curl_easy_getinfo(t.easy, CURLINFO_CONNECT_TIME_T, &connectTime);
                    if (connectTime > 0) {
                        t.connected = true;
                        t.lastActivity = Clock::now();
                    }
                }
                // One second above libcurl's own connect limit, so that libcurl's error normally
                // comes first: with connectTimeout 10, libcurl gives up at 10 s and this check at
                // 11 s.
                const double allowed = t.connected ? t.request.idleTimeout : t.request.connectTimeout + 1;
                const auto now = Clock::now();
                if (std::chrono::duration<double>(now - t.lastActivity).count() > allowed ||
                    movingTooSlowly(t, now)) {
                    {
                        std::lock_guard lock(mutex);
                        failLocked(t, HttpError::Kind::TimedOut);
                    }
                    release(t);
                    it = active.erase(it);
                } else {
                    ++it;
                }
            }
            // While transfers run, the 20 ms cap keeps the timeout checks above going even when no
            // socket stirs; when idle, curl_multi_wakeup ends the longer wait as soon as there is
            // work.
            curl_multi_poll(multi, nullptr, 0, active.empty() ? 1000 : 20, nullptr);
        }
        for (auto& t : active)
            release(*t);
        active.clear();
    }
};

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {}
HttpClient::~HttpClient() = default;

HttpClient& HttpClient::shared()
{
    static HttpClient client;
    return client;
}

// A refused request still answers through the loop, like any other. The checks run with the mutex
// held because failLocked needs it; the generation is read under it too, so a cancel falls either
// before or after this request.
void HttpClient::send(HttpRequest request, Completion completion)
{
    auto t = std::make_unique<Impl::Transfer>();
    t->request = std::move(request);
    t->completion = std::move(completion);
    t->loop = RunLoop::mainPointer();
    t->limit = impl_->bodyLimit.load();
    {
        std::lock_guard lock(impl_->lowSpeedMutex);
        t->lowSpeedWindow = impl_->lowSpeedWindow;
        t->lowSpeedMinimum = impl_->lowSpeedMinimum;
    }
    ++impl_->inFlight;

    std::lock_guard lock(impl_->mutex);
    t->generation = impl_->generation;
    auto parsed = parseUrl(t->request.url);
    if (parsed) t->where = *parsed;
    // Refused before any connection: a malformed address, another scheme, plain http beyond loopback.
    const bool loopback = parsed && isLoopbackHost(parsed->host);
    const bool schemeAllowed = parsed && (equalsIgnoringCase(parsed->scheme, "https") ||
                                          (equalsIgnoringCase(parsed->scheme, "http") && loopback));
    if (!schemeAllowed) {
        impl_->failLocked(*t, HttpError::Kind::InvalidAddress);
        return;
    }
    // A value with a line break would add header lines of its own making.
    const bool headersSafe = std::all_of(t->request.headers.begin(), t->request.headers.end(), [](const auto& h) {
        return !h.first.empty() && isSafeHeaderValue(h.first) && isSafeHeaderValue(h.second);
    });
    if (!headersSafe) {
        impl_->failLocked(*t, HttpError::Kind::InvalidAddress);
        return;
    }
    if (kLoopbackOnly && !loopback) {
        impl_->failLocked(*t, HttpError::Kind::CannotConnect);
        return;
    }
    if (t->request.body.size() > t->limit) {
        impl_->failLocked(*t, HttpError::Kind::TooLarge);
        return;
    }
    impl_->startWorkerLocked();
    impl_->queued.push_back(std::move(t));
    curl_multi_wakeup(impl_->multi);
}

// An answer counts until its callback starts on the loop, not just until the transfer ends.
std::size_t HttpClient::inFlightCount() const
{
    return impl_->inFlight.load() + BackgroundWork::pendingCount();
}

// Raises the generation so that answers already posted are dropped when the loop reaches them.
// Queued transfers go here, while active ones are left to the worker, which owns their handles. No
// completion is called for the HTTP requests dropped.
void HttpClient::cancelAllForTesting()
{
    std::lock_guard lock(impl_->mutex);
    ++impl_->generation;
    impl_->inFlight = 0;
    BackgroundWork::cancelAllForTesting();
    impl_->queued.clear();
    impl_->cancelRequested = true;
    if (impl_->multi) curl_multi_wakeup(impl_->multi);
}

void HttpClient::setBodyLimitForTesting(std::size_t bytes)
{
    // 0 brings the default back. send copies the value, so requests already sent keep theirs.
    impl_->bodyLimit = bytes ? bytes : kHttpBodyLimit;
}

void HttpClient::setLowSpeedLimitForTesting(double windowSeconds, std::size_t minimumBytes)
{
    std::lock_guard lock(impl_->lowSpeedMutex);
    impl_->lowSpeedWindow = windowSeconds > 0 ? windowSeconds : kHttpLowSpeedWindowSeconds;
    impl_->lowSpeedMinimum = minimumBytes > 0 ? minimumBytes : kHttpLowSpeedMinimumBytes;
}
