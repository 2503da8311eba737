// A seeded random run of two devices on the account server and Google Drive together: edits on
// both, the server refusing pushes (409), failing (500) or gone, a sign-in that ends and is made
// again, restarts, and Drive restores pushed to the server. After every step no saved content may
// be lost; after the faults every store equals the server's latest version.
// KAVOLI_TWODEVICE_SEED=<n> runs another seed, KAVOLI_TWODEVICE_STEPS=<n> another length.
#include "FakeAccountServer.h"
#include "RandomRunSettings.h"
#include "TwoDevices.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <sstream>

namespace {

constexpr unsigned kDefaultSeed = 20261218;
constexpr int kLightSteps = 30; // make test; the full run is 200 (KAVOLI_TWODEVICE_STEPS=200)

unsigned seedFromEnvironment() { return twodevice::seedFromEnvironment(kDefaultSeed); }

class CloudRandomRun : public TwoDevicesOnDrive {
  protected:
    FakeAccountServer server;
    std::mt19937 rng{seedFromEnvironment()};
    std::deque<std::string> trail;
    const char* users[kDevices] = {"chu", "nv"};
    bool serverGone = false;
    int counter = 0;

    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        setenv("KAVOLI_CLOUD_DEFAULT_URL", server.baseUrl().c_str(), 1);
        TwoDevicesOnDrive::SetUp();
        if (HasFatalFailure()) return;
        server.addAccount("chu", "pw", "owner");
        server.addAccount("nv", "pw", "editor");
        for (int d = 0; d < kDevices; ++d)
            login(d);
    }
    void TearDown() override
    {
        TwoDevicesOnDrive::TearDown();
        server.stop();
        unsetenv("KAVOLI_CLOUD_DEFAULT_URL");
    }

    int below(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }
    void step(const std::string& what)
    {
        trail.push_back(what);
        if (trail.size() > 40) trail.pop_front();
    }
    void login(int d)
    {
        device(d).send(std::string("cloudlogin ") + users[d] + " pw");
        advanceAll(3);
    }
    Json cloudState(int d) { return objectForKey(device(d).expectOk("state cloud"), "cloud"); }

    void randomStep()
    {
        const int d = below(kDevices);
        const std::string who(1, char('A' + d));
        switch (below(12)) {
        case 0:
        case 1:
        case 2:
        case 3: {
            const std::string id = who + "-" + std::to_string(++counter);
            step(who + " saves " + id);
            save(d, id, "note " + std::to_string(counter));
            break;
        }
        case 4:
            step("time passes 3 s");
            advanceAll(3);
            break;
        case 5:
            step("time passes 31 s");
            advanceAll(31);
            break;
        case 6:
            step("the server answers the next pushes 409");
            server.failWith("PUT", "/api/data", 409, R"({"message":"x"})", 1 + below(5));
            break;
        case 7:
            step("the server fails with 500 for a while");
            server.failWith("*", "/api/data", 500, R"({"message":""})", 1 + below(4));
            break;
        case 8:
            if (serverGone) {
                step("the server comes back");
                ASSERT_TRUE(server.start());
            } else {
                step("the server goes away");
                server.stop();
            }
            serverGone = !serverGone;
            break;
        case 9:
            step(who + "'s sign-in ends on the server");
            server.expireTokens(users[d]);
            break;
        case 10:
            step(who + " restarts");
            device(d).send("restart");
            break;
        case 11:
            step(who + " restores from Drive");
            device(d).send("restore");
            replacedOnPurpose(d);
            break;
        }
    }

    // Signs in again any device whose sign-in ended.
    void signInWhereSignedOut()
    {
        for (int d = 0; d < kDevices; ++d)
            if (!truthForKey(cloudState(d), "loggedIn", true)) login(d);
    }
};

TEST_F(CloudRandomRun, OverTheFaultsNothingSavedIsLostAndTheStoresMeetTheServer)
{
    const unsigned seed = seedFromEnvironment();
    const int length = twodevice::stepsFromEnvironment(kLightSteps);
    SCOPED_TRACE("seed " + std::to_string(seed) + " (rerun with KAVOLI_TWODEVICE_SEED=" + std::to_string(seed) +
                 " KAVOLI_TWODEVICE_STEPS=" + std::to_string(length) + ")");
    for (int i = 0; i < length && !HasFatalFailure(); ++i) {
        randomStep();
        if (i % 10 == 9) signInWhereSignedOut();
        const std::string lost = lostContents(states("notes"));
        if (!lost.empty()) {
            std::ostringstream steps;
            for (const auto& s : trail)
                steps << "  " << s << "\n";
            FAIL() << "after step " << i << " with seed " << seed << ":\n" << lost << "the last steps:\n" << steps.str();
        }
    }
    server.clearFaults();
    if (serverGone) {
        ASSERT_TRUE(server.start());
    }
    advanceAll(3);
    signInWhereSignedOut();

    // Every device saves once more, then the polls bring every store to the server's latest version.
    saveOnceMoreEverywhere();
    std::string why;
    const std::vector<Json> all = convergeOnAccountServer(
        server, 16,
        [this] {
            // A sign-in the server ended unnoticed shows at the final pushes: sign in again then.
            signInWhereSignedOut();
            advanceAll(31);
            signInWhereSignedOut(); // an ended sign-in found out only now
        },
        why);
    std::ostringstream steps;
    for (const auto& s : trail)
        steps << "  " << s << "\n";
    EXPECT_EQ(why, "") << "seed " << seed << "\nthe last steps:\n" << steps.str();
    EXPECT_EQ(lostContents(all), "") << "seed " << seed;
    EXPECT_EQ(notLiveEverywhere(all), "") << "seed " << seed;
}

} // namespace
