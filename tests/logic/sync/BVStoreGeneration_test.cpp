#include "BVStoreGeneration.h"

#include "BVStore.h"
#include "TestEnvironment.h"

namespace {

class BVStoreGenerationTest : public KavoliTest {};

TEST_F(BVStoreGenerationTest, MovesWithEveryWriteOfTheDataFileAndNotWithReads)
{
    const auto missing = bvStoreGeneration();
    EXPECT_EQ(bvStoreGeneration(), missing) << "a missing file keeps its generation";

    const struct {
        const char* name;
        std::function<void()> act;
        bool moves;
    } steps[] = {
        {"local write", [] { BVStore::saveInvoices(Json::array({{{"id", "A"}}})); }, true},
        {"read", [] { BVStore::loadInvoices(); }, false},
        {"sync replacement", [] { BVStore::replaceStoreWithSyncData(std::string(R"({"invoices":[]})")); }, true},
        {"the same bytes written again", [] { BVStore::replaceStoreWithSyncData(std::string(R"({"invoices":[]})")); }, true},
        {"another process", [this] { writeText(BVStore::syncFilePath(), R"({"invoices":[{"id":"X"}]})"); }, true},
        {"nothing", [] {}, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const auto before = bvStoreGeneration();
        step.act();
        EXPECT_EQ(bvStoreGeneration() != before, step.moves);
    }
}

} // namespace
