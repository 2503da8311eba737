// The selling houses the receipt form suggests and the new house it asks to save.
#include "BVReceiptHouses.h"
#include "BVStore.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

using ReceiptHouses = KavoliTest;

// Expects each name to be a string: value() falls back to "" only when the key is missing and
// throws on a number, so a suggestion with a numeric name would fail the test.
std::vector<std::string> names(const Json& houses)
{
    std::vector<std::string> out;
    for (const Json& house : houses)
        out.push_back(house.value("name", ""));
    return out;
}

TEST_F(ReceiptHouses, SuggestionsFoldedInStoredOrderAtMostSix)
{
    const Json houses = {{{"name", "Nhà Anh Tư"}}, {{"name", "Bà Năm"}}, {{"name", 7}},
                         {{"name", "Xưởng Đức"}},  {{"name", "Chú Ba"}}, {{"name", "Nhà Ánh"}},
                         {{"name", "Cô Sáu"}},     {{"name", "Anh Bảy"}}};
    struct Case {
        const char* text;
        std::vector<std::string> names;
    };
    // The entry named 7 is skipped, which leaves seven houses. Empty text gives the first six, so
    // "Anh Bảy" is cut, yet "anh" finds it: the limit applies to the matches, not to the stored
    // list.
    const Case cases[] = {
        {"", {"Nhà Anh Tư", "Bà Năm", "Xưởng Đức", "Chú Ba", "Nhà Ánh", "Cô Sáu"}},
        {"anh", {"Nhà Anh Tư", "Nhà Ánh", "Anh Bảy"}},
        {"  DUC ", {"Xưởng Đức"}},
        {"zzz", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(names(savedHouseSuggestions(houses, c.text)), c.names);
    }
    EXPECT_TRUE(savedHouseSuggestions(Json(), "").empty());
}

TEST_F(ReceiptHouses, ANewNameIsTrimmedAndAskedOnlyWhenNotSaved)
{
    // "nha a" must count as this saved house, since the comparison ignores case and Vietnamese
    // marks. A name already saved and a blank one both give "", meaning there is nothing to ask.
    ASSERT_TRUE(BVStore::upsertSavedSellHouse({{"name", "Nhà A"}, {"priceT", 1}, {"priceUnit", 0}}));
    EXPECT_EQ(receiptNewHouseName("  Nhà B \n"), "Nhà B");
    EXPECT_EQ(receiptNewHouseName("nha a"), "");
    EXPECT_EQ(receiptNewHouseName(" \t"), "");
}

} // namespace
