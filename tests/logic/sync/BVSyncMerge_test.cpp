// The three-way merge of a device's unsent work: one table of record histories for the keyed
// lists, then what is told by content, the saved houses' name keys, the settings by account and
// the other top-level keys.
#include "BVSyncMerge.h"

#include "TestEnvironment.h"

#include <optional>
#include <string>
#include <vector>

namespace {

Json doc(const Json& extra = Json::object())
{
    Json d = {{"version", 2}, {"invoices", Json::array()}, {"revenues", Json::array()}};
    for (auto it = extra.begin(); it != extra.end(); ++it) d[it.key()] = it.value();
    return d;
}

Json invoice(const std::string& id, int total) { return {{"id", id}, {"total", total}}; }

struct Merged {
    Json document;
    Json lost;
    bool keepsLocalWork;
};

Merged merge(const Json& base, const Json& local, const Json& remote)
{
    const BVSyncMerge plan = BVSyncMerge::plan(base, local, remote);
    return {plan.documentFrom(remote, local), plan.lostLocal(), plan.keepsLocalWork()};
}

// One invoice "A" through base, local and remote: its total on each side, or none when absent.
struct History {
    const char* name;
    std::optional<int> base, local, remote;
    std::optional<int> merged; // what the merged document holds
    bool lost;                 // the device's record is kept aside
    bool keepsLocalWork;
};

Json withA(std::optional<int> total)
{
    return doc({{"invoices", total ? Json::array({invoice("A", *total)}) : Json::array()}});
}

TEST(BVSyncMerge, EachRecordHistoryEndsAsTheRulesSay)
{
    const History cases[] = {
        {"unchanged", 1, 1, 1, 1, false, false},
        {"changed here only", 1, 2, 1, 2, false, true},
        {"changed there only", 1, 1, 3, 3, false, false},
        {"changed alike on both", 1, 2, 2, 2, false, false},
        {"changed on both", 1, 2, 3, 3, true, false},
        {"added here", std::nullopt, 2, std::nullopt, 2, false, true},
        {"added there", std::nullopt, std::nullopt, 3, 3, false, false},
        {"added on both, differently", std::nullopt, 2, 3, 3, true, false},
        {"deleted here, unchanged there", 1, std::nullopt, 1, std::nullopt, false, true},
        {"deleted there, unchanged here", 1, 1, std::nullopt, std::nullopt, false, false},
        {"deleted here, changed there", 1, std::nullopt, 3, 3, false, false},
        {"deleted there, changed here", 1, 2, std::nullopt, std::nullopt, true, false},
        {"deleted on both", 1, std::nullopt, std::nullopt, std::nullopt, false, false},
    };
    for (const History& c : cases) {
        SCOPED_TRACE(c.name);
        // Beside "A" stand records that only the other side changed or added, as in a real merge.
        Json base = withA(c.base), local = withA(c.local), remote = withA(c.remote);
        base["invoices"].push_back(invoice("KEEP", 1));
        local["invoices"].push_back(invoice("KEEP", 1));
        remote["invoices"].push_back(invoice("KEEP", 1));
        remote["invoices"].push_back(invoice("THEIRS", 9));

        const Merged m = merge(base, local, remote);

        Json expected = Json::array();
        for (const Json& record : remote["invoices"])
            if (record["id"] != "A") expected.push_back(record);
        if (c.merged) {
            // A stays where the remote list has it; one added here goes at the end.
            if (c.remote) expected.insert(expected.begin(), invoice("A", *c.merged));
            else expected.push_back(invoice("A", *c.merged));
        }
        EXPECT_EQ(m.document["invoices"], expected);
        EXPECT_EQ(m.lost["invoices"], c.lost ? Json::array({invoice("A", *c.local)}) : Json::array());
        EXPECT_EQ(m.keepsLocalWork, c.keepsLocalWork);
    }
}

TEST(BVSyncMerge, EveryKeyedListMergesByItsOwnKey)
{
    const Json base = doc({{"revenues", {{{"id", "R1"}, {"t", 1}}}},
                           {"biHistory", {{{"biId", "B1"}, {"kg", 1}}}},
                           {"savedHouses", {{{"name", "Nhà Bè"}, {"phone", "1"}}}},
                           {"savedSellHouses", Json::array()}});
    Json local = base;
    local["revenues"][0]["t"] = 2;                                          // changed here
    local["biHistory"].push_back({{"biId", "B2"}, {"kg", 2}});               // added here
    local["savedHouses"][0] = {{"name", "  nhà bè "}, {"phone", "2"}};       // same house, changed here
    local["savedSellHouses"].push_back({{"name", "Bán Mới"}});               // added here
    Json remote = base;
    remote["biHistory"][0]["kg"] = 5;                                       // changed there
    remote["savedHouses"].push_back({{"name", "Nhà Khác"}});                 // added there

    const Merged m = merge(base, local, remote);

    EXPECT_EQ(m.document["revenues"], Json::array({{{"id", "R1"}, {"t", 2}}}));
    EXPECT_EQ(m.document["biHistory"], Json::array({{{"biId", "B1"}, {"kg", 5}}, {{"biId", "B2"}, {"kg", 2}}}));
    EXPECT_EQ(m.document["savedHouses"],
              Json::array({{{"name", "  nhà bè "}, {"phone", "2"}}, {{"name", "Nhà Khác"}}}));
    EXPECT_EQ(m.document["savedSellHouses"], Json::array({{{"name", "Bán Mới"}}}));
    EXPECT_TRUE(m.keepsLocalWork);
    EXPECT_EQ(m.lost, doc());
}

TEST(BVSyncMerge, RecordsWithoutAUsableKeyAreToldByContent)
{
    const Json noId = {{"total", 7}};
    const Json twice = invoice("D", 1);
    const Json base = doc({{"invoices", {noId, twice, twice}}});
    Json local = base;
    local["invoices"].push_back({{"total", 8}}); // a new record without id
    Json remote = doc({{"invoices", {twice, twice}}}); // the one without id deleted there

    const Merged m = merge(base, local, remote);

    EXPECT_EQ(m.document["invoices"], Json::array({twice, twice, {{"total", 8}}}));
    EXPECT_TRUE(m.keepsLocalWork);
    EXPECT_EQ(m.lost["invoices"], Json::array());
}

TEST(BVSyncMerge, SettingsMergeByAccountAndOtherKeysTakeTheRemoteValue)
{
    const Json base = doc({{"settingsByUser", {{"chu", {{"rate", 1}}}, {"nv", {{"rate", 1}}}}}, {"note", "old"}});
    Json local = base;
    local["settingsByUser"]["nv"]["rate"] = 2;     // changed here only
    local["settingsByUser"]["chu"]["rate"] = 4;    // changed on both
    local["settingsByUser"]["moi"] = {{"rate", 1}}; // added here
    local["note"] = "mine";
    local["localOnly"] = true;
    Json remote = base;
    remote["settingsByUser"]["chu"]["rate"] = 3;
    remote["note"] = "theirs";

    const Merged m = merge(base, local, remote);

    EXPECT_EQ(m.document["settingsByUser"],
              Json({{"chu", {{"rate", 3}}}, {"nv", {{"rate", 2}}}, {"moi", {{"rate", 1}}}}));
    EXPECT_EQ(m.document["note"], "theirs");
    EXPECT_FALSE(m.document.contains("localOnly"));
    EXPECT_EQ(m.lost["settingsByUser"], Json({{"chu", {{"rate", 4}}}}));
}

TEST(BVSyncMerge, NothingChangedHereGivesTheRemoteDocument)
{
    const Json base = doc({{"invoices", {invoice("A", 1), invoice("B", 1)}}, {"biHistory", Json::array()}});
    const Json remote = doc({{"invoices", {invoice("B", 2), invoice("C", 1)}}, {"extra", 1}});
    const Merged m = merge(base, base, remote);
    EXPECT_EQ(m.document, remote);
    EXPECT_FALSE(m.keepsLocalWork);
    EXPECT_EQ(m.lost, doc());
}

} // namespace
