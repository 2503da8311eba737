// Invoice computation: row pricing by shape, section totals, rounding and the trip's sale.

#include "BVStore.h"
#include "StoreCalcFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

class InvoiceComputationTest : public StoreCalcFixture {};

// An invoice whose only section holds one row.
Json invoiceWithRow(const std::string& section, const Json& row)
{
    return Json{{"sections", {{section, Json::array({row})}}}};
}

Json computedRow(const std::string& section, const Json& row)
{
    Json invoice = invoiceWithRow(section, row);
    BVStore::recomputeInvoice(invoice);
    return invoice["sections"][section][0];
}

TEST_F(InvoiceComputationTest, InvoiceWithoutSectionsHasElevenEmptySectionsAndNoSale)
{
    Json invoice = Json::object();
    BVStore::recomputeInvoice(invoice);

    ASSERT_TRUE(invoice["sections"].is_object());
    EXPECT_EQ(invoice["sections"].size(), 11u);
    for (const auto& key : BVStore::sectionKeys()) {
        const std::string k(key);
        EXPECT_EQ(invoice["sections"][k], Json::array()) << k;
        EXPECT_EQ(invoice["subtotals"][k], 0.0) << k;
    }
    EXPECT_EQ(invoice["total"], 0.0);
    EXPECT_EQ(invoice["rounded"], false);
    EXPECT_EQ(invoice["excludedTotal"], 0.0);
    for (const char* key : {"salePrice", "revenue", "profit"}) {
        EXPECT_TRUE(invoice[key].is_number_integer()) << key;
        EXPECT_EQ(invoice[key], 0) << key;
    }
    EXPECT_FALSE(invoice.contains("saleQtyTons"));
}

TEST_F(InvoiceComputationTest, UnknownSectionsAndNonObjectRowsAreDroppedWhileRowKeysSurvive)
{
    Json invoice = {{"sections",
                     {{"bogus", Json::array({{{"qty", 1}, {"priceT", 1}}})},
                      {"khac", Json::array({7, "text", nullptr, {{"qty", 1}, {"priceT", 2}, {"mine", "x"}}})},
                      {"can", "not an array"}}},
                    {"extra", {1, 2}}};
    BVStore::recomputeInvoice(invoice);

    EXPECT_FALSE(invoice["sections"].contains("bogus"));
    ASSERT_EQ(invoice["sections"]["khac"].size(), 1u);
    EXPECT_EQ(invoice["sections"]["khac"][0]["mine"], "x");
    EXPECT_EQ(invoice["sections"]["can"], Json::array());
    EXPECT_EQ(invoice["extra"], Json({1, 2}));
    EXPECT_EQ(invoice["subtotals"]["khac"], 2000.0);
}

TEST_F(InvoiceComputationTest, NonObjectInvoiceIsLeftAlone)
{
    Json list = Json::array({1});
    BVStore::recomputeInvoice(list);
    EXPECT_EQ(list, Json::array({1}));
}

struct RowCase {
    const char* name;
    const char* section;
    Json row;
    Json expected; // computed keys and their values
    std::vector<const char*> absent = {};
};

TEST_F(InvoiceComputationTest, RowsArePricedByTheirShape)
{
    const std::vector<RowCase> cases = {
        {"jumbo by weight", "muncua",
         {{"bagType", 0}, {"weightCode", "10684"}, {"priceT", 250}, {"priceUnit", 0}, {"jumboBags", 3}},
         {{"price", 250000.0}, {"weightKg", 10684}, {"tons", 10.684}, {"amount", 2671000.0}}},
        {"jumbo when bag type is missing, code with T and blanks", "muncua",
         {{"weightCode", "10T 684"}, {"priceT", 250}, {"priceUnit", 0}},
         {{"weightKg", 10684}, {"amount", 2671000.0}}},
        {"jumbo with invalid code", "muncua",
         {{"bagType", 0}, {"weightCode", "10.684"}, {"priceT", 250}, {"priceUnit", 0}},
         {{"weightKg", 0}, {"tons", 0.0}, {"amount", 0.0}}},
        {"jumbo whose code is a number, not a text", "muncua",
         {{"bagType", 0}, {"weightCode", 10684}, {"priceT", 250}, {"priceUnit", 0}},
         {{"weightKg", 0}, {"amount", 0.0}}},
        {"jumbo code with an embedded NUL", "muncua",
         {{"bagType", 0}, {"weightCode", std::string("10684\0x", 7)}, {"priceT", 250}, {"priceUnit", 0}},
         {{"weightKg", 0}, {"amount", 0.0}}},
        {"small bags", "muncua",
         {{"bagType", 1}, {"bags", 120}, {"priceT", 15}, {"priceUnit", 0}, {"weightCode", "5000"}},
         {{"price", 15000.0}, {"amount", 1800000.0}},
         {"weightKg", "tons"}},
        {"half bag type is not Jumbo here", "muncua",
         {{"bagType", 0.5}, {"bags", 2}, {"priceT", 1}, {"priceUnit", 0}},
         {{"amount", 2000.0}},
         {"weightKg"}},
        {"labour by tonnes, shifted scale", "congboc",
         {{"basis", 0}, {"qtyCode", "10684"}, {"qty", 0}, {"rateT", 150}, {"priceUnit", 0}, {"rateScale", 2}},
         {{"qty", 10.684}, {"rate", 15000.0}, {"amount", 160260.0}}},
        {"labour by tonnes, plain scale", "congboc",
         {{"basis", 0}, {"qtyCode", "10684"}, {"rateT", 150}, {"priceUnit", 0}},
         {{"qty", 10.684}, {"rate", 150000.0}, {"amount", 1602600.0}}},
        {"labour by bags, shifted hundreds", "congboc",
         {{"basis", 1}, {"qtyCode", ""}, {"qty", 200}, {"rateT", 3}, {"priceUnit", 2}, {"rateScale", 2}},
         {{"qty", 200.0}, {"rate", 30000.0}, {"amount", 6000000.0}}},
        {"labour legacy rate", "congboc",
         {{"basis", 1}, {"qty", 3}, {"rate", 120000}, {"rateT", 9}},
         {{"rate", 120000.0}, {"amount", 360000.0}}},
        {"labour without unit or rate", "congboc",
         {{"basis", 1}, {"qty", 2}, {"rateT", 5}},
         {{"rate", 5000.0}, {"amount", 10000.0}}},
        {"labour with a missing code", "congboc",
         {{"basis", 0}, {"rateT", 5}, {"priceUnit", 0}},
         {{"qty", 0.0}, {"amount", 0.0}}},
        {"legacy simple row keeps its price", "khac",
         {{"qty", 2}, {"price", 50000}, {"priceT", 7}},
         {{"price", 50000.0}, {"amount", 100000.0}}},
        {"simple row typed in thousands", "anuong",
         {{"qty", 1}, {"priceT", 50}},
         {{"price", 50000.0}, {"amount", 50000.0}}},
        {"presence of a null unit decides the path", "khac",
         {{"qty", 1}, {"priceT", 5}, {"priceUnit", nullptr}, {"price", 99999}},
         {{"price", 5000.0}}},
        {"presence of a null legacy price decides the path", "khac",
         {{"qty", 1}, {"priceT", 5}, {"price", nullptr}},
         {{"price", 0.0}, {"amount", 0.0}}},
        {"texts read by their leading decimal", "xangdau",
         {{"qty", "2.5kg"}, {"priceT", " 10"}, {"priceUnit", "1"}},
         {{"price", 100000.0}, {"amount", 250000.0}}},
        {"unit truncated toward zero", "can",
         {{"qty", 1}, {"priceT", 1}, {"priceUnit", 2.9}},
         {{"price", 100000.0}}},
        {"unit beyond any integer prices in thousands", "can",
         {{"qty", 1}, {"priceT", 1}, {"priceUnit", 1e20}},
         {{"price", 1000.0}}},
        {"an overflowing price and amount read 0", "khac",
         {{"qty", 1e300}, {"priceT", 1e300}, {"priceUnit", 3}},
         {{"price", 0.0}, {"amount", 0.0}}},
        {"a price beyond what money texts show reads 0", "congdaymay",
         {{"qty", 1}, {"priceT", 99999999999999999999.0}, {"priceUnit", 0}},
         {{"price", 0.0}, {"amount", 0.0}}},
        {"an amount beyond what money texts show reads 0", "khac",
         {{"qty", 1e7}, {"priceT", 1e6}, {"priceUnit", 3}},
         {{"price", 1e12}, {"amount", 0.0}}},
        {"a legacy price beyond what money texts show reads 0", "khac",
         {{"qty", 1}, {"price", 1e19}},
         {{"price", 0.0}, {"amount", 0.0}}},
        {"a labour rate beyond what money texts show reads 0", "congboc",
         {{"basis", 1}, {"qty", 1}, {"rateT", 1e14}, {"priceUnit", 3}, {"rateScale", 2}},
         {{"rate", 0.0}, {"amount", 0.0}}},
        {"the largest amounts are kept", "khac",
         {{"qty", 1}, {"priceT", 9e12}, {"priceUnit", 3}},
         {{"price", 9e18}, {"amount", 9e18}}},
    };
    for (const auto& c : cases) {
        const Json row = computedRow(c.section, c.row);
        for (const auto& [key, value] : c.expected.items()) {
            ASSERT_TRUE(row.contains(key)) << c.name << ": " << key;
            if (value.is_number_integer()) {
                EXPECT_TRUE(row[key].is_number_integer()) << c.name << ": " << key;
                EXPECT_EQ(row[key], value) << c.name << ": " << key;
            } else {
                EXPECT_NEAR(row[key].get<double>(), value.get<double>(), 1e-6) << c.name << ": " << key;
            }
        }
        for (const char* key : c.absent) EXPECT_FALSE(row.contains(key)) << c.name << ": " << key;
    }
}

TEST_F(InvoiceComputationTest, APriceInDongIsWhatTheStoreKeeps)
{
    struct Case {
        const char* name;
        int unit;
        double typed;
        bool shifted, onlyAboveZero;
        double dong;
    };
    const Case cases[] = {
        {"Trăm", 2, 12, false, false, 1200000},
        {"shifted Nghìn", 0, 12, true, false, 1200},
        {"unknown unit", 7, 10, false, false, 10000},
        {"exponent notation", 3, 1.5e3, false, false, 1.5e9},
        {"negative kept", 0, -5, false, false, -5000},
        {"negative where only above 0 counts", 0, -5, false, true, 0},
        {"0 where only above 0 counts", 0, 0, false, true, 0},
        {"overflow to infinity", 3, 1e308, false, false, 0},
        {"beyond the money texts", 0, 99999999999999999999.0, false, false, 0},
        {"beyond the money texts, negative", 3, -1e13, false, false, 0},
        {"the largest the money texts show", 3, 9.2e12, false, false, 9.2e18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(BVStore::priceInDong(c.unit, c.typed, c.shifted, c.onlyAboveZero), c.dong);
    }
}

TEST_F(InvoiceComputationTest, TonnesAndBagsAreSummedByBagTypeOnly)
{
    Json invoice = {{"sections",
                     {{"muncua", Json::array({
                                     {{"bagType", 0}, {"weightCode", "10684"}, {"jumboBags", 4}, {"priceT", 1}},
                                     {{"bagType", 0}, {"weightCode", "2316"}, {"jumboBags", "2"}, {"priceT", 1}},
                                     {{"bagType", 1}, {"bags", 120}, {"jumboBags", 9}, {"priceT", 1}},
                                 })},
                      {"congboc", Json::array({{{"basis", 0}, {"qtyCode", "5000"}, {"rateT", 1}}})}}}};
    BVStore::recomputeInvoice(invoice);
    EXPECT_NEAR(invoice["totalTons"].get<double>(), 13.0, 1e-9);
    EXPECT_EQ(invoice["totalJumboBags"], 6.0);
    EXPECT_EQ(invoice["totalBags"], 120.0);
}

TEST_F(InvoiceComputationTest, ExcludedSectionsGoToTheExcludedTotalOnly)
{
    Json invoice = {{"sections",
                     {{"khac", Json::array({{{"qty", 1}, {"priceT", 100}}})},
                      {"can", Json::array({{{"qty", 1}, {"priceT", 20}}, {{"qty", 1}, {"priceT", 5}}})},
                      {"anuong", Json::array({{{"qty", 1}, {"priceT", 3}}})}}},
                    {"includeInTotal", {{"can", false}, {"anuong", "no"}, {"khac", "1"}}}};
    BVStore::recomputeInvoice(invoice);
    EXPECT_EQ(invoice["subtotals"]["can"], 25000.0);
    EXPECT_EQ(invoice["excludedTotal"], 28000.0);
    EXPECT_EQ(invoice["total"], 100000.0);
}

TEST_F(InvoiceComputationTest, SectionInclusionFollowsTheTruthRule)
{
    struct Case {
        Json include;
        bool counts;
    };
    const std::vector<Case> cases = {
        {Json(), true},
        {Json::array({false}), true},
        {Json{{"other", false}}, true},
        {Json{{"can", false}}, false},
        {Json{{"can", true}}, true},
        {Json{{"can", 0}}, false},
        {Json{{"can", 0.5}}, true},
        {Json{{"can", "0"}}, false},
        {Json{{"can", "  +007"}}, true},
        {Json{{"can", "yes"}}, true},
        {Json{{"can", "no"}}, false},
        {Json{{"can", "false"}}, false},
        {Json{{"can", "True"}}, true},
        {Json{{"can", nullptr}}, true},
        {Json{{"can", Json::array()}}, true},
    };
    for (const auto& c : cases) {
        Json invoice = Json::object();
        if (!c.include.is_null()) invoice["includeInTotal"] = c.include;
        EXPECT_EQ(BVStore::invoice(invoice, "can"), c.counts) << c.include.dump();
    }
}

TEST_F(InvoiceComputationTest, SaleSwitchFollowsTheTruthRuleAndDefaultsOn)
{
    struct Case {
        Json value;
        bool missing;
        bool enabled;
    };
    const std::vector<Case> cases = {
        {Json(), true, true},        {Json(nullptr), false, true}, {Json(false), false, false},
        {Json(true), false, true},   {Json(0), false, false},      {Json("0"), false, false},
        {Json("t"), false, true},    {Json("off"), false, false},  {Json::object(), false, true},
    };
    for (const auto& c : cases) {
        Json invoice = Json::object();
        if (!c.missing) invoice["saleEnabled"] = c.value;
        EXPECT_EQ(BVStore::saleEnabledForInvoice(invoice), c.enabled) << c.value.dump();
    }
}

// A counted sum built from one legacy row priced in đồng.
Json invoiceCounting(double amount)
{
    return invoiceWithRow("khac", {{"qty", 1}, {"price", amount}});
}

TEST_F(InvoiceComputationTest, TotalIsRoundedToThousandsOnlyWhenTheSettingIsOn)
{
    struct Case {
        Json invoice;
        bool roundOn;
        double total;
        bool rounded;
    };
    const std::vector<Case> cases = {
        {invoiceCounting(1234500), true, 1235000, true},
        {invoiceCounting(1234499.99), true, 1234000, true},
        {invoiceCounting(1235000), true, 1235000, false},
        {invoiceCounting(-1500), true, -2000, true},
        {invoiceCounting(1234500), false, 1234500, false},
        {invoiceCounting(1234499.99), false, 1234499.99, false},
        // 1.63 t at 150,000 đ is 244,499.99999999997 in binary floating point: still 245,000.
        {invoiceWithRow("muncua", {{"bagType", 0}, {"weightCode", "1630"}, {"priceT", 150}, {"priceUnit", 0}}),
         true, 245000, true},
    };
    for (const auto& c : cases) {
        setRoundTotal(c.roundOn);
        Json invoice = c.invoice;
        BVStore::recomputeInvoice(invoice);
        EXPECT_DOUBLE_EQ(invoice["total"].get<double>(), c.total) << c.invoice.dump();
        EXPECT_EQ(invoice["rounded"], c.rounded) << c.invoice.dump();
    }
}

TEST_F(InvoiceComputationTest, ExcludedTotalIsNeverRounded)
{
    setRoundTotal(true);
    Json invoice = {{"sections", {{"can", Json::array({{{"qty", 1}, {"price", 1500.5}}})}}},
                    {"includeInTotal", {{"can", false}}}};
    BVStore::recomputeInvoice(invoice);
    EXPECT_EQ(invoice["excludedTotal"], 1500.5);
    EXPECT_EQ(invoice["total"], 0.0);
}

// An invoice of 10.684 t of Jumbo bags (2,671,000 đ) and 120 small bags (1,800,000 đ).
Json tripInvoice()
{
    return {{"sections",
             {{"muncua", Json::array({
                             {{"bagType", 0}, {"weightCode", "10684"}, {"jumboBags", 5}, {"priceT", 250}, {"priceUnit", 0}},
                             {{"bagType", 1}, {"bags", 120}, {"priceT", 15}, {"priceUnit", 0}},
                         })}}}};
}

TEST_F(InvoiceComputationTest, SaleIsComputedByTonnesOrByBags)
{
    struct Case {
        const char* name;
        Json sale;
        double salePrice, revenue;
        std::optional<double> saleQtyTons;
    };
    const double total = 2671000 + 1800000;
    const std::vector<Case> cases = {
        {"tonnes of the invoice", {{"saleBasis", 0}, {"salePriceT", 10}, {"salePriceUnit", 2}, {"saleQtyCode", ""}},
         1000000, 10684000, 10.684},
        {"tonnes of a sale code", {{"saleBasis", 0}, {"salePriceT", 10}, {"salePriceUnit", 2}, {"saleQtyCode", "5T200"}},
         1000000, 5200000, 5.2},
        {"an invalid sale code keeps the invoice tonnes",
         {{"saleBasis", 0}, {"salePriceT", 10}, {"salePriceUnit", 2}, {"saleQtyCode", "5.2"}}, 1000000, 10684000,
         10.684},
        {"bags of the invoice, never jumbo bags", {{"saleBasis", 1}, {"salePriceT", 20}, {"salePriceUnit", 0}}, 20000,
         2400000, std::nullopt},
        {"bags typed", {{"saleBasis", 1}, {"salePriceT", 20}, {"salePriceUnit", 0}, {"saleQtyBags", 50}}, 20000,
         1000000, std::nullopt},
        {"legacy sale price in đồng", {{"saleBasis", 0}, {"salePriceT", 10}, {"salePrice", 900000}}, 900000, 9615600,
         10.684},
        {"no unit and no legacy price", {{"saleBasis", 0}, {"salePriceT", 900}}, 900000, 9615600, 10.684},
        {"any basis other than 0 is by bags", {{"saleBasis", "1x"}, {"salePriceT", 1}, {"salePriceUnit", 0}}, 1000,
         120000, std::nullopt},
    };
    for (const auto& c : cases) {
        Json invoice = tripInvoice();
        invoice.update(c.sale);
        BVStore::recomputeInvoice(invoice);
        EXPECT_NEAR(invoice["salePrice"].get<double>(), c.salePrice, 1e-6) << c.name;
        EXPECT_NEAR(invoice["revenue"].get<double>(), c.revenue, 1e-6) << c.name;
        EXPECT_NEAR(invoice["profit"].get<double>(), c.revenue - total, 1e-6) << c.name;
        if (c.saleQtyTons) {
            EXPECT_NEAR(invoice["saleQtyTons"].get<double>(), *c.saleQtyTons, 1e-9) << c.name;
        } else {
            EXPECT_FALSE(invoice.contains("saleQtyTons")) << c.name;
        }
    }
}

TEST_F(InvoiceComputationTest, SumsAndSaleBeyondWhatMoneyTextsShowReadZero)
{
    // Two rows that each fit, whose subtotal does not.
    Json invoice = {{"sections",
                     {{"khac", Json::array({{{"qty", 1}, {"priceT", 5e12}, {"priceUnit", 3}},
                                            {{"qty", 1}, {"priceT", 5e12}, {"priceUnit", 3}}})},
                      {"can", Json::array({{{"qty", 1}, {"priceT", 5}, {"priceUnit", 0}}})}}},
                    {"includeInTotal", {{"khac", false}}},
                    {"saleBasis", 1},
                    {"saleQtyBags", 1e7},
                    {"salePriceT", 1e6},
                    {"salePriceUnit", 3}};
    BVStore::recomputeInvoice(invoice);
    EXPECT_EQ(invoice["sections"]["khac"][0]["amount"], 5e18);
    EXPECT_EQ(invoice["subtotals"]["khac"], 0.0);
    EXPECT_EQ(invoice["excludedTotal"], 0.0);
    EXPECT_EQ(invoice["total"], 5000.0);
    EXPECT_EQ(invoice["salePrice"], 1e12);
    EXPECT_EQ(invoice["revenue"], 0.0) << "1e7 bags at 1e12 đ";
    EXPECT_EQ(invoice["profit"], -5000.0);
}

TEST_F(InvoiceComputationTest, ProfitIsTakenFromTheRoundedTotal)
{
    setRoundTotal(true);
    Json invoice = invoiceCounting(1234500);
    invoice.update(Json{{"saleBasis", 1}, {"saleQtyBags", 1}, {"salePriceT", 2}, {"salePriceUnit", 3}});
    BVStore::recomputeInvoice(invoice);
    EXPECT_EQ(invoice["profit"], 2000000.0 - 1235000.0);
}

TEST_F(InvoiceComputationTest, NoSaleWritesIntegerZerosAndKeepsTheSoldTonnes)
{
    struct Case {
        const char* name;
        Json sale;
    };
    const std::vector<Case> cases = {
        {"price 0", {{"saleEnabled", true}, {"saleBasis", 0}, {"salePriceT", 0}, {"salePriceUnit", 2}}},
        {"no basis", {{"saleEnabled", true}, {"salePriceT", 10}, {"salePriceUnit", 2}}},
        {"switched off", {{"saleEnabled", false}, {"saleBasis", 0}, {"salePriceT", 10}, {"salePriceUnit", 2}}},
        {"negative price", {{"saleBasis", 0}, {"salePriceT", -10}, {"salePriceUnit", 2}}},
    };
    for (const auto& c : cases) {
        Json invoice = tripInvoice();
        invoice.update(c.sale);
        invoice["saleQtyTons"] = 3.5;
        BVStore::recomputeInvoice(invoice);
        for (const char* key : {"salePrice", "revenue", "profit"}) {
            EXPECT_TRUE(invoice[key].is_number_integer()) << c.name << ": " << key;
            EXPECT_EQ(invoice[key], 0) << c.name << ": " << key;
        }
        EXPECT_EQ(invoice["saleQtyTons"], 3.5) << c.name;
    }
}

TEST_F(InvoiceComputationTest, RecomputingAComputedInvoiceChangesNothing)
{
    setRoundTotal(true);
    std::vector<Json> invoices = {tripInvoice(), invoiceCounting(1234567)};
    invoices[0].update(Json{{"saleBasis", 0}, {"salePriceT", 10}, {"salePriceUnit", 2}, {"saleQtyCode", ""}});
    // A legacy sale without a unit reads the "salePrice" the computation itself wrote.
    invoices[1].update(Json{{"saleBasis", 1}, {"saleQtyBags", 3}, {"salePriceT", 700}});
    for (Json invoice : invoices) {
        BVStore::recomputeInvoice(invoice);
        const Json once = invoice;
        BVStore::recomputeInvoice(invoice);
        EXPECT_EQ(invoice, once);
    }
}

} // namespace
