// Writes that cannot succeed, and a data file that cannot be read, never lose data silently.
#include "DataFileFixture.h"

#include "BVSettingsKeys.h"

#include <functional>
#include <vector>

namespace {

// Drives the store into writes that fail and data files it cannot use, then checks what is left on
// disk. One group puts unusable content at the data file's path and expects it under a kept name
// after the next write. The other makes the write itself fail and expects false, an error text,
// and no stamp, notification or changed byte. The two helpers serve these groups: one lists the
// kept copies, the other moves the documents folder to a path that cannot exist.
class WriteFailureTest : public DataFileFixture {
protected:
    std::vector<std::filesystem::path> keptCopies() const
    {
        std::vector<std::filesystem::path> kept;
        for (const auto& entry : std::filesystem::directory_iterator(docs)) {
            // Asking rfind to search at position 0 alone makes it a prefix test, so the data file
            // itself is not listed.
            if (entry.path().filename().string().rfind("brevana-data.json.unreadable-", 0) == 0) kept.push_back(entry.path());
        }
        return kept;
    }

    // Tests run as root, so the documents folder is put under a regular file instead.
    void makeDocumentsUnwritable()
    {
        ASSERT_TRUE(writeFileAtomically(root() / "blocker", "a file, not a folder").ok);
        // A path below a regular file cannot be created, whatever the user's rights. The config
        // and temp folders are passed back unchanged.
        Paths::setForTesting(root() / "blocker" / "docs", configDir(), tempDir());
    }
};

TEST_F(WriteFailureTest, UnparseableFileIsKeptAsideBeforeTheFirstWrite)
{
    const std::string broken = R"({"invoices":[{"id":"A"} TRUNCATED)";
    writeRaw(broken);
    EXPECT_EQ(BVStore::loadInvoices(), Json::array());
    EXPECT_TRUE(keptCopies().empty()); // reading alone keeps nothing

    ASSERT_TRUE(BVStore::upsertInvoice(Json{{"id", "B"}}));
    auto kept = keptCopies();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(readFile(kept[0]), broken);
    // The time in the name is unknown here, so only the length is compared, with the pattern
    // standing in for the digits.
    EXPECT_EQ(kept[0].filename().string().size(), std::string("brevana-data.json.unreadable-yyyyMMdd-HHmmss").size());
    EXPECT_EQ(BVStore::loadInvoices(), (Json{{{"id", "B"}}}));

    // The same broken bytes again are not copied twice; different ones get their own copy.
    writeRaw(broken);
    ASSERT_TRUE(BVStore::upsertInvoice(Json{{"id", "C"}}));
    EXPECT_EQ(keptCopies().size(), 1u);
    // This is valid JSON, but a text is not a document the store can use, so it is kept aside like
    // broken bytes.
    writeRaw("\"a text document\"");
    ASSERT_TRUE(BVStore::upsertInvoice(Json{{"id", "D"}}));
    EXPECT_EQ(keptCopies().size(), 2u);
}

TEST_F(WriteFailureTest, FileThatCannotBeReadIsMovedAside)
{
    // A folder at the data file's path makes the read fail. It can only be moved as a whole, which
    // the surviving inner folder shows.
    std::filesystem::create_directories(dataFile() / "inner");
    EXPECT_EQ(BVStore::loadInvoices(), Json::array());
    ASSERT_TRUE(BVStore::saveInvoices(Json{{{"id", "A"}}}));
    const auto kept = keptCopies();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(kept[0] / "inner"));
    EXPECT_EQ(BVStore::loadInvoices(), (Json{{{"id", "A"}}}));
}

TEST_F(WriteFailureTest, FailedWritesAreReportedWithoutStampOrNotification)
{
    makeDocumentsUnwritable();
    struct Case {
        const char* name;
        std::function<bool()> write;
    };
    const Case cases[] = {
        {"upsertInvoice", [] { return BVStore::upsertInvoice(Json{{"id", "A"}}); }},
        {"saveInvoices", [] { return BVStore::saveInvoices(Json::array()); }},
        {"deleteInvoiceWithId", [] { return BVStore::deleteInvoiceWithId("A"); }},
        {"saveRevenues", [] { return BVStore::saveRevenues(Json::array()); }},
        {"writeTopLevelKey", [] { return BVStore::writeTopLevelKey("savedHouses", Json::array()); }},
        {"saveRootDictionary", [] { return BVStore::saveRootDictionary(Json{{"invoices", Json::array()}}); }},
        {"replaceStoreWithSyncData", [] { return BVStore::replaceStoreWithSyncData(std::string("[]")); }},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.write()) << c.name;
        EXPECT_FALSE(BVStore::lastWriteError().empty()) << c.name;
    }
    // Starts as true, so the check below holds only if the call itself reports the failure.
    bool written = true;
    EXPECT_EQ(BVStore::deleteRevenueWithId("R", &written), std::nullopt);
    EXPECT_FALSE(written);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(reloads, 0);
    EXPECT_FALSE(UserDefaults::standard().hasStoredValue(BVLocalStoreMtimeKey));
}

TEST_F(WriteFailureTest, FailedDeleteOfAReceiptKeepsItsPhotoAndTheFile)
{
    ASSERT_TRUE(BVStore::saveRevenues(Json{{{"id", "R"}, {"imageFile", "p.jpg"}}}));
    const std::string before = rawFile();
    // The save above counted as a change, so the counter restarts before the writes that must not
    // notify.
    changes = 0;
    setWriteFailureForTesting(10); // a disk that fills up part way through the write
    bool written = true;
    EXPECT_EQ(BVStore::deleteRevenueWithId("R", &written), std::nullopt); // the caller keeps the photo
    EXPECT_FALSE(written);
    EXPECT_FALSE(BVStore::setRevenueImageDriveId(std::string("D"), std::string("R")));
    setWriteFailureForTesting(std::nullopt);

    EXPECT_EQ(rawFile(), before);
    EXPECT_EQ(BVStore::revenueWithId("R"), (Json{{"id", "R"}, {"imageFile", "p.jpg"}}));
    EXPECT_EQ(changes, 0);
    // The same call with the same arguments now succeeds, so the refusal above came from the
    // failing disk and not from the record.
    ASSERT_TRUE(BVStore::setRevenueImageDriveId(std::string("D"), std::string("R")));
    EXPECT_EQ(BVStore::revenueWithId("R")["imageDriveId"], "D");
}

} // namespace
