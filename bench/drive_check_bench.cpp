// The Drive remote check that finds nothing newer, on a device holding the generated
// document: the time it takes on the main thread (target: under 2 ms). The Drive answers come from
// a loopback server; waiting for them is not main-thread time, so each iteration reports the
// main thread's CPU time, with the wall time beside it as a counter.
#include "BVDrive.h"
#include "BVDriveKeys.h"
#include "DocumentOnDisk.h"
#include "HttpClient.h"
#include "ManualRunLoop.h"
#include "SecretStore.h"
#include "SyncSettings.h"
#include "ThreadCpu.h"
#include "UserDefaults.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr const char kFileId[] = "benchDataFile01";
constexpr const char kModified[] = "2024-05-01T10:00:00.000Z";
constexpr double kModifiedSeconds = 1714557600;

// Google's token endpoint and the data file's metadata; a download is counted, as the check
// must not make one.
struct FakeDrive {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::atomic<int> downloads{0};

    FakeDrive()
    {
        server.Post("/token", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"access_token":"bench-access","expires_in":3600,"scope":"email"})",
                            "application/json");
        });
        server.Get(std::string("/drive/v3/files/") + kFileId,
                   [this](const httplib::Request& req, httplib::Response& res) {
                       if (req.has_param("alt")) {
                           ++downloads;
                           res.set_content("{}", "application/json");
                           return;
                       }
                       res.set_content(std::string(R"({"id":")") + kFileId +
                                           R"(","name":"brevana-data.json","modifiedTime":")" + kModified +
                                           R"(","trashed":false})",
                                       "application/json");
                   });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::yield();
    }
    ~FakeDrive()
    {
        server.stop();
        thread.join();
    }
};

void BM_DriveCheckFindsNothingNewer(benchmark::State& state)
{
    static DocumentOnDisk store("drivecheck");
    static FakeDrive drive;
    const std::string base = "http://127.0.0.1:" + std::to_string(drive.port);
    setenv("KAVOLI_GOOGLE_API_URL", base.c_str(), 1);
    setenv("KAVOLI_GOOGLE_OAUTH_URL", base.c_str(), 1);
    setenv("KAVOLI_GOOGLE_CLIENT_ID", "bench-client", 1);
    auto loop = std::make_shared<ManualRunLoop>(ManualRunLoop::Clock::Real);
    RunLoop::install(loop);

    // Signed in, the data file remembered and its time known: the check has nothing to fetch.
    SecretStore::shared().set(SyncSettings::driveSecretService(), kBVDriveRefreshTokenAccount,
                              "bench-refresh");
    auto& defaults = UserDefaults::standard();
    defaults.set(kBVDriveFolderFileIdKey, std::string(kFileId));
    defaults.set(kBVDriveRemoteMtimeKnownKey, kModifiedSeconds);
    defaults.set(kBVDriveRemoteMtimeFileKey, std::string(kFileId));
    defaults.set(kBVDrivePendingKey, false);

    BVDrive& engine = BVDrive::shared();
    auto runCheck = [&] {
        engine.checkForRemoteUpdateNow();
        return loop->runUntil(
            [&] { return !engine.driveBusy() && HttpClient::shared().inFlightCount() == 0; }, 10);
    };
    // The first check fetches the access token.
    if (!runCheck()) state.SkipWithError("the check did not end");

    double wall = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        const double cpu = threadCpuSeconds();
        const bool ended = runCheck();
        state.SetIterationTime(threadCpuSeconds() - cpu);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (!ended) state.SkipWithError("the check did not end");
    }
    if (drive.downloads > 0) state.SkipWithError("the check downloaded a file that is not newer");
    state.counters["wall_ms"] = benchmark::Counter(wall * 1e3 / static_cast<double>(state.iterations()));
    RunLoop::install(nullptr);
}
// A fixed count: each check waits a loopback round trip that its main-thread time leaves out, so
// running until that time adds up to the usual half second would take many minutes.
BENCHMARK(BM_DriveCheckFindsNothingNewer)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

} // namespace
