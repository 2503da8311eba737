#include "BVSyncBase.h"

#include "BVStore.h"
#include "BVStoreDocument.h"
#include "Files.h"

#include <string>

std::filesystem::path BVSyncBase::path(Side side)
{
    return BVStore::documentsDir() / (side == Side::Cloud ? "sync-base-cloud.json" : "sync-base-drive.json");
}

bool BVSyncBase::write(Side side, const Json& agreedOn, std::string_view documentBytes)
{
    // The document goes in as its bytes: no second encoding of a large document.
    std::string bytes;
    bytes.reserve(documentBytes.size() + 64);
    bytes += R"({"agreedOn":)";
    bytes += dumpJson(agreedOn);
    bytes += R"(,"document":)";
    bytes += documentBytes;
    bytes += '}';
    if (writeFileAtomically(path(side), bytes).ok) return true;
    remove(side);
    return false;
}

std::optional<BVSyncBase> BVSyncBase::read(Side side, const Json& agreedOn)
{
    const auto bytes = readFile(path(side));
    if (!bytes) return std::nullopt;
    auto parsed = parseJson(*bytes);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const Json* tag = valueForKey(*parsed, "agreedOn");
    if (!tag || *tag != agreedOn) return std::nullopt;
    auto found = parsed->find("document");
    if (found == parsed->end()) return std::nullopt;
    if (!found->is_object() && !found->is_array()) return std::nullopt;
    return BVSyncBase{agreedOn, bvstore::normalisedDocument(std::move(*found))};
}

void BVSyncBase::remove(Side side)
{
    removeFile(path(side));
}
