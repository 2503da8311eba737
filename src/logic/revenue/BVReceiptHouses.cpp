#include "BVReceiptHouses.h"

#include "BVStore.h"
#include "Text.h"

namespace {
constexpr std::size_t kMaxSuggestions = 6;
}

Json savedHouseSuggestions(const Json& houses, std::string_view text)
{
    Json matches = Json::array();
    if (!houses.is_array()) return matches;
    const std::string query = BVStore::normalizedHouseName(text);
    for (const Json& house : houses) {
        const std::optional<std::string> name = stringForKey(house, "name");
        if (!name) continue;
        if (query.empty() || BVStore::normalizedHouseName(*name).find(query) != std::string::npos)
            matches.push_back(house);
        if (matches.size() == kMaxSuggestions) break;
    }
    return matches;
}

std::string receiptNewHouseName(std::string_view houseName)
{
    std::string name = trimUnicode(houseName);
    if (name.empty() || !BVStore::savedSellHouseForName(name).is_null()) return {};
    return name;
}
