// Saved loading and selling houses: the folded name key, lookups, upserts and deletes.

#include "BVStore.h"
#include "StoreCalcFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks how the store keeps two lists of named houses, one for loading and one for selling, in a
// single data file. The name is the identity: upserts, lookups and deletes compare a folded key,
// while the record keeps the spelling it was given. The tests seed a list, act through the store,
// then read back through the loader, or from the file itself where the loader could hide a
// difference. Counted notifications show whether an operation wrote.
class SavedHousesTest : public StoreCalcFixture {};

Json house(const std::string& name, double priceT, int unit = 0)
{
    return {{"name", name}, {"priceT", priceT}, {"priceUnit", unit}};
}

std::vector<std::string> namesOf(const Json& list)
{
    std::vector<std::string> names;
    for (const Json& h : list) names.push_back(h.value("name", std::string("?")));
    return names;
}

TEST_F(SavedHousesTest, HouseNameKeyTrimsAndFoldsCaseAndDiacritics)
{
    struct Case {
        const char* name;
        const char* key;
    };
    // Đ has no Unicode decomposition into D and a mark, so stripping accents alone would not give
    // "da"; Ư, Ơ and Ă do decompose. Inner spaces stay, and a name of spaces only ends as the
    // empty key.
    const std::vector<Case> cases = {
        {" Nhà Ánh ", "nha anh"}, {"nha anh", "nha anh"}, {"Đá", "da"},       {"đá", "da"},
        {"\tHẢI ÁNH\n", "hai anh"}, {"Ưng Ơn Ă", "ung on a"}, {"", ""},          {"   ", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(BVStore::normalizedHouseName(c.name), c.key) << c.name;
}

TEST_F(SavedHousesTest, UpsertReplacesAMatchingHouseInPlaceWithTheNewSpelling)
{
    ASSERT_TRUE(BVStore::saveSavedHouses(Json::array({house("hai anh", 100), house("Đá", 200)})));

    // Both spellings fold to "hai anh", so the record at index 0 is replaced whole, trailing space
    // included.
    EXPECT_EQ(countNotifications([] { EXPECT_TRUE(BVStore::upsertSavedHouse(house("Hải Ánh ", 250, 1))); }), 1);
    Json houses = BVStore::loadSavedHouses();
    ASSERT_EQ(houses.size(), 2u);
    EXPECT_EQ(houses[0], house("Hải Ánh ", 250, 1));

    EXPECT_TRUE(BVStore::upsertSavedHouse(house("da", 210)));
    EXPECT_TRUE(BVStore::upsertSavedHouse(house("Hai Anh 2", 90)));
    EXPECT_EQ(namesOf(BVStore::loadSavedHouses()), (std::vector<std::string>{"Hải Ánh ", "da", "Hai Anh 2"}));
}

TEST_F(SavedHousesTest, APriceIsReadAndKeptAsItIsPricedAndOneBeyondTheMoneyRangeAsZero)
{
    struct Case {
        Json price; // "priceT" as given
        Json unit;  // "priceUnit" as given
        double priced;
        Json kept; // "priceT" as stored
    };
    // The limit applies to the amount after its unit: 9e15 is kept with unit 0 and becomes zero
    // with unit 1. Negative amounts pass through.
    const std::vector<Case> cases = {
        {850, 0, 850, 850}, {12.5, 3, 12.5, 12.5}, {-5, 1, -5, -5},    {9e15, 0, 9e15, 9e15}, // 9e18 đồng
        {9e15, 1, 0, 0.0},                                                                    // 9e19 đồng
        {1e20, 1, 0, 0.0},  {1e308, 0, 0, 0.0},    {1e308, 7, 0, 0.0}, // an unknown unit prices as thousands
        {"x", 0, 0, "x"}, // not a number: left as it is, read as 0
        {0, 3, 0, 0},
    };
    for (const Case& c : cases) {
        const Json given{{"name", "Nhà A"}, {"priceT", c.price}, {"priceUnit", c.unit}};
        SCOPED_TRACE(given.dump());
        EXPECT_EQ(BVStore::savedHousePriceT(given), c.priced);
        // The name is the same in each round, so the upsert replaces the previous round's record
        // and index 0 is the current case.
        ASSERT_TRUE(BVStore::upsertSavedHouse(given));
        ASSERT_TRUE(BVStore::upsertSavedSellHouse(given));
        // Compared as text because 0 and 0.0 are equal as JSON numbers: an integer 0 must stay
        // "0", while an amount out of range is stored as "0.0".
        EXPECT_EQ(BVStore::loadSavedHouses()[0]["priceT"].dump(), c.kept.dump());
        EXPECT_EQ(BVStore::loadSavedSellHouses()[0]["priceT"].dump(), c.kept.dump());
    }
    EXPECT_EQ(BVStore::savedHousePriceT(Json{{"name", "Nhà A"}}), 0);
}

TEST_F(SavedHousesTest, HousesWithoutAUsableNameAreNotSaved)
{
    for (const Json& record : {house("   ", 1), Json{{"name", 5}}, Json{{"priceT", 3}}, Json("Nhà A"), Json()}) {
        EXPECT_EQ(countNotifications([&] { EXPECT_FALSE(BVStore::upsertSavedHouse(record)); }), 0) << record.dump();
    }
    EXPECT_EQ(BVStore::loadSavedHouses(), Json::array());
    EXPECT_FALSE(std::filesystem::exists(documentsDir() / "brevana-data.json"));
}

TEST_F(SavedHousesTest, LookupMatchesFoldedNamesAndRefusesBlankOnes)
{
    // A whole-list save does not merge equal keys, so two records fold to "nha anh"; the lookup
    // must return the first, at 100, and pass over the numeric name.
    ASSERT_TRUE(BVStore::saveSavedHouses(
        Json::array({{{"name", 7}}, house("Nhà Ánh", 100), house("nha anh", 999), house("Đá", 200)})));
    struct Case {
        const char* name;
        Json expected;
    };
    const std::vector<Case> cases = {
        {" nha ANH ", house("Nhà Ánh", 100)}, {"da", house("Đá", 200)}, {"Nha", Json()}, {"", Json()}, {"  ", Json()},
    };
    for (const auto& c : cases) EXPECT_EQ(BVStore::savedHouseForName(c.name), c.expected) << c.name;
}

TEST_F(SavedHousesTest, DeleteRemovesEveryMatchAndAlwaysWrites)
{
    ASSERT_TRUE(BVStore::saveSavedHouses(
        Json::array({house("Nhà Ánh", 1), house("B", 2), house(" nha anh ", 3), house(" ", 4), house("", 5)})));

    EXPECT_EQ(countNotifications([] { EXPECT_TRUE(BVStore::deleteSavedHouseWithName("NHÀ ÁNH")); }), 1);
    EXPECT_EQ(namesOf(BVStore::loadSavedHouses()), (std::vector<std::string>{"B", " ", ""}));

    EXPECT_EQ(countNotifications([] { EXPECT_TRUE(BVStore::deleteSavedHouseWithName("nobody")); }), 1);
    EXPECT_EQ(BVStore::loadSavedHouses().size(), 3u);

    // A blank name removes the records whose names are blank.
    EXPECT_TRUE(BVStore::deleteSavedHouseWithName(""));
    EXPECT_EQ(namesOf(BVStore::loadSavedHouses()), (std::vector<std::string>{"B"}));
}

TEST_F(SavedHousesTest, LoadingAndSellingHousesAreTwoSeparateLists)
{
    EXPECT_TRUE(BVStore::upsertSavedHouse(house("Nhà Ánh", 100)));
    EXPECT_TRUE(BVStore::upsertSavedSellHouse(house("nha anh", 1200, 2)));

    EXPECT_EQ(BVStore::savedHouseForName("NHA ANH"), house("Nhà Ánh", 100));
    EXPECT_EQ(BVStore::savedSellHouseForName("NHA ANH"), house("nha anh", 1200, 2));

    // Both lists hold the key "nha anh" here, so a delete reaching the wrong list would show in
    // the loading houses.
    EXPECT_TRUE(BVStore::deleteSavedSellHouseWithName("Nhà Ánh"));
    EXPECT_EQ(BVStore::loadSavedSellHouses(), Json::array());
    EXPECT_EQ(BVStore::loadSavedHouses(), Json::array({house("Nhà Ánh", 100)}));

    // The optional second argument names the list to write, so "Kho" lands among the selling
    // houses and the loading lookup finds null.
    EXPECT_TRUE(BVStore::upsertSavedHouse(house("Kho", 1), "savedSellHouses"));
    EXPECT_EQ(BVStore::loadSavedHousesForKey("savedSellHouses"), Json::array({house("Kho", 1)}));
    EXPECT_EQ(BVStore::savedHouseForName("Kho"), Json());
}

TEST_F(SavedHousesTest, ListsKeepOnlyObjectsAndTheNextWriteDropsTheRest)
{
    writeText(documentsDir() / "brevana-data.json",
              R"({"version":2,"invoices":[],"revenues":[],"savedHouses":[3,{"name":"A"},"x",null],)"
              R"("savedSellHouses":{"name":"B"}})");
    EXPECT_EQ(BVStore::loadSavedHouses(), Json::array({{{"name", "A"}}}));
    EXPECT_EQ(BVStore::loadSavedSellHouses(), Json::array());

    EXPECT_TRUE(BVStore::upsertSavedHouse(house("C", 1)));
    EXPECT_TRUE(BVStore::upsertSavedSellHouse(house("D", 1)));
    // Loading already filters the list, so only the file shows that the upsert stored the filtered
    // list plus the new house.
    const Json document = Json::parse(readText(documentsDir() / "brevana-data.json"));
    EXPECT_EQ(document["savedHouses"], Json::array({{{"name", "A"}}, house("C", 1)}));
    EXPECT_EQ(document["savedSellHouses"], Json::array({house("D", 1)}));
}

TEST_F(SavedHousesTest, SavingANullListStoresAnEmptyOne)
{
    ASSERT_TRUE(BVStore::saveSavedSellHouses(Json::array({house("A", 1)})));
    EXPECT_TRUE(BVStore::saveSavedSellHouses(Json()));
    // Read from the file because the loader answers a value that is not a list with an empty
    // array, which could hide a stored null.
    const Json document = Json::parse(readText(documentsDir() / "brevana-data.json"));
    EXPECT_EQ(document["savedSellHouses"], Json::array());
}

TEST_F(SavedHousesTest, AWriteThatCannotSucceedIsReported)
{
    breakDocumentsFolder();
    EXPECT_EQ(countNotifications([] { EXPECT_FALSE(BVStore::upsertSavedHouse(house("A", 1))); }), 0);
    EXPECT_FALSE(BVStore::lastWriteError().empty());
}

} // namespace
