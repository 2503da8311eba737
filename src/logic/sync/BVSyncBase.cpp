/*
 * Keeps on disk the document last agreed with a remote side, next to a tag of what it was agreed
 * on, and gives it back only to a caller with the same tag. BVSyncBaseWriter queues writes and
 * removals on the background worker, where a BVSyncBaseSource becomes the file. A count shared
 * with the queued tasks lets the main thread wait until they are done before it reads. A failed
 * write removes the file, so that a reader finds no base instead of an outdated one.
 */
#include "BVSyncBase.h"

#include "BVStore.h"
#include "BVStoreDocument.h"
#include "Files.h"

#include "BackgroundWork.h"
#include "HttpClient.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>

namespace {

// Nothing larger is ever agreed: a document goes up and comes down within the transfer limit, and
// the base adds a few bytes of its own around it.
constexpr std::size_t kBaseFileLimit = kHttpBodyLimit + (std::size_t{1} << 20);

// The JSON is left open on purpose: the caller adds the document's bytes and a closing brace.
// Agreed on 7, the file reads {"agreedOn":7,"document":...}.
std::string headFor(const Json& agreedOn)
{
    return R"({"agreedOn":)" + dumpJson(agreedOn) + R"(,"document":)";
}

void writeNow(const std::filesystem::path& path, const Json& agreedOn, std::string_view documentBytes)
{
    // The document goes in as its bytes, written where they are: neither a second encoding nor a
    // second copy of a large document.
    const std::string head = headFor(agreedOn);
    auto staged = StagedFile::stage(path, [&](const StagedFile::Writer& write) {
        return write(head) && write(documentBytes) && write("}");
    });
    if (!staged || !staged->commit().ok) removeFile(path);
}

std::optional<BVSyncBase> readAt(const std::filesystem::path& file, const Json& agreedOn)
{
    const auto bytes = readFile(file, kBaseFileLimit);
    if (!bytes) return std::nullopt;
    auto parsed = parseJson(*bytes);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const Json* tag = valueForKey(*parsed, "agreedOn");
    // A base agreed on another version or file id counts as none, since a merge on it would start
    // from the wrong document.
    if (!tag || *tag != agreedOn) return std::nullopt;
    auto found = parsed->find("document");
    if (found == parsed->end()) return std::nullopt;
    if (!found->is_object() && !found->is_array()) return std::nullopt;
    // The file may hold the bytes just as they were agreed, so the document is normalised here, on
    // reading.
    return BVSyncBase{agreedOn, bvstore::normalisedDocument(std::move(*found))};
}

} // namespace

// The writer's tasks queued and not yet done (run, or dropped unrun).
struct BVSyncBaseWriter::Queued {
    std::mutex mutex;
    std::condition_variable done;
    int count = 0;
};

std::optional<StagedFile> BVSyncBase::stageOnWorker(const std::filesystem::path& target, const Json& agreedOn,
                                                    const std::filesystem::path& documentFile)
{
    const std::string head = headFor(agreedOn);
    return StagedFile::stage(target, [&](const StagedFile::Writer& write) {
        // The document is copied through one buffer of 1 MiB, so memory use does not grow with its
        // size.
        std::ifstream document(documentFile, std::ios::binary);
        if (!document || !write(head)) return false;
        std::string piece(std::size_t{1} << 20, '\0');
        std::size_t copied = 0;
        while (document) {
            document.read(piece.data(), static_cast<std::streamsize>(piece.size()));
            const auto got = static_cast<std::size_t>(document.gcount());
            // The last read usually comes up short and sets the stream's fail state, yet gcount
            // still tells how much arrived; that tail must be written before the loop tests the
            // stream.
            if (got > 0 && !write(std::string_view(piece.data(), got))) return false;
            copied += got;
        }
        // Only the end of the file is a good reason to have left the loop; a read error is not. An
        // empty file is refused too, as it would leave "document": with no value.
        return document.eof() && copied > 0 && write("}");
    });
}

std::filesystem::path BVSyncBase::path(Side side)
{
    switch (side) {
    case Side::Cloud:
        return BVStore::documentsDir() / "sync-base-cloud.json";
    case Side::Drive:
        return BVStore::documentsDir() / "sync-base-drive.json";
    case Side::DriveBeforeUpload:
        break;
    }
    return BVStore::documentsDir() / "sync-base-drive-before-upload.json";
}

std::optional<BVSyncBase> BVSyncBase::readOnWorker(const std::filesystem::path& file, const Json& agreedOn)
{
    return readAt(file, agreedOn);
}

void BVSyncBase::removeLeftoverTemporaryFiles()
{
    // DriveBeforeUpload is not in the list because its file is put there by moving the Drive base,
    // not by a staged write.
    for (Side side : {Side::Cloud, Side::Drive})
        removeAtomicWriteLeftovers(path(side));
}

BVSyncBaseSource BVSyncBaseSource::bytes(Json agreedOn, std::shared_ptr<const std::string> document)
{
    return BVSyncBaseSource(Bytes{std::move(agreedOn), std::move(document)});
}

BVSyncBaseSource BVSyncBaseSource::encoded(Json agreedOn, std::shared_ptr<const Json> holder, std::string key)
{
    return BVSyncBaseSource(Encoded{std::move(agreedOn), std::move(holder), std::move(key)});
}

BVSyncBaseSource BVSyncBaseSource::staged(std::optional<StagedFile> staged)
{
    return BVSyncBaseSource(Staged{std::make_shared<std::optional<StagedFile>>(std::move(staged))});
}

void BVSyncBaseSource::putAt(const std::filesystem::path& target) const
{
    if (const auto* bytes = std::get_if<Bytes>(&form_)) {
        writeNow(target, bytes->agreedOn, *bytes->document);
    } else if (const auto* encoded = std::get_if<Encoded>(&form_)) {
        if (const Json* document = valueForKey(*encoded->holder, encoded->key))
            writeNow(target, encoded->agreedOn, dumpJson(*document));
    } else {
        // Copies of the source share this one staged file, and the reset below uses it up: putting
        // the same source a second time would find none and remove the target.
        auto& staged = *std::get<Staged>(form_).file;
        if (!staged || !staged->commit(target).ok) removeFile(target);
        staged.reset();
    }
}

BVSyncBaseWriter::BVSyncBaseWriter(BVSyncBase::Side side, std::optional<BVSyncBase::Side> keptAs)
    : side_(side), keptAs_(keptAs), queued_(std::make_shared<Queued>())
{
}

BVSyncBaseWriter& BVSyncBaseWriter::cloud()
{
    static BVSyncBaseWriter instance(BVSyncBase::Side::Cloud, std::nullopt);
    return instance;
}

BVSyncBaseWriter& BVSyncBaseWriter::drive()
{
    static BVSyncBaseWriter instance(BVSyncBase::Side::Drive, BVSyncBase::Side::DriveBeforeUpload);
    return instance;
}

void BVSyncBaseWriter::queue(const char* what, std::function<void(const std::filesystem::path& target)> task)
{
    BackgroundWork::failOnWorker(what);
    {
        const std::lock_guard lock(queued_->mutex);
        // Counted before the task is handed over, so that a read called right after this one
        // already waits for it.
        ++queued_->count;
    }
    // Counts the task until it is done, or dropped unrun.
    std::shared_ptr<void> counted(nullptr, [queued = queued_](void*) {
        {
            // A shared_ptr made with a deleter runs it even for a null pointer, once, when the
            // last copy goes. That is how a task dropped unrun leaves the count as well.
            const std::lock_guard lock(queued->mutex);
            --queued->count;
        }
        queued->done.notify_all();
    });
    BackgroundWork::run([target = BVSyncBase::path(side_), task = std::move(task), counted]() mutable {
        task(target);
        task = nullptr; // what it held (a large document) goes before the task counts as done
        counted.reset();
    });
}

void BVSyncBaseWriter::write(BVSyncBaseSource base, Former former)
{
    std::optional<std::filesystem::path> keptAt;
    if (former == Former::Kept) {
        if (!keptAs_) {
            std::fputs("BVSyncBaseWriter::write: this base has no place to keep its former one\n", stderr);
            std::abort();
        }
        // Worked out here because path() belongs to the main thread; the task carries the finished
        // path to the worker.
        keptAt = BVSyncBase::path(*keptAs_);
    }
    queue("BVSyncBaseWriter::write", [base = std::move(base), keptAt](const std::filesystem::path& target) {
        // The move has to come before putAt, after which target holds the new base and the former
        // one is gone.
        if (keptAt && !moveFile(target, *keptAt).ok)
            removeFile(*keptAt); // an older one would pass for the base of this write
        base.putAt(target);
    });
}

void BVSyncBaseWriter::remove()
{
    queue("BVSyncBaseWriter::remove", [](const std::filesystem::path& target) { removeFile(target); });
}

std::optional<BVSyncBase> BVSyncBaseWriter::readOnMainThread(const Json& agreedOn)
{
    BackgroundWork::failOnWorker("BVSyncBaseWriter::readOnMainThread");
    {
        std::unique_lock lock(queued_->mutex);
        // The condition is tested before the first sleep and after each wake, so an empty queue
        // costs no wait and a stray wake does not end it early.
        queued_->done.wait(lock, [this] { return queued_->count == 0; });
    }
    // Read without the lock: tasks are queued from the main thread alone, which is busy here, so
    // no write of this base can start meanwhile.
    return readAt(BVSyncBase::path(side_), agreedOn);
}
