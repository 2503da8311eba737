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
#include "UserDefaults.h"
#include "BVSettingsKeys.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>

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
// parsed it and made its indexes on a worker; then the user opens a month.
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
BENCHMARK(BM_MonthAfterFileChange)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);

// How long the window does not answer while the app finishes starting (the launch checks, the
// tonnage repair, the indexes, the engines' start): the longest gap between the ticks of a 5 ms
// timer in the 3 s after the first paint (target: 100 ms). The first launch of a device, as the
// one-time repairs still run.
void BM_LaunchLongestStall(benchmark::State& state)
{
    const int years = static_cast<int>(state.range(0));
    putDocument(years);
    RunLoop::install(std::make_shared<QtRunLoop>());
    double worst = 0;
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
        QTimer ticks;
        ticks.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - lastTick);
            lastTick = now;
        });
        ticks.start(5);
        const qint64 until = watch.paintedAt + 3'000'000'000LL;
        while (clock.nsecsElapsed() < until)
            QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        ticks.stop();
        longest = std::max(longest, clock.nsecsElapsed() - lastTick);
        state.SetIterationTime(static_cast<double>(longest) / 1e9);
        worst = std::max(worst, static_cast<double>(longest) / 1e6);

        app.reset();
        QApplication::processEvents();
        BVStore::invoicesView();
        bvstore::awaitReleasesForTesting();
    }
    RunLoop::install(nullptr);
    state.counters["worst_ms"] = worst;
    state.counters["MB"] = generatedDocumentBytes(years).size() / 1e6;
}
BENCHMARK(BM_LaunchLongestStall)->Arg(1)->Arg(5)->Arg(20)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
