#pragma once
// The document a sync engine last agreed with its remote side (the cloud: last pushed with
// success or taken, with the server version; Drive: last uploaded or pulled, with the file id),
// kept in the documents folder, written whole and atomically like the data file. It is the base
// of the merge of unsent work (BVSyncMerge), and tells what the store holds that was never sent.

#include "Files.h"
#include "Json.h"

#include <filesystem>
#include <memory>
#include <string>
#include <optional>
#include <string_view>

struct BVSyncBase {
    // DriveBeforeUpload: the Drive base that this device's last upload was made on, kept when the
    // upload replaced it, for a newer file that turns out to have been made without that upload.
    enum class Side { Cloud, Drive, DriveBeforeUpload };

    Json agreedOn; // the server version, or the Drive file id
    Json document; // normalised

    // Records bytes (the document exactly as agreed) with what it was agreed on. False when the
    // file could not be written; the former base is then removed, as it no longer holds.
    static bool write(Side side, const Json& agreedOn, std::string_view documentBytes);
    // The same on the background worker (a large document's write and fsync would hold up the
    // main thread); read, write and remove wait for it first, so they keep their order.
    static void writeInBackground(Side side, const Json& agreedOn,
                                  std::shared_ptr<const std::string> documentBytes);
    // The same, the base it replaces moved to path(keptAs) first (none there when there was none).
    static void writeInBackground(Side side, const Json& agreedOn,
                                  std::shared_ptr<const std::string> documentBytes, Side keptAs);
    // The same with the document under key of holder, encoded on the worker.
    static void writeInBackground(Side side, const Json& agreedOn, std::shared_ptr<const Json> holder,
                                  const char* key);
    // The base staged on a worker thread for target (path(side), read on the main thread), its
    // document copied from documentFile (a staged data file: the bytes exactly as agreed), so
    // that a large document's bytes are never held in memory for it. None when it failed.
    static std::optional<StagedFile> stageFrom(const std::filesystem::path& target, const Json& agreedOn,
                                               const std::filesystem::path& documentFile);
    // Puts a staged base in place on the worker, after the writes queued before it; without one
    // (it could not be staged) the former base is removed, as it no longer holds.
    static void commitInBackground(Side side, std::optional<StagedFile> staged);
    // The base when its file reads whole and was agreed on agreedOn; none otherwise.
    static std::optional<BVSyncBase> read(Side side, const Json& agreedOn);
    // read from file (path(side), taken on the main thread) without waiting: for a task on the
    // background worker, which runs after every write queued before it.
    static std::optional<BVSyncBase> readAt(const std::filesystem::path& file, const Json& agreedOn);
    static void remove(Side side);
    // Removes the temporary files of base writes cut short (a kill). At launch, before either
    // engine starts: only this instance's worker writes the bases of its documents folder.
    static void removeLeftoverTemporaryFiles();
    static std::filesystem::path path(Side side);
};
