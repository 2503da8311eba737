/*
 * Checks that a post reaches the observers registered under its name before it returns, and that
 * observers may be added or removed while a post is being delivered. The handlers append to a log
 * of calls, which each test compares with the expected order. All the tests go through one shared
 * centre, where an owner's address identifies its registrations. The queued form of posting
 * delivers nothing until the loop is run.
 */
#include "NotificationCenter.h"
#include "TestEnvironment.h"

#include <string>
#include <vector>

namespace {
class NotificationCenterTest : public KavoliTest {
protected:
    // The centre is a shared instance while the handlers capture this fixture by reference, so
    // none of them may be called once the test is over.
    NotificationCenter& centre = NotificationCenter::shared();
    std::vector<std::string> calls;
    // Only the addresses matter, as owners; the values are not read.
    int ownerA = 0, ownerB = 0;
};
} // namespace

TEST_F(NotificationCenterTest, DeliversToObserversOfTheNameOnly)
{
    centre.addObserver(&ownerA, "Changed", [&](const std::string& n) { calls.push_back("A " + n); });
    centre.addObserver(&ownerB, "Reloaded", [&](const std::string& n) { calls.push_back("B " + n); });
    centre.post("Changed");
    EXPECT_EQ(calls, (std::vector<std::string>{"A Changed"}));
}

TEST_F(NotificationCenterTest, RemovalByOwnerOrByOwnerAndName)
{
    centre.addObserver(&ownerA, "X", [&](const std::string&) { calls.push_back("A X"); });
    centre.addObserver(&ownerA, "Y", [&](const std::string&) { calls.push_back("A Y"); });
    centre.addObserver(&ownerB, "X", [&](const std::string&) { calls.push_back("B X"); });

    centre.removeObserver(&ownerA, "X");
    centre.post("X");
    centre.post("Y");
    EXPECT_EQ(calls, (std::vector<std::string>{"B X", "A Y"}));

    calls.clear();
    // Without a name this drops whatever the owner still has, here its "Y" handler.
    centre.removeObserver(&ownerA);
    centre.post("X");
    centre.post("Y");
    EXPECT_EQ(calls, (std::vector<std::string>{"B X"}));
}

TEST_F(NotificationCenterTest, ObserverPostingAgainIsDeliveredInside)
{
    // Is 1 only while the outer handler runs, so an inner post that was put off until later would
    // log "inner flat".
    int depth = 0;
    centre.addObserver(&ownerA, "Outer", [&](const std::string&) {
        calls.push_back("outer start");
        ++depth;
        centre.post("Inner");
        --depth;
        calls.push_back("outer end");
    });
    centre.addObserver(&ownerB, "Inner", [&](const std::string&) {
        calls.push_back(depth == 1 ? "inner nested" : "inner flat");
    });
    centre.post("Outer");
    EXPECT_EQ(calls, (std::vector<std::string>{"outer start", "inner nested", "outer end"}));
}

TEST_F(NotificationCenterTest, ObserverRemovedDuringDeliveryIsNotCalledAfterwards)
{
    // Registered first and therefore called first, so B is gone before its turn comes in the same
    // post.
    centre.addObserver(&ownerA, "N", [&](const std::string&) {
        calls.push_back("A");
        centre.removeObserver(&ownerB);
    });
    centre.addObserver(&ownerB, "N", [&](const std::string&) { calls.push_back("B"); });
    centre.post("N");
    centre.post("N");
    EXPECT_EQ(calls, (std::vector<std::string>{"A", "A"}));
}

TEST_F(NotificationCenterTest, ObserverMayRemoveItselfWhileRunning)
{
    centre.addObserver(&ownerA, "N", [&](const std::string&) {
        centre.removeObserver(&ownerA);
        calls.push_back("once"); // still safe: the handler outlives its removal
    });
    centre.post("N");
    centre.post("N");
    EXPECT_EQ(calls, (std::vector<std::string>{"once"}));
}

TEST_F(NotificationCenterTest, ObserverAddedDuringDeliveryHearsOnlyLaterPosts)
{
    centre.addObserver(&ownerA, "N", [&](const std::string&) {
        calls.push_back("A");
        // True only in the first call, so B is added once; by the second post the log already
        // holds an entry.
        if (calls.size() == 1)
            centre.addObserver(&ownerB, "N", [&](const std::string&) { calls.push_back("B"); });
    });
    centre.post("N");
    EXPECT_EQ(calls, (std::vector<std::string>{"A"}));
    centre.post("N");
    EXPECT_EQ(calls, (std::vector<std::string>{"A", "A", "B"}));
}

TEST_F(NotificationCenterTest, AsyncPostWaitsForTheMainLoop)
{
    centre.addObserver(&ownerA, "Status", [&](const std::string& n) { calls.push_back(n); });
    centre.postAsync("Status");
    EXPECT_TRUE(calls.empty());
    loop().runPending();
    EXPECT_EQ(calls, (std::vector<std::string>{"Status"}));
}

TEST_F(NotificationCenterTest, AsyncPostReachesOnlyObserversStillThereWhenItRuns)
{
    centre.addObserver(&ownerA, "Status", [&](const std::string&) { calls.push_back("A"); });
    centre.postAsync("Status");
    // Removed between posting and running: the observers are looked up at delivery, so an owner
    // that has gone by then is not called.
    centre.removeObserver(&ownerA);
    loop().runPending();
    EXPECT_TRUE(calls.empty());
}

TEST_F(NotificationCenterTest, ResetDropsEveryObserver)
{
    centre.addObserver(&ownerA, "N", [&](const std::string&) { calls.push_back("A"); });
    centre.reset();
    centre.post("N");
    EXPECT_TRUE(calls.empty());
}
