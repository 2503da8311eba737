// One cycle of the account-server sync on the generated document (five years unless KAVOLI_BENCH_YEARS says otherwise), against a loopback
// server: the idle cycle (same version, nothing unsent, the store untouched since the last
// exchange; target under 16 ms of main-thread time) and a take of a newer server document.
// CPU time is the main thread's: the transfer and the parse of the answer run on the HTTP worker.
#include "BVCloud.h"
#include "BVStore.h"
#include "CloudBenchSignIn.h"
#include "DocumentOnDisk.h"
#include "HttpClient.h"
#include "ManualRunLoop.h"
#include "SecretStore.h"
#include "SyncSettings.h"
#include "UserDefaults.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

DocumentOnDisk& store()
{
    static DocumentOnDisk instance("cloud");
    return instance;
}

// The account server's data call only: GET answers the version and document it is given.
struct DataServer {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::mutex mutex;
    std::string answer;

    DataServer()
    {
        server.set_payload_max_length(kHttpBodyLimit);
        server.Get("/api/data", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(mutex);
            res.set_content(answer, "application/json");
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::yield();
    }
    ~DataServer()
    {
        server.stop();
        thread.join();
    }
    void serve(std::int64_t version, const Json& data)
    {
        std::string bytes = dumpJson(Json{{"version", version}, {"data", data}});
        std::lock_guard lock(mutex);
        answer = std::move(bytes);
    }
};

// A device signed in as owner to the loopback server, its store the five-year document.
struct Device {
    DataServer server;
    std::shared_ptr<ManualRunLoop> loop = std::make_shared<ManualRunLoop>(ManualRunLoop::Clock::Real);

    Device()
    {
        store().reset();
        RunLoop::install(loop);
        signInBenchOwner("http://127.0.0.1:" + std::to_string(server.port));
    }
    ~Device() { signOutBenchOwner(); }
    bool cycle()
    {
        BVCloud::shared().runSyncCycle();
        return loop->runUntil([] { return !BVCloud::shared().syncInFlight(); }, 60);
    }
};

void BM_CloudIdleCycle(benchmark::State& state)
{
    Device device;
    const Json local = *parseJson(BVStore::syncFileData());
    device.server.serve(7, local);
    BVCloud::shared().setServerVersion(7);
    if (!device.cycle()) return state.SkipWithError("no answer"); // compares once, then knows the store
    for (auto _ : state)
        if (!device.cycle()) return state.SkipWithError("no answer");
    state.counters["MB"] = store().bytes.size() / 1e6;
}
BENCHMARK(BM_CloudIdleCycle)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_CloudIdleCycleMainThread(benchmark::State& state)
{
    Device device;
    const Json local = *parseJson(BVStore::syncFileData());
    device.server.serve(7, local);
    BVCloud::shared().setServerVersion(7);
    if (!device.cycle()) return state.SkipWithError("no answer");
    for (auto _ : state)
        if (!device.cycle()) return state.SkipWithError("no answer");
}
BENCHMARK(BM_CloudIdleCycleMainThread)->Unit(benchmark::kMillisecond);

// A newer version on the server: the cycle takes it through the sync gate.
void BM_CloudTakeNewerDocument(benchmark::State& state)
{
    Device device;
    Json incoming = store().document;
    incoming["invoices"][100]["note"] = "sửa trên máy khác";
    device.server.serve(8, incoming);
    for (auto _ : state) {
        state.PauseTiming();
        store().reset();
        BVCloud::shared().setServerVersion(7);
        state.ResumeTiming();
        if (!device.cycle()) return state.SkipWithError("no answer");
    }
}
BENCHMARK(BM_CloudTakeNewerDocument)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
