/*
 * Drives the shared HTTP client against fake servers on loopback and checks what reaches the
 * completion: status, headers, body, parsed JSON or a kind of error. Most tests build a request
 * with at(), hand it to fetch(), which runs the main loop until the completion has run, and then
 * compare the response with the server's log of what arrived. The client is one object for the
 * whole process, so limits and pending requests have to be reset after each test. Later tests
 * cover stalled and endless answers, unfit headers, logging, cancellation, and redirects over
 * https.
 */
#include "HttpClient.h"

#include "FakeHttpServer.h"
#include "Log.h"
#include "TestCertificate.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

// Starts a plain http server with the routes that several tests share. Tests that need special
// behaviour add routes or faults to the same server.
class HttpClientTest : public KavoliTest {
  protected:
    void SetUp() override
    {
        KavoliTest::SetUp();
        server.route("GET", "/hello", [](const FakeRequest&) {
            FakeResponse r = FakeResponse::json(200, R"({"hello":"xin chào"})");
            r.headers.emplace_back("X-Kind", "greeting");
            return r;
        });
        server.route("POST", "/echo", [](const FakeRequest& req) {
            FakeResponse r;
            r.status = 201;
            // The parts are joined by single spaces, so a missing content type shows as two spaces
            // in a row, as in "POST  raw".
            r.body = req.method + " " + req.header("Content-Type") + " " + req.body;
            r.contentType = "text/plain";
            return r;
        });
        for (const char* method : {"PUT", "PATCH", "DELETE"})
            server.route(method, "/echo", [](const FakeRequest& req) {
                return FakeResponse::json(200, req.method + " " + req.body);
            });
        // The body is bare text in spite of the JSON helper, which lets the parsing test use this
        // route as an answer that is not JSON.
        server.route("GET", "/missing",
                     [](const FakeRequest&) { return FakeResponse::json(404, "không có"); });
        server.route("GET", "/big",
                     [](const FakeRequest&) { return FakeResponse::json(200, std::string(2000, 'x')); });
        ASSERT_TRUE(server.start());
    }

    void TearDown() override
    {
        // Requests and limits left in the shared client would carry over into the next test.
        // Requests are cancelled while the server still runs, before it is stopped.
        HttpClient::shared().cancelAllForTesting();
        HttpClient::shared().setBodyLimitForTesting(0);
        HttpClient::shared().setLowSpeedLimitForTesting(0, 0);
        server.stop();
        KavoliTest::TearDown();
    }

    // Sends request and runs the loop until its completion ran (at most 10 s of loopback I/O).
    HttpResponse fetch(HttpRequest request)
    {
        std::optional<HttpResponse> out;
        // The completion writes to a local by reference, so this function has to keep running the
        // loop until the answer is in.
        HttpClient::shared().send(std::move(request), [&](HttpResponse r) { out = std::move(r); });
        EXPECT_TRUE(loop().runUntil([&] { return out.has_value(); }, 10));
        // If the wait runs out, the failed expectation is recorded and the caller gets a default
        // response to check.
        return out.value_or(HttpResponse{});
    }

    HttpRequest at(const std::string& path, const std::string& method = "GET", std::string body = "")
    {
        HttpRequest r;
        r.method = method;
        r.url = server.baseUrl() + path;
        r.body = std::move(body);
        return r;
    }

    FakeHttpServer server;
};

TEST_F(HttpClientTest, DeliversStatusHeadersAndBodyOfEveryMethod)
{
    HttpResponse hello = fetch(at("/hello"));
    EXPECT_FALSE(hello.error);
    EXPECT_EQ(hello.status, 200);
    EXPECT_EQ(hello.body, R"({"hello":"xin chào"})");
    // The server sent "X-Kind", so this lookup also shows that header names are matched without
    // regard to case.
    EXPECT_EQ(hello.header("x-kind"), "greeting");
    EXPECT_EQ(hello.header("Content-Type"), "application/json");

    HttpRequest post = at("/echo", "POST", "a=1&b=2");
    post.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    HttpResponse posted = fetch(post);
    EXPECT_EQ(posted.status, 201);
    EXPECT_EQ(posted.body, "POST application/x-www-form-urlencoded a=1&b=2");

    // Without a content type of its own, none is invented.
    EXPECT_EQ(fetch(at("/echo", "POST", "raw")).body, "POST  raw");

    for (const char* method : {"PUT", "PATCH", "DELETE"}) {
        HttpResponse r = fetch(at("/echo", method, method[0] == 'D' ? "" : "{\"v\":1}"));
        EXPECT_EQ(r.status, 200) << method;
        // DELETE goes out without a body, so its echo is "DELETE " with the joining space at the
        // end; PUT gives "PUT {"v":1}".
        EXPECT_EQ(r.body, std::string(method) + (method[0] == 'D' ? " " : " {\"v\":1}")) << method;
    }

    // An HTTP error status is an answer, not a transport error; its body comes along.
    HttpResponse missing = fetch(at("/missing"));
    EXPECT_FALSE(missing.error);
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, "không có");
}

TEST_F(HttpClientTest, ParsesTheAnswerOnTheWorkerOnlyWhenAsked)
{
    struct Case {
        const char* path;
        bool asked;
        std::optional<Json> json;
    };
    // json is filled when parsing was asked for and the body is valid JSON. A body that doesn't
    // parse leaves it empty, and the raw text can still be read.
    const Case cases[] = {
        {"/hello", true, Json{{"hello", "xin chào"}}},
        {"/hello", false, std::nullopt},
        {"/missing", true, std::nullopt}, // "không có" is not JSON
        {"/big", true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.asked ? " asked" : ""));
        HttpRequest request = at(c.path);
        request.parseJsonBody = c.asked;
        HttpResponse response = fetch(request);
        EXPECT_EQ(response.json, c.json);
        EXPECT_FALSE(response.body.empty()); // the body stays as it came
    }
}

TEST_F(HttpClientTest, CompletionRunsOnTheMainLoopOnlyWhenItRuns)
{
    std::optional<std::thread::id> ranOn;
    HttpClient::shared().send(at("/hello"), [&](HttpResponse) { ranOn = std::this_thread::get_id(); });
    // The request counts as in flight from send until its completion has run on the loop, even if
    // the answer arrived earlier.
    EXPECT_EQ(HttpClient::shared().inFlightCount(), 1u);
    // The answer waits in the loop's inbox; nothing runs on the worker thread.
    EXPECT_FALSE(ranOn);
    ASSERT_TRUE(loop().runUntil([&] { return ranOn.has_value(); }, 10));
    EXPECT_EQ(*ranOn, std::this_thread::get_id());
    EXPECT_EQ(HttpClient::shared().inFlightCount(), 0u);
}

TEST_F(HttpClientTest, TransportFailuresCarryTheirKindAndText)
{
    server.holdAnswers("GET", "/hello");
    HttpRequest idle = at("/hello");
    // The server holds the answer back, so no byte arrives and the limit of 0.3 s ends the request
    // long before fetch gives up at 10 s.
    idle.idleTimeout = 0.3;
    HttpResponse timedOut = fetch(idle);
    ASSERT_TRUE(timedOut.error);
    EXPECT_EQ(timedOut.error->kind, HttpError::Kind::TimedOut);
    EXPECT_EQ(timedOut.error->description, "Máy chủ không phản hồi (quá thời gian chờ)");
    EXPECT_EQ(timedOut.status, 0);
    // The fault is cleared and the held answer let go, so that the next step starts without them.
    server.clearFaults();
    server.releaseHeld();

    server.dropConnection("GET", "/hello", 1);
    HttpResponse dropped = fetch(at("/hello"));
    ASSERT_TRUE(dropped.error);
    EXPECT_EQ(dropped.error->kind, HttpError::Kind::ConnectionLost);
    EXPECT_EQ(dropped.error->description, "Mất kết nối với máy chủ");

    // The port is read before the server stops, which gives an address where it no longer listens.
    const int port = server.port();
    server.stop();
    HttpRequest closed;
    closed.url = "http://127.0.0.1:" + std::to_string(port) + "/hello";
    HttpResponse refused = fetch(closed);
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->kind, HttpError::Kind::CannotConnect);
    EXPECT_EQ(refused.error->description, "Không kết nối được máy chủ");

    // Listening again on the same port serves again.
    ASSERT_TRUE(server.start());
    EXPECT_EQ(server.port(), port);
    EXPECT_EQ(fetch(at("/hello")).status, 200);
}

TEST_F(HttpClientTest, RefusesUnsafeAddressesBeforeConnecting)
{
    struct Case {
        std::string url;
        HttpError::Kind kind;
    };
    const Case cases[] = {
        {"http://example.com/hello", HttpError::Kind::InvalidAddress}, // plain http beyond loopback
        {"http://10.0.0.1/hello", HttpError::Kind::InvalidAddress},
        {"ftp://127.0.0.1/hello", HttpError::Kind::InvalidAddress}, // another scheme
        {"file:///etc/passwd", HttpError::Kind::InvalidAddress},
        {"không phải địa chỉ", HttpError::Kind::InvalidAddress},
        {"", HttpError::Kind::InvalidAddress},
        {"https://example.com/hello", HttpError::Kind::CannotConnect}, // the test build stays on loopback
    };
    // A refused request still reaches its completion through the loop, with an error and status 0,
    // so callers handle it like any other failure.
    for (const Case& c : cases) {
        HttpRequest r;
        r.url = c.url;
        HttpResponse out = fetch(r);
        ASSERT_TRUE(out.error) << c.url;
        EXPECT_EQ(out.error->kind, c.kind) << c.url;
        EXPECT_EQ(out.status, 0) << c.url;
    }
    EXPECT_EQ(HttpError::make(HttpError::Kind::InvalidAddress).description, "Địa chỉ máy chủ không hợp lệ");
    EXPECT_TRUE(server.requestLog().empty());
}

TEST(LoopbackHostTest, KnowsLoopbackHosts)
{
    for (const char* host : {"127.0.0.1", "127.1.2.3", "localhost", "LOCALHOST", "::1", "[::1]"})
        EXPECT_TRUE(isLoopbackHost(host)) << host;
    for (const char* host :
         {"128.0.0.1", "10.0.0.1", "example.com", "localhost.example.com", "::2", "", "127.0.0"})
        EXPECT_FALSE(isLoopbackHost(host)) << host;
}

// The target is the same loopback address that other tests fetch directly over http; reached
// through a redirect, it must be refused.
TEST_F(HttpClientTest, DoesNotFollowARedirectToPlainHttp)
{
    server.route("GET", "/moved", [this](const FakeRequest&) {
        FakeResponse r;
        r.status = 302;
        r.headers.emplace_back("Location", server.baseUrl() + "/hello");
        return r;
    });
    // SetUp has already started the server; start is called again after the route is added and
    // must still report success.
    ASSERT_TRUE(server.start());
    HttpResponse out = fetch(at("/moved"));
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->kind, HttpError::Kind::InvalidAddress);
    EXPECT_EQ(server.countOf("GET", "/hello"), 0u);
}

TEST_F(HttpClientTest, BodiesAboveTheLimitFail)
{
    // One limit governs both directions: it stops the 2000-byte answer here and the 1001-byte
    // upload below.
    HttpClient::shared().setBodyLimitForTesting(1000);
    HttpResponse big = fetch(at("/big"));
    ASSERT_TRUE(big.error);
    EXPECT_EQ(big.error->kind, HttpError::Kind::TooLarge);
    EXPECT_EQ(big.error->description, "Dữ liệu nhận về quá lớn");

    HttpResponse upload = fetch(at("/echo", "POST", std::string(1001, 'y')));
    ASSERT_TRUE(upload.error);
    EXPECT_EQ(upload.error->kind, HttpError::Kind::TooLarge);
    // The upload is refused before anything is sent, so the server has no record of it.
    EXPECT_EQ(server.countOf("POST", "/echo"), 0u);

    // The echo adds "POST" and two spaces, so 900 bytes come back as 906, still under 1000. An
    // upload of exactly 1000 would fail on its answer of 1006.
    EXPECT_EQ(fetch(at("/echo", "POST", std::string(900, 'y'))).status, 201);
}

// A body made piece by piece: count pieces of size bytes, each after pause (bounded by count).
FakeResponse generated(int count, std::size_t size, std::chrono::milliseconds pause)
{
    FakeResponse r;
    r.contentType = "text/plain";
    // The counter lives inside the lambda and drops with each call. The last call still fills its
    // piece while returning false, so a count of 60 with 1024 bytes gives 61440 in total.
    r.generator = [left = count, size, pause](std::string& piece) mutable {
        std::this_thread::sleep_for(pause);
        piece.assign(size, 'x');
        return --left > 0;
    };
    return r;
}

TEST_F(HttpClientTest, AnAnswerMustKeepMovingEnoughBytesAfterItsHeaders)
{
    // In half a second "/drip" moves at most 25 bytes, far below 1024, while "/steady" can move 25
    // KiB. The steady answer takes at least 1.2 s, so it outlasts two such windows.
    HttpClient::shared().setLowSpeedLimitForTesting(0.5, 1024);
    // One byte every 20 ms keeps an idle limit from ever firing, but moves far too little.
    server.route("GET", "/drip", [](const FakeRequest&) { return generated(2000, 1, std::chrono::milliseconds(20)); });
    // 1 KiB every 20 ms for longer than a window is slow, not too slow.
    server.route("GET", "/steady", [](const FakeRequest&) { return generated(60, 1024, std::chrono::milliseconds(20)); });
    ASSERT_TRUE(server.start());

    HttpRequest drip = at("/drip");
    // The gap between bytes is about 20 ms, well under this limit, so the timeout has to come from
    // the check on speed.
    drip.idleTimeout = 0.3;
    HttpResponse dripped = fetch(drip);
    ASSERT_TRUE(dripped.error);
    EXPECT_EQ(dripped.error->kind, HttpError::Kind::TimedOut);
    EXPECT_EQ(dripped.error->description, "Máy chủ không phản hồi (quá thời gian chờ)");
    // The headers with status 200 had already arrived, yet a failed request reports no status.
    EXPECT_EQ(dripped.status, 0);

    HttpResponse steady = fetch(at("/steady"));
    EXPECT_FALSE(steady.error);
    EXPECT_EQ(steady.status, 200);
    EXPECT_EQ(steady.body.size(), 60u * 1024);
}

TEST_F(HttpClientTest, DrippedHeadersMeetTheIdleLimit)
{
    // A bare server that answers its one connection with a header dripped a byte every 20 ms
    // (at most 500 of them, or until the peer has gone).
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    // The port stays zero, which makes the system choose a free one; getsockname reads it back for
    // the URL.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Listening starts before the thread does, so a connection made before accept runs waits in
    // the queue instead of being refused.
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    std::thread dripper([listener] {
        const int peer = ::accept(listener, nullptr, nullptr);
        if (peer < 0) return;
        char request[4096];
        (void)::recv(peer, request, sizeof request, 0);
        // No line end follows the header's value, so the headers never finish, however many bytes
        // are added.
        const std::string start = "HTTP/1.1 200 OK\r\nX-Drip: ";
        // Without MSG_NOSIGNAL, sending to a connection the client has closed would raise SIGPIPE
        // and end the whole test process.
        bool open = ::send(peer, start.data(), start.size(), MSG_NOSIGNAL) > 0;
        for (int i = 0; i < 500 && open; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            open = ::send(peer, "x", 1, MSG_NOSIGNAL) > 0;
        }
        ::close(peer);
    });
    HttpRequest r;
    r.url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
    // Bytes keep coming every 20 ms, yet the request must time out: a trickle of header bytes
    // doesn't count as progress.
    r.idleTimeout = 0.3;
    HttpResponse out = fetch(r);
    HttpClient::shared().cancelAllForTesting(); // the dripper then meets a closed connection
    dripper.join();
    ::close(listener);
    // Asserted after the join, because a failed assertion returns at once and destroying a thread
    // that is still joinable ends the process.
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->kind, HttpError::Kind::TimedOut);
}

TEST_F(HttpClientTest, AnEndlessAnswerStopsAtTheBodyLimit)
{
    // Sixteen pieces of 16 KiB fill this limit exactly, so the seventeenth of the 4096 goes over
    // it.
    HttpClient::shared().setBodyLimitForTesting(256 * 1024);
    // At most 64 MiB, unless the client hangs up first.
    server.route("GET", "/endless", [](const FakeRequest&) { return generated(4096, 16 * 1024, {}); });
    ASSERT_TRUE(server.start());
    HttpResponse out = fetch(at("/endless"));
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->kind, HttpError::Kind::TooLarge);
    // What had been received before the limit was hit is dropped, not handed over as a partial
    // body.
    EXPECT_TRUE(out.body.empty());
}

TEST_F(HttpClientTest, HeadersHoldingAControlCharacterAreNeverSent)
{
    // Line breaks could start a header of their own, so they are refused in names and values
    // alike. The length of 10 keeps the NUL and the U after it; without it the value would be a
    // plain "Bearer T". Tab, DEL and an empty name are refused as well.
    const std::pair<std::string, std::string> headers[] = {
        {"Authorization", "Bearer T\r\nX-Injected: 1"},
        {"Authorization", "Bearer T\n"},
        {"Authorization", std::string("Bearer T\0U", 10)},
        {"X-Tab", "a\tb"},
        {"X-Del", "a\x7f"},
        {"X-Name\r\nX-Injected", "1"},
        {"", "nameless"},
    };
    for (const auto& header : headers) {
        SCOPED_TRACE(header.first + ": " + header.second);
        HttpRequest r = at("/hello");
        r.headers.push_back(header);
        HttpResponse out = fetch(r);
        ASSERT_TRUE(out.error);
        // A bad header has no kind of its own and is reported as an invalid address.
        EXPECT_EQ(out.error->kind, HttpError::Kind::InvalidAddress);
    }
    EXPECT_TRUE(server.requestLog().empty());
    EXPECT_TRUE(isSafeHeaderValue("Bearer ya29.a-b_c~d/e+f="));
    EXPECT_TRUE(isSafeHeaderValue("Nguyễn Văn Ánh")); // bytes above 0x7F are not control characters
}

TEST_F(HttpClientTest, ADeadProxyDoesNotStopLoopback)
{
    const char* names[] = {"http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"};
    for (const char* name : names)
        setenv(name, "http://127.0.0.1:9", 1);
    HttpResponse out = fetch(at("/hello"));
    // The variables affect the whole process, so they are removed before the checks and before
    // another test can see them.
    for (const char* name : names)
        unsetenv(name);
    EXPECT_FALSE(out.error);
    EXPECT_EQ(out.status, 200);
}

TEST_F(HttpClientTest, TheRequestLogHoldsNoSecret)
{
    std::mutex m;
    std::vector<std::string> lines;
    // The sink may be called from another thread, so the lines are guarded by a mutex. It refers
    // to locals of this test and is taken out again once the answer is in.
    setLogSinkForTesting([&](const std::string& line) {
        std::lock_guard lock(m);
        lines.push_back(line);
    });
    server.route("POST", "/token", [](const FakeRequest&) {
        return FakeResponse::json(200, R"({"access_token":"ACCESS-SECRET"})");
    });
    ASSERT_TRUE(server.start());
    setenv("KAVOLI_HTTP_LOG", "1", 1);
    // Secrets sit in the query, the body, the Authorization header and the answer. All contain the
    // word SECRET, so one search of the log line covers them.
    HttpRequest r =
        at("/token?code=QUERY-SECRET", "POST", "refresh_token=BODY-SECRET&client_secret=CLIENT-SECRET");
    r.headers.emplace_back("Authorization", "Bearer HEADER-SECRET");
    HttpResponse out = fetch(r);
    unsetenv("KAVOLI_HTTP_LOG");
    setLogSinkForTesting(nullptr);

    EXPECT_EQ(out.status, 200);
    std::lock_guard lock(m);
    ASSERT_EQ(lines.size(), 1u);
    // The line gives method, host, path and status; the path stops before the question mark.
    EXPECT_NE(lines[0].find("POST 127.0.0.1 /token 200"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find("SECRET"), std::string::npos) << lines[0];
    // The fake's own log masks the bearer token.
    EXPECT_EQ(server.requestLog().back().authorization, "Bearer ***");
}

TEST_F(HttpClientTest, CancelledRequestsNeverComplete)
{
    server.holdAnswers("GET", "/hello");
    bool completed = false;
    HttpClient::shared().send(at("/hello"), [&](HttpResponse) { completed = true; });
    // Waiting until the server holds the request makes sure that the cancel meets one already
    // under way, not one still to be sent.
    ASSERT_TRUE(server.waitForHeld(1));
    EXPECT_EQ(HttpClient::shared().inFlightCount(), 1u);
    HttpClient::shared().cancelAllForTesting();
    EXPECT_EQ(HttpClient::shared().inFlightCount(), 0u);
    // The held answer is let go after the cancel, so a late reply has its chance to reach the
    // completion by mistake.
    server.releaseHeld();
    server.clearFaults();
    // A later request completes; the cancelled one still does not.
    EXPECT_EQ(fetch(at("/hello")).status, 200);
    // Drains what is still queued, so a stray completion would have run before the check.
    loop().runPending();
    EXPECT_FALSE(completed);
}

// Inherits the plain server and fetch(); its tests add https servers of their own, which share one
// self-signed certificate.
class HttpsTest : public HttpClientTest {};

TEST_F(HttpsTest, VerifiesThePeerAndKeepsAuthorizationOnItsHost)
{
    auto cert = makeSelfSignedCertificate(root() / "tls");
    ASSERT_TRUE(cert);
    FakeHttpServer tls, other;
    for (FakeHttpServer* s : {&tls, &other}) {
        s->useTls(cert->certFile, cert->keyFile);
        s->route("GET", "/hello", [](const FakeRequest&) { return FakeResponse::json(200, "{}"); });
    }
    ASSERT_TRUE(other.start());
    // The ports are read when the request comes in, so the handlers may refer to servers started
    // after the route was set.
    tls.route("GET", "/away", [&](const FakeRequest&) {
        FakeResponse r;
        r.status = 302;
        r.headers.emplace_back("Location", "https://localhost:" + std::to_string(other.port()) + "/hello");
        return r;
    });
    tls.route("GET", "/here", [&](const FakeRequest&) {
        FakeResponse r;
        r.status = 301;
        r.headers.emplace_back("Location", tls.baseUrl() + "/hello");
        return r;
    });
    ASSERT_TRUE(tls.start());

    HttpRequest r;
    r.url = tls.baseUrl() + "/hello";
    // No CA file is given yet, so the self-signed certificate can't be verified and the request
    // fails.
    HttpResponse refused = fetch(r);
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->kind, HttpError::Kind::SecureConnection);
    EXPECT_EQ(refused.error->description, "Kết nối bảo mật không hợp lệ");

    r.caFile = cert->certFile;
    EXPECT_EQ(fetch(r).status, 200);

    // A redirect over https is followed; the token goes along only on the same host.
    r.headers.emplace_back("Authorization", "Bearer T");
    r.url = tls.baseUrl() + "/here";
    EXPECT_EQ(fetch(r).status, 200);
    // The log masks the token, so "Bearer ***" proves that it arrived, while the empty value
    // checked below proves that it was left out.
    EXPECT_EQ(tls.requestLog().back().authorization, "Bearer ***");
    r.url = tls.baseUrl() + "/away";
    EXPECT_EQ(fetch(r).status, 200);
    ASSERT_FALSE(other.requestLog().empty());
    EXPECT_EQ(other.requestLog().back().path, "/hello");
    EXPECT_EQ(other.requestLog().back().authorization, "");
}

TEST_F(HttpsTest, ABodyFollowsARedirectOnlyToItsOwnHostAndPort)
{
    auto cert = makeSelfSignedCertificate(root() / "tls");
    ASSERT_TRUE(cert);
    FakeHttpServer tls, other;
    for (FakeHttpServer* s : {&tls, &other}) {
        s->useTls(cert->certFile, cert->keyFile);
        for (const char* method : {"PUT", "POST", "PATCH"})
            s->route(method, "/hello", [](const FakeRequest& req) { return FakeResponse::json(200, req.body); });
    }
    ASSERT_TRUE(other.start());
    const std::string otherPort = "https://127.0.0.1:" + std::to_string(other.port()) + "/hello";
    std::string sameHostOtherName; // the same port under another name is another host
    std::string locationOf307;
    for (const char* method : {"PUT", "POST", "PATCH"})
        tls.route(method, "/moved", [&](const FakeRequest&) {
            FakeResponse r;
            // Status 307 keeps the method and the body, so following it means sending the whole
            // document again.
            r.status = 307;
            r.headers.emplace_back("Location", locationOf307);
            return r;
        });
    ASSERT_TRUE(tls.start());
    // The port is known once the server has started, so this address, and the cases that use it,
    // are built afterwards.
    sameHostOtherName = "https://localhost:" + std::to_string(tls.port()) + "/hello";

    struct Case {
        std::string location;
        bool followed;
    };
    const Case cases[] = {
        {otherPort, false},
        {sameHostOtherName, false},
        {"/hello", true},
        {tls.baseUrl() + "/hello", true},
        {"https://127.0.0.1:" + std::to_string(tls.port()) + "/hello?x=1", true},
    };
    for (const char* method : {"PUT", "POST", "PATCH"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(method) + " to " + c.location);
            locationOf307 = c.location;
            // Clears the log so that the counts below belong to this case alone.
            tls.clearLog();
            HttpRequest r;
            r.method = method;
            r.url = tls.baseUrl() + "/moved";
            r.caFile = cert->certFile;
            r.headers = {{"Authorization", "Bearer T"}, {"Content-Type", "application/json"}};
            r.body = R"({"whole":"document"})";
            HttpResponse out = fetch(r);
            if (c.followed) {
                EXPECT_FALSE(out.error);
                EXPECT_EQ(out.status, 200);
                // The target echoes what it received, so equality shows that the body was sent
                // again in full.
                EXPECT_EQ(out.body, r.body);
                EXPECT_EQ(tls.countOf(method, "/hello"), 1u);
            } else {
                ASSERT_TRUE(out.error);
                EXPECT_EQ(out.error->kind, HttpError::Kind::InvalidAddress);
                EXPECT_EQ(out.error->description, "Địa chỉ máy chủ không hợp lệ");
                // This matters for the "localhost" case, whose target is this very server: a
                // followed redirect would show up here and not in the other server's log.
                EXPECT_EQ(tls.countOf(method, "/hello"), 0u);
            }
        }
    }
    // The document never reached the other server.
    EXPECT_TRUE(other.requestLog().empty());
}

} // namespace
