// Two people on one Drive file saving within one round trip of each other: 100–300 ms added to
// every Drive request, the second save 0–3 s after the first, pairs drawn by a seeded generator.
// The later of two uploads whose lookups both came before either landed replaces the earlier one
// unseen; no record may leave the live data for it. The devices' clocks move together, and real
// time passes with them while a request is in flight, so the latency counts as it would.
// KAVOLI_TWODEVICE_SEED=<n> runs another seed.
#include "RandomRunSettings.h"
#include "TwoDevices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <iostream>
#include <random>
#include <sstream>
#include <thread>

namespace {

constexpr unsigned kCloseSavesSeed = 41;
constexpr int kClosePairs = 10; // a run of each part; the four parts run side by side
constexpr double kUploadDebounce = 2.5;

class CloseSaves : public TwoDevicesOnDrive, public ::testing::WithParamInterface<int> {
  protected:
    double clock = 0; // seconds since the pair's first save

    // Moves both devices' clocks and Google's to until: in one go, or in steps of 0.1 s with as
    // much real time after each step while either device has a request in flight. Past quietFrom,
    // it ends as soon as neither has.
    void runTo(double until, bool fine, double quietFrom = 1e9)
    {
        for (int steps = 0; clock < until - 1e-9 && steps < 1000; ++steps) {
            const double step = fine ? std::min(0.1, until - clock) : until - clock;
            bool busy = false;
            google.setNow(google.now() + step);
            for (int d = 0; d < kDevices; ++d) {
                const Json answer = device(d).expectOk("advance " + std::to_string(step));
                busy = busy || answer.value("inFlight", 0) > 0;
            }
            clock += step;
            if (!busy && clock >= quietFrom) return;
            if (busy && fine) std::this_thread::sleep_for(std::chrono::duration<double>(step));
        }
    }

    // The records of the pairs that some store or the Drive file does not hold live, one line each.
    std::vector<std::string> recordsOutOfTheLiveData(const std::vector<std::string>& ids)
    {
        const std::string missing = notLiveEverywhere(states("notes"));
        const auto content = google.content(fileId);
        std::vector<std::string> out;
        for (const std::string& id : ids)
            if (missing.find(" " + id + " ") != std::string::npos ||
                content.value_or("").find("\"" + id + "\"") == std::string::npos)
                out.push_back(id);
        return out;
    }
};

TEST_P(CloseSaves, NoRecordLeavesTheLiveDataAtOneRoundTripApart)
{
    const unsigned seed =
        twodevice::seedFromEnvironment(kCloseSavesSeed) * 10 + static_cast<unsigned>(GetParam());
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> gapOf(0, 3);
    std::vector<std::string> ids;
    std::ostringstream pairs;
    for (int pair = 0; pair < kClosePairs; ++pair) {
        const int first = static_cast<int>(random() % 2);
        const int second = 1 - first;
        const double gap = std::round(gapOf(random) * 10) / 10;
        const std::string id = "P" + std::to_string(pair) + "-";
        pairs << pair << ": " << char('A' + first) << " then " << char('A' + second) << " " << gap
              << " s later\n";
        google.api().setLatency(0.1, 0.3, seed * 100 + static_cast<unsigned>(pair));
        clock = 0;
        save(first, id + char('A' + first), "first of the pair");
        // Nothing is due before the first upload but the saves; both uploads run in fine steps.
        const double window = kUploadDebounce - 0.1;
        if (gap < window) {
            runTo(gap, false);
            save(second, id + char('A' + second), "second of the pair");
            runTo(window, false);
        } else {
            runTo(window, false);
            runTo(gap, true);
            save(second, id + char('A' + second), "second of the pair");
        }
        runTo(gap + kUploadDebounce + 1.5, true, gap + kUploadDebounce + 0.2);
        settleAll();
        // Each device's next check finds what the other sent.
        google.api().setLatency(0, 0);
        advanceAll(21);
        advanceAll(21);
        ids.push_back(id + 'A');
        ids.push_back(id + 'B');
    }
    // Once both devices have met every upload (the last pair's included).
    convergeAndCheck("close saves");
    const auto out = recordsOutOfTheLiveData(ids);
    std::cout << "seed " << seed << ": " << out.size() << " of " << ids.size()
              << " records out of the live data over " << kClosePairs << " close pairs\n";
    EXPECT_EQ(out, std::vector<std::string>{}) << pairs.str() << dumpJson(states("drive kept"));
}

// Forty pairs in all, in four parts of their own seeds.
INSTANTIATE_TEST_SUITE_P(FortyPairs, CloseSaves, ::testing::Values(0, 1, 2, 3));

} // namespace
