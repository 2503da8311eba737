#include "BVStoreGeneration.h"

#include "BVStore.h"
#include "BVStoreWriteQueue.h"
#include "Files.h"

#include <filesystem>
#include <optional>

std::uint64_t bvStoreGeneration()
{
    // Every write of the store, ours or another process's, renames a new file into place, so
    // the file's identity (device, inode, size, nanosecond mtime) changes with every write; it
    // is compared with the one seen last time. A missing file keeps its generation. A save of
    // ours moves it as soon as it is queued, before it reaches the file.
    struct Seen {
        std::filesystem::path path;
        std::optional<FileIdentity> identity;
        std::uint64_t queued = 0;
        std::uint64_t generation = 1;
    };
    static Seen seen;
    const auto path = BVStore::syncFilePath();
    const auto identity = fileIdentity(path);
    const auto queued = bvstore::writesQueuedSoFar();
    if (path != seen.path || identity != seen.identity || queued != seen.queued) {
        seen.path = path;
        seen.identity = identity;
        seen.queued = queued;
        ++seen.generation;
    }
    return seen.generation;
}
