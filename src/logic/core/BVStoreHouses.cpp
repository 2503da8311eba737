// Saved loading and selling houses, matched by a folded name key, and the tare history.

#include "BVStore.h"
#include "BVStoreDocument.h"
#include "BVStoreNumbers.h"
#include "Text.h"
#include "bv_core.h"

namespace {

// The kernel names both lists, so every caller keeps them apart alike.
const char* const kSavedHousesKey = bv_saved_houses_key();
const char* const kSavedSellHousesKey = bv_saved_sell_houses_key();
constexpr char kBiHistoryKey[] = "biHistory";

// The object elements of a top-level list of the document; anything else reads as empty.
Json loadObjectList(const std::string& key)
{
    Json list = Json::array();
    const Json* stored = valueForKey(bvstore::currentDocument(), key);
    if (stored == nullptr || !stored->is_array()) return list;
    for (const Json& element : *stored) {
        if (element.is_object()) list.push_back(element);
    }
    return list;
}

bool saveList(const std::string& key, Json list)
{
    return BVStore::writeTopLevelKey(key, list.is_null() ? Json::array() : std::move(list));
}

bool nameMatches(const Json& house, const std::string& nameKey)
{
    const Json* name = valueForKey(house, "name");
    return name != nullptr && name->is_string() &&
           BVStore::normalizedHouseName(name->get_ref<const std::string&>()) == nameKey;
}

// A tare entry's "biId" when it is a non-empty text.
std::optional<std::string> biIdOf(const Json& record)
{
    const Json* id = valueForKey(record, "biId");
    if (id == nullptr || !id->is_string() || id->get_ref<const std::string&>().empty()) return std::nullopt;
    return id->get<std::string>();
}

bool hasBiId(const Json& entry, const std::string& biId)
{
    const Json* id = valueForKey(entry, "biId");
    return id != nullptr && id->is_string() && id->get_ref<const std::string&>() == biId;
}

} // namespace

std::string BVStore::normalizedHouseName(std::string_view name)
{
    return foldText(name);
}

Json BVStore::loadSavedHousesForKey(const std::string& key)
{
    return loadObjectList(key);
}

Json BVStore::loadSavedHouses()
{
    return loadObjectList(kSavedHousesKey);
}

Json BVStore::loadSavedSellHouses()
{
    return loadObjectList(kSavedSellHousesKey);
}

bool BVStore::saveSavedHouses(const Json& houses, const std::string& key)
{
    return saveList(key, houses);
}

bool BVStore::saveSavedHouses(const Json& houses)
{
    return saveList(kSavedHousesKey, houses);
}

bool BVStore::saveSavedSellHouses(const Json& houses)
{
    return saveList(kSavedSellHousesKey, houses);
}

Json BVStore::savedHouseForName(std::string_view name, const std::string& key)
{
    const std::string nameKey = normalizedHouseName(name);
    if (nameKey.empty()) return Json();
    for (const Json& house : loadObjectList(key)) {
        if (nameMatches(house, nameKey)) return house;
    }
    return Json();
}

Json BVStore::savedHouseForName(std::string_view name)
{
    return savedHouseForName(name, kSavedHousesKey);
}

Json BVStore::savedSellHouseForName(std::string_view name)
{
    return savedHouseForName(name, kSavedSellHousesKey);
}

double BVStore::savedHousePriceT(const Json& house)
{
    const double typed = num(house, "priceT");
    return priceInDong(bvPriceUnitIndex(num(house, "priceUnit")), typed) != 0 ? typed : 0.0;
}

bool BVStore::upsertSavedHouse(const Json& given, const std::string& key)
{
    const Json* name = valueForKey(given, "name");
    if (name == nullptr || !name->is_string()) return false;
    const std::string nameKey = normalizedHouseName(name->get_ref<const std::string&>());
    if (nameKey.empty()) return false;
    Json house = given;
    const Json* price = valueForKey(given, "priceT");
    if (price != nullptr && price->is_number() && num(given, "priceT") != 0 && savedHousePriceT(given) == 0)
        house["priceT"] = 0.0;

    const bvstore::DocumentLock lock; // the list read and its write are one step
    Json houses = loadObjectList(key);
    bool replaced = false;
    for (Json& stored : houses) {
        if (nameMatches(stored, nameKey)) {
            stored = house;
            replaced = true;
            break;
        }
    }
    if (!replaced) houses.push_back(house);
    return saveList(key, houses);
}

bool BVStore::upsertSavedHouse(const Json& house)
{
    return upsertSavedHouse(house, kSavedHousesKey);
}

bool BVStore::upsertSavedSellHouse(const Json& house)
{
    return upsertSavedHouse(house, kSavedSellHousesKey);
}

bool BVStore::deleteSavedHouseWithName(std::string_view name, const std::string& key)
{
    // A blank name is not refused: it removes the records whose names are blank.
    const std::string nameKey = normalizedHouseName(name);
    const bvstore::DocumentLock lock;
    Json kept = Json::array();
    for (Json& stored : loadObjectList(key)) {
        if (!nameMatches(stored, nameKey)) kept.push_back(std::move(stored));
    }
    return saveList(key, kept);
}

bool BVStore::deleteSavedHouseWithName(std::string_view name)
{
    return deleteSavedHouseWithName(name, kSavedHousesKey);
}

bool BVStore::deleteSavedSellHouseWithName(std::string_view name)
{
    return deleteSavedHouseWithName(name, kSavedSellHousesKey);
}

Json BVStore::loadBiHistory()
{
    return loadObjectList(kBiHistoryKey);
}

bool BVStore::saveBiHistory(const Json& history)
{
    return saveList(kBiHistoryKey, history);
}

bool BVStore::appendBiHistoryRecord(const Json& record)
{
    const auto biId = biIdOf(record);
    if (!biId) return false;
    const bvstore::DocumentLock lock;
    Json history = loadBiHistory();
    for (const Json& entry : history) {
        if (hasBiId(entry, *biId)) return false;
    }
    history.push_back(record);
    return saveList(kBiHistoryKey, history);
}

bool BVStore::upsertBiHistoryRecord(const Json& record)
{
    const auto biId = biIdOf(record);
    if (!biId) return false;
    const bvstore::DocumentLock lock;
    Json history = loadBiHistory();
    bool replaced = false;
    for (Json& entry : history) {
        if (hasBiId(entry, *biId)) {
            entry = record;
            replaced = true;
            break;
        }
    }
    if (!replaced) history.push_back(record);
    return saveList(kBiHistoryKey, history);
}

bool BVStore::deleteBiHistoryRecordWithId(std::string_view biId)
{
    if (biId.empty()) return false;
    const bvstore::DocumentLock lock;
    Json kept = Json::array();
    for (Json& entry : loadBiHistory()) {
        if (!hasBiId(entry, std::string(biId))) kept.push_back(std::move(entry));
    }
    return saveList(kBiHistoryKey, kept);
}
