#include "BVSyncBase.h"

#include "BVStore.h"
#include "BVStoreDocument.h"
#include "Files.h"

#include "BackgroundWork.h"
#include "HttpClient.h"

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>

namespace {

// Nothing larger is ever agreed: a document goes up and comes down within the transfer limit, and
// the base adds a few bytes of its own around it.
constexpr std::size_t kBaseFileLimit = kHttpBodyLimit + (std::size_t{1} << 20);

// Base writes handed to the worker and not yet done. Main thread queues, the worker finishes.
struct Writes {
    std::mutex mutex;
    std::condition_variable done;
    int pending = 0;
};

Writes& writes()
{
    static Writes instance;
    return instance;
}

// Waits until every base write on the worker is done. Rarely waits: a base is read a whole
// exchange after the last one was written.
void awaitBackgroundWrites()
{
    std::unique_lock lock(writes().mutex);
    writes().done.wait(lock, [] { return writes().pending == 0; });
}

// Counts one queued write for as long as it lives: done, or dropped unrun.
struct PendingWrite {
    PendingWrite()
    {
        const std::lock_guard lock(writes().mutex);
        ++writes().pending;
    }
    ~PendingWrite()
    {
        {
            const std::lock_guard lock(writes().mutex);
            --writes().pending;
        }
        writes().done.notify_all();
    }
    PendingWrite(const PendingWrite&) = delete;
    PendingWrite& operator=(const PendingWrite&) = delete;
};

bool writeNow(const std::filesystem::path& path, const Json& agreedOn, std::string_view documentBytes)
{
    // The document goes in as its bytes, written where they are: neither a second encoding nor a
    // second copy of a large document.
    const std::string head = R"({"agreedOn":)" + dumpJson(agreedOn) + R"(,"document":)";
    auto staged = StagedFile::stage(
        path, [&](const StagedFile::Writer& write) { return write(head) && write(documentBytes) && write("}"); });
    if (staged && staged->commit().ok) return true;
    removeFile(path);
    return false;
}

} // namespace

std::optional<StagedFile> BVSyncBase::stageFrom(const std::filesystem::path& target, const Json& agreedOn,
                                                const std::filesystem::path& documentFile)
{
    const std::string head = R"({"agreedOn":)" + dumpJson(agreedOn) + R"(,"document":)";
    return StagedFile::stage(target, [&](const StagedFile::Writer& write) {
        std::ifstream document(documentFile, std::ios::binary);
        if (!document || !write(head)) return false;
        std::string piece(std::size_t{1} << 20, '\0');
        std::size_t copied = 0;
        while (document) {
            document.read(piece.data(), static_cast<std::streamsize>(piece.size()));
            const auto got = static_cast<std::size_t>(document.gcount());
            if (got > 0 && !write(std::string_view(piece.data(), got))) return false;
            copied += got;
        }
        return document.eof() && copied > 0 && write("}");
    });
}

void BVSyncBase::commitInBackground(Side side, std::optional<StagedFile> staged)
{
    auto pending = std::make_shared<PendingWrite>();
    auto held = std::make_shared<std::optional<StagedFile>>(std::move(staged));
    BackgroundWork::run([target = path(side), held, pending = std::move(pending)]() mutable {
        if (!*held || !(*held)->commit(target).ok) removeFile(target);
        held.reset();
        pending.reset();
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

bool BVSyncBase::write(Side side, const Json& agreedOn, std::string_view documentBytes)
{
    awaitBackgroundWrites();
    return writeNow(path(side), agreedOn, documentBytes);
}

void BVSyncBase::writeInBackground(Side side, const Json& agreedOn, std::shared_ptr<const std::string> documentBytes)
{
    auto pending = std::make_shared<PendingWrite>();
    BackgroundWork::run([target = path(side), agreedOn, documentBytes = std::move(documentBytes),
                         pending = std::move(pending)]() mutable {
        writeNow(target, agreedOn, *documentBytes);
        documentBytes.reset();
        pending.reset();
    });
}

void BVSyncBase::writeInBackground(Side side, const Json& agreedOn,
                                   std::shared_ptr<const std::string> documentBytes, Side keptAs)
{
    auto pending = std::make_shared<PendingWrite>();
    BackgroundWork::run([target = path(side), kept = path(keptAs), agreedOn,
                         documentBytes = std::move(documentBytes), pending = std::move(pending)]() mutable {
        if (!moveFile(target, kept).ok)
            removeFile(kept); // an older one would pass for the base of this upload
        writeNow(target, agreedOn, *documentBytes);
        documentBytes.reset();
        pending.reset();
    });
}

void BVSyncBase::writeInBackground(Side side, const Json& agreedOn, std::shared_ptr<const Json> holder, const char* key)
{
    auto pending = std::make_shared<PendingWrite>();
    BackgroundWork::run([target = path(side), agreedOn, holder = std::move(holder), key,
                         pending = std::move(pending)]() mutable {
        if (const Json* document = valueForKey(*holder, key)) writeNow(target, agreedOn, dumpJson(*document));
        holder.reset();
        pending.reset();
    });
}

std::optional<BVSyncBase> BVSyncBase::read(Side side, const Json& agreedOn)
{
    awaitBackgroundWrites();
    return readAt(path(side), agreedOn);
}

std::optional<BVSyncBase> BVSyncBase::readAt(const std::filesystem::path& file, const Json& agreedOn)
{
    const auto bytes = readFile(file, kBaseFileLimit);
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

void BVSyncBase::removeLeftoverTemporaryFiles()
{
    for (Side side : {Side::Cloud, Side::Drive})
        removeAtomicWriteLeftovers(path(side));
}

void BVSyncBase::remove(Side side)
{
    awaitBackgroundWrites();
    removeFile(path(side));
}
