#include "FakeHttpServer.h"

#include "HttpClient.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <regex>

namespace {

// The size check comes first because std::equal would read past the end of a shorter b. The casts
// are needed since tolower is undefined for negative char values.
bool sameIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool matches(const std::string& rule, const std::string& value)
{
    return rule == "*" || rule == value;
}

// A rule's path may end in "?name=value&...": then those parameters must be among the request's.
bool pathMatches(const std::string& rule, const httplib::Request& req)
{
    // Without a "?" the request's parameters are ignored. With one, the path part must match
    // exactly, so "*" is no wildcard there.
    const auto question = rule.find('?');
    if (question == std::string::npos) return matches(rule, req.path);
    if (rule.compare(0, question, req.path) != 0 || question != req.path.size()) return false;
    std::size_t at = question + 1;
    // For "/files?alt=media" the question mark is at 6, so at starts at 7; the only pair ends at
    // 16, at becomes 17 and the loop ends. Extra parameters in the request do no harm.
    while (at <= rule.size()) {
        auto end = rule.find('&', at);
        if (end == std::string::npos) end = rule.size();
        const std::string pair = rule.substr(at, end - at);
        const auto eq = pair.find('=');
        const std::string name = pair.substr(0, eq);
        // A parameter written without "=" must be present with an empty value.
        const std::string value = eq == std::string::npos ? "" : pair.substr(eq + 1);
        bool found = false;
        // A name may be repeated in the request; one equal value among them is enough.
        auto [from, to] = req.params.equal_range(name);
        for (auto it = from; it != to && !found; ++it)
            found = it->second == value;
        if (!found) return false;
        at = end + 1;
    }
    return true;
}

} // namespace

// Takes the last entry when a name is repeated; nullopt means absent, unlike a parameter present
// with an empty value.
std::optional<std::string> FakeRequest::param(const std::string& name) const
{
    std::optional<std::string> last;
    auto [from, to] = query.equal_range(name);
    for (auto it = from; it != to; ++it)
        last = it->second;
    return last;
}

// Returns the first header whose name matches in any case; a missing header and an empty one both
// give "".
std::string FakeRequest::header(const std::string& name) const
{
    for (const auto& [key, value] : headers)
        if (sameIgnoringCase(key, name)) return value;
    return "";
}

FakeResponse FakeResponse::json(int status, std::string body)
{
    FakeResponse r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

struct FakeHttpServer::Impl {
    std::unique_ptr<httplib::Server> server;
    // Runs the listener through a raw pointer to server, so it must be joined before server is
    // reset.
    std::thread thread;
    // Log entries of requests whose body is read after they were logged (under mutex_).
    std::map<const httplib::Request*, std::size_t> awaitingBody;
};

FakeHttpServer::FakeHttpServer() : impl_(std::make_unique<Impl>()), bodyLimit_(kHttpBodyLimit) {}

// Destroying a thread that is still joinable would terminate the program, so the listener is
// stopped and joined here.
FakeHttpServer::~FakeHttpServer()
{
    stop();
}

// A maximum below the minimum is raised to it: 0.3 and 0.1 give a fixed 0.3 seconds. Zero for both
// turns latency off, and the same seed repeats the same sequence of draws.
void FakeHttpServer::setLatency(double minSeconds, double maxSeconds, std::uint64_t seed)
{
    std::lock_guard lock(mutex_);
    latencyMin_ = minSeconds;
    latencyMax_ = std::max(minSeconds, maxSeconds);
    latencyRandom_.seed(seed);
}

// The caller holds mutex_, since each draw changes the random engine shared by the server's
// threads.
double FakeHttpServer::nextLatency()
{
    if (latencyMax_ <= 0) return 0;
    return std::uniform_real_distribution<double>(latencyMin_, latencyMax_)(latencyRandom_);
}

void FakeHttpServer::useTls(std::string certFile, std::string keyFile)
{
    certFile_ = std::move(certFile);
    keyFile_ = std::move(keyFile);
}

// Builds a new server from the stored settings. It stays local until the port is bound, so a
// failed bind leaves no server in impl_.
bool FakeHttpServer::start()
{
    stop();
    std::unique_ptr<httplib::Server> server;
    if (!certFile_.empty())
        server = std::make_unique<httplib::SSLServer>(certFile_.c_str(), keyFile_.c_str());
    else
        server = std::make_unique<httplib::Server>();
    server->set_payload_max_length(bodyLimit_);
    // One request a connection: stop() then never waits on an idle keep-alive connection.
    server->set_keep_alive_max_count(1);

    server->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        LoggedRequest logged{req.method, req.path, "", req.body, req.get_header_value("Authorization")};
        // Taken from the raw target, so the logged query keeps its percent-encoding.
        if (auto q = req.target.find('?'); q != std::string::npos) logged.rawQuery = req.target.substr(q + 1);
        // Bearer tokens are masked before logging; other authorization schemes are logged as sent.
        if (logged.authorization.rfind("Bearer ", 0) == 0) logged.authorization = "Bearer ***";
        std::unique_lock lock(mutex_);
        log_.push_back(std::move(logged));
        // Assignment replaces an entry left at the same address by an earlier request that never
        // reached a route.
        impl_->awaitingBody[&req] = log_.size() - 1;
        // Rules are tried in the order they were added, and at most one applies to a request.
        for (auto it = faults_.begin(); it != faults_.end(); ++it) {
            if (!matches(it->method, req.method) || !pathMatches(it->path, req)) continue;
            // Copied because the erase below invalidates it, while the switch still needs the
            // fault's fields.
            Fault fault = *it;
            // With a count of 2, the second match brings it to 0 and removes the rule. A count
            // that starts at 0 or less never runs out.
            if (it->remaining > 0 && --it->remaining == 0) faults_.erase(it);
            switch (fault.kind) {
            case Fault::Kind::Status:
                res.status = fault.status;
                res.set_content(fault.body, "application/json");
                return httplib::Server::HandlerResponse::Handled;
            case Fault::Kind::Drop:
                // Headers promise a body that never comes: the peer sees the connection end.
                res.set_content_provider(64, "application/json",
                                         [](size_t, size_t, httplib::DataSink&) { return false; });
                return httplib::Server::HandlerResponse::Handled;
            case Fault::Kind::Hold: {
                // Remembering the generation ties this request to the next release: held at 3, it
                // goes on once the counter is 4, and later requests wait for a later release.
                const auto generation = releaseGeneration_;
                ++held_;
                heldChanged_.notify_all();
                if (auto loop = fault.waiter.lock()) loop->post([] {});
                // The wait gives up mutex_, so other requests and the test's calls proceed
                // meanwhile. Afterwards the request goes on to its normal route.
                heldChanged_.wait(lock, [&] { return releaseGeneration_ != generation; });
                --held_;
                return httplib::Server::HandlerResponse::Unhandled;
            }
            }
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    for (const Route& r : routes_) {
        auto handler = [this, h = r.handler](const httplib::Request& req, httplib::Response& res) {
            FakeRequest fr;
            fr.method = req.method;
            fr.path = req.path;
            fr.body = req.body;
            {
                // The body arrives after routing began: the log shows it as the route read it.
                std::lock_guard lock(mutex_);
                auto it = impl_->awaitingBody.find(&req);
                if (it != impl_->awaitingBody.end()) {
                    // The index is checked against the log's present size before the entry is
                    // written.
                    if (it->second < log_.size()) log_[it->second].body = req.body;
                    impl_->awaitingBody.erase(it);
                }
            }
            for (const auto& [k, v] : req.params)
                fr.query.emplace(k, v);
            for (const auto& [k, v] : req.headers)
                fr.headers.emplace(k, v);
            for (const auto& m : req.matches)
                fr.matches.push_back(m.str());
            double latency = 0;
            {
                std::lock_guard lock(mutex_);
                latency = nextLatency();
            }
            // Half the delay falls before the handler and half after it, so with 0.2 seconds its
            // effects take place about 0.1 seconds before the answer leaves.
            const auto halfWay = std::chrono::duration<double>(latency / 2);
            if (latency > 0) std::this_thread::sleep_for(halfWay);
            FakeResponse out = h(fr);
            if (latency > 0) std::this_thread::sleep_for(halfWay);
            res.status = out.status;
            for (const auto& [k, v] : out.headers)
                res.set_header(k, v);
            if (!out.generator) return res.set_content(out.body, out.contentType.c_str());
            res.set_chunked_content_provider(out.contentType,
                                             [generate = out.generator](size_t, httplib::DataSink& sink) {
                                                 std::string piece;
                                                 // False from the generator marks the end, but the
                                                 // piece it filled in that last call is still sent
                                                 // before the stream is closed.
                                                 if (!generate(piece)) {
                                                     if (!piece.empty() && !sink.write(piece.data(), piece.size()))
                                                         return false;
                                                     sink.done();
                                                     return true;
                                                 }
                                                 return sink.write(piece.data(), piece.size());
                                             });
        };
        if (r.method == "GET")
            server->Get(r.pattern, handler);
        else if (r.method == "POST")
            server->Post(r.pattern, handler);
        else if (r.method == "PUT")
            server->Put(r.pattern, handler);
        else if (r.method == "PATCH")
            server->Patch(r.pattern, handler);
        else if (r.method == "DELETE")
            server->Delete(r.pattern, handler);
    }

    int port = port_;
    if (port == 0) {
        port = server->bind_to_any_port("127.0.0.1");
        if (port <= 0) return false;
    } else if (!server->bind_to_port("127.0.0.1", port)) {
        return false;
    }
    // Kept after stop(), so a restart listens on the same port and earlier base URLs stay valid.
    port_ = port;
    impl_->server = std::move(server);
    impl_->thread = std::thread([s = impl_->server.get()] { s->listen_after_bind(); });
    // stop() before the listener runs would miss it: wait (bounded) until it does.
    for (int i = 0; i < 5000 && !impl_->server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return impl_->server->is_running();
}

bool FakeHttpServer::start(int port)
{
    port_ = port;
    return start();
}

// Held requests are released first: each blocks a server thread, and the join could otherwise wait
// on it forever. The server is destroyed only after its thread has ended. Does nothing harmful
// when no server is running.
void FakeHttpServer::stop()
{
    releaseHeld();
    if (impl_->server) impl_->server->stop();
    if (impl_->thread.joinable()) impl_->thread.join();
    impl_->server.reset();
}

bool FakeHttpServer::running() const
{
    return impl_->server && impl_->thread.joinable();
}

// The port is known only after a successful start() when none was chosen beforehand.
std::string FakeHttpServer::baseUrl() const
{
    return std::string(certFile_.empty() ? "http" : "https") + "://127.0.0.1:" + std::to_string(port_);
}

void FakeHttpServer::route(const std::string& method, const std::string& pattern, Handler handler)
{
    routes_.push_back({method, pattern, std::move(handler)});
}

// Applies to a running server at once and is kept for later starts.
void FakeHttpServer::setBodyLimit(std::size_t bytes)
{
    bodyLimit_ = bytes;
    if (impl_->server) impl_->server->set_payload_max_length(bytes);
}

void FakeHttpServer::addFault(Fault fault)
{
    std::lock_guard lock(mutex_);
    faults_.push_back(std::move(fault));
}

void FakeHttpServer::failWith(const std::string& method, const std::string& path, int status,
                              std::string body, int times)
{
    addFault({Fault::Kind::Status, method, path, status, std::move(body), times});
}

void FakeHttpServer::holdAnswers(const std::string& method, const std::string& path, int times)
{
    addFault({Fault::Kind::Hold, method, path, 0, "", times, RunLoop::mainPointer()});
}

void FakeHttpServer::dropConnection(const std::string& method, const std::string& path, int times)
{
    addFault({Fault::Kind::Drop, method, path, 0, "", times});
}

void FakeHttpServer::clearFaults()
{
    std::lock_guard lock(mutex_);
    faults_.clear();
}

// Frees the requests held now without removing their rules, so a Hold rule with matches left
// catches the next request. heldCount() falls only as each freed thread wakes.
void FakeHttpServer::releaseHeld()
{
    std::lock_guard lock(mutex_);
    ++releaseGeneration_;
    heldChanged_.notify_all();
}

std::size_t FakeHttpServer::heldCount() const
{
    std::lock_guard lock(mutex_);
    return held_;
}

// Returns false if fewer than count requests are held when the time is up.
bool FakeHttpServer::waitForHeld(std::size_t count, double seconds) const
{
    std::unique_lock lock(mutex_);
    return heldChanged_.wait_for(lock, std::chrono::duration<double>(seconds),
                                 [&] { return held_ >= count; });
}

std::vector<LoggedRequest> FakeHttpServer::requestLog() const
{
    std::lock_guard lock(mutex_);
    return log_;
}

// The stored indexes point into the log, so they are dropped with it; a request still in progress
// then finds no entry and its body is not recorded.
void FakeHttpServer::clearLog()
{
    std::lock_guard lock(mutex_);
    log_.clear();
    impl_->awaitingBody.clear();
}

// Compares exactly, without wildcards, and against the path without its query. Requests answered
// by a fault count too, as they are logged first.
std::size_t FakeHttpServer::countOf(const std::string& method, const std::string& path) const
{
    std::lock_guard lock(mutex_);
    return std::count_if(log_.begin(), log_.end(),
                         [&](const LoggedRequest& r) { return r.method == method && r.path == path; });
}
