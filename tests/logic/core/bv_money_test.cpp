/*
 * Checks the money, quantity and digit-grouping formatters, then the way the kernel's formatters
 * behave in buffers that are too small. The text tests call them through small adapters that
 * return std::string, and run under each locale in kKernelLocales. The buffer test instead calls
 * through the kFormatters table, which fixes the input and leaves only the buffer and its size
 * open. Expected texts are UTF-8, so lengths and cuts are counted in bytes, not letters.
 */
#include "bv_core.h"
#include "bv_locale_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// A formatter's text in a buffer of the size its callers use.
template <void (*Format)(char*, size_t, double), size_t Size> std::string text(double v)
{
    char b[Size];
    Format(b, sizeof b, v);
    return b;
}
// Each constant points to one instantiation of the template, with the buffer size as part of the
// type, so a test can write full(v) and get a string.
constexpr auto full = text<bv_format_full, 96>;
constexpr auto compact = text<bv_format_compact, 48>;
constexpr auto money = text<bv_format_money, 128>;
constexpr auto excel = text<bv_format_excel_money, 96>;
constexpr auto qty = text<bv_format_qty, 64>;

// Expected texts for one amount. The combined money text has no field, because the test builds it
// from full and compact.
struct MoneyCase {
    double amount;
    const char* full;
    const char* compact;
    const char* excel;
};

class MoneyTexts : public ProcessLocaleTest {};

TEST_P(MoneyTexts, EveryFormOfTheRoundedAmount)
{
    // The amount is rounded to a whole number first, halves away from zero, so 999.5 becomes "1k"
    // and -0.4 loses its sign. The compact form then cuts and never rounds: units are shown only
    // while the thousands part is below 100, so 12050 gives "12k50" but 100400 gives "100k". Units
    // are not padded, so "12k50" means 12050 and not 12500. The lowest 64-bit value has no
    // positive counterpart, so its digits cannot come from a signed negation.
    const MoneyCase cases[] = {
        {0, "0 đ", "0đ", "0₫"},
        {0.4, "0 đ", "0đ", "0₫"},
        {-0.4, "0 đ", "0đ", "0₫"},
        {0.5, "1 đ", "1đ", "1₫"},
        {-0.5, "-1 đ", "-1đ", "-1₫"},
        {950, "950 đ", "950đ", "950₫"},
        {999.4, "999 đ", "999đ", "999₫"},
        {999.5, "1.000 đ", "1k", "1.000₫"},
        {1500, "1.500 đ", "1k500", "1.500₫"},
        {12500, "12.500 đ", "12k500", "12.500₫"},
        {12050, "12.050 đ", "12k50", "12.050₫"},
        {99999, "99.999 đ", "99k999", "99.999₫"},
        {100400, "100.400 đ", "100k", "100.400₫"},
        {150400, "150.400 đ", "150k", "150.400₫"},
        {999999, "999.999 đ", "999k", "999.999₫"},
        {1000300, "1.000.300 đ", "1Tr300", "1.000.300₫"},
        {2000000, "2.000.000 đ", "2Tr", "2.000.000₫"},
        {2000300, "2.000.300 đ", "2Tr300", "2.000.300₫"},
        {2050300, "2.050.300 đ", "2Tr50k300", "2.050.300₫"},
        {2005030, "2.005.030 đ", "2Tr5k30", "2.005.030₫"},
        {2500000, "2.500.000 đ", "2Tr500k", "2.500.000₫"},
        {2100300, "2.100.300 đ", "2Tr100k", "2.100.300₫"},
        {1234567, "1.234.567 đ", "1Tr234k", "1.234.567₫"},
        {1234567.5, "1.234.568 đ", "1Tr234k", "1.234.568₫"},
        {-1234567, "-1.234.567 đ", "-1Tr234k", "-1.234.567₫"},
        {-12050, "-12.050 đ", "-12k50", "-12.050₫"},
        {12345678901, "12.345.678.901 đ", "12345Tr678k", "12.345.678.901₫"},
        // beyond the 64-bit range: the nearest bound; not a number: 0
        {1e30, "9.223.372.036.854.775.807 đ", "9223372036854Tr775k", "9.223.372.036.854.775.807₫"},
        {INFINITY, "9.223.372.036.854.775.807 đ", "9223372036854Tr775k", "9.223.372.036.854.775.807₫"},
        {-1e30, "-9.223.372.036.854.775.808 đ", "-9223372036854Tr775k", "-9.223.372.036.854.775.808₫"},
        {-INFINITY, "-9.223.372.036.854.775.808 đ", "-9223372036854Tr775k", "-9.223.372.036.854.775.808₫"},
        {NAN, "0 đ", "0đ", "0₫"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(full(c.amount), c.full);
        EXPECT_EQ(compact(c.amount), c.compact);
        EXPECT_EQ(excel(c.amount), c.excel);
        EXPECT_EQ(money(c.amount), std::string(c.full) + " (" + c.compact + ")");
    }
}

TEST_P(MoneyTexts, QuantityWithDecimalComma)
{
    // At most three decimals are kept, rounded, with trailing zeros dropped and no digit grouping.
    // 1234.5678 gives "1234,568", 0.0005 rounds up to "0,001", and -0.0004 rounds to "0" without a
    // minus sign. Unlike the money forms, infinities and NAN are printed as such.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {10.684, "10,684"},
        {12.0, "12"},
        {1234.5678, "1234,568"},
        {1000000, "1000000"},
        {0.85, "0,85"},
        {100.1, "100,1"},
        {0, "0"},
        {0.0004, "0"},
        {0.0005, "0,001"},
        {-2.5, "-2,5"},
        {-0.0, "0"},
        {-0.0004, "0"},
        {1e20, "100000000000000000000"},
        {NAN, "nan"},
        {-INFINITY, "-inf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qty(c.value), c.text) << c.value;
}

INSTANTIATE_TEST_SUITE_P(Locales, MoneyTexts, ::testing::ValuesIn(kKernelLocales), localeName);

TEST(GroupDigits, PointBeforeEveryThreeFromTheRight)
{
    // The largest value needs 20 digits and 6 points, 26 bytes plus the terminator, which fits the
    // 32-byte buffer.
    const struct {
        uint64_t value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {7, "7"},
        {999, "999"},
        {1000, "1.000"},
        {123456, "123.456"},
        {1234567, "1.234.567"},
        {UINT64_MAX, "18.446.744.073.709.551.615"},
    };
    for (const auto& c : cases) {
        char b[32];
        bv_group_digits(c.value, b, sizeof b);
        EXPECT_STREQ(b, c.text);
    }
}

// Every formatter of the kernel, called with a given buffer size.
struct Formatter {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing; each
    // holds its own fixed input.
    void (*write)(char*, size_t);
};

const Formatter kFormatters[] = {
    {"full", [](char* b, size_t n) { bv_format_full(b, n, -1234567.0); }},
    {"compact", [](char* b, size_t n) { bv_format_compact(b, n, -2050300.0); }},
    {"money", [](char* b, size_t n) { bv_format_money(b, n, -1234567.0); }},
    {"excel", [](char* b, size_t n) { bv_format_excel_money(b, n, -1234567.0); }},
    {"qty", [](char* b, size_t n) { bv_format_qty(b, n, -1234.5678); }},
    {"words", [](char* b, size_t n) { bv_amount_words(b, n, -1234567.0); }},
    {"group", [](char* b, size_t n) { bv_group_digits(1234567, b, n); }},
    {"styles", [](char* b, size_t n) { bv_excel_styles_xml(b, n); }},
    {"drive order", [](char* b, size_t n) { bv_drive_order_by_value(b, n); }},
};

TEST(FormatterBuffers, CutToFitAlwaysTerminatedNeverPastTheSize)
{
    for (const auto& f : kFormatters) {
        SCOPED_TRACE(f.name);
        // Must exceed the longest text, the 904-byte stylesheet, by more than two bytes, since the
        // loop reads b[size] for sizes up to length + 2.
        char whole[1200];
        f.write(whole, sizeof whole);
        const size_t length = std::strlen(whole);
        ASSERT_GT(length, 0u);

        char untouched[4] = {'x', 'x', 'x', 'x'};
        f.write(untouched, 0);
        EXPECT_EQ(std::string(untouched, 4), "xxxx") << "size 0 writes nothing";

        // Runs from room for the terminator alone, through the exact fit at length + 1, to one
        // spare byte. Cuts fall on bytes, so some sizes split a letter such as đ; comparing with
        // memcmp accepts that.
        for (size_t size = 1; size <= length + 2; ++size) {
            char b[1200];
            std::memset(b, 'x', sizeof b);
            f.write(b, size);
            const size_t got = std::strlen(b);
            ASSERT_EQ(got, std::min(length, size - 1)) << "size " << size;
            EXPECT_EQ(std::memcmp(b, whole, got), 0) << "size " << size;
            // The buffer was filled with 'x', so the first byte past the given size reveals an
            // overrun.
            EXPECT_EQ(b[size], 'x') << "wrote past size " << size;
        }
    }
}

} // namespace
