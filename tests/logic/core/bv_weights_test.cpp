/*
 * Checks how weights and prices are read from text and turned into amounts in đồng. A weighing
 * code gives whole kilograms, a typed number gives a double, and the price functions scale a price
 * by its unit; the amount functions combine these. Later tests cover revenue tonnes, which accept
 * either a code or a decimal number, and the tare rules that work on two codes. Tests that read
 * decimal text run under each locale in kKernelLocales, as the process locale could otherwise
 * change how a comma or point is read.
 */
#include "bv_core.h"
#include "bv_locale_fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

namespace {

// A valid row keeps kg = tons * 1000 + rem. In a failing row the three numbers are unused.
struct WeightCodeCase {
    const char* text;
    int ok;
    int64_t kg, tons, rem;
};

TEST(WeightCode, ReadsKilogramsAndSplitsTonnes)
{
    // T, t, spaces and tabs are dropped and the remaining digits are read as kilograms, so T does
    // not multiply: "1T5" is 15 kg, not 1005. The limit of 2000000000 is inclusive and applies to
    // the value, so leading zeros do no harm. A line break is not accepted as a blank. The
    // no-break space row splits its literal because a hex escape would otherwise swallow the
    // digits 684.
    const WeightCodeCase cases[] = {
        {"10684", 1, 10684, 10, 684},
        {"10T684", 1, 10684, 10, 684},
        {"10 684", 1, 10684, 10, 684},
        {"1T0684", 1, 10684, 10, 684},
        {"\t10t684 ", 1, 10684, 10, 684},
        {"1T5", 1, 15, 0, 15},
        {"999", 1, 999, 0, 999},
        {"0", 1, 0, 0, 0},
        {"000", 1, 0, 0, 0},
        {"2000000000", 1, 2000000000, 2000000, 0},
        {"0002000000000", 1, 2000000000, 2000000, 0},
        // failures: no digit, a value over the limit, any other byte
        {"", 0, 0, 0, 0},
        {"T", 0, 0, 0, 0},
        {"tt", 0, 0, 0, 0},
        {" \t", 0, 0, 0, 0},
        {"2000000001", 0, 0, 0, 0},
        {"99999999999999999999999999999", 0, 0, 0, 0},
        {"10.684", 0, 0, 0, 0},
        {"10,684", 0, 0, 0, 0},
        {"-5", 0, 0, 0, 0},
        {"+5", 0, 0, 0, 0},
        {"10kg", 0, 0, 0, 0},
        {"10\n684", 0, 0, 0, 0},
        {"10\xC2\xA0"
         "684",
         0, 0, 0, 0},                             // no-break space
        {"\xEF\xBC\x91\xEF\xBC\x90", 0, 0, 0, 0}, // full-width digits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // -7 is a value no parse can give, so the failure branch can tell untouched outputs from
        // written zeros.
        int64_t kg = -7, tons = -7, rem = -7;
        EXPECT_EQ(bv_parse_weight_code(c.text, &kg, &tons, &rem), c.ok);
        if (c.ok) {
            EXPECT_EQ(kg, c.kg);
            EXPECT_EQ(tons, c.tons);
            EXPECT_EQ(rem, c.rem);
        } else {
            EXPECT_EQ(kg, -7) << "a failed parse writes nothing";
            EXPECT_EQ(tons, -7);
            EXPECT_EQ(rem, -7);
        }
        // The result must not depend on whether outputs are asked for, so a caller may pass nulls
        // just to validate.
        EXPECT_EQ(bv_parse_weight_code(c.text, nullptr, nullptr, nullptr), c.ok);
    }
    EXPECT_EQ(bv_parse_weight_code(nullptr, nullptr, nullptr, nullptr), 0);
}

TEST(WeightCode, EachOutputIsOptional)
{
    int64_t rem = 0;
    EXPECT_EQ(bv_parse_weight_code("10684", nullptr, nullptr, &rem), 1);
    EXPECT_EQ(rem, 684);
}

class NumberParse : public ProcessLocaleTest {};

// The text is a std::string because some rows are assembled at run time.
struct NumberCase {
    std::string text;
    double value;
};

TEST_P(NumberParse, ReadsTheLongestDecimalPrefixWithCommaOrPoint)
{
    // Written out in full this is 1e69, but reading stops after 63 characters, a 1 and 62 zeros,
    // which gives 1e62.
    const std::string seventyDigits = "1" + std::string(69, '0');
    // Comma and point both mean the decimal mark and never group digits, so "1.000" and "1,000"
    // are 1, not 1000. Blanks are removed before reading, and reading stops at the first character
    // that no longer fits: "1.2.3" gives 1.2 and "1e+" gives 1. Hexadecimal is not read, so "0x1A"
    // stops after its 0.
    const NumberCase cases[] = {
        {"12,5", 12.5},
        {"12.5", 12.5},
        {" 1 2 ,\t5 ", 12.5},
        {"-3,25", -3.25},
        {"+7", 7},
        {"12abc", 12},
        {"1.000", 1},
        {"1,000", 1},
        {"1.2.3", 1.2},
        {"1e3", 1000},
        {"2,5e-1", 0.25},
        {"1e", 1},
        {"1e+", 1},
        {".5", 0.5},
        {",5", 0.5},
        {"5.", 5},
        {"\n7", 7},
        {"abc", 0},
        {"", 0},
        {" \t ", 0},
        {"-", 0},
        {"+-5", 0},
        {"0x1A", 0},
        // only the first 63 characters are read; dropped blanks do not count
        {seventyDigits, 1e62},
        {"1" + std::string(30, ' ') + std::string(69, '0'), 1e62},
        // infinite and not-a-number readings are refused
        {"inf", 0},
        {"-inf", 0},
        {"Infinity", 0},
        {"nan", 0},
        {"NAN(123)", 0},
        {"1e999", 0},
        {"-1e999", 0},
        {"1e-999", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(bv_parse_number(c.text.c_str()), c.value);
    }
    EXPECT_EQ(bv_parse_number(nullptr), 0);
}

INSTANTIATE_TEST_SUITE_P(Locales, NumberParse, ::testing::ValuesIn(kKernelLocales), localeName);

struct UnitCase {
    int unit;
    double price, dong, dongShifted;
};

TEST(PriceUnit, ConvertsPlainAndShiftedScales)
{
    // Units 0 to 3 multiply by 1000, 10000, 100000 and 1000000; any other unit, negative or huge,
    // is treated as unit 0. The shifted scale is a tenth of the plain one, so 150 in unit 0 is
    // 150000 plain and 15000 shifted.
    const UnitCase cases[] = {
        {0, 10, 10000, 1000},       {1, 10, 100000, 10000},  {2, 10, 1000000, 100000},
        {3, 10, 10000000, 1000000}, {7, 10, 10000, 1000},    {-1, 10, 10000, 1000},
        {INT_MIN, 1, 1000, 100},    {INT_MAX, 1, 1000, 100}, {0, 150, 150000, 15000},
        {3, 2.5, 2500000, 250000},  {1, -4, -40000, -4000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        EXPECT_DOUBLE_EQ(bv_price_to_dong(c.unit, c.price), c.dong);
        EXPECT_DOUBLE_EQ(bv_price_to_dong_shifted(c.unit, c.price), c.dongShifted);
        // The multiplier is worked back from the row, 2500000 / 2.5 = 1000000, so no row may have
        // a price of 0.
        EXPECT_DOUBLE_EQ(bv_price_unit_multiplier(c.unit), c.dong / c.price);
        EXPECT_DOUBLE_EQ(bv_price_unit_multiplier_shifted(c.unit), c.dongShifted / c.price);
    }
}

TEST(PriceUnit, LegacyFlagKeepsDongOrMultipliesThousands)
{
    // A non-zero flag means the price is already in đồng; a zero flag means thousands, so 250
    // becomes 250000.
    EXPECT_DOUBLE_EQ(bv_money_to_dong(1, 250), 250);
    EXPECT_DOUBLE_EQ(bv_money_to_dong(-3, 250), 250);
    EXPECT_DOUBLE_EQ(bv_money_to_dong(0, 250), 250000);
}

// Lets one loop drive functions with the same signature. The int is a legacy đồng flag for some of
// them and a price unit for others, so it must be set to suit fn.
struct QtyAmountCase {
    const char* name;
    double (*fn)(int, double, double);
    int flagOrUnit;
    double qty, price, amount;
};

TEST(Amounts, QuantityTimesConvertedPrice)
{
    // The amount is quantity times price times multiplier. In "qty unit" that is 3 * 2 * 10000 =
    // 60000, and in "bags shifted" 4 * 3 * 10000 = 120000, as shifted unit 2 has a tenth of
    // 100000. The unknown unit 9 falls back to shifted unit 0: 4 * 3 * 100 = 1200.
    const QtyAmountCase cases[] = {
        {"qty legacy thousands", bv_amount_qty_price, 0, 2.5, 40, 100000},
        {"qty legacy dong", bv_amount_qty_price, 1, 2.5, 40000, 100000},
        {"bags legacy", bv_amount_bags, 0, 12, 15, 180000},
        {"qty unit", bv_amount_qty_price_pu, 1, 3, 2, 60000},
        {"bags unit", bv_amount_bags_pu, 3, 2, 1.5, 3000000},
        {"qty shifted", bv_amount_qty_price_pu_shifted, 0, 10, 150, 150000},
        {"bags shifted", bv_amount_bags_shifted, 2, 4, 3, 120000},
        {"unknown unit shifted", bv_amount_bags_shifted, 9, 4, 3, 1200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(c.fn(c.flagOrUnit, c.qty, c.price), c.amount);
    }
}

struct TonsAmountCase {
    const char* name;
    double (*fn)(const char*, int, int64_t*, double);
    const char* code;
    int flagOrUnit;
    double price, amount;
    int64_t kg;
};

TEST(Amounts, TonnesOfAWeighingCodeTimesConvertedPrice)
{
    // The valid rows describe one sale in different ways: 10.684 tonnes at 250000 đồng each is
    // 2671000. Shifted unit 1 reaches the same price as plain unit 0, since both multiply by 1000.
    // A bad, empty or null code gives amount 0.
    const TonsAmountCase cases[] = {
        {"unit 0", bv_amount_tons_from_code_pu, "10684", 0, 250, 2671000, 10684},
        {"unit 1 with T", bv_amount_tons_from_code_pu, "10T684", 1, 25, 2671000, 10684},
        {"legacy thousands", bv_amount_tons_from_code, "10684", 0, 250, 2671000, 10684},
        {"legacy dong", bv_amount_tons_from_code, "10684", 1, 250000, 2671000, 10684},
        {"shifted", bv_amount_tons_from_code_shifted, "10684", 1, 250, 2671000, 10684},
        {"invalid code", bv_amount_tons_from_code_pu, "10.684", 0, 250, 0, 0},
        {"empty code", bv_amount_tons_from_code, "", 0, 250, 0, 0},
        {"null code", bv_amount_tons_from_code_shifted, nullptr, 0, 250, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Unlike the outputs of bv_parse_weight_code, this one is written on failure too: a bad
        // code must turn the 99 into 0.
        int64_t kg = 99;
        EXPECT_NEAR(c.fn(c.code, c.flagOrUnit, &kg, c.price), c.amount, 1e-6);
        EXPECT_EQ(kg, c.kg);
        EXPECT_NEAR(c.fn(c.code, c.flagOrUnit, nullptr, c.price), c.amount, 1e-6);
    }
}

class RevenueTons : public ProcessLocaleTest {};

TEST_P(RevenueTons, TypedTextReadsDecimalTonnesOrAWeighingCode)
{
    // Text that is a valid weighing code counts as kilograms, so "12" is 0.012 tonnes and " 2 000
    // " is 2. Otherwise it is read as a decimal number of tonnes: the point in "10.5", the sign in
    // "-5" and the e in "1e3" all rule out a code. Text that is neither gives 0.
    const struct {
        const char* text;
        double tons;
    } cases[] = {
        {"10,5", 10.5},     {"10.5", 10.5}, {"1.000", 1},   {"10684", 10.684},
        {"10T684", 10.684}, {"12", 0.012},  {" 2 000 ", 2}, {"-5", -5},
        {"1e3", 1000},      {"abc", 0},     {"", 0},        {"inf", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(bv_revenue_tons_from_input(c.text), c.tons);
    }
    EXPECT_EQ(bv_revenue_tons_from_input(nullptr), 0);
}

INSTANTIATE_TEST_SUITE_P(Locales, RevenueTons, ::testing::ValuesIn(kKernelLocales), localeName);

TEST(RevenueTons, StoredWholeKilogramsAreRepaired)
{
    // Only whole numbers from 2000 upwards are taken as kilograms and divided by 1000. 1999 stays
    // because it is below the bound, 2000.5 because it is not whole, and negative values are left
    // alone.
    const struct {
        double stored, tons;
    } cases[] = {
        {10684, 10.684}, {2000, 2}, {1999, 1999}, {2000.5, 2000.5}, {15.2, 15.2}, {-5000, -5000}, {0, 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(bv_revenue_tons_from_stored(c.stored), c.tons) << c.stored;
    // Checked apart from the table because NAN never compares equal, not even to itself.
    EXPECT_TRUE(std::isnan(bv_revenue_tons_from_stored(NAN)));
}

TEST(RevenueTons, WholeKilogramTest)
{
    // A small deviation is tolerated: 10.684009 is 10684.009 kg and passes, while 10.6845 is half
    // a kilogram off and fails. Zero, negative and non-finite values fail as well.
    const struct {
        double tons;
        int whole;
    } cases[] = {
        {10.684, 1}, {0.001, 1},   {10.684009, 1}, {2, 1},        {10.6845, 0},
        {0, 0},      {-10.684, 0}, {NAN, 0},       {INFINITY, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bv_revenue_tons_is_whole_kg(c.tons), c.whole) << c.tons;
}

TEST(Tare, NetNeedsBothCodesAndATareBelowTheGross)
{
    // The tare must be above 0 and below the gross: 10684 - 120 = 10564, and 10683 leaves the
    // smallest net, 1. Equal weights fail instead of giving 0.
    const struct {
        const char* gross;
        const char* tare;
        int ok;
        int64_t net;
    } cases[] = {
        {"10684", "120", 1, 10564}, {"10T684", "0T120", 1, 10564}, {"10684", "10683", 1, 1},
        {"10684", "0", 0, 0},       {"10684", "10684", 0, 0},      {"10684", "20000", 0, 0},
        {"10684", "", 0, 0},        {"10684", nullptr, 0, 0},      {nullptr, "120", 0, 0},
        {"abc", "120", 0, 0},       {"10684", "1,2", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.gross ? c.gross : "null") + " / " + (c.tare ? c.tare : "null"));
        int64_t net = -1;
        EXPECT_EQ(bv_bi_net_kg(c.gross, c.tare, &net), c.ok);
        // On failure the output keeps the -1 it started with, so callers must test the result
        // before using the net.
        EXPECT_EQ(net, c.ok ? c.net : -1);
        EXPECT_EQ(bv_bi_net_kg(c.gross, c.tare, nullptr), c.ok);
    }
}

TEST(Tare, StandaloneEntryValidity)
{
    // A weight counts only if its flag is set, so 500/100 without flags is invalid. One weight
    // alone must be above 0; with both, the tare must be above 0 and below the gross, which rules
    // out 150/150 and 150/0.
    const struct {
        int hasGross, hasTare;
        int64_t gross, tare;
        int valid;
    } cases[] = {
        {0, 0, 500, 100, 0}, {1, 0, 0, 0, 0},      {1, 0, 150, 0, 1},   {0, 1, 0, 120, 1},
        {0, 1, 0, 0, 0},     {1, 1, 150, 200, 0},  {1, 1, 150, 150, 0}, {1, 1, 150, 0, 0},
        {1, 1, 200, 150, 1}, {5, -1, 200, 150, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bv_bi_standalone_valid(c.hasGross, c.hasTare, c.gross, c.tare), c.valid)
            << c.hasGross << c.hasTare << " " << c.gross << "/" << c.tare;
    }
}

TEST(Tare, PendingUnlessBothFlagsAreSet)
{
    // Non-zero counts as set, so 2 and -1 together are not pending.
    EXPECT_EQ(bv_bi_is_pending(1, 1), 0);
    EXPECT_EQ(bv_bi_is_pending(2, -1), 0);
    EXPECT_EQ(bv_bi_is_pending(1, 0), 1);
    EXPECT_EQ(bv_bi_is_pending(0, 1), 1);
    EXPECT_EQ(bv_bi_is_pending(0, 0), 1);
}

} // namespace
