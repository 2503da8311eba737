// Start-up on the generated five-year document: from the start of the launch sequence to the
// window's first painted frame, the data file parsed afresh each time (a new file, as after a
// sync or at the first launch). Run alone in a new process to see the first read's page faults:
//   launch_bench --benchmark_filter=LaunchToFirstPaint --benchmark_min_time=0
#include "AppDelegate.h"
#include "BVCloud.h"
#include "BVDrive.h"
#include "DocumentOnDisk.h"
#include "QtRunLoop.h"
#include "RunLoop.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

DocumentOnDisk& disk()
{
    static DocumentOnDisk instance("launch");
    return instance;
}

// Notes the first paint of the window.
class FirstPaint : public QObject {
  public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) painted = true;
        return false;
    }
};

void BM_LaunchToFirstPaint(benchmark::State& state)
{
    disk();
    RunLoop::install(std::make_shared<QtRunLoop>());
    for (auto _ : state) {
        state.PauseTiming();
        disk().reset();
        BVDrive::shared().resetForTesting();
        BVCloud::shared().resetForTesting();
        FirstPaint watch;
        state.ResumeTiming();

        auto app = std::make_unique<AppDelegate>();
        app->didFinishLaunching();
        app->window()->installEventFilter(&watch);
        QElapsedTimer bound;
        bound.start();
        while (!watch.painted && bound.elapsed() < 10000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        if (!watch.painted) state.SkipWithError("the window was never painted");

        state.PauseTiming();
        app.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    RunLoop::install(nullptr);
    state.counters["MB"] = disk().bytes.size() / 1e6;
}
BENCHMARK(BM_LaunchToFirstPaint)->Unit(benchmark::kMillisecond);

} // namespace
