// Memory and main-thread stalls while a large document is taken: a server answer of about 16 MB
// and 64 MB (the generated document scaled up), taken by the account-server cycle and by the
// Drive engine from a downloaded copy. The device already holds the same document with one
// invoice changed, parsed, as after a day's work. Each take runs in a child process of its own,
// so that one take's freed memory never flatters the next. "peak_x_answer" is the growth of the
// peak resident memory over what the device held before the take, in answer sizes (target: at
// most 8); "stall_ms" the longest single main-thread task (target: at most 100 ms); CPU time is
// the main thread's.
#include "BVCloud.h"
#include "BVDrive.h"
#include "BVStore.h"
#include "BVStoreDocument.h"
#include "CloudBenchSignIn.h"
#include "FiveYearDocument.h"
#include "ForkedDataServer.h"
#include "HttpClient.h"
#include "ScratchInstallation.h"
#include "SecretStore.h"
#include "SyncSettings.h"
#include "TimedRunLoop.h"
#include "ThreadCpu.h"
#include "UserDefaults.h"
#include "Files.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Outcome {
    bool ok = false;
    double answerMB = 0;
    double peakGrowthMB = 0;
    double stallMs = 0;
    double mainCpuMs = 0;
};

// The generated document grown to about megabytes of JSON.
Json documentOfAbout(double megabytes)
{
    FiveYearDocumentOptions one;
    one.invoices = 900;
    one.receipts = 900;
    one.tareEntries = 400;
    const double perYear = dumpJson(makeFiveYearDocument(one)).size() / 1e6;
    const double years = megabytes / perYear;
    FiveYearDocumentOptions options;
    options.invoices = static_cast<int>(900 * years);
    options.receipts = static_cast<int>(900 * years);
    options.tareEntries = static_cast<int>(400 * years);
    return makeFiveYearDocument(options);
}

enum class Engine { Cloud, Drive };

// In the child: the whole take, measured.
Outcome takeOnce(Engine engine, double megabytes)
{
    Outcome out;
    ScratchInstallation scratch("take-memory");
    std::string answer;
    std::string driveBytes;
    {
        Json document = documentOfAbout(megabytes);
        writeFileAtomically(BVStore::syncFilePath(), dumpJson(document));
        document["invoices"][100]["note"] = "sửa trên máy khác";
        if (engine == Engine::Cloud) {
            answer = dumpJson(Json{{"version", 8}, {"data", std::move(document)}});
            out.answerMB = answer.size() / 1e6;
        } else {
            driveBytes = dumpJson(document);
            out.answerMB = driveBytes.size() / 1e6;
        }
    }
    ForkedDataServer server(answer, 9);
    std::string().swap(answer); // the server's copy is in the child
    auto loop = std::make_shared<TimedRunLoop>();
    RunLoop::install(loop);
    if (engine == Engine::Cloud) {
        signInBenchOwner(server.address());
        BVCloud::shared().setServerVersion(7);
    } else {
        SecretStore::setShared(std::make_shared<MemorySecretStore>());
    }
    bvstore::currentDocument(); // the store's own parse, held before the take
    bvstore::awaitReleasesForTesting();
    const double before = currentMemoryMB();
    resetPeakMemory();
    const double cpuBefore = threadCpuSeconds() * 1e3;
    bool done = false;
    if (engine == Engine::Cloud) {
        loop->timed([] { BVCloud::shared().runSyncCycle(); });
        done = loop->runUntil(
            [] { return !BVCloud::shared().syncInFlight() && HttpClient::shared().inFlightCount() == 0; }, 300);
        done = done && BVCloud::shared().serverVersion() == 8;
    } else {
        // Handed over as the download hands its body: moved, not copied.
        loop->timed([&] { BVDrive::shared().holdOrApplyRemoteData(std::move(driveBytes), 1.7e9, std::string("bench-file")); });
        done = loop->runUntil([] { return HttpClient::shared().inFlightCount() == 0; }, 300);
        done = done && stringForKey(BVStore::loadInvoices()[100], "note") == "sửa trên máy khác";
    }
    out.mainCpuMs = threadCpuSeconds() * 1e3 - cpuBefore;
    out.peakGrowthMB = peakMemoryMB() - before;
    out.stallMs = loop->longestMs();
    out.ok = done;
    return out;
}

Outcome inChild(Engine engine, double megabytes)
{
    int fds[2];
    Outcome out;
    if (pipe(fds) != 0) return out;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const Outcome measured = takeOnce(engine, megabytes);
        if (write(fds[1], &measured, sizeof measured) != sizeof measured) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    if (read(fds[0], &out, sizeof out) != sizeof out) out.ok = false;
    close(fds[0]);
    waitpid(child, nullptr, 0);
    return out;
}

void BM_TakeLargeDocument(benchmark::State& state)
{
    const auto engine = static_cast<Engine>(state.range(0));
    const double megabytes = static_cast<double>(state.range(1));
    Outcome out;
    for (auto _ : state) {
        out = inChild(engine, megabytes);
        if (!out.ok) return state.SkipWithError("not taken");
        state.SetIterationTime(out.mainCpuMs / 1e3);
    }
    state.counters["answer_MB"] = out.answerMB;
    state.counters["peak_growth_MB"] = out.peakGrowthMB;
    state.counters["peak_x_answer"] = out.peakGrowthMB / out.answerMB;
    state.counters["stall_ms"] = out.stallMs;
}
BENCHMARK(BM_TakeLargeDocument)
    ->ArgNames({"drive", "MB"})
    ->Args({0, 16})
    ->Args({0, 64})
    ->Args({1, 16})
    ->Args({1, 64})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
