// The indexes kept of the store's lists, across writes and changes of the data file: a write does
// not copy the document because of them, an index or view a caller holds stays whole, and an
// index made on a worker from a parse that is no longer the file's is never used.
#include "BVHistoryIndex.h"
#include "BVHistoryMonth.h"
#include "BVRevenueIndex.h"
#include "BVStore.h"
#include "BVStoreDocument.h"
#include "Dates.h"
#include "Files.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Ids = std::vector<std::string>;

Ids sorted(Ids ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

Ids idsOf(const std::vector<const Json*>& records)
{
    Ids ids;
    for (const Json* r : records)
        ids.push_back(r->value("id", ""));
    return sorted(ids);
}

class IndexesAcrossWritesTest : public KavoliTest {
  protected:
    void SetUp() override
    {
        KavoliTest::SetUp();
        BVStore::registerSettingsDefaults();
        october = makeLocalDate(2026, 10, 1);
        november = makeLocalDate(2026, 11, 1);
    }

    void TearDown() override
    {
        BVStore::setActiveSettingsUsername(std::nullopt);
        KavoliTest::TearDown();
    }

    Json record(const std::string& id, double total = 1) const
    {
        return Json{{"id", id}, {"ts", october + 3600}, {"total", total}};
    }

    // A document of invoices and receipts dated in October.
    std::string documentOf(const Ids& invoices, const Ids& receipts) const
    {
        Json document{{"version", 2}, {"invoices", Json::array()}, {"revenues", Json::array()}};
        for (const auto& id : invoices)
            document["invoices"].push_back(record(id));
        for (const auto& id : receipts)
            document["revenues"].push_back(record(id));
        return dumpJson(document);
    }

    // Puts bytes in the data file as another program would.
    void writeRaw(const std::string& bytes) { writeText(BVStore::syncFilePath(), bytes); }

    // What the history shows of October, and the receipts the revenue index finds in it.
    Ids monthInvoices() const
    {
        Ids ids;
        for (const DaySection& s : loadHistoryMonth({october}).sections)
            for (const Json& invoice : s.items)
                ids.push_back(invoice.value("id", ""));
        return sorted(ids);
    }
    Ids monthReceipts() const
    {
        return idsOf(BVRevenueIndex::ofStore()->dates().receiptsBetween(october, november));
    }

    // Both indexes made and cached as the screens make them, none held.
    static void makeIndexes()
    {
        BVHistoryIndex::ofStore();
        BVRevenueIndex::ofStore();
        BVStore::invoiceWithId("A"); // and the store's own index of ids
    }

    double october = 0;
    double november = 0;
};

struct WriteCase {
    const char* name;
    std::function<bool()> write;
    Ids invoicesAfter;
    Ids receiptsAfter;
};

std::vector<WriteCase> everyWrite()
{
    return {
        {"upsert new invoice",
         [] {
             return BVStore::upsertInvoice(Json{{"id", "C"}, {"ts", makeLocalDate(2026, 10, 9)}});
         },
         {"A", "B", "C"},
         {"R"}},
        {"upsert invoice",
         [] {
             return BVStore::upsertInvoice(Json{{"id", "B"}, {"ts", 0}});
         },
         {"A"},
         {"R"}},
        {"delete invoice", [] { return BVStore::deleteInvoiceWithId("A"); }, {"B"}, {"R"}},
        {"save invoices", [] { return BVStore::saveInvoices(Json::array()); }, {}, {"R"}},
        {"upsert receipt",
         [] {
             return BVStore::upsertRevenue(
                 Json{{"id", "S"}, {"ts", makeLocalDate(2026, 10, 9)}, {"tonsSold", 1}});
         },
         {"A", "B"},
         {"R", "S"}},
        {"delete receipt",
         [] {
             bool written = false;
             BVStore::deleteRevenueWithId("R", &written);
             return written;
         },
         {"A", "B"},
         {}},
        {"photo's Drive id",
         [] { return BVStore::setRevenueImageDriveId(std::string("drive-1"), std::string("R")); },
         {"A", "B"},
         {"R"}},
        {"save receipts", [] { return BVStore::saveRevenues(Json::array()); }, {"A", "B"}, {}},
        {"account setting",
         [] {
             return BVStore::setActiveSettingsUsername(std::string("owner")) && BVStore::setRoundTotal(true);
         },
         {"A", "B"},
         {"R"}},
        {"saved houses",
         [] {
             return BVStore::saveSavedHouses(Json::array({Json{{"name", "Nhà A"}}}));
         },
         {"A", "B"},
         {"R"}},
        {"top-level key",
         [] {
             return BVStore::writeTopLevelKey("other", Json::array({1, 2}));
         },
         {"A", "B"},
         {"R"}},
        {"whole document",
         [] {
             Json document = BVStore::loadRootDictionary();
             document["invoices"].push_back(Json{{"id", "D"}, {"ts", makeLocalDate(2026, 10, 2)}});
             return BVStore::saveRootDictionary(document);
         },
         {"A", "B", "D"},
         {"R"}},
    };
}

TEST_F(IndexesAcrossWritesTest, AWriteWithTheIndexesCachedDoesNotCopyTheDocument)
{
    for (const WriteCase& c : everyWrite()) {
        SCOPED_TRACE(c.name);
        BVStore::setActiveSettingsUsername(std::nullopt);
        writeRaw(documentOf({"A", "B"}, {"R"}));
        makeIndexes();
        const std::size_t copies = bvstore::documentCopiesForTesting();

        ASSERT_TRUE(c.write());

        EXPECT_EQ(bvstore::documentCopiesForTesting(), copies);
        EXPECT_EQ(monthInvoices(), c.invoicesAfter);
        EXPECT_EQ(monthReceipts(), c.receiptsAfter);
        // Made again from the written lists, the indexes let go of them before the next write too.
        ASSERT_TRUE(BVStore::upsertInvoice(Json{{"id", "E"}}));
        EXPECT_EQ(bvstore::documentCopiesForTesting(), copies);
    }
}

TEST_F(IndexesAcrossWritesTest, IndexesAndViewsHeldAcrossAWriteStayWholeAndTheWriteCopies)
{
    for (const WriteCase& c : everyWrite()) {
        SCOPED_TRACE(c.name);
        BVStore::setActiveSettingsUsername(std::nullopt);
        writeRaw(documentOf({"A", "B"}, {"R"}));
        const auto history = BVHistoryIndex::ofStore();
        const auto revenue = BVRevenueIndex::ofStore();
        const auto invoices = BVStore::invoicesView();
        const Json invoicesBefore = *invoices;
        const Json a = *history->invoiceWithId("A");
        const std::size_t copies = bvstore::documentCopiesForTesting();

        ASSERT_TRUE(c.write());

        EXPECT_EQ(bvstore::documentCopiesForTesting(), copies + 1);
        // Each record is read through the held pointers: a freed one fails under the sanitizer.
        EXPECT_EQ(*invoices, invoicesBefore);
        EXPECT_EQ(idsOf(history->invoicesBetween(october, november)), (Ids{"A", "B"}));
        EXPECT_EQ(idsOf(history->receiptsBetween(october, november)), Ids{"R"});
        EXPECT_EQ(*history->invoiceWithId("A"), a);
        ASSERT_NE(revenue->mappedInvoiceWithId("B"), nullptr);
        EXPECT_EQ(*revenue->mappedInvoiceWithId("B"), record("B"));
        EXPECT_EQ(idsOf(revenue->dates().receiptsBetween(october, november)), Ids{"R"});
        EXPECT_EQ(monthInvoices(), c.invoicesAfter);
        EXPECT_EQ(monthReceipts(), c.receiptsAfter);
    }
}

TEST_F(IndexesAcrossWritesTest, AMonthReadAfterTheFileChangedShowsTheNewData)
{
    writeRaw(documentOf({"A"}, {"R"}));
    EXPECT_EQ(monthInvoices(), Ids{"A"});
    EXPECT_EQ(monthReceipts(), Ids{"R"});

    // Noticed, and parsed with its indexes on a worker.
    writeRaw(documentOf({"B", "C"}, {"S", "T"}));
    BVStore::readDataFileInBackground();
    bvstore::waitForBackgroundReadForTesting();
    EXPECT_EQ(monthInvoices(), (Ids{"B", "C"}));
    EXPECT_EQ(monthReceipts(), (Ids{"S", "T"}));
    EXPECT_EQ(BVStore::invoiceWithId("C"), record("C"));

    // Not noticed: the next read finds the change itself.
    writeRaw(documentOf({"D"}, {}));
    EXPECT_EQ(monthInvoices(), Ids{"D"});
    EXPECT_EQ(monthReceipts(), Ids{});
}

TEST_F(IndexesAcrossWritesTest, AnIndexMadeOnTheWorkerFromAParseThatWasReplacedIsNotUsed)
{
    writeRaw(documentOf({"A"}, {"R"}));
    EXPECT_EQ(monthInvoices(), Ids{"A"});

    writeRaw(documentOf({"B"}, {"S"}));
    BVStore::readDataFileInBackground();
    bvstore::waitForBackgroundReadForTesting();   // its indexes are made, of "B" and "S"
    writeRaw(documentOf({"C", "D"}, {"T", "U"})); // changed again before anything read it
    EXPECT_EQ(monthInvoices(), (Ids{"C", "D"}));
    EXPECT_EQ(monthReceipts(), (Ids{"T", "U"}));

    // A write goes on from the file too, not from the worker's parse.
    ASSERT_TRUE(BVStore::upsertInvoice(record("E")));
    EXPECT_EQ(monthInvoices(), (Ids{"C", "D", "E"}));
}

TEST_F(IndexesAcrossWritesTest, ASyncReplacementIsIndexedAndTheNextWriteDoesNotCopy)
{
    writeRaw(documentOf({"A"}, {"R"}));
    makeIndexes();
    const auto held = BVHistoryIndex::ofStore();

    ASSERT_TRUE(BVStore::replaceStoreWithSyncData(documentOf({"B", "C"}, {"S"})));
    EXPECT_EQ(monthInvoices(), (Ids{"B", "C"}));
    EXPECT_EQ(monthReceipts(), Ids{"S"});
    EXPECT_EQ(idsOf(held->invoicesBetween(october, november)), Ids{"A"});

    const std::size_t copies = bvstore::documentCopiesForTesting();
    ASSERT_TRUE(BVStore::upsertInvoice(record("D")));
    EXPECT_EQ(bvstore::documentCopiesForTesting(), copies);
    EXPECT_EQ(monthInvoices(), (Ids{"B", "C", "D"}));

    // A received document that reads cut down is read again on a worker, and reads as the rest.
    ASSERT_TRUE(BVStore::replaceStoreWithSyncData(R"({"invoices":[],"revenues":{"x":1}})"));
    EXPECT_EQ(monthInvoices(), Ids{});
    EXPECT_EQ(monthReceipts(), Ids{});
}

// The threads the store's derived caches are made on, noted by one more cache (registered once,
// for the whole test program).
struct PreparedOn {
    std::mutex mutex;
    std::vector<std::thread::id> threads;
};

PreparedOn& preparedOn()
{
    static PreparedOn noted;
    [[maybe_unused]] static const bool registered = [] {
        bvstore::registerDerivedCache({[] { return std::shared_ptr<const void>(); },
                                       [](const std::shared_ptr<const Json>&) {
                                           const std::lock_guard lock(noted.mutex);
                                           noted.threads.push_back(std::this_thread::get_id());
                                       }});
        return true;
    }();
    return noted;
}

// After a write the indexes of the written lists are made on a worker, not by the first screen
// that reads them.
TEST_F(IndexesAcrossWritesTest, AfterAWriteTheIndexesAreMadeOnAWorker)
{
    writeRaw(documentOf({"A"}, {"R"}));
    makeIndexes();
    PreparedOn& noted = preparedOn();
    bvstore::awaitPreparedCaches();
    {
        const std::lock_guard lock(noted.mutex);
        noted.threads.clear();
    }
    ASSERT_TRUE(BVStore::upsertInvoice(record("B")));
    EXPECT_EQ(monthInvoices(), (Ids{"A", "B"}));
    bvstore::awaitPreparedCaches();
    const std::lock_guard lock(noted.mutex);
    ASSERT_EQ(noted.threads.size(), 1u);
    EXPECT_NE(noted.threads[0], std::this_thread::get_id());
}

} // namespace
