// 10 MB up and down over loopback: the app's HTTP client beside the HTTP library's own client,
// against the same local server, so the ratio shows what the worker thread and the hop to the
// main loop cost. Real time: the transfer runs on the client's worker thread.
#include "HttpClient.h"
#include "ManualRunLoop.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

namespace {

constexpr std::size_t kSize = 10 * 1024 * 1024;

const std::string& payload()
{
    static const std::string bytes = [] {
        std::string s;
        s.reserve(kSize);
        for (int i = 0; s.size() < kSize; ++i)
            s += "{\"id\":\"" + std::to_string(i * 7919) + "\",\"note\":\"Mùn cưa\"},";
        s.resize(kSize);
        return s;
    }();
    return bytes;
}

struct LoopbackServer {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    LoopbackServer()
    {
        server.set_payload_max_length(kHttpBodyLimit);
        server.Get("/data", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(payload(), "application/octet-stream");
        });
        server.Put("/data", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(std::to_string(req.body.size()), "text/plain");
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::yield();
    }
    ~LoopbackServer()
    {
        server.stop();
        thread.join();
    }
};

LoopbackServer& server()
{
    static LoopbackServer s;
    return s;
}

// One exchange through HttpClient, completion taken on the main loop.
bool viaHttpClient(ManualRunLoop& loop, const std::string& method)
{
    HttpRequest r;
    r.method = method;
    r.url = "http://127.0.0.1:" + std::to_string(server().port) + "/data";
    if (method == "PUT") r.body = payload();
    std::optional<HttpResponse> out;
    HttpClient::shared().send(std::move(r), [&](HttpResponse resp) { out = std::move(resp); });
    if (!loop.runUntil([&] { return out.has_value(); }, 60)) return false;
    return out->status == 200 && (method == "PUT" || out->body.size() == kSize);
}

void BM_HttpClient(benchmark::State& state, const char* method)
{
    auto loop = std::make_shared<ManualRunLoop>(ManualRunLoop::Clock::Real);
    RunLoop::install(loop);
    for (auto _ : state)
        if (!viaHttpClient(*loop, method)) state.SkipWithError("request failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
    RunLoop::install(nullptr);
}

void BM_HttplibClient(benchmark::State& state, const char* method)
{
    httplib::Client client("127.0.0.1", server().port);
    for (auto _ : state) {
        auto res = std::string(method) == "PUT" ? client.Put("/data", payload(), "application/octet-stream")
                                                : client.Get("/data");
        if (!res || res->status != 200) state.SkipWithError("request failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

} // namespace

BENCHMARK_CAPTURE(BM_HttpClient, Download10MB, "GET")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_HttplibClient, Download10MB, "GET")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_HttpClient, Upload10MB, "PUT")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_HttplibClient, Upload10MB, "PUT")->Unit(benchmark::kMillisecond)->UseRealTime();
