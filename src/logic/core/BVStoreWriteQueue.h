#pragma once
// The durable writes of the data file, off the main thread: the main thread changes the parse it
// serves and hands the bytes (or the pieces of the last write's bytes that changed) to the
// background worker, which writes, flushes and renames them in, in the order queued. The sync
// engines' reads of the data file run on that worker too, so a write queued before them is on
// disk before they read.
//
// The data file's lock stays held from the first queued write until the last one is done, so no
// other process writes in between and the parse served meanwhile stays the file's next content.

#include "Files.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace bvstore {

// length bytes at offset at of the kept bytes give way to piece.
struct Splice {
    std::size_t at = 0;
    std::size_t length = 0;
    std::string piece;
};

// What one durable write hands the worker.
struct DurableWrite {
    std::filesystem::path path;
    // The document's bytes; without them, the bytes of the write before with splices applied in
    // order (the worker keeps them while keep says so).
    std::optional<std::string> whole;
    std::vector<Splice> splices;
    bool keep = false;
    // Work begun from the written document (the screens' indexes) that the completion waits
    // for on the worker, so that whoever is told of the change finds it done.
    std::shared_future<void> alongside;
};

struct WriteOutcome {
    bool saved = false;
    std::string error;                    // when not saved
    std::optional<FileIdentity> identity; // of the file written, when saved
    // Not saved, and the first failure since the main thread last learnt of one: the store drops
    // the parse it served (the later failures were built on it and drop nothing newer).
    bool dropsChange = false;
};

// Queues write after the writes queued before; completed runs on the main thread once it is on
// disk or failed, in the order queued. A write queued before the main thread learnt that an
// earlier one failed fails too (it was built on what that one changed). Call it under a
// DocumentLock: the queue keeps the lock from then on. Main thread only.
void queueDurableWrite(DurableWrite write, std::function<void(const WriteOutcome&)> completed);

// Waits until every queued write is done and runs their completions. Main thread only.
void finishQueuedWrites();

// Whether writes are queued whose completion has not run yet. Main thread only.
bool writesQueued();

// How many writes were queued since the start; moves as soon as one is queued.
std::uint64_t writesQueuedSoFar();

// Tests: runs on the writing thread before each durable write; false fails that write as an
// I/O error would. Empty: none.
void setDurableWriteHookForTesting(std::function<bool()> hook);

} // namespace bvstore
