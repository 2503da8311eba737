// Two instances of the app on one data folder: each acknowledged write stays in the file.
#include "BVStoreDocument.h"
#include "BackgroundWork.h"
#include "DataFileFixture.h"

#include "BVStoreDocument.h"

#include <sys/wait.h>
#include <unistd.h>

#include <set>

namespace {

class TwoWritersTest : public DataFileFixture {};

// Upserts count invoices named prefix0, prefix1, ...; answers how many writes failed.
int upsertMany(const std::string& prefix, int count)
{
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        if (!BVStore::upsertInvoice(Json{{"id", prefix + std::to_string(i)}, {"note", "ghi chú"}})) ++failed;
    }
    return failed;
}

TEST_F(TwoWritersTest, TwoProcessesUpsertingTogetherLoseNothing)
{
    constexpr int kEach = 200;
    ASSERT_TRUE(BVStore::upsertInvoice(Json{{"id", "start"}})); // both begin from one read
    BVStore::loadInvoices();
    // The child starts with this thread alone: no worker of the write may be left for it to join.
    bvstore::awaitPreparedCaches();
    BackgroundWork::stopThreadForTesting();

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Bounded: a writer stuck on the lock dies instead of hanging the test.
        alarm(60);
        const int failed = upsertMany("child-", kEach);
        // No thread of its own left running at _exit: the releases, the encodings of its reads and the
        // indexes its writes began.
        bvstore::awaitReleasesForTesting();
        bvstore::awaitPreparedEncodingsForTesting();
        bvstore::awaitPreparedCaches();
        _exit(failed == 0 ? 0 : 1);
    }
    const int failedHere = upsertMany("parent-", kEach);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the other writer did not finish";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(failedHere, 0);

    std::set<std::string> ids;
    const Json onDisk = fileDocument();
    for (const Json& invoice : onDisk["invoices"])
        ids.insert(invoice["id"].get<std::string>());
    EXPECT_EQ(ids.size(), 2u * kEach + 1);
    for (int i = 0; i < kEach; ++i) {
        EXPECT_TRUE(ids.count("child-" + std::to_string(i))) << i;
        EXPECT_TRUE(ids.count("parent-" + std::to_string(i))) << i;
    }
    // This process's reads see the other's writes too.
    EXPECT_EQ(BVStore::loadInvoices().size(), 2u * kEach + 1);
}

} // namespace
