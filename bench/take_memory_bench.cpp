// Memory and main-thread stalls while a large document is taken: a server answer of about 16 MB
// and 64 MB (the generated document scaled up), taken by the account-server cycle and by the
// Drive engine from a downloaded copy, both arriving over a real transfer from a server of their
// own. The device already holds the same document with one invoice changed, read at its launch,
// as after a day's work. Each take runs in a process started afresh, so that nothing of the
// benchmark's preparations (nor of another take) counts: "peak_x_answer" is the peak resident
// memory since that launch less what the store's own parse holds, in answer sizes (target: at
// most 8); "stall_ms" the longest single main-thread task (target: at most 100 ms); CPU time is
// the main thread's.
#include "BVCloud.h"
#include "BVDrive.h"
#include "BVStore.h"
#include "BVStoreDocument.h"
#include "CloudBenchSignIn.h"
#include "Files.h"
#include "FiveYearDocument.h"
#include "ForkedDataServer.h"
#include "FreshProcess.h"
#include "HttpClient.h"
#include "Paths.h"
#include "ScratchInstallation.h"
#include "SecretStore.h"
#include "ThreadCpu.h"
#include "TimedRunLoop.h"
#include "UserDefaults.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace {

struct Outcome {
    bool ok = false;
    double answerMB = 0;
    double storeMB = 0; // what the store's own parse holds
    double peakMB = 0;  // since the launch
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

// In the fresh process: the launch's read of the data file, then the whole take, measured.
// arguments: the engine's number, the installation's folder and the server's address.
void takeInFreshProcess(const std::string& arguments, int resultFd)
{
    Outcome out;
    std::istringstream in(arguments);
    int engineNumber = 0;
    std::string root, address;
    in >> engineNumber >> root >> address;
    const auto engine = static_cast<Engine>(engineNumber);
    Paths::setForTesting(std::filesystem::path(root) / "docs", std::filesystem::path(root) / "config",
                         std::filesystem::path(root) / "tmp");
    UserDefaults::resetStandard();
    BVStore::registerSettingsDefaults();
    auto loop = std::make_shared<TimedRunLoop>();
    RunLoop::install(loop);
    if (engine == Engine::Cloud) {
        signInBenchOwner(address);
        BVCloud::shared().setServerVersion(7);
    } else {
        SecretStore::setShared(std::make_shared<MemorySecretStore>());
    }
    const double beforeStore = currentMemoryMB();
    bvstore::currentDocument(); // the store's own parse, held before the take
    bvstore::awaitReleasesForTesting();
    out.storeMB = currentMemoryMB() - beforeStore;
    const double cpuBefore = threadCpuSeconds() * 1e3;
    bool done = false;
    if (engine == Engine::Cloud) {
        loop->timed([] { BVCloud::shared().runSyncCycle(); });
        done = loop->runUntil(
            [] { return !BVCloud::shared().syncInFlight() && HttpClient::shared().inFlightCount() == 0; }, 300);
        done = done && BVCloud::shared().serverVersion() == 8;
    } else {
        // Downloaded as the check downloads it, then handed over as its body: moved, not copied.
        std::optional<std::string> body;
        HttpRequest request;
        request.url = address + "/api/data";
        HttpClient::shared().send(std::move(request),
                                  [&](HttpResponse response) { body = std::move(response.body); });
        done = loop->runUntil([&] { return body.has_value(); }, 300);
        if (done) {
            out.answerMB = body->size() / 1e6;
            loop->timed([&] {
                BVDrive::shared().holdOrApplyRemoteData(std::move(*body), 1.7e9, std::string("bench-file"));
            });
            done = loop->runUntil([] { return HttpClient::shared().inFlightCount() == 0; }, 300);
            done = done && stringForKey(BVStore::loadInvoices()[100], "note") == "sửa trên máy khác";
        }
    }
    out.mainCpuMs = threadCpuSeconds() * 1e3 - cpuBefore;
    out.peakMB = peakMemoryMB();
    out.stallMs = loop->longestMs();
    out.ok = done;
    if (write(resultFd, &out, sizeof out) != sizeof out) _exit(1);
}
const bool registered = registerFreshProcessEntry("take", takeInFreshProcess);

// The installation and the server's answer made here; the take in a process of its own.
Outcome measured(Engine engine, double megabytes)
{
    ScratchInstallation scratch("take-memory");
    std::string answer;
    {
        Json document = documentOfAbout(megabytes);
        writeFileAtomically(BVStore::syncFilePath(), dumpJson(document));
        document["invoices"][100]["note"] = "sửa trên máy khác";
        answer = engine == Engine::Cloud ? dumpJson(Json{{"version", 8}, {"data", std::move(document)}})
                                         : dumpJson(document);
    }
    const double answerMB = answer.size() / 1e6;
    ForkedDataServer server(answer, 9);
    std::string().swap(answer); // the server's copy is in its process
    const std::string result = runFreshProcess("take", std::to_string(static_cast<int>(engine)) + " " +
                                                           scratch.root().string() + " " + server.address());
    Outcome out;
    if (result.size() != sizeof out) return out;
    std::memcpy(&out, result.data(), sizeof out);
    out.answerMB = answerMB;
    return out;
}

void BM_TakeLargeDocument(benchmark::State& state)
{
    const auto engine = static_cast<Engine>(state.range(0));
    const double megabytes = static_cast<double>(state.range(1));
    Outcome out;
    for (auto _ : state) {
        out = measured(engine, megabytes);
        if (!out.ok) return state.SkipWithError("not taken");
        state.SetIterationTime(out.mainCpuMs / 1e3);
    }
    state.counters["answer_MB"] = out.answerMB;
    state.counters["store_MB"] = out.storeMB;
    state.counters["peak_MB"] = out.peakMB;
    state.counters["peak_x_answer"] = (out.peakMB - out.storeMB) / out.answerMB;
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
