// The tare history: append only new ids, upsert, delete by id.

#include "BVStore.h"
#include "StoreCalcFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class BiHistoryTest : public StoreCalcFixture {};

// The id is taken as Json, not as text, so that a test can also build entries whose id is a number
// or null.
Json entry(const Json& biId, const char* house)
{
    return {{"biId", biId}, {"houseName", house}, {"grossCode", "10684"}, {"tareCode", "120"}};
}

// Gives the house names in stored order, so one comparison checks content and order together. The
// elements must be objects, since value() throws on anything else; an entry without a house name
// shows as "?".
std::vector<std::string> housesOf(const Json& history)
{
    std::vector<std::string> names;
    for (const Json& e : history) names.push_back(e.value("houseName", std::string("?")));
    return names;
}

TEST_F(BiHistoryTest, AppendKeepsTheFirstEntryOfAnId)
{
    // The return value and the notification go together: an append that stores something answers
    // true and announces once, a refused one answers false and announces nothing.
    EXPECT_EQ(countNotifications([] { EXPECT_TRUE(BVStore::appendBiHistoryRecord(entry("B1", "A"))); }), 1);
    EXPECT_TRUE(BVStore::appendBiHistoryRecord(entry("B2", "B")));
    EXPECT_EQ(countNotifications([] { EXPECT_FALSE(BVStore::appendBiHistoryRecord(entry("B1", "changed"))); }), 0);
    EXPECT_EQ(housesOf(BVStore::loadBiHistory()), (std::vector<std::string>{"A", "B"}));
}

TEST_F(BiHistoryTest, UpsertReplacesInPlaceOrAppends)
{
    // Saving a whole list does not merge equal ids, which is how two B1 entries get in. The upsert
    // then changes the first of them and leaves "A again" alone.
    ASSERT_TRUE(BVStore::saveBiHistory(Json::array({entry("B1", "A"), entry("B2", "B"), entry("B1", "A again")})));
    EXPECT_EQ(countNotifications([] { EXPECT_TRUE(BVStore::upsertBiHistoryRecord(entry("B1", "edited"))); }), 1);
    EXPECT_TRUE(BVStore::upsertBiHistoryRecord(entry("B3", "C")));
    EXPECT_EQ(housesOf(BVStore::loadBiHistory()), (std::vector<std::string>{"edited", "B", "A again", "C"}));
}

TEST_F(BiHistoryTest, EntriesWithoutAUsableIdAreIgnored)
{
    // In turn: an empty id, a number, null, no id at all, and a record that is not an object.
    for (const Json& record : {entry("", "A"), entry(7, "A"), entry(nullptr, "A"), Json{{"houseName", "A"}}, Json(3)}) {
        const int changes = countNotifications([&] {
            EXPECT_FALSE(BVStore::appendBiHistoryRecord(record)) << record.dump();
            EXPECT_FALSE(BVStore::upsertBiHistoryRecord(record)) << record.dump();
        });
        EXPECT_EQ(changes, 0) << record.dump();
    }
    EXPECT_EQ(BVStore::loadBiHistory(), Json::array());
}

TEST_F(BiHistoryTest, DeleteRemovesEveryEntryOfTheIdAndAlwaysWrites)
{
    ASSERT_TRUE(BVStore::saveBiHistory(Json::array({entry("B1", "A"), entry("B2", "B"), entry("B1", "C")})));
    EXPECT_EQ(countNotifications([] { EXPECT_TRUE(BVStore::deleteBiHistoryRecordWithId("B1")); }), 1);
    EXPECT_EQ(housesOf(BVStore::loadBiHistory()), (std::vector<std::string>{"B"}));

    // An id that matches nothing still counts as a successful write with one notification, while
    // an empty id is refused before anything is written.
    EXPECT_EQ(countNotifications([] { EXPECT_TRUE(BVStore::deleteBiHistoryRecordWithId("none")); }), 1);
    EXPECT_EQ(countNotifications([] { EXPECT_FALSE(BVStore::deleteBiHistoryRecordWithId("")); }), 0);
    EXPECT_EQ(BVStore::loadBiHistory().size(), 1u);
}

TEST_F(BiHistoryTest, HistoryKeepsOnlyObjectsAndSurvivesOtherWrites)
{
    // The file holds a number and a text among the history entries, and a top-level key the store
    // does not use.
    writeText(documentsDir() / "brevana-data.json",
              R"({"version":2,"invoices":[],"revenues":[],"biHistory":[1,{"biId":"B1"},"x"],"mine":true})");
    EXPECT_EQ(BVStore::loadBiHistory(), Json::array({{{"biId", "B1"}}}));
    // Writing another list must not disturb the history. The append after it then stores the
    // filtered list, so 1 and "x" are gone from the file while "mine" stays.
    ASSERT_TRUE(BVStore::upsertSavedHouse({{"name", "A"}}));
    EXPECT_TRUE(BVStore::appendBiHistoryRecord(entry("B2", "B")));
    const Json document = Json::parse(readText(documentsDir() / "brevana-data.json"));
    EXPECT_EQ(document["biHistory"], Json::array({{{"biId", "B1"}}, entry("B2", "B")}));
    EXPECT_EQ(document["savedHouses"], Json::array({{{"name", "A"}}}));
    EXPECT_EQ(document["mine"], true);
}

} // namespace
