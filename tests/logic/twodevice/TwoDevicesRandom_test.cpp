// A seeded random run of two devices over the faults: concurrent edits, Drive dropping connections,
// answering 500 or gone, access tokens refused early (also between a lookup and its upload),
// downloads held past the stale limit while the user saves, restarts, backups and restores. After
// every step no saved content may be lost; after the faults both stores equal the Drive file.
// KAVOLI_TWODEVICE_SEED=<n> runs another seed, KAVOLI_TWODEVICE_STEPS=<n> another length.
#include "RandomRunSettings.h"
#include "TwoDevices.h"

#include <gtest/gtest.h>

#include <deque>
#include <iostream>
#include <map>
#include <random>
#include <sstream>

namespace {

constexpr unsigned kDefaultSeed = 20261217;
constexpr int kLightSteps = 80; // make test; the full run is 200 (KAVOLI_TWODEVICE_STEPS=200)

unsigned seedFromEnvironment() { return twodevice::seedFromEnvironment(kDefaultSeed); }

enum class Fault { None, Dropped, Status500, Gone };

class RandomRun : public TwoDevicesOnDrive {
  protected:
    std::mt19937 rng{seedFromEnvironment()};
    Fault fault = Fault::None;
    bool tokensRefused = false;
    int counter = 0;
    std::vector<Json> last;
    std::deque<std::string> trail;
    std::map<std::string, int> done; // scenarios that ran through, by name

    int below(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }
    std::string letter(int d) const { return std::string(1, char('A' + d)); }
    void step(const std::string& what)
    {
        trail.push_back(what);
        if (trail.size() > 40) trail.pop_front();
    }

    // Ids of the invoices device d held at the last look.
    std::vector<std::string> heldIds(int d) const
    {
        std::vector<std::string> ids;
        for (const Json& pair :
             arrayForKey(objectForKey(last[static_cast<std::size_t>(d)], "notes"), "store"))
            if (pair.is_array() && !pair.empty() && pair[0].is_string())
                ids.push_back(pair[0].get<std::string>());
        return ids;
    }
    Json driveState(int d) { return objectForKey(device(d).expectOk("state drive"), "drive"); }
    // Brings device d to rest for a scenario: nothing in flight, no job, nothing pending, and a
    // token Google refused earlier met (and dropped) now rather than in the middle of the
    // scenario. Drive must be up. Whether it got there.
    bool ready(int d)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            device(d).expectOk("settle");
            const Json drive = driveState(d);
            if (integerValue(drive.value("activeOp", Json(1))) != 0) {
                advanceOnly(d, 1);
                continue;
            }
            if (truthForKey(drive, "pending", true)) {
                device(d).send("backup"); // a refused token fails it once
                continue;
            }
            device(d).expectOk("check");
            device(d).expectOk("settle");
            if (integerValue(driveState(d).value("activeOp", Json(1))) == 0 &&
                !truthForKey(driveState(d), "pending", true))
                return true;
        }
        return false;
    }

    void beginFault(Fault f)
    {
        fault = f;
        switch (f) {
        case Fault::Dropped:
            google.api().dropConnection("*", "*");
            break;
        case Fault::Status500:
            google.api().failWith("*", "*", 500, FakeGoogle::driveError(500, "backendError"));
            break;
        case Fault::Gone:
            google.api().stop();
            break;
        case Fault::None:
            break;
        }
    }
    void endFault()
    {
        if (fault == Fault::Gone) ASSERT_TRUE(google.api().start());
        google.api().clearFaults();
        fault = Fault::None;
    }

    // Device d's check downloads a newer upload of the other device; the download hangs past the
    // stale limit while the user saves on d, and arrives after d's upload.
    void heldDownload(int d)
    {
        const int e = 1 - d;
        endFault();
        if (!ready(d) || !ready(e)) return step("held download skipped: a device is busy");
        save(e, letter(e) + "-" + std::to_string(++counter),
             "for the held download " + std::to_string(counter));
        advanceOnly(e, 3);
        device(e).expectOk("settle");
        if (truthForKey(driveState(e), "pending", true)) return step("held download skipped: upload failed");
        google.api().holdAnswers("GET", "/drive/v3/files/" + fileId + "?alt=media", 1);
        device(d).expectOk("check");
        if (!google.api().waitForHeld(1, 10)) {
            google.api().clearFaults();
            ADD_FAILURE() << "device " << letter(d) << " did not download the newer upload";
            return;
        }
        advanceOnly(d, 121);
        save(d, letter(d) + "-" + std::to_string(++counter),
             "saved while a download hangs " + std::to_string(counter));
        advanceOnly(d, 3);
        device(d).expectOk("settle 1");
        google.api().releaseHeld();
        device(d).expectOk("settle");
        ++done["held download"];
        step("held download on " + letter(d));
    }

    // Google refuses device d's token between the lookup and the upload (and every other token).
    void tokenRefusedBeforeUpload(int d)
    {
        endFault();
        if (!ready(d)) return step("refused token skipped: device busy");
        google.api().holdAnswers("PATCH", "/upload/drive/v3/files/" + fileId, 1);
        save(d, letter(d) + "-" + std::to_string(++counter),
             "before the refused token " + std::to_string(counter));
        advanceOnly(d, 3);
        if (!google.api().waitForHeld(1, 10)) {
            google.api().clearFaults();
            ADD_FAILURE() << "device " << letter(d) << " did not upload";
            return;
        }
        google.expireAccessTokens();
        tokensRefused = true;
        google.api().releaseHeld();
        device(d).expectOk("settle");
        ++done["token refused before upload"];
        step("token refused between lookup and upload on " + letter(d));
    }

    void randomStep()
    {
        const int d = below(kDevices);
        const std::string D = letter(d);
        int pick = below(100);
        auto take = [&](int weight) {
            pick -= weight;
            return pick < 0;
        };
        if (take(18)) {
            const std::string id = D + "-" + std::to_string(++counter);
            save(d, id, "new " + std::to_string(counter));
            return step("save " + id + " on " + D);
        }
        if (take(12)) {
            const auto ids = heldIds(d);
            if (ids.empty()) return step("edit skipped on " + D);
            const std::string id = ids[static_cast<std::size_t>(below(static_cast<int>(ids.size())))];
            const std::string note = "edited " + std::to_string(++counter);
            edited(d, id, note);
            if (device(d).send("edit " + id + " " + note).value("ok", false))
                live_[static_cast<std::size_t>(d)][id] = note;
            return step("edit " + id + " on " + D);
        }
        if (take(5)) {
            const auto ids = heldIds(d);
            if (ids.empty()) return step("delete skipped on " + D);
            const std::string id = ids[static_cast<std::size_t>(below(static_cast<int>(ids.size())))];
            edited(d, id, std::nullopt);
            if (device(d).send("delete " + id).value("ok", false))
                live_[static_cast<std::size_t>(d)].erase(id);
            return step("delete " + id + " on " + D);
        }
        if (take(5)) return step(D + " form dirty"), void(device(d).expectOk("dirty"));
        if (take(5)) return step(D + " form clean"), void(device(d).expectOk("clean"));
        if (take(4)) return step(D + " switches tab"), void(device(d).expectOk("tab"));
        if (take(22)) {
            static const double choices[] = {1, 3, 3, 10, 21, 21};
            const double seconds = choices[below(6)];
            advanceAll(seconds);
            return step("advance " + std::to_string(static_cast<int>(seconds)) + " s");
        }
        if (take(3)) {
            device(d).expectOk("active");
            device(d).expectOk("settle");
            return step(D + " comes to the front");
        }
        if (take(7)) {
            if (fault != Fault::None) {
                endFault();
                return step("Drive is back");
            }
            const Fault f = static_cast<Fault>(1 + below(3));
            beginFault(f);
            ++done["Drive fault"];
            return step(f == Fault::Dropped     ? "Drive drops connections"
                        : f == Fault::Status500 ? "Drive answers 500"
                                                : "Drive is gone");
        }
        if (take(2)) {
            google.expireAccessTokens();
            tokensRefused = true;
            return step("Google refuses every access token");
        }
        if (take(3)) return tokenRefusedBeforeUpload(d);
        if (take(4)) return heldDownload(d);
        if (take(3)) return step(D + " restarts"), void(device(d).expectOk("restart"));
        if (take(3)) return step(D + " backup: " + device(d).send("backup").dump());
        step(D + " restore: " + device(d).send("restore").dump());
        replacedOnPurpose(d);
    }
};

TEST_F(RandomRun, OverTheFaultsNothingSavedIsLostAndTheStoresMeetAfterwards)
{
    const unsigned seed = seedFromEnvironment();
    const int length = twodevice::stepsFromEnvironment(kLightSteps);
    SCOPED_TRACE("seed " + std::to_string(seed) +
                 " (rerun with KAVOLI_TWODEVICE_SEED=" + std::to_string(seed) +
                 " KAVOLI_TWODEVICE_STEPS=" + std::to_string(length) + ")");
    last = states("notes");
    for (int i = 0; i < length && !HasFailure(); ++i) {
        randomStep();
        last = states("notes");
        EXPECT_EQ(lostContents(last), "") << "after step " << i << ": " << trail.back();
    }
    std::cout << "seed " << seed << ", " << length << " steps:";
    for (const auto& [name, count] : done)
        std::cout << " " << name << " " << count << ";";
    std::cout << "\n";
    if (seed == kDefaultSeed && length >= kLightSteps) {
        // The fixed run goes through every kind of fault.
        EXPECT_GT(done["held download"], 0);
        EXPECT_GT(done["token refused before upload"], 0);
        EXPECT_GT(done["Drive fault"], 0);
    }
    if (!HasFailure()) {
        endFault();
        if (tokensRefused) letTokensRunOut();
        convergeAndCheck("after the random run");
        EXPECT_EQ(notLiveEverywhere(states("notes")), "") << "after the random run";
    }
    if (HasFailure()) {
        std::ostringstream steps;
        for (const auto& s : trail)
            steps << "  " << s << "\n";
        ADD_FAILURE() << "seed " << seed << "; the last steps:\n" << steps.str();
    }
}

} // namespace
