// The whole document handed to and taken from the sync engines.
#include "BVStore.h"
#include "BVStoreDocument.h"
#include "BVStoreWriteQueue.h"

#include "BVSettingsKeys.h"
#include "Files.h"
#include "NotificationCenter.h"
#include "UserDefaults.h"

std::string bvstore::syncBytesAt(const std::filesystem::path& dataFile)
{
    // The bytes exactly as on disk, every key included; the file is not created when missing.
    if (auto bytes = readFile(dataFile)) return std::move(*bytes);
    return dumpJson(normalisedDocument(Json()));
}

std::string BVStore::syncFileData()
{
    bvstore::finishQueuedWrites(); // the bytes of every save made so far
    return bvstore::syncBytesAt(syncFilePath());
}

bool BVStore::replaceStoreWithSyncData(const std::optional<std::string>& bytes)
{
    if (!bytes) return false;
    JsonParseNotes notes;
    auto parsed = parseJson(*bytes, &notes);
    if (!parsed) return false;
    const Json* invoices = valueForKey(*parsed, bvstore::kInvoicesKey);
    const bool accepted = parsed->is_array() || (invoices && invoices->is_array());
    if (!accepted) return false;
    // What reads cut down is left for the next read to find from the file, so that the first
    // local write keeps it aside like any other such file.
    std::optional<Json> serving;
    if (!notes.repeatedTopLevelKey && !bvstore::normalisationCutsDown(*parsed)) serving = std::move(*parsed);
    return bvstore::replaceWithSyncDocument(*bytes, std::move(serving));
}

namespace {

bool replaceDataFileWith(const std::function<FileResult(const std::filesystem::path&)>& write,
                         std::optional<Json> parsed)
{
    {
        const bvstore::DocumentLock lock;
        if (!lock.held()) return false;
        bvstore::finishQueuedWrites(); // replaced after the saves queued before, never under them
        bvstore::currentDocument();
        const bool serving = parsed.has_value();
        // Written as received (not normalised): the next local write normalises it.
        if (!bvstore::writeDataFileWith(write, std::move(parsed))) return false;
        // The indexes of the new lists are made on a worker, or the whole file read there again.
        if (serving) {
            bvstore::prepareCachesOfCurrentParse();
        } else {
            bvstore::readInBackground();
        }
    }
    bvstore::stampLocalWrite();
    NotificationCenter::shared().post(BVStoreDidReloadNotification);
    return true;
}

} // namespace

bool bvstore::replaceWithSyncDocument(const std::string& bytes, std::optional<Json> parsed)
{
    return replaceDataFileWith([&](const std::filesystem::path& path) { return writeFileAtomically(path, bytes); },
                               std::move(parsed));
}

bool bvstore::replaceWithStagedSyncDocument(StagedFile staged, std::optional<Json> parsed)
{
    return replaceDataFileWith([&](const std::filesystem::path& path) { return staged.commit(path); },
                               std::move(parsed));
}

double BVStore::localStoreModifiedDate()
{
    const double stamped = UserDefaults::standard().doubleForKey(BVLocalStoreMtimeKey);
    if (stamped > 0) return stamped;
    return modificationTime(syncFilePath()).value_or(0.0);
}
