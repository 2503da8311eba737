#pragma once
// The document a sync engine last agreed with its remote side (the cloud: last pushed with
// success or taken, with the server version; Drive: last uploaded or pulled, with the file id),
// kept in the documents folder, written whole and atomically like the data file. It is the base
// of the merge of unsent work (BVSyncMerge), and tells what the store holds that was never sent.
//
// Each engine's base has one writer (BVSyncBaseWriter): every write and removal goes through it
// onto the background worker, in the order called, so that the file always ends as the base agreed
// last, and no large document is written on the main thread. Each function says its thread.

#include "Files.h"
#include "Json.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

struct BVSyncBase {
    // DriveBeforeUpload: the Drive base that this device's last upload was made on, kept when the
    // upload replaced it, for a newer file that turns out to have been made without that upload.
    enum class Side { Cloud, Drive, DriveBeforeUpload };

    Json agreedOn; // the server version, or the Drive file id
    Json document; // normalised

    // Where side's base lives. Main thread: a step on the worker is handed the path.
    static std::filesystem::path path(Side side);
    // On the worker, without waiting: the base in file (path(side)) when it reads whole and was
    // agreed on agreedOn; none otherwise. A task on the worker runs after every write queued
    // before it, so it sees them all.
    static std::optional<BVSyncBase> readOnWorker(const std::filesystem::path& file, const Json& agreedOn);
    // On the worker: a base staged beside target (path(side)) for BVSyncBaseSource::staged, its
    // document copied from documentFile (a staged data file: the bytes exactly as agreed), so that
    // a large document's bytes are never held in memory for it. None when it failed.
    static std::optional<StagedFile> stageOnWorker(const std::filesystem::path& target, const Json& agreedOn,
                                                   const std::filesystem::path& documentFile);
    // Main thread, at launch before either engine starts: removes the temporary files of base
    // writes cut short (a kill). Only this instance's worker writes the bases of its folder.
    static void removeLeftoverTemporaryFiles();
};

// A base to write (BVSyncBaseWriter::write): its document, with what it was agreed on, in the form
// the caller holds it; the file is made from it on the worker.
class BVSyncBaseSource {
  public:
    // The document's bytes exactly as agreed.
    static BVSyncBaseSource bytes(Json agreedOn, std::shared_ptr<const std::string> document);
    // The document under key of holder, encoded on the worker; nothing is written when holder has
    // none there.
    static BVSyncBaseSource encoded(Json agreedOn, std::shared_ptr<const Json> holder, std::string key);
    // A base staged on the worker (BVSyncBase::stageOnWorker); none, when it could not be staged,
    // counts as a write that failed.
    static BVSyncBaseSource staged(std::optional<StagedFile> staged);

  private:
    friend class BVSyncBaseWriter;
    struct Bytes {
        Json agreedOn;
        std::shared_ptr<const std::string> document;
    };
    struct Encoded {
        Json agreedOn;
        std::shared_ptr<const Json> holder;
        std::string key;
    };
    struct Staged {
        std::shared_ptr<std::optional<StagedFile>> file; // shared: a queued task is copyable
    };
    explicit BVSyncBaseSource(std::variant<Bytes, Encoded, Staged> form) : form_(std::move(form)) {}
    // On the worker: puts the base at target. A write that fails removes the former base there,
    // as it no longer holds.
    void putAt(const std::filesystem::path& target) const;

    std::variant<Bytes, Encoded, Staged> form_;
};

// The one writer of an engine's agreed base. Its functions are for the main thread: each stops the
// program when called on the background worker (where read would wait for itself, and a write
// would no longer be ordered with the engine's others).
class BVSyncBaseWriter {
  public:
    // The cloud's: its base is Side::Cloud.
    static BVSyncBaseWriter& cloud();
    // Drive's: its base is Side::Drive; an upload keeps the base it replaces as DriveBeforeUpload.
    static BVSyncBaseWriter& drive();

    enum class Former {
        Replaced, // the base written replaces the former one
        Kept,     // the former base moves aside first (Drive's: DriveBeforeUpload; none there when there was
                  // none). The cloud's keeps none: asked to, it stops the program.
    };
    // Queues base's write on the worker, after every write and removal queued before it.
    void write(BVSyncBaseSource base, Former former = Former::Replaced);
    // Queues the base's removal there (nothing is agreed any more).
    void remove();
    // The base once this writer's queued writes are done, when it reads whole and was agreed on
    // agreedOn. Waits only while some are still queued (rarely: a base is read a whole exchange
    // after the last one was written).
    std::optional<BVSyncBase> readOnMainThread(const Json& agreedOn);

    BVSyncBaseWriter(const BVSyncBaseWriter&) = delete;
    BVSyncBaseWriter& operator=(const BVSyncBaseWriter&) = delete;

  private:
    struct Queued; // the count of this writer's tasks not yet done, shared with them
    BVSyncBaseWriter(BVSyncBase::Side side, std::optional<BVSyncBase::Side> keptAs);
    void queue(const char* what, std::function<void(const std::filesystem::path& target)> task);

    BVSyncBase::Side side_;
    std::optional<BVSyncBase::Side> keptAs_;
    std::shared_ptr<Queued> queued_;
};
