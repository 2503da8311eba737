// Receipt computation, storing computed receipts and the one-time tonnage repair.

#include "BVStore.h"
#include "NotificationCenter.h"
#include "StoreCalcFixture.h"
#include "UserDefaults.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class RevenueComputationTest : public StoreCalcFixture {};

struct RevenueCase {
    const char* name;
    Json record;
    double tonsSold, salePrice, revenue, chi;
};

Json chiLine(Json amount, Json included)
{
    Json line = {{"sectionKey", "muncua"}, {"sectionTitle", "Mùn cưa"}, {"amount", amount}};
    if (!included.is_discarded()) line["included"] = included;
    return line;
}

const Json kNoFlag = Json::value_t::discarded;

TEST_F(RevenueComputationTest, ReceiptsComputeTonsPriceRevenueCostAndProfit)
{
    const std::vector<RevenueCase> cases = {
        {"kilograms repaired, cost typed by hand",
         {{"tonsSold", 10684}, {"salePriceT", 10}, {"salePriceUnit", 2}, {"linkedInvoiceId", nullptr},
          {"chiManualT", 8}, {"chiManualUnit", 3}},
         10.684, 1000000, 10684000, 8000000},
        {"linked: only included lines count, the typed cost is ignored",
         {{"tonsSold", 1}, {"salePriceT", 1}, {"salePriceUnit", 0}, {"linkedInvoiceId", "INV"},
          {"chiLines", Json::array({chiLine(5000000, true), chiLine(300000, false), chiLine(200000, kNoFlag)})},
          {"chiManualT", 8}, {"chiManualUnit", 3}},
         1, 1000, 1000, 5000000},
        {"an empty link text still sums the lines",
         {{"tonsSold", 2}, {"salePriceT", 1}, {"salePriceUnit", 0}, {"linkedInvoiceId", ""},
          {"chiManualT", 8}, {"chiManualUnit", 3}},
         2, 1000, 2000, 0},
        {"a link that is not a text uses the typed cost",
         {{"tonsSold", 2}, {"salePriceT", 1}, {"salePriceUnit", 0}, {"linkedInvoiceId", 12},
          {"chiLines", Json::array({chiLine(99, true)})}, {"chiManualT", 5}, {"chiManualUnit", 0}},
         2, 1000, 2000, 5000},
        {"included read by the truth rule; non-object lines are empty",
         {{"tonsSold", 1}, {"salePriceT", 1}, {"linkedInvoiceId", "X"},
          {"chiLines", Json::array({chiLine(1, 1), chiLine(10, "1"), chiLine(100, "yes"), chiLine(1000, 0),
                                    chiLine(10000, "no"), chiLine("200000", true), chiLine(3e6, nullptr),
                                    chiLine(5e6, Json::array({1})), 7, "x"})}},
         1, 1000, 1000, 200111},
        {"lines that are not an array cost nothing",
         {{"tonsSold", 1}, {"salePriceT", 1}, {"linkedInvoiceId", "X"}, {"chiLines", {{"amount", 5}, {"included", true}}}},
         1, 1000, 1000, 0},
        {"a missing sale unit prices in thousands",
         {{"tonsSold", 3}, {"salePriceT", 300}}, 3, 300000, 900000, 0},
        {"2,000 t are kilograms", {{"tonsSold", 2000}, {"salePriceT", 1}, {"salePriceUnit", 0}}, 2, 1000, 2000, 0},
        {"1,999 t stay", {{"tonsSold", 1999}, {"salePriceT", 1}, {"salePriceUnit", 0}}, 1999, 1000, 1999000, 0},
        {"2,000.5 t stay", {{"tonsSold", 2000.5}, {"salePriceT", 0}}, 2000.5, 0, 0, 0},
        {"tons as a text", {{"tonsSold", "10684"}, {"salePriceT", "1"}, {"salePriceUnit", "3"}}, 10.684, 1e6, 10684000, 0},
        {"nothing typed", Json::object(), 0, 0, 0, 0},
        {"an overflowing revenue reads 0",
         {{"tonsSold", 1e300}, {"salePriceT", 1e300}, {"salePriceUnit", 3}, {"chiManualT", 1}, {"chiManualUnit", 0}},
         1e297, 0, 0, 1000},
    };
    for (const auto& c : cases) {
        Json record = c.record;
        record["note"] = "kept";
        BVStore::recomputeRevenue(record);
        EXPECT_DOUBLE_EQ(record["tonsSold"].get<double>(), c.tonsSold) << c.name;
        EXPECT_DOUBLE_EQ(record["salePrice"].get<double>(), c.salePrice) << c.name;
        EXPECT_DOUBLE_EQ(record["revenue"].get<double>(), c.revenue) << c.name;
        EXPECT_DOUBLE_EQ(record["chi"].get<double>(), c.chi) << c.name;
        EXPECT_DOUBLE_EQ(record["profit"].get<double>(), c.revenue - c.chi) << c.name;
        for (const char* key : {"tonsSold", "salePrice", "revenue", "chi", "profit"})
            EXPECT_TRUE(record[key].is_number_float()) << c.name << ": " << key;
        EXPECT_EQ(record["note"], "kept") << c.name;
    }
}

TEST_F(RevenueComputationTest, FiguresSayWhichAmountsCouldNotBeKept)
{
    struct Case {
        const char* name;
        Json record;
        double salePrice, revenue, chi, profit;
        bool revenueFits, chiFits, profitFits;
    };
    const std::vector<Case> cases = {
        {"ordinary", {{"tonsSold", 10}, {"salePriceT", 1}, {"salePriceUnit", 3}, {"chiManualT", 5}, {"chiManualUnit", 3}},
         1e6, 1e7, 5e6, 5e6, true, true, true},
        {"negative prices are kept as typed",
         {{"tonsSold", 2}, {"salePriceT", -5}, {"salePriceUnit", 0}, {"chiManualT", -1}, {"chiManualUnit", 0}},
         -5000, -10000, -1000, -9000, true, true, true},
        {"a sale price of 1e308 in Triệu overflows",
         {{"tonsSold", 1}, {"salePriceT", 1e308}, {"salePriceUnit", 3}, {"chiManualT", 1}, {"chiManualUnit", 0}},
         0, 0, 1000, -1000, false, true, true},
        {"a sale price beyond the money texts",
         {{"tonsSold", 1}, {"salePriceT", 99999999999999999999.0}, {"salePriceUnit", 0}},
         0, 0, 0, 0, false, true, true},
        {"a price that fits times tons that do not",
         {{"tonsSold", 1999}, {"salePriceT", 5e9}, {"salePriceUnit", 3}},
         5e15, 0, 0, 0, false, true, true},
        {"a hand-typed cost beyond the money texts",
         {{"tonsSold", 1}, {"salePriceT", 1}, {"salePriceUnit", 0}, {"chiManualT", 1e14}, {"chiManualUnit", 3}},
         1000, 1000, 0, 1000, true, false, true},
        {"linked lines whose sum is beyond the money texts",
         {{"tonsSold", 1}, {"salePriceT", 1}, {"salePriceUnit", 0}, {"linkedInvoiceId", "INV"},
          {"chiLines", Json::array({chiLine(6e18, true), chiLine(6e18, true)})}},
         1000, 1000, 0, 1000, true, false, true},
        {"a profit beyond the money texts",
         {{"tonsSold", 1}, {"salePriceT", 9e12}, {"salePriceUnit", 3}, {"chiManualT", -9e12}, {"chiManualUnit", 3}},
         9e18, 9e18, -9e18, 0, true, true, false},
        {"the largest revenue is kept",
         {{"tonsSold", 1}, {"salePriceT", 9.2e12}, {"salePriceUnit", 3}},
         9.2e18, 9.2e18, 0, 9.2e18, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BVRevenueFigures figures = BVStore::revenueFigures(c.record);
        EXPECT_DOUBLE_EQ(figures.salePrice, c.salePrice);
        EXPECT_DOUBLE_EQ(figures.revenue, c.revenue);
        EXPECT_DOUBLE_EQ(figures.chi, c.chi);
        EXPECT_DOUBLE_EQ(figures.profit, c.profit);
        EXPECT_EQ(figures.revenueFits, c.revenueFits);
        EXPECT_EQ(figures.chiFits, c.chiFits);
        EXPECT_EQ(figures.profitFits, c.profitFits);
        // recomputeRevenue writes exactly these figures.
        Json record = c.record;
        BVStore::recomputeRevenue(record);
        EXPECT_EQ(record["salePrice"], figures.salePrice);
        EXPECT_EQ(record["revenue"], figures.revenue);
        EXPECT_EQ(record["chi"], figures.chi);
        EXPECT_EQ(record["profit"], figures.profit);
    }
}

TEST_F(RevenueComputationTest, UpsertStoresAComputedCopyInPlaceOfTheFirstEqualId)
{
    ASSERT_TRUE(BVStore::saveRevenues(Json::array({{{"id", "A"}, {"v", 1}}, {{"id", "B"}}, {{"id", "A"}, {"v", 3}}})));
    const Json given = {{"id", "A"}, {"tonsSold", 12000}, {"salePriceT", 1}, {"salePriceUnit", 0}, {"mine", true}};
    const Json copy = given;
    const int changes = countNotifications([&] { EXPECT_TRUE(BVStore::upsertRevenue(given)); });
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(given, copy);

    const Json stored = BVStore::loadRevenues();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0]["tonsSold"], 12.0);
    EXPECT_EQ(stored[0]["revenue"], 12000.0);
    EXPECT_EQ(stored[0]["mine"], true);
    EXPECT_FALSE(stored[0].contains("v"));
    EXPECT_EQ(stored[2]["v"], 3);

    EXPECT_TRUE(BVStore::upsertRevenue({{"tonsSold", 1}}));
    EXPECT_TRUE(BVStore::upsertRevenue({{"id", "C"}}));
    const Json after = BVStore::loadRevenues();
    ASSERT_EQ(after.size(), 5u);
    EXPECT_EQ(after[3]["tonsSold"], 1.0);
    EXPECT_EQ(after[4]["id"], "C");
}

TEST_F(RevenueComputationTest, UpsertThatCannotWriteReportsFailure)
{
    breakDocumentsFolder();
    int changes = countNotifications([] { EXPECT_FALSE(BVStore::upsertRevenue({{"id", "A"}})); });
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(BVStore::lastWriteError().empty());
}

TEST_F(RevenueComputationTest, TonnageRepairRunsOnceAndWritesOnlyWhenSomethingChanged)
{
    const Json untouched = {{"id", "keep"}, {"tonsSold", 12.5}, {"salePriceT", 1}, {"revenue", "stale"}};
    ASSERT_TRUE(BVStore::saveRevenues(
        Json::array({untouched, {{"id", "fix"}, {"tonsSold", 2000}, {"salePriceT", 1}, {"salePriceUnit", 0}}, "junk"})));

    bool repaired = false;
    EXPECT_EQ(countNotifications([&] { repaired = BVStore::repairLegacyRevenueTonsIfNeeded(); }), 1);
    EXPECT_TRUE(repaired);
    const Json stored = BVStore::loadRevenues();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0], untouched);
    EXPECT_EQ(stored[1]["tonsSold"], 2.0);
    EXPECT_EQ(stored[1]["revenue"], 2000.0);
    EXPECT_EQ(stored[2], "junk");
    EXPECT_TRUE(UserDefaults::standard().boolForKey("bv_rev_tons_repair_286"));

    // The next launch does nothing, even with kilograms stored again.
    ASSERT_TRUE(BVStore::saveRevenues(Json::array({{{"id", "late"}, {"tonsSold", 5000}}})));
    EXPECT_EQ(countNotifications([&] { repaired = BVStore::repairLegacyRevenueTonsIfNeeded(); }), 0);
    EXPECT_FALSE(repaired);
    EXPECT_EQ(BVStore::loadRevenues()[0]["tonsSold"], 5000);
}

TEST_F(RevenueComputationTest, TonnageRepairWithNothingToChangeWritesNothingButSetsTheFlag)
{
    ASSERT_TRUE(BVStore::saveRevenues(Json::array({{{"id", "a"}, {"tonsSold", 1999}}})));
    bool repaired = true;
    EXPECT_EQ(countNotifications([&] { repaired = BVStore::repairLegacyRevenueTonsIfNeeded(); }), 0);
    EXPECT_FALSE(repaired);
    EXPECT_TRUE(UserDefaults::standard().boolForKey("bv_rev_tons_repair_286"));
}

TEST_F(RevenueComputationTest, TonnageRepairThatCannotWriteTriesAgainNextLaunch)
{
    ASSERT_TRUE(BVStore::saveRevenues(Json::array({{{"id", "fix"}, {"tonsSold", 3000}}})));
    {
        FileSizeLimit noWrites;
        EXPECT_FALSE(BVStore::repairLegacyRevenueTonsIfNeeded());
    }
    EXPECT_FALSE(UserDefaults::standard().boolForKey("bv_rev_tons_repair_286"));
    EXPECT_EQ(BVStore::loadRevenues()[0]["tonsSold"], 3000);

    EXPECT_TRUE(BVStore::repairLegacyRevenueTonsIfNeeded());
    EXPECT_EQ(BVStore::loadRevenues()[0]["tonsSold"], 3.0);
}

// The launch's form: the receipts are looked over on a worker, and only a document that holds
// kilograms is written.
TEST_F(RevenueComputationTest, TonnageRepairAtLaunchLooksOffTheMainThreadAndWritesOnlyARepair)
{
    struct Case {
        const char* name;
        double storedTons;
        int changes;
        double tonsAfter;
    };
    for (const Case& c : {Case{"tonnes already", 12.5, 0, 12.5}, Case{"kilograms", 4000, 1, 4.0}}) {
        SCOPED_TRACE(c.name);
        UserDefaults::standard().remove("bv_rev_tons_repair_286");
        ASSERT_TRUE(BVStore::saveRevenues(Json::array({{{"id", "r"}, {"tonsSold", c.storedTons}}})));
        bool done = false;
        const int changes = countNotifications([&] {
            BVStore::repairLegacyRevenueTonsInBackground([&] { done = true; });
            ASSERT_TRUE(loop().runUntil([&] { return done; }, 30));
        });
        EXPECT_EQ(changes, c.changes);
        EXPECT_EQ(BVStore::loadRevenues()[0]["tonsSold"], c.tonsAfter);
        EXPECT_TRUE(UserDefaults::standard().boolForKey("bv_rev_tons_repair_286"));
    }
    // Once run, it only calls back.
    ASSERT_TRUE(BVStore::saveRevenues(Json::array({{{"id", "late"}, {"tonsSold", 5000}}})));
    bool done = false;
    EXPECT_EQ(countNotifications([&] {
                  BVStore::repairLegacyRevenueTonsInBackground([&] { done = true; });
                  loop().runPending();
              }),
              0);
    EXPECT_TRUE(done);
    EXPECT_EQ(BVStore::loadRevenues()[0]["tonsSold"], 5000);
}

} // namespace
