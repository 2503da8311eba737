#pragma once
// The app's one HTTP client: requests run on a worker thread (libcurl), and each completion is
// posted to the run loop that was the main loop when the request was sent.
//
// Safe by default: https only, or plain http to a loopback host; the TLS peer and host name are
// verified; redirects are followed over https only, at most 5, and the Authorization header never
// goes to another host; a request with a body follows a redirect only to its own host and port;
// a header holding a control character is never sent; no proxy for loopback. Connecting may take
// connectTimeout seconds; a transfer is aborted after idleTimeout seconds without a byte moving,
// and once the answer's headers are in, whenever a low-speed window passes with fewer bytes moved
// than its minimum (a server that drips its answer).
// Builds with KAVOLI_HTTP_LOOPBACK_ONLY (the test build) never open a connection beyond loopback.
// With KAVOLI_HTTP_LOG=1 every request logs one line: method, host, path, status, sizes and time,
// never a header, a query or a body.

#include "Json.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Largest request or response body, in bytes; the servers' own limit is the same.
inline constexpr std::size_t kHttpBodyLimit = std::size_t(256) * 1024 * 1024;
// After the answer's headers, every window of this many seconds must move at least this many bytes.
inline constexpr double kHttpLowSpeedWindowSeconds = 30;
inline constexpr std::size_t kHttpLowSpeedMinimumBytes = 1024;

struct HttpError {
    enum class Kind { CannotConnect, TimedOut, SecureConnection, InvalidAddress, ConnectionLost, TooLarge };
    Kind kind = Kind::ConnectionLost;
    std::string description; // the Vietnamese text shown to the user

    // The error of kind with its Vietnamese text.
    static HttpError make(Kind kind);
};

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    HttpHeaders headers;
    std::string body;
    double connectTimeout = 30; // seconds to establish the connection
    double idleTimeout = 30;    // seconds without a byte moving before the transfer is aborted
    std::string caFile;         // extra trusted certificates (PEM) in place of the system's; tests only
    // The worker parses a non-empty answer body (parseJson) into HttpResponse::json before the
    // completion is posted, so a large answer costs the main thread nothing to read.
    bool parseJsonBody = false;
    // With parseJsonBody: once the body parsed, it is let go (left empty), so that a large answer
    // is not held twice.
    bool dropBodyOnceParsed = false;
};

struct HttpResponse {
    long status = 0;     // 0 when no response arrived
    HttpHeaders headers; // of the final response, names as sent
    std::string body;
    std::optional<HttpError> error; // a transport error; HTTP statuses are not errors here
    std::optional<Json> json;       // the parsed body, when the request asked for it and it parsed

    // The first header named name (case-insensitive), or nullopt.
    std::optional<std::string> header(const std::string& name) const;
};

class HttpClient {
  public:
    using Completion = std::function<void(HttpResponse)>;

    // The process-wide client; its worker thread starts with the first request.
    static HttpClient& shared();

    // Starts request; completion runs once, on the loop that was main when send was called.
    void send(HttpRequest request, Completion completion);
    // Requests sent whose completion has not yet run, with the BackgroundWork still to come back.
    std::size_t inFlightCount() const;
    // Aborts every transfer and drops every completion not yet run, so none reaches a later test.
    void cancelAllForTesting();
    // Replaces the body limit (0 restores kHttpBodyLimit), so tests need not move 256 MiB.
    void setBodyLimitForTesting(std::size_t bytes);
    // Replaces the low-speed window and its minimum for requests sent from now on (0 restores
    // the defaults), so a test of a dripping server need not wait 30 s.
    void setLowSpeedLimitForTesting(double windowSeconds, std::size_t minimumBytes);

    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// True for 127.0.0.0/8, ::1 (with or without brackets) and "localhost".
bool isLoopbackHost(const std::string& host);

// True when text holds no control character (below 0x20, or 0x7F): it can stand in a header
// without starting another header line. Tokens from a server are checked with it before use.
bool isSafeHeaderValue(std::string_view text);
