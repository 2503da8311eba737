// Benchmark main: runs on the offscreen Qt platform so benchmarks of screens and cards need no display.
#include "FreshProcess.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // A measurement of a process of its own runs before anything else is made.
    if (const auto exitCode = runFreshProcessEntryIfAsked()) return *exitCode;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
