// Start-up on generated documents of one, five and twenty years (the argument): from the start of
// the launch sequence to the window's first painted frame, and to the parsed document a tab
// needs, the data file parsed afresh each time (a new file, as after a sync or at the first
// launch); the longest the window does not answer after its first paint; and a month opened after
// another program changed the file. Run alone in a new process
// to see the first read's page faults:
//   launch_bench --benchmark_filter=LaunchToFirstPaint/5 --benchmark_min_time=0
#include "AppDelegate.h"
#include "BVCloud.h"
#include "BVDrive.h"
#include "BVHistoryMonth.h"
#include "BVStore.h"
#include "BVStoreDocument.h"
#include "Dates.h"
#include "Files.h"
#include "GeneratedYears.h"
#include "QtRunLoop.h"
#include "RunLoop.h"
#include "ScratchInstallation.h"
#include "ThreadCpu.h"
#include "UserDefaults.h"
#include "BVSettingsKeys.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

namespace {

const ScratchInstallation& scratch()
{
    static const ScratchInstallation instance("launch");
    return instance;
}

// Puts the document back as a new file, so the next read parses it.
void putDocument(int years)
{
    scratch();
    writeFileAtomically(BVStore::syncFilePath(), generatedDocumentBytes(years));
}

// Notes when the window is first painted, on clock.
class FirstPaint : public QObject {
  public:
    explicit FirstPaint(const QElapsedTimer& clock) : clock_(clock) {}
    qint64 paintedAt = -1; // nanoseconds on clock
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && paintedAt < 0) paintedAt = clock_.nsecsElapsed();
        return false;
    }

  private:
    const QElapsedTimer& clock_;
};

// Starts the app and runs its events until the window's first paint (at most 10 s).
std::unique_ptr<AppDelegate> launchUntilPainted(benchmark::State& state, FirstPaint& watch, const QElapsedTimer& clock)
{
    auto app = std::make_unique<AppDelegate>();
    app->didFinishLaunching();
    app->window()->installEventFilter(&watch);
    while (watch.paintedAt < 0 && clock.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    app->window()->removeEventFilter(&watch);
    if (watch.paintedAt < 0) state.SkipWithError("the window was never painted");
    return app;
}

// withData: also until the parsed document is there for a tab that shows now. Timed by hand:
// the event loop that paints the frame goes on to the work queued after it, which the first
// figure leaves out.
void launchBenchmark(benchmark::State& state, bool withData)
{
    const int years = static_cast<int>(state.range(0));
    putDocument(years);
    RunLoop::install(std::make_shared<QtRunLoop>());
    for (auto _ : state) {
        putDocument(years);
        BVDrive::shared().resetForTesting();
        BVCloud::shared().resetForTesting();

        QElapsedTimer clock;
        clock.start();
        FirstPaint watch(clock);
        auto app = launchUntilPainted(state, watch, clock);
        qint64 elapsed = watch.paintedAt;
        if (withData) {
            benchmark::DoNotOptimize(BVStore::invoicesView());
            elapsed = clock.nsecsElapsed();
        }
        state.SetIterationTime(static_cast<double>(elapsed) / 1e9);

        app.reset();
        QApplication::processEvents();
        BVStore::invoicesView(); // whatever parse is still under way is not the next launch's
    }
    RunLoop::install(nullptr);
    state.counters["MB"] = generatedDocumentBytes(years).size() / 1e6;
}

void BM_LaunchToFirstPaint(benchmark::State& state)
{
    launchBenchmark(state, false);
}
BENCHMARK(BM_LaunchToFirstPaint)->Arg(1)->Arg(5)->Arg(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LaunchToParsedDocument(benchmark::State& state)
{
    launchBenchmark(state, true);
}
BENCHMARK(BM_LaunchToParsedDocument)->Arg(1)->Arg(5)->Arg(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// Another program replaced the data file; the app noticed (the window came to the front) and
// parsed it and made its indexes on a worker; then the user opens a month. Only the opening is
// timed, but every round writes and parses the whole file: a fixed number of rounds, or the
// library would run thousands of them to fill its minimum timed time.
void BM_MonthAfterFileChange(benchmark::State& state)
{
    const int years = static_cast<int>(state.range(0));
    putDocument(years);
    BVStore::invoicesView();
    const double month = benchmarkMonth();
    for (auto _ : state) {
        state.PauseTiming();
        bvstore::awaitReleasesForTesting(); // the parse the last one dropped, freed on a worker
        putDocument(years);
        BVStore::readDataFileInBackground();
        while (!bvstore::backgroundReadFinishedForTesting())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        state.ResumeTiming();
        benchmark::DoNotOptimize(loadHistoryMonth({month}));
    }
    bvstore::awaitReleasesForTesting();
    state.counters["MB"] = generatedDocumentBytes(years).size() / 1e6;
}
BENCHMARK(BM_MonthAfterFileChange)->Arg(1)->Arg(5)->Arg(20)->Iterations(10)->Unit(benchmark::kMillisecond);

// The same change of the file, before the app has noticed it: the history asks the store whether
// the file is parsed, the store parses it on a worker, and the month is read once that is done,
// as the screen does. Time: the main thread's part (the question, then the month's read);
// "shown_ms": from the question to the month read, the window answering meanwhile.
void BM_MonthAfterUnnoticedFileChange(benchmark::State& state)
{
    const int years = static_cast<int>(state.range(0));
    putDocument(years);
    BVStore::invoicesView();
    RunLoop::install(std::make_shared<QtRunLoop>());
    const double month = benchmarkMonth();
    std::vector<double> shown;
    for (auto _ : state) {
        bvstore::awaitReleasesForTesting(); // the parse the last one dropped, freed on a worker
        putDocument(years);
        QElapsedTimer clock;
        clock.start();
        qint64 mainThread = 0;
        bool done = false;
        const auto readMonth = [&] {
            QElapsedTimer part;
            part.start();
            benchmark::DoNotOptimize(loadHistoryMonth({month}));
            mainThread += part.nsecsElapsed();
            done = true;
        };
        QElapsedTimer question;
        question.start();
        const bool ready = BVStore::dataFileReadyOr(readMonth);
        mainThread += question.nsecsElapsed();
        if (ready) readMonth();
        while (!done && clock.elapsed() < 60000)
            QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        if (!done) {
            state.SkipWithError("the month was never read");
            break;
        }
        shown.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        state.SetIterationTime(static_cast<double>(mainThread) / 1e9);
    }
    bvstore::awaitReleasesForTesting();
    RunLoop::install(nullptr);
    std::sort(shown.begin(), shown.end());
    if (!shown.empty()) state.counters["shown_ms"] = shown[shown.size() / 2];
    state.counters["MB"] = generatedDocumentBytes(years).size() / 1e6;
}
BENCHMARK(BM_MonthAfterUnnoticedFileChange)
    ->Arg(1)
    ->Arg(5)
    ->Arg(20)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// How long the window does not answer while the app finishes starting (the launch checks, the
// tonnage repair, the indexes, the engines' start): the longest gap between the ticks of a 5 ms
// timer from the first paint until the launch work is done (the checks run, the worker's parse
// and the indexes made from it ready) and half a second more for what that work posted (target:
// 100 ms). A launch that is not done within a minute fails. The first launch of a device, as the
// one-time repairs still run. "finished_ms": from the first paint to the launch work done;
// "busy_ms": the most processor time the main thread used between two ticks, which tells its own
// work from the time a busy machine gave it none (the gap above counts both).
void BM_LaunchLongestStall(benchmark::State& state)
{
    const int years = static_cast<int>(state.range(0));
    putDocument(years);
    RunLoop::install(std::make_shared<QtRunLoop>());
    double worst = 0, worstBusy = 0, finishedMs = 0;
    for (auto _ : state) {
        putDocument(years);
        UserDefaults::standard().remove(BVRevTonsRepairKey);
        BVDrive::shared().resetForTesting();
        BVCloud::shared().resetForTesting();

        QElapsedTimer clock;
        clock.start();
        FirstPaint watch(clock);
        auto app = launchUntilPainted(state, watch, clock);

        qint64 lastTick = clock.nsecsElapsed(), longest = 0;
        qint64 lastTickCpu = threadCpuNanoseconds(), longestCpu = 0;
        QTimer ticks;
        ticks.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed(), cpu = threadCpuNanoseconds();
            longest = std::max(longest, now - lastTick);
            longestCpu = std::max(longestCpu, cpu - lastTickCpu);
            lastTick = now;
            lastTickCpu = cpu;
        });
        ticks.start(5);
        constexpr qint64 kTail = 500'000'000LL, kLimit = 60'000'000'000LL;
        qint64 finishedAt = -1;
        while (clock.nsecsElapsed() - watch.paintedAt < kLimit) {
            QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            const qint64 now = clock.nsecsElapsed();
            if (finishedAt < 0 && app->finishedLaunching() && bvstore::backgroundReadFinishedForTesting())
                finishedAt = now;
            if (finishedAt >= 0 && now - finishedAt >= kTail) break;
        }
        ticks.stop();
        if (finishedAt < 0) {
            state.SkipWithError("the launch work did not finish within a minute");
            break;
        }
        longest = std::max(longest, clock.nsecsElapsed() - lastTick);
        longestCpu = std::max(longestCpu, threadCpuNanoseconds() - lastTickCpu);
        state.SetIterationTime(static_cast<double>(longest) / 1e9);
        worst = std::max(worst, static_cast<double>(longest) / 1e6);
        worstBusy = std::max(worstBusy, static_cast<double>(longestCpu) / 1e6);
        finishedMs = std::max(finishedMs, static_cast<double>(finishedAt - watch.paintedAt) / 1e6);

        app.reset();
        QApplication::processEvents();
        BVStore::invoicesView();
        bvstore::awaitReleasesForTesting();
    }
    RunLoop::install(nullptr);
    state.counters["worst_ms"] = worst;
    state.counters["busy_ms"] = worstBusy;
    state.counters["finished_ms"] = finishedMs;
    state.counters["MB"] = generatedDocumentBytes(years).size() / 1e6;
}
BENCHMARK(BM_LaunchLongestStall)->Arg(1)->Arg(5)->Arg(20)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
