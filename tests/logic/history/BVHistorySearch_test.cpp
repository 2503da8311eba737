// The history's search rules, blind to case and diacritics.
#include "BVHistorySearch.h"
#include "Dates.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

class HistorySearchTest : public KavoliTest {};

TEST_F(HistorySearchTest, InvoiceMatchesByNumberDateFormsTimeAndHouseNames)
{
    // The number and date texts searched below come from the time alone. The house list mixes a
    // numeric name and a bare text among the real names to show that such entries are skipped
    // without hiding the ones after them.
    const Json invoice = {
        {"ts", makeLocalDate(2026, 10, 21, 8, 30)},
        {"sections",
         {{"muncua", Json::array({Json{{"name", 42}}, "row", Json{{"name", "Nhà Dầu Tiếng"}},
                                  Json{{"name", "Đức Hòa"}}})}}}};
    struct Case {
        const char* query;
        bool matches;
    };
    // The query must be contained in one of the searched texts, not the other way round: "Nhà Dầu
    // Tiếng Mới" is longer than the stored name and fails.
    const Case cases[] = {
        {"", true},           {"PC-20261021-0830", true},
        {"pc-2026", true}, // case-blind number
        {"21/10/2026", true}, {"21/10/26", true},
        {"21/10", true},      {"08:30", true},
        {"8:3", true},                           // substring of the time
        {"nha dau", true},                       // no tone marks
        {"TIẾNG", true},      {"duc hoa", true}, // "Đ" folds to "d"
        {"hòa", true},        {"22/10", false},
        {"42", false}, // a name that is not a text is passed over
        {"row", false},       {"Nhà Dầu Tiếng Mới", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(invoiceMatchesSearch(invoice, c.query), c.matches) << c.query;
}

TEST_F(HistorySearchTest, InvoiceWithoutHouseListMatchesOnlyByNumberAndDate)
{
    const double ts = makeLocalDate(2026, 3, 2, 17, 45);
    // Three shapes without a usable list: no sections, a text in their place, and an object where
    // the array should be. The name "A" inside that object is not read, so "a" finds nothing.
    for (const Json& invoice : {Json{{"ts", ts}}, Json{{"ts", ts}, {"sections", "x"}},
                                Json{{"ts", ts}, {"sections", {{"muncua", {{"name", "A"}}}}}}}) {
        EXPECT_TRUE(invoiceMatchesSearch(invoice, "02/03")) << invoice.dump();
        EXPECT_TRUE(invoiceMatchesSearch(invoice, "17:45")) << invoice.dump();
        EXPECT_FALSE(invoiceMatchesSearch(invoice, "a")) << invoice.dump();
    }
}

TEST_F(HistorySearchTest, HouseLineMatchesByNameOrNumberButNeverByDate)
{
    // The line carries a time, yet only the digits in its number can match: "20261005" does,
    // "05/10" does not.
    const Json line = {{"name", "Hưng Thịnh"},
                       {"invoiceNumber", "PC-20261005-0700"},
                       {"ts", makeLocalDate(2026, 10, 5, 7, 0)},
                       {"amount", 800000}};
    struct Case {
        Json line;
        const char* query;
        bool matches;
    };
    // The last two cases show that a field that is not a text is skipped while the other is still
    // searched.
    const Case cases[] = {
        {line, "", true},
        {line, "hung thinh", true},
        {line, "THỊNH", true},
        {line, "20261005", true},
        {line, "05/10", false},
        {line, "07:00", false},
        {Json{{"name", 5}, {"invoiceNumber", "PC-1"}}, "pc-1", true},
        {Json{{"name", "A"}, {"invoiceNumber", nullptr}}, "pc", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(houseLineMatchesSearch(c.line, c.query), c.matches) << c.query;
}

} // namespace
