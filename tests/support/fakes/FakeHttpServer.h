#pragma once
// A real HTTP server on 127.0.0.1 (ephemeral port) for tests, with in-memory state kept by the
// subclass, a request log (Authorization masked) and fault rules by method and path: a status
// with a body, an answer held until the test releases it, a dropped connection; n times or always.
// stop() releases held answers first; start() again listens on the same port.

#include "RunLoop.h"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct FakeRequest {
    std::string method;
    std::string path;                              // without the query
    std::multimap<std::string, std::string> query; // decoded query parameters
    std::multimap<std::string, std::string> headers;
    std::string body;
    std::vector<std::string> matches; // the route pattern's groups, [0] the whole path

    // The last value of query parameter name, or nullopt.
    std::optional<std::string> param(const std::string& name) const;
    // The first value of header name (case-insensitive), or "".
    std::string header(const std::string& name) const;
};

struct FakeResponse {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
    // When set, the body is sent chunked, one piece a call, in place of body: the generator fills
    // the piece (it may sleep first, to drip) and answers false when the body is complete. Sending
    // also ends when the peer has gone; keep the generator itself bounded.
    std::function<bool(std::string& piece)> generator;

    // A JSON answer with status.
    static FakeResponse json(int status, std::string body);
};

struct LoggedRequest {
    std::string method, path, rawQuery, body;
    std::string authorization; // "Bearer ***" when a bearer token came, else the header or ""
};

class FakeHttpServer {
  public:
    using Handler = std::function<FakeResponse(const FakeRequest&)>;
    static constexpr int kAlways = -1;

    FakeHttpServer();
    virtual ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    // Serves TLS with the PEM certificate and key files from the next start() on.
    void useTls(std::string certFile, std::string keyFile);
    // Listens on 127.0.0.1: an ephemeral port the first time, the same port afterwards.
    bool start();
    // Listens on 127.0.0.1:port (a trial by hand picks its port).
    bool start(int port);
    // Releases held answers, closes the listener and waits for its threads.
    void stop();
    bool running() const;
    int port() const { return port_; }
    // "http://127.0.0.1:<port>" (https with TLS).
    std::string baseUrl() const;

    // Answers method (exact) on paths matching the regular expression pattern.
    void route(const std::string& method, const std::string& pattern, Handler handler);
    // Largest accepted request body; a bigger one gets 413.
    void setBodyLimit(std::size_t bytes);
    // Real time added to every routed request from now on, drawn evenly from [minSeconds,
    // maxSeconds] by a generator seeded with seed: half before the request is handled, half after
    // (the way there and back). 0 and 0 turns it off.
    void setLatency(double minSeconds, double maxSeconds, std::uint64_t seed = 1);

    // Fault rules, matched on method and exact path ("*" matches any), first added first. A path
    // may end in "?name=value&...": then the request must carry those query parameters too.
    void failWith(const std::string& method, const std::string& path, int status, std::string body,
                  int times = kAlways);
    void holdAnswers(const std::string& method, const std::string& path, int times = kAlways);
    void dropConnection(const std::string& method, const std::string& path, int times = kAlways);
    void clearFaults();
    // Lets every held request go on to its normal answer.
    void releaseHeld();
    std::size_t heldCount() const;
    // Waits in real time, at most seconds, until count requests are held.
    bool waitForHeld(std::size_t count, double seconds = 5) const;

    std::vector<LoggedRequest> requestLog() const;
    void clearLog();
    // Requests logged for method and path.
    std::size_t countOf(const std::string& method, const std::string& path) const;

  private:
    struct Fault {
        enum class Kind { Status, Hold, Drop } kind;
        std::string method, path;
        int status = 0;
        std::string body;
        int remaining = kAlways;
        // Hold: the main loop of the test that asked, woken when an answer is held, so that its
        // runUntil sees the held answer at once rather than when it runs out of time.
        std::weak_ptr<RunLoop> waiter;
    };
    struct Route {
        std::string method, pattern;
        Handler handler;
    };
    struct Impl;

    void addFault(Fault fault);

    std::unique_ptr<Impl> impl_;
    mutable std::mutex mutex_;
    mutable std::condition_variable heldChanged_;
    std::vector<Route> routes_;
    std::vector<Fault> faults_;
    std::vector<LoggedRequest> log_;
    std::size_t held_ = 0;
    std::uint64_t releaseGeneration_ = 0;
    std::size_t bodyLimit_;
    double latencyMin_ = 0, latencyMax_ = 0;
    std::mt19937_64 latencyRandom_;
    // The latency of the next request (under mutex_).
    double nextLatency();
    int port_ = 0;
    std::string certFile_, keyFile_;
};
