// Costs kept out of invoice totals: the lines of invoices, their total and the merge with the
// lines of receipts.

#include "BVStore.h"
#include "StoreCalcFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ExcludedCostsTest : public StoreCalcFixture {};

Json invoiceExcluding(const Json& subtotals, const Json& include, const Json& muncua = Json::array())
{
    return {{"id", "I1"},
            {"ts", 1700000000.0},
            {"subtotals", subtotals},
            {"includeInTotal", include},
            {"sections", {{"muncua", muncua}}}};
}

TEST_F(ExcludedCostsTest, OnlySectionsOutOfTheTotalWithAtLeastHalfADongGiveLines)
{
    struct Case {
        double amount;
        bool listed;
    };
    const std::vector<Case> cases = {{0.4, false}, {0.5, true}, {-0.4, false}, {-0.6, true}, {0, false}, {1e6, true}};
    for (const auto& c : cases) {
        const Json invoices = Json::array({invoiceExcluding({{"can", c.amount}}, {{"can", false}})});
        const Json lines = BVStore::excludedSectionLinesOfInvoices(invoices);
        ASSERT_EQ(lines.size(), c.listed ? 1u : 0u) << c.amount;
        if (c.listed) {
            EXPECT_EQ(lines[0]["amount"], c.amount);
        }
        EXPECT_DOUBLE_EQ(BVStore::excludedSectionsTotalOfInvoices(invoices), c.listed ? c.amount : 0.0);
    }
}

TEST_F(ExcludedCostsTest, LinesCarryTheInvoiceAndComeInSectionOrder)
{
    const Json first = invoiceExcluding({{"can", 30000.0}, {"khac", 20000.0}, {"anuong", 9000.0}, {"muncua", 5.0}},
                                        {{"can", false}, {"khac", "0"}, {"anuong", true}},
                                        Json::array({{{"name", "Nhà Ánh"}, {"bagType", 1}}, {{"name", "B"}}}));
    Json second = invoiceExcluding({{"laimay", "700"}}, {{"laimay", 0}});
    second.erase("id");
    second["ts"] = 1710000000.0;
    const Json invoices = Json::array({first, 42, second});

    const Json lines = BVStore::excludedSectionLinesOfInvoices(invoices);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], (Json{{"invoiceId", "I1"},
                              {"ts", 1700000000.0},
                              {"invoiceNumber", BVStore::invoiceNumberForDate(1700000000.0)},
                              {"houseName", "Nhà Ánh"},
                              {"sectionKey", "khac"},
                              {"sectionTitle", "Khác"},
                              {"amount", 20000.0}}));
    EXPECT_EQ(lines[1]["sectionKey"], "can");
    EXPECT_EQ(lines[1]["sectionTitle"], "Cân");
    EXPECT_EQ(lines[2]["invoiceId"], "");
    EXPECT_EQ(lines[2]["sectionTitle"], "Lái máy");
    EXPECT_EQ(lines[2]["amount"], 700.0);
    EXPECT_EQ(lines[2]["invoiceNumber"], BVStore::invoiceNumberForDate(1710000000.0));
    EXPECT_DOUBLE_EQ(BVStore::excludedSectionsTotalOfInvoices(invoices), 50700.0);
}

TEST_F(ExcludedCostsTest, HouseNameComesFromTheFirstLoadingHouseRow)
{
    struct Case {
        Json muncua;
        const char* houseName;
    };
    const std::vector<Case> cases = {
        {Json::array(), ""},
        {Json("not an array"), ""},
        {Json::array({{{"name", ""}, {"bagType", 1}}}), "Bao nhỏ"},
        {Json::array({{{"name", ""}, {"bagType", 0.3}}}), "Bao Jumbo"},
        {Json::array({{{"bagType", 0}}, {{"name", "Second"}}}), "Bao Jumbo"},
        {Json::array({7, {{"name", "Second"}}}), "Bao Jumbo"},
        {Json::array({{{"name", "Đá"}}}), "Đá"},
    };
    for (const auto& c : cases) {
        const Json invoices = Json::array({invoiceExcluding({{"can", 1.0}}, {{"can", false}}, c.muncua)});
        const Json lines = BVStore::excludedSectionLinesOfInvoices(invoices);
        ASSERT_EQ(lines.size(), 1u) << c.muncua.dump();
        EXPECT_EQ(lines[0]["houseName"], c.houseName) << c.muncua.dump();
    }
}

TEST_F(ExcludedCostsTest, StoredSubtotalsAreReadNotRecomputed)
{
    Json invoice = invoiceExcluding({{"can", 99.0}}, {{"can", false}});
    invoice["sections"]["can"] = Json::array({{{"qty", 1}, {"priceT", 500}, {"priceUnit", 0}}});
    EXPECT_EQ(BVStore::excludedSectionLinesOfInvoices(Json::array({invoice}))[0]["amount"], 99.0);

    invoice.erase("subtotals");
    EXPECT_EQ(BVStore::excludedSectionLinesOfInvoices(Json::array({invoice})), Json::array());
    EXPECT_EQ(BVStore::excludedSectionLinesOfInvoices(Json::object()), Json::array());
}

Json line(const char* number, const char* title, const char* tag)
{
    Json l = {{"sectionTitle", title}, {"tag", tag}};
    if (number != nullptr) l["invoiceNumber"] = number;
    return l;
}

TEST_F(ExcludedCostsTest, MergeListsACostTheInvoiceAlreadyKeepsOutOnce)
{
    const Json invoiceLines = Json::array({line("N1", "Cân", "i1"), line("N2", "Khác", "i2")});
    const Json recordLines = Json::array(
        {line("N1", "Cân", "r1"), line("N1", "Cân", "r2"), line("N3", "Cân", "r3"), line(nullptr, "Cân", "r4")});
    const Json merged = BVStore::dedupedExcludedLinesFromInvoiceLines(invoiceLines, recordLines);
    std::vector<std::string> tags;
    for (const Json& l : merged) tags.push_back(l["tag"]);
    EXPECT_EQ(tags, (std::vector<std::string>{"i1", "i2", "r3", "r4"}));
}

TEST_F(ExcludedCostsTest, MergeKeysAndEdgeCases)
{
    struct Case {
        const char* name;
        Json invoiceLines, recordLines;
        std::vector<std::string> tags;
    };
    Json untitled = line("N1", "", "r-untitled");
    untitled["sectionTitle"] = 5;
    Json emptyNumber = line("", "Cân", "r-empty");
    Json invoiceEmptyNumber = line("", "Cân", "i-empty");
    const std::vector<Case> cases = {
        {"record lines are never compared with each other", Json::array(),
         Json::array({line("N3", "Cân", "a"), line("N3", "Cân", "b")}), {"a", "b"}},
        {"a title that is not a text counts as empty", Json::array({line("N1", "", "i")}), Json::array({untitled}),
         {"i"}},
        {"same number, other title is kept", Json::array({line("N1", "Cân", "i")}),
         Json::array({line("N1", "Khác", "r")}), {"i", "r"}},
        {"an empty number has no key", Json::array({invoiceEmptyNumber}), Json::array({emptyNumber}),
         {"i-empty", "r-empty"}},
        {"invoice lines are kept even when they repeat",
         Json::array({line("N1", "Cân", "i1"), line("N1", "Cân", "i2")}), Json::array(), {"i1", "i2"}},
        {"non-object elements are dropped", Json::array({1, line("N1", "Cân", "i"), nullptr}),
         Json::array({"x", line("N2", "Cân", "r")}), {"i", "r"}},
        {"arrays that are not arrays give nothing", Json::object(), Json("x"), {}},
    };
    for (const auto& c : cases) {
        const Json merged = BVStore::dedupedExcludedLinesFromInvoiceLines(c.invoiceLines, c.recordLines);
        std::vector<std::string> tags;
        for (const Json& l : merged) tags.push_back(l["tag"]);
        EXPECT_EQ(tags, c.tags) << c.name;
    }
}

} // namespace
