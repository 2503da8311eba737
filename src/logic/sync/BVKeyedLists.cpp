/*
 * Pairs each record list with the function that reads its records' key, and answers by content
 * whether a list holds a record. The content index hashes the list once, on the first question.
 */
#include "BVKeyedLists.h"

#include "BVStore.h"
#include "BVStoreDocument.h"

namespace {

std::optional<std::string> textKey(const Json& record, const char* key)
{
    auto text = stringForKey(record, key);
    // An empty key counts as none, or all records with an empty id would pass for one and the
    // same.
    if (text && text->empty()) return std::nullopt;
    return text;
}

std::optional<std::string> houseKey(const Json& record)
{
    auto name = stringForKey(record, "name");
    if (!name) return std::nullopt;
    auto key = BVStore::normalizedHouseName(*name);
    if (key.empty()) return std::nullopt;
    return key;
}

} // namespace

const std::vector<BVKeyedList>& BVKeyedLists()
{
    auto byText = [](const char* key) { return BVKeyOf([key](const Json& r) { return textKey(r, key); }); };
    static const std::vector<BVKeyedList> lists = {
        {bvstore::kInvoicesKey, byText("id")},  {bvstore::kRevenuesKey, byText("id")},
        {"biHistory", byText("biId")},          {"savedHouses", BVKeyOf(houseKey)},
        {"savedSellHouses", BVKeyOf(houseKey)},
    };
    return lists;
}

bool BVContentIndex::holds(const Json& record)
{
    if (!list_.is_array()) return false;
    if (!made_) {
        // The index points into the list, so the list must not change after the first question.
        for (const Json& other : list_)
            byHash_.emplace(std::hash<Json>{}(other), &other);
        made_ = true;
    }
    // Different records can share a hash; only the full comparison decides.
    auto [from, to] = byHash_.equal_range(std::hash<Json>{}(record));
    for (auto it = from; it != to; ++it)
        if (*it->second == record) return true;
    return false;
}
