// Saved loading and selling houses, matched by a folded name key, and the tare history.

#include "BVStore.h"
#include "BVStoreDocument.h"
#include "BVStoreEdits.h"
#include "BVStoreNumbers.h"
#include "Text.h"
#include "bv_core.h"

#include <algorithm>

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

bool BVStore::upsertSavedHouse(const Json& house, const std::string& key)
{
    const Json* name = valueForKey(house, "name");
    if (name == nullptr || !name->is_string()) return false;
    if (normalizedHouseName(name->get_ref<const std::string&>()).empty()) return false;
    return bvstore::rewriteDocumentWithEdit(
        [&](Json& document) { return bvstore::upsertSavedHouseIn(document, key, house); },
        bvstore::numbersAreFinite(house));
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
    // Nothing is written for an entry already there.
    const Json* stored = valueForKey(bvstore::currentDocument(), kBiHistoryKey);
    if (stored != nullptr && stored->is_array() &&
        std::any_of(stored->begin(), stored->end(), [&](const Json& entry) { return hasBiId(entry, *biId); }))
        return false;
    return bvstore::rewriteDocumentWithEdit(
        [&](Json& document) { return bvstore::appendBiHistoryIn(document, record); },
        bvstore::numbersAreFinite(record));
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

namespace bvstore {
namespace {

// True when the list key of document holds objects only, to be edited in place; otherwise the
// list as every read gives it (its objects) is put there first, and false says so.
bool objectsOnly(Json& document, const std::string& key)
{
    Json& stored = document[key];
    if (stored.is_array() &&
        std::all_of(stored.begin(), stored.end(), [](const Json& element) { return element.is_object(); }))
        return true;
    Json list = Json::array();
    if (stored.is_array()) {
        for (Json& element : stored) {
            if (element.is_object()) list.push_back(std::move(element));
        }
    }
    stored = std::move(list);
    return false;
}

// edit when the list was edited in place, nullopt when it was written whole.
std::optional<ListEdit> inPlace(bool whole, ListEdit edit)
{
    if (whole) return std::nullopt;
    return edit;
}

} // namespace

std::optional<ListEdit> upsertSavedHouseIn(Json& document, const std::string& key, const Json& house)
{
    const Json* name = valueForKey(house, "name");
    if (name == nullptr || !name->is_string()) return ListEdit{};
    const std::string nameKey = BVStore::normalizedHouseName(name->get_ref<const std::string&>());
    if (nameKey.empty()) return ListEdit{};
    const bool whole = !objectsOnly(document, key);
    auto& houses = document[key].get_ref<Json::array_t&>();
    const auto found = std::find_if(houses.begin(), houses.end(),
                                    [&](const Json& stored) { return nameMatches(stored, nameKey); });
    // A typed price whose amount in đồng cannot be kept is kept as 0, the price it is computed with.
    Json kept = house;
    const Json* price = valueForKey(house, "priceT");
    if (price != nullptr && price->is_number() && BVStore::num(house, "priceT") != 0 &&
        BVStore::savedHousePriceT(house) == 0)
        kept["priceT"] = 0.0;
    if (found != houses.end()) {
        *found = std::move(kept);
        return inPlace(whole,
                       {ListEdit::Kind::Replaced, key, static_cast<std::size_t>(found - houses.begin())});
    }
    houses.push_back(std::move(kept));
    return inPlace(whole, {ListEdit::Kind::Appended, key, houses.size() - 1});
}

std::optional<ListEdit> appendBiHistoryIn(Json& document, const Json& entry)
{
    const auto biId = biIdOf(entry);
    if (!biId) return ListEdit{};
    const bool whole = !objectsOnly(document, kBiHistoryKey);
    auto& history = document[kBiHistoryKey].get_ref<Json::array_t&>();
    if (std::any_of(history.begin(), history.end(),
                    [&](const Json& stored) { return hasBiId(stored, *biId); }))
        return whole ? std::nullopt : std::optional<ListEdit>(ListEdit{});
    history.push_back(entry);
    return inPlace(whole, {ListEdit::Kind::Appended, kBiHistoryKey, history.size() - 1});
}

} // namespace bvstore
