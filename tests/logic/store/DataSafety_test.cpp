// A data file that does not read whole is never replaced without a copy, whatever is wrong with
// it; interrupted writes leave nothing behind for long.
#include "DataFileFixture.h"

#include "BVHistoryMonth.h"
#include "Dates.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <vector>

namespace {

class DataSafetyTest : public DataFileFixture {
protected:
    std::vector<std::filesystem::path> keptCopies() const
    {
        std::vector<std::filesystem::path> kept;
        std::error_code missing; // no folder yet: no copies
        for (const auto& entry : std::filesystem::directory_iterator(docs, missing)) {
            if (entry.path().filename().string().rfind("brevana-data.json.unreadable-", 0) == 0) kept.push_back(entry.path());
        }
        return kept;
    }

    // A document whose first invoice's note nests depth levels deep.
    static std::string deepDocument(std::size_t depth)
    {
        return R"({"version":2,"invoices":[{"id":"A","note":)" + std::string(depth, '[') + std::string(depth, ']') +
               R"(}],"revenues":[{"id":"R","tonsSold":3000}]})";
    }
};

TEST_F(DataSafetyTest, DeepNestingReadsAsUnreadableThroughLaunchAndWrites)
{
    const std::string deep = deepDocument(100000);
    writeRaw(deep);

    // What the app does at launch and on its first screens and writes.
    const auto copy = BVStore::unreadableDataFileCopy();
    ASSERT_EQ(keptCopies().size(), 1u);
    EXPECT_EQ(copy, keptCopies()[0]);
    EXPECT_FALSE(BVStore::repairLegacyRevenueTonsIfNeeded());
    EXPECT_FALSE(loadHistoryMonth({startOfMonth(loop().now())}).hasAnyInvoices);
    EXPECT_EQ(BVStore::loadInvoices(), Json::array());
    ASSERT_TRUE(BVStore::upsertInvoice(Json{{"id", "B"}}));
    ASSERT_TRUE(BVStore::setRoundTotal(true));

    const auto kept = keptCopies();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(readFile(kept[0]), deep);
    EXPECT_EQ(BVStore::loadInvoices(), (Json{{{"id", "B"}}}));

    // The deepest a record may nest still reads and writes.
    writeRaw(deepDocument(kJsonMaxDepth - 3));
    EXPECT_EQ(BVStore::unreadableDataFileCopy(), std::nullopt);
    ASSERT_TRUE(BVStore::upsertInvoice(Json{{"id", "C"}}));
    EXPECT_EQ(BVStore::loadInvoices().size(), 2u);
}

TEST_F(DataSafetyTest, DeepSyncDataIsRefused)
{
    ASSERT_TRUE(BVStore::upsertInvoice(Json{{"id", "A"}}));
    const std::string before = rawFile();
    const int changesBefore = changes;
    EXPECT_FALSE(BVStore::replaceStoreWithSyncData(deepDocument(100000)));
    EXPECT_FALSE(BVStore::replaceStoreWithSyncData(std::string(100000, '[') + std::string(100000, ']')));
    EXPECT_EQ(rawFile(), before);
    EXPECT_EQ(reloads, 0);
    EXPECT_EQ(changes, changesBefore);
}

TEST_F(DataSafetyTest, CutDownDocumentsAreKeptAsideBeforeTheFirstWrite)
{
    struct Case {
        const char* bytes;
        Json readsAs; // the invoices a read gives
    };
    const Case cases[] = {
        {R"({"invoices":{"A":{"id":"A"}},"revenues":[]})", Json::array()},
        {R"({"invoices":[{"id":"A"}],"revenues":"R"})", Json{{{"id", "A"}}}},
        {R"({"invoices":[{"id":"A"}],"revenues":[],"invoices":[{"id":"B"}]})", Json{{{"id", "B"}}}},
        {R"({"savedHouses":[{"name":"X"}],"invoices":[],"savedHouses":[]})", Json::array()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        for (const auto& kept : keptCopies()) removeFile(kept);
        writeRaw(c.bytes);
        EXPECT_EQ(BVStore::loadInvoices(), c.readsAs);
        EXPECT_TRUE(keptCopies().empty()); // reading alone keeps nothing

        ASSERT_TRUE(BVStore::upsertRevenue(Json{{"id", "N"}}));
        ASSERT_TRUE(BVStore::upsertInvoice(Json{{"id", "M"}}));
        const auto kept = keptCopies();
        ASSERT_EQ(kept.size(), 1u); // one copy, however many writes follow
        EXPECT_EQ(readFile(kept[0]), c.bytes);
    }
}

TEST_F(DataSafetyTest, DocumentsThatReadWholeAreNotKeptAside)
{
    for (const char* bytes : {R"({"version":1,"invoices":[],"revenues":[]})", R"([{"id":"A"}])",
                              R"({"invoices":null,"extra":{"k":1,"k":2}})", R"({"other":1})"}) {
        SCOPED_TRACE(bytes);
        writeRaw(bytes);
        EXPECT_EQ(BVStore::unreadableDataFileCopy(), std::nullopt);
        ASSERT_TRUE(BVStore::upsertInvoice(Json{{"id", "M"}}));
        EXPECT_TRUE(keptCopies().empty());
    }
}

TEST_F(DataSafetyTest, SyncDataThatReadsCutDownIsKeptAsideByTheNextLocalWrite)
{
    const std::string received = R"({"invoices":[{"id":"A"}],"revenues":{"R":1}})";
    ASSERT_TRUE(BVStore::replaceStoreWithSyncData(received));
    EXPECT_EQ(BVStore::loadInvoices(), (Json{{{"id", "A"}}}));
    ASSERT_TRUE(BVStore::upsertInvoice(Json{{"id", "B"}}));
    const auto kept = keptCopies();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(readFile(kept[0]), received);
}

TEST_F(DataSafetyTest, UnreadableFileIsKeptAsideAtOnceWhenAsked)
{
    EXPECT_EQ(BVStore::unreadableDataFileCopy(), std::nullopt); // no data file yet
    EXPECT_FALSE(fileExists(docs));

    const std::string broken = R"({"invoices":[{"id":"A","total":1e999}]})";
    writeRaw(broken);
    const auto copy = BVStore::unreadableDataFileCopy();
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->parent_path(), docs);
    EXPECT_EQ(copy->filename().string(), "brevana-data.json.unreadable-" + formatDate(loop().now(), "yyyyMMdd-HHmmss"));
    EXPECT_EQ(readFile(*copy), broken);
    EXPECT_EQ(rawFile(), broken); // the original stays until a write replaces it

    // Asking again, and the first write, make no second copy.
    loop().advance(3);
    EXPECT_EQ(BVStore::unreadableDataFileCopy(), copy);
    ASSERT_TRUE(BVStore::upsertInvoice(Json{{"id", "B"}}));
    EXPECT_EQ(keptCopies(), std::vector<std::filesystem::path>{*copy});
    EXPECT_EQ(BVStore::unreadableDataFileCopy(), std::nullopt);
}

TEST_F(DataSafetyTest, UnreadableFileThatCannotBeCopiedIsNamedItself)
{
    writeRaw("{broken");
    setWriteFailureForTesting(0);
    EXPECT_EQ(BVStore::unreadableDataFileCopy(), dataFile());
    EXPECT_FALSE(BVStore::upsertInvoice(Json{{"id", "B"}}));
    setWriteFailureForTesting(std::nullopt);
    EXPECT_EQ(rawFile(), "{broken");
}

TEST_F(DataSafetyTest, LeftoversOfInterruptedWritesGoUnlessAnotherInstanceIsWriting)
{
    ASSERT_TRUE(BVStore::upsertInvoice(Json{{"id", "A"}}));
    const auto stale = docs / ".brevana-data.json.tmp-4242-0-17";
    const auto staleCopy = docs / ".brevana-data.json.unreadable-20260101-000000.tmp-4242-1-9";
    const auto unrelated = docs / ".receipt.jpg.tmp-4242-0-1";
    for (const auto& path : {stale, staleCopy, unrelated}) writeText(path, std::string(1000, 'x'));

    {
        // Another instance of the app in the middle of a write holds the lock.
        const int fd = ::open((docs / "brevana-data.json.lock").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        BVStore::removeLeftoverTemporaryFiles();
        EXPECT_TRUE(fileExists(stale));
        EXPECT_TRUE(fileExists(staleCopy));
        ::close(fd);
    }
    BVStore::removeLeftoverTemporaryFiles();
    EXPECT_FALSE(fileExists(stale));
    EXPECT_FALSE(fileExists(staleCopy));
    EXPECT_TRUE(fileExists(unrelated));
    EXPECT_EQ(BVStore::loadInvoices(), (Json{{{"id", "A"}}}));
}

} // namespace
