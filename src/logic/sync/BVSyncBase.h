#pragma once
// The document a sync engine last agreed with its remote side (the cloud: last pushed with
// success or taken, with the server version; Drive: last uploaded or pulled, with the file id),
// kept in the documents folder, written whole and atomically like the data file. It is the base
// of the merge of unsent work (BVSyncMerge), and tells what the store holds that was never sent.

#include "Json.h"

#include <filesystem>
#include <memory>
#include <string>
#include <optional>
#include <string_view>

struct BVSyncBase {
    enum class Side { Cloud, Drive };

    Json agreedOn; // the server version, or the Drive file id
    Json document; // normalised

    // Records bytes (the document exactly as agreed) with what it was agreed on. False when the
    // file could not be written; the former base is then removed, as it no longer holds.
    static bool write(Side side, const Json& agreedOn, std::string_view documentBytes);
    // The same on the background worker (a large document's write and fsync would hold up the
    // main thread); read, write and remove wait for it first, so they keep their order.
    static void writeInBackground(Side side, const Json& agreedOn, std::shared_ptr<const std::string> documentBytes);
    // The same with the document under key of holder, encoded on the worker.
    static void writeInBackground(Side side, const Json& agreedOn, std::shared_ptr<const Json> holder,
                                  const char* key);
    // The base when its file reads whole and was agreed on agreedOn; none otherwise.
    static std::optional<BVSyncBase> read(Side side, const Json& agreedOn);
    // read from file (path(side), taken on the main thread) without waiting: for a task on the
    // background worker, which runs after every write queued before it.
    static std::optional<BVSyncBase> readAt(const std::filesystem::path& file, const Json& agreedOn);
    static void remove(Side side);
    static std::filesystem::path path(Side side);
};
