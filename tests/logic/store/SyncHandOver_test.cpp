// The whole document handed to and taken from the sync engines, and the two notifications.
#include "DataFileFixture.h"

#include "BVSettingsKeys.h"

namespace {

// Checks how a raw document passes between the store file and a sync engine in both directions.
// The tests write or hand in exact bytes, then compare the file, the parsed reads and two
// counters, reloads and changes. A received document raises reloads and a local write raises
// changes, so the counters tell which path ran. They persist within a test, as the user defaults
// do, so the loop over several documents resets them for each one.
class SyncHandOverTest : public DataFileFixture {};

TEST_F(SyncHandOverTest, SyncDataIsTheFileAsOnDisk)
{
    const std::string bytes = R"({"version": 1, "invoices": [], "x": "kept as is"})";
    writeRaw(bytes);
    EXPECT_EQ(BVStore::syncFileData(), bytes);
}

TEST_F(SyncHandOverTest, ReceivedDocumentsAreAcceptedOrRefused)
{
    struct Case {
        std::optional<std::string> bytes;
        bool accepted;
    };
    // Only the top level and the type of invoices decide. A bare array passes, and so does an
    // object whose invoices is an array, even with revenues as the number 7. An object without
    // invoices, or with an object in its place, is refused.
    const Case cases[] = {
        {"[]", true},
        {R"({"invoices":[]})", true},
        {R"({"invoices":[{"id":"A"}],"revenues":7,"settingsByUser":{}})", true},
        {R"({"revenues":[]})", false},
        {R"({"invoices":{}})", false},
        {"not json", false},
        {"42", false},
        {std::nullopt, false},
    };
    const std::string original = R"({"version":2,"invoices":[{"id":"KEEP"}],"revenues":[]})";
    for (const auto& c : cases) {
        // An accepted case leaves its own bytes, a stamp and a reload behind, so all three are put
        // back before the next one.
        writeRaw(original);
        UserDefaults::standard().remove(BVLocalStoreMtimeKey);
        reloads = changes = 0;
        EXPECT_EQ(BVStore::replaceStoreWithSyncData(c.bytes), c.accepted) << c.bytes.value_or("null");
        EXPECT_EQ(reloads, c.accepted ? 1 : 0);
        EXPECT_EQ(changes, 0);
        EXPECT_EQ(rawFile(), c.accepted ? *c.bytes : original);
        EXPECT_EQ(UserDefaults::standard().hasStoredValue(BVLocalStoreMtimeKey), c.accepted);
    }
}

TEST_F(SyncHandOverTest, ReceivedDocumentIsNormalisedOnlyByTheNextLocalWrite)
{
    ASSERT_TRUE(BVStore::replaceStoreWithSyncData(std::string(R"({"invoices":[{"id":"A"}],"mine":true})")));
    EXPECT_EQ(BVStore::syncFileData(), R"({"invoices":[{"id":"A"}],"mine":true})");
    // The received document has no revenues key. The read answers an empty array without adding
    // the key to the file.
    EXPECT_EQ(BVStore::loadRevenues(), Json::array());
    EXPECT_EQ(BVStore::invoiceWithId("A"), (Json{{"id", "A"}}));

    ASSERT_TRUE(BVStore::saveRevenues(Json::array()));
    // The local write adds version 2 and the empty revenues, and carries the unknown key mine
    // over.
    EXPECT_EQ(fileDocument(), (Json{{"version", 2}, {"invoices", {{{"id", "A"}}}}, {"revenues", Json::array()}, {"mine", true}}));
}

TEST_F(SyncHandOverTest, EmptyDocumentFromTheServerEmptiesTheStore)
{
    ASSERT_TRUE(BVStore::upsertInvoice(Json{{"id", "A"}}));
    ASSERT_TRUE(BVStore::replaceStoreWithSyncData(std::string(R"({"version":2,"invoices":[],"revenues":[]})")));
    EXPECT_EQ(BVStore::loadInvoices(), Json::array());
}

TEST_F(SyncHandOverTest, NotificationsArriveBeforeTheOperationReturns)
{
    int seenInvoices = -1;
    NotificationCenter::shared().addObserver(&seenInvoices, BVStoreDidChangeNotification,
                                             [&](const std::string&) { seenInvoices = int(BVStore::loadInvoices().size()); });
    ASSERT_TRUE(BVStore::upsertInvoice(Json{{"id", "A"}}));
    EXPECT_EQ(seenInvoices, 1); // the observer already reads the written file
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(reloads, 0);

    ASSERT_TRUE(BVStore::replaceStoreWithSyncData(std::string("[]")));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(reloads, 1);
    NotificationCenter::shared().removeObserver(&seenInvoices);
}

TEST_F(SyncHandOverTest, ModifiedDateIsTheStampElseTheFileTime)
{
    writeRaw("{}");
    const double fileTime = modificationTime(dataFile()).value();
    // writeRaw leaves no stamp, so the date falls back to the file's own time.
    EXPECT_DOUBLE_EQ(BVStore::localStoreModifiedDate(), fileTime);

    ASSERT_TRUE(BVStore::saveInvoices(Json::array()));
    const double stamp = UserDefaults::standard().doubleForKey(BVLocalStoreMtimeKey);
    EXPECT_GT(stamp, 0);
    EXPECT_DOUBLE_EQ(BVStore::localStoreModifiedDate(), stamp);
}

} // namespace
