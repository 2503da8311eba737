#pragma once
// The store's one-record changes as edits of a document being written (inside a rewrite), so
// that one write can make several of them and encode only what they touched.

#include "BVStoreDocument.h"
#include "Json.h"

#include <optional>
#include <string>

namespace bvstore {

// Replaces the first record of the list listKey with an equal "id", else appends record.
ListEdit upsertRecordIn(Json& document, const char* listKey, const Json& record);

// Replaces the saved house of the list key whose folded name matches house's, else appends it;
// Nothing for a house without a name. nullopt when the list had to be written whole (it was not
// a list of objects only: what is not an object is dropped, as every read of it skips it).
std::optional<ListEdit> upsertSavedHouseIn(Json& document, const std::string& key, const Json& house);

// Appends entry to the tare history unless its "biId" is missing or already there (Nothing then);
// nullopt as upsertSavedHouseIn.
std::optional<ListEdit> appendBiHistoryIn(Json& document, const Json& entry);

} // namespace bvstore
