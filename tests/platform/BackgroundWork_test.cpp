// Work off the main thread: where it runs, where its continuation runs, what counts as in flight,
// and the two-step file write whose bytes are made there.
#include "BackgroundWork.h"
#include "Files.h"
#include "HttpClient.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

class BackgroundWorkTest : public KavoliTest {};

TEST_F(BackgroundWorkTest, RunsOffTheMainThreadInOrderAndContinuesOnTheMainLoop)
{
    const auto mainThread = std::this_thread::get_id();
    std::vector<int> continued;
    bool workOnMain = false;
    for (int i = 0; i < 3; ++i) {
        BackgroundWork::run<int>([&, i] {
            workOnMain = workOnMain || std::this_thread::get_id() == mainThread;
            return i;
        }, [&](std::optional<int> result) {
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            continued.push_back(result.value_or(-1));
        });
    }
    // Queued work counts with the transfers until its continuation has run.
    EXPECT_EQ(HttpClient::shared().inFlightCount(), 3u);
    ASSERT_TRUE(loop().runUntil([] { return HttpClient::shared().inFlightCount() == 0; }, 10));
    EXPECT_FALSE(workOnMain);
    EXPECT_EQ(continued, (std::vector<int>{0, 1, 2}));

    // Work that throws (an allocation that failed) continues without a result.
    std::optional<std::optional<int>> outcome;
    BackgroundWork::run<int>([]() -> int { throw std::bad_alloc(); },
                             [&](std::optional<int> result) { outcome = result; });
    ASSERT_TRUE(loop().runUntil([&] { return outcome.has_value(); }, 10));
    EXPECT_FALSE(*outcome);
}

TEST_F(BackgroundWorkTest, StagedFileReplacesItsTargetOnlyWhenCommitted)
{
    const auto target = documentsDir() / "data.json";
    writeText(target, "old");
    auto countFiles = [&] {
        return std::distance(std::filesystem::directory_iterator(documentsDir()), std::filesystem::directory_iterator());
    };
    {
        auto dropped = StagedFile::stage(target, "dropped");
        ASSERT_TRUE(dropped);
        EXPECT_EQ(readText(target), "old");
        EXPECT_EQ(countFiles(), 2);
    }
    EXPECT_EQ(countFiles(), 1); // a staged file dropped uncommitted leaves nothing behind
    auto staged = StagedFile::stage(target, "new");
    ASSERT_TRUE(staged);
    EXPECT_EQ(readText(target), "old");
    ASSERT_TRUE(staged->commit().ok);
    EXPECT_EQ(readText(target), "new");
    EXPECT_EQ(countFiles(), 1);

    setWriteFailureForTesting(0);
    FileResult failed;
    EXPECT_FALSE(StagedFile::stage(target, "never", &failed));
    setWriteFailureForTesting(std::nullopt);
    EXPECT_FALSE(failed.ok);
    EXPECT_FALSE(failed.error.empty());
    EXPECT_EQ(readText(target), "new");
    EXPECT_EQ(countFiles(), 1);
}

TEST_F(BackgroundWorkTest, AFileStagedPieceByPieceHoldsEveryPieceOrNothing)
{
    const auto target = documentsDir() / "data.json";
    writeText(target, "old");
    auto countFiles = [&] {
        return std::distance(std::filesystem::directory_iterator(documentsDir()), std::filesystem::directory_iterator());
    };
    auto pieces = [](const StagedFile::Writer& write) { return write("{\"a\":") && write("") && write("[1,2]}"); };
    auto staged = StagedFile::stage(target, pieces);
    ASSERT_TRUE(staged);
    EXPECT_EQ(readText(staged->stagedPath()), "{\"a\":[1,2]}");
    ASSERT_TRUE(staged->commit().ok);
    EXPECT_EQ(readText(target), "{\"a\":[1,2]}");

    // A producer that gives up, and a disk that fills after 8 bytes (the third piece): no file
    // replaced, no temporary file left, the producer told at the first failed write.
    FileResult failed;
    EXPECT_FALSE(StagedFile::stage(target, [](const StagedFile::Writer& write) { return write("partial") && false; },
                                   &failed));
    EXPECT_FALSE(failed.error.empty());
    int writes = 0;
    setWriteFailureForTesting(8);
    EXPECT_FALSE(StagedFile::stage(target, [&](const StagedFile::Writer& write) {
        for (const char* piece : {"12345", "678", "9", "0"})
            if (++writes, !write(piece)) return false;
        return true;
    }));
    setWriteFailureForTesting(std::nullopt);
    EXPECT_EQ(writes, 3);
    EXPECT_EQ(readText(target), "{\"a\":[1,2]}");
    EXPECT_EQ(countFiles(), 1);
}
