// Main-thread time of the account-server sync on the generated document (five years unless
// KAVOLI_BENCH_YEARS says otherwise; 1, 5 and 20 are the sizes reported), against a server in a
// child process: a push of unsent work (the cycle that reads the server's version and sends the
// document), the first cycle after launch (the server's copy of the same version compared with
// the store) and a take of a newer server document. CPU time is the main thread's (target: at
// most 16 ms per cycle at every size); "stall_ms" is the longest single main-thread task of the
// cycle, the time the window stays frozen.
#include "BVCloud.h"
#include "BVStore.h"
#include "BVStoreDocument.h"
#include "CloudBenchSignIn.h"
#include "DocumentOnDisk.h"
#include "ForkedDataServer.h"
#include "HttpClient.h"
#include "SecretStore.h"
#include "SyncSettings.h"
#include "TimedRunLoop.h"
#include "UserDefaults.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

DocumentOnDisk& store()
{
    static DocumentOnDisk instance("mainthread");
    return instance;
}

std::string answerOf(std::int64_t version, const Json& data)
{
    return dumpJson(Json{{"version", version}, {"data", data}});
}

// A device signed in as owner, its store the generated document, its server in a child process.
struct Device {
    ForkedDataServer server;
    std::shared_ptr<TimedRunLoop> loop = std::make_shared<TimedRunLoop>();

    explicit Device(const std::string& getAnswer) : server(getAnswer, 8)
    {
        store().reset();
        RunLoop::install(loop);
        signInBenchOwner(server.address());
        bvstore::currentDocument();
    }
    ~Device() { signOutBenchOwner(); }
    // One cycle, until its last answer is handled and nothing it started is left.
    bool cycle()
    {
        loop->timed([] { BVCloud::shared().runSyncCycle(); });
        return loop->runUntil(
            [] { return !BVCloud::shared().syncInFlight() && HttpClient::shared().inFlightCount() == 0; }, 120);
    }
    // Settles what a cycle left behind (releases of large values) outside the timing.
    void settle(benchmark::State& state)
    {
        state.PauseTiming();
        loop->runUntil([] { return HttpClient::shared().inFlightCount() == 0; }, 120);
        bvstore::awaitReleasesForTesting();
        state.ResumeTiming();
    }
};

void report(benchmark::State& state, const Device& device)
{
    state.counters["stall_ms"] = device.loop->longestMs();
    state.counters["MB"] = store().bytes.size() / 1e6;
}

// Unsent work on the version the server still has: the cycle pushes the document.
void BM_CloudPushCycle(benchmark::State& state)
{
    Device device(answerOf(7, store().document));
    for (auto _ : state) {
        state.PauseTiming();
        BVCloud::shared().setServerVersion(7);
        BVCloud::shared().storeDidChange(); // marks unsent work (its debounce never falls due)
        device.loop->runPending();
        device.loop->resetLongest();
        state.ResumeTiming();
        if (!device.cycle()) return state.SkipWithError("no answer");
        if (BVCloud::shared().serverVersion() != 8) return state.SkipWithError("not pushed");
        device.settle(state);
    }
    report(state, device);
}
BENCHMARK(BM_CloudPushCycle)->Unit(benchmark::kMillisecond)->Iterations(5);

// The first cycle after launch: nothing exchanged yet in this run, the server's copy of the same
// version is compared with the store.
void BM_CloudFirstCycle(benchmark::State& state)
{
    Device device(answerOf(7, *parseJson(store().bytes)));
    for (auto _ : state) {
        state.PauseTiming();
        BVCloud::shared().resetForTesting();
        BVCloud::shared().setServerVersion(7);
        device.loop->resetLongest();
        state.ResumeTiming();
        if (!device.cycle()) return state.SkipWithError("no answer");
        device.settle(state);
    }
    if (BVCloud::shared().lastNote() != "") state.SkipWithError("took the server's copy");
    report(state, device);
}
BENCHMARK(BM_CloudFirstCycle)->Unit(benchmark::kMillisecond)->Iterations(5);

// A newer version on the server: the cycle takes it, one invoice changed.
void BM_CloudTakeCycle(benchmark::State& state)
{
    Json incoming = store().document;
    incoming["invoices"][100]["note"] = "sửa trên máy khác";
    Device device(answerOf(8, incoming));
    incoming = Json();
    for (auto _ : state) {
        state.PauseTiming();
        store().reset();
        // Parsed on a worker, as the app reads its store at launch: a parse made on the main
        // thread would leave its freeing (when the take replaces it) to the main thread's heap.
        bvstore::readInBackground();
        bvstore::currentDocument();
        BVCloud::shared().resetForTesting();
        BVCloud::shared().setServerVersion(7);
        device.loop->resetLongest();
        state.ResumeTiming();
        if (!device.cycle()) return state.SkipWithError("no answer");
        if (BVCloud::shared().serverVersion() != 8) return state.SkipWithError("not taken");
        device.settle(state);
    }
    report(state, device);
}
BENCHMARK(BM_CloudTakeCycle)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
