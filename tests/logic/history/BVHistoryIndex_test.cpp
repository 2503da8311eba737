// The history's date index: month slices with their edges and ties, receipts in stored order,
// invoices by id, and the store's index following every change of the stored lists.
#include "BVHistoryIndex.h"
#include "BVHistoryMonth.h"
#include "BVStore.h"
#include "Dates.h"
#include "Files.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Ids = std::vector<std::string>;

// Turns records into their ids so that order can be compared at a glance; a record without an id
// gives an empty string.
Ids idsOf(const std::vector<const Json*>& records)
{
    Ids ids;
    for (const Json* r : records)
        ids.push_back(r->value("id", ""));
    return ids;
}

Json record(const char* id, double ts)
{
    return Json{{"id", id}, {"ts", ts}};
}

class HistoryIndexTest : public KavoliTest {};

TEST_F(HistoryIndexTest, SlicesAreHalfOpenAndKeepStoredOrderAmongEqualDates)
{
    const double start = makeLocalDate(2026, 10, 1);
    const double end = makeLocalDate(2026, 11, 1);
    // Stored out of date order, with a record exactly on each edge, one second before the start,
    // two equal dates and an entry that is no object.
    const Json invoices =
        Json::array({record("late", end - 60), record("next", end), record("tie1", start + 3600),
                     "not a record", record("before", start - 1), record("first", start),
                     record("tie2", start + 3600), Json{{"id", "no date"}}});
    const BVHistoryIndex index(invoices, Json::array());

    EXPECT_TRUE(index.hasAnyInvoices());
    // The start belongs to the slice and the end does not, so "first" is in and "next" is out. The
    // rest come by date, and tie1 stays ahead of tie2 as stored.
    EXPECT_EQ(idsOf(index.invoicesBetween(start, end)), (Ids{"first", "tie1", "tie2", "late"}));
    EXPECT_EQ(idsOf(index.invoicesBetween(0, 1)), (Ids{"no date"})); // a missing date reads 0
    EXPECT_TRUE(index.invoicesBetween(end + 1, end + 2).empty());
}

TEST_F(HistoryIndexTest, ReceiptsComeInStoredOrderAndInvoicesByFirstId)
{
    const double day = makeLocalDate(2026, 10, 10);
    // Two invoices share an id, and a third has the number 7 as its id, which the text "7" must
    // not find.
    const Json invoices = Json::array({record("A", day), record("A", day + 5), Json{{"id", 7}}});
    const Json receipts =
        Json::array({record("r-late", day + 500), record("r-early", day), record("r-out", day + 86400 * 40)});
    const BVHistoryIndex index(invoices, receipts);

    // r-late stays first although it is 500 seconds later; r-out, 40 days on, falls in November.
    EXPECT_EQ(idsOf(index.receiptsBetween(makeLocalDate(2026, 10, 1), makeLocalDate(2026, 11, 1))),
              (Ids{"r-late", "r-early"}));
    ASSERT_NE(index.invoiceWithId("A"), nullptr);
    // Comparing addresses shows that the index points into the caller's list, so that list has to
    // outlive it.
    EXPECT_EQ(index.invoiceWithId("A"), &invoices[0]);
    EXPECT_EQ(index.invoiceWithId("7"), nullptr);
    EXPECT_EQ(index.invoiceWithId("missing"), nullptr);
}

TEST_F(HistoryIndexTest, OddListsGiveAnEmptyIndex)
{
    const BVHistoryIndex index(Json("not a list"), Json::object());
    EXPECT_FALSE(index.hasAnyInvoices());
    EXPECT_TRUE(index.invoicesBetween(-1e12, 1e12).empty());
    EXPECT_TRUE(index.receiptsBetween(-1e12, 1e12).empty());
}

// The month read from the store must show every write and every change of the file on disk.
TEST_F(HistoryIndexTest, StoreMonthFollowsWritesAndTheFileOnDisk)
{
    const double october = makeLocalDate(2026, 10, 1);
    // Loads the month afresh on each call, so a stale index would show at once.
    auto monthIds = [&] {
        Ids ids;
        for (const DaySection& s : loadHistoryMonth({october}).sections)
            for (const Json& inv : s.items)
                ids.push_back(inv.value("id", ""));
        return ids;
    };
    EXPECT_TRUE(monthIds().empty());

    ASSERT_TRUE(BVStore::upsertInvoice(record("A", october + 3600)));
    EXPECT_EQ(monthIds(), (Ids{"A"}));
    const auto held = BVHistoryIndex::ofStore(); // a held index stays whole across later changes

    ASSERT_TRUE(BVStore::upsertInvoice(record("B", october + 7200)));
    EXPECT_EQ(monthIds(), (Ids{"B", "A"}));

    ASSERT_TRUE(BVStore::deleteInvoiceWithId("A"));
    EXPECT_EQ(monthIds(), (Ids{"B"}));

    const Json document{
        {"version", 2}, {"invoices", Json::array({record("C", october + 60)})}, {"revenues", Json::array()}};
    // Replaces the file without going through the store, so the next read has to notice the change
    // by itself.
    ASSERT_TRUE(writeFileAtomically(BVStore::syncFilePath(), dumpJson(document)).ok);
    EXPECT_EQ(monthIds(), (Ids{"C"}));

    // Taken when A was the sole invoice, the held index still lists it after the deletion and the
    // file's replacement.
    EXPECT_EQ(idsOf(held->invoicesBetween(october, october + 86400)), (Ids{"A"}));
}

} // namespace
