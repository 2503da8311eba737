// The read-only views of the stored lists: what the data file holds now, never changed under a
// holder by a later write or read.
#include "DataFileFixture.h"

#include <functional>
#include <memory>
#include <vector>

namespace {

std::vector<std::string> idsOf(const Json& list)
{
    std::vector<std::string> ids;
    for (const Json& record : list)
        ids.push_back(stringForKey(record, "id").value_or("?"));
    return ids;
}

using Ids = std::vector<std::string>;

class StoreViewsTest : public DataFileFixture {};

struct WriteCase {
    const char* name;
    std::function<bool()> write;
    Ids invoicesAfter;
    Ids revenuesAfter;
};

TEST_F(StoreViewsTest, AViewHeldAcrossAWriteKeepsWhatItShowedAndANewOneShowsTheWrite)
{
    const std::vector<WriteCase> cases{
        {"upsert new", [] { return BVStore::upsertInvoice(Json{{"id", "C"}}); }, {"A", "B", "C"}, {"R"}},
        {"upsert existing", [] { return BVStore::upsertInvoice(Json{{"id", "A"}, {"total", 5}}); }, {"A", "B"}, {"R"}},
        {"delete", [] { return BVStore::deleteInvoiceWithId("A"); }, {"B"}, {"R"}},
        {"save list", [] { return BVStore::saveInvoices(Json::array({Json{{"id", "Z"}}})); }, {"Z"}, {"R"}},
        {"delete receipt",
         [] {
             bool written = false;
             BVStore::deleteRevenueWithId("R", &written);
             return written;
         },
         {"A", "B"},
         {}},
        {"whole document",
         [] { return BVStore::saveRootDictionary(Json{{"invoices", Json::array()}, {"revenues", Json::array()}}); },
         {},
         {}},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        writeRaw(R"({"invoices":[{"id":"A","total":1},{"id":"B"}],"revenues":[{"id":"R"}]})");
        const std::shared_ptr<const Json> invoices = BVStore::invoicesView();
        const std::shared_ptr<const Json> revenues = BVStore::revenuesView();
        const Json invoicesBefore = *invoices;
        ASSERT_EQ(idsOf(*invoices), (Ids{"A", "B"}));

        ASSERT_TRUE(c.write());

        EXPECT_EQ(*invoices, invoicesBefore); // the held parse was copied, not edited or emptied
        EXPECT_EQ(idsOf(*revenues), Ids{"R"});
        EXPECT_EQ(idsOf(*BVStore::invoicesView()), c.invoicesAfter);
        EXPECT_EQ(idsOf(*BVStore::revenuesView()), c.revenuesAfter);
        EXPECT_EQ(*BVStore::invoicesView(), BVStore::loadInvoices());
    }
}

TEST_F(StoreViewsTest, WritesWithNoViewHeldStillLandWhole)
{
    // Without a holder the write takes the parse over instead of copying it; each write must
    // still start from everything stored before.
    writeRaw(R"({"invoices":[{"id":"A"}],"revenues":[{"id":"R"}],"other":7})");
    ASSERT_EQ(idsOf(*BVStore::invoicesView()), Ids{"A"});
    ASSERT_TRUE(BVStore::upsertInvoice(Json{{"id", "B"}}));
    ASSERT_TRUE(BVStore::upsertInvoice(Json{{"id", "C"}}));
    EXPECT_EQ(idsOf(*BVStore::invoicesView()), (Ids{"A", "B", "C"}));
    EXPECT_EQ(idsOf(*BVStore::revenuesView()), Ids{"R"});
    EXPECT_EQ(fileDocument().value("other", 0), 7);
    EXPECT_EQ(idsOf(fileDocument()["invoices"]), (Ids{"A", "B", "C"}));
}

TEST_F(StoreViewsTest, ViewsFollowTheFileWhenAnotherProgramChangesIt)
{
    writeRaw(R"({"invoices":[{"id":"A"}]})");
    const std::shared_ptr<const Json> first = BVStore::invoicesView();
    EXPECT_EQ(idsOf(*first), Ids{"A"});
    EXPECT_EQ(BVStore::invoicesView().get(), first.get()); // the file is unchanged: no new parse

    writeRaw(R"({"invoices":[{"id":"B"},{"id":"C"}],"revenues":[{"id":"R"}]})");
    EXPECT_EQ(idsOf(*BVStore::invoicesView()), (Ids{"B", "C"}));
    EXPECT_EQ(idsOf(*BVStore::revenuesView()), Ids{"R"});
    EXPECT_EQ(idsOf(*first), Ids{"A"});

    // A list on top reads as the invoices; bytes that do not parse and a missing file as nothing.
    writeRaw(R"([{"id":"D"}])");
    EXPECT_EQ(idsOf(*BVStore::invoicesView()), Ids{"D"});
    EXPECT_EQ(*BVStore::revenuesView(), Json::array());
    writeRaw("{not json");
    EXPECT_EQ(*BVStore::invoicesView(), Json::array());
    std::filesystem::remove(dataFile());
    EXPECT_EQ(*BVStore::invoicesView(), Json::array());
    EXPECT_EQ(*BVStore::revenuesView(), Json::array());
}

} // namespace
