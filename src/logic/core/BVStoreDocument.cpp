// The data file's read and write cycle, with the one parse it keeps between operations.
#include "BVStoreDocument.h"

#include "BVSettingsKeys.h"
#include "BVStore.h"
#include "Files.h"
#include "KeepAside.h"
#include "NotificationCenter.h"
#include "Paths.h"
#include "RunLoop.h"
#include "UserDefaults.h"

#include <cmath>
#include <memory>
#include <utility>

namespace bvstore {
namespace {

// The last parse of the data file and the identity of the file it came from. An identity equal
// to the file's current one means the same bytes: our own writes always rename a fresh file in,
// and other writers change the size or the nanosecond modification time. (The kernel stamps
// mtimes from a clock that ticks every few milliseconds, so only an outside in-place edit of the
// same size within one tick could go unseen; nothing in this app writes that way.)
struct Cache {
    // CutDown: parsed, but the normalisation drops part of it (a list that is not a list, or a
    // top-level key written twice); it reads as the rest, and is kept aside before a write.
    enum class State { Empty, Missing, Parsed, CutDown, Unparseable, Unreadable };
    State state = State::Empty;
    std::filesystem::path path; // the documents folder can be re-pointed (tests)
    FileIdentity identity;
    // Shared with the read-only views handed out; a write never changes a parse a view holds.
    std::shared_ptr<Json> document = std::make_shared<Json>();
};

Cache& cache()
{
    static Cache instance;
    return instance;
}

std::string& lastError()
{
    static std::string reason;
    return reason;
}

bool damaged(Cache::State state)
{
    return state == Cache::State::CutDown || state == Cache::State::Unparseable ||
           state == Cache::State::Unreadable;
}

Json emptyDocument()
{
    return Json{{kVersionKey, 2}, {kInvoicesKey, Json::array()}, {kRevenuesKey, Json::array()}};
}

bool isValidUtf8(const std::string& text)
{
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        unsigned min = 0;
        unsigned cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, min = 0x80, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, min = 0x800, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, min = 0x10000, cp = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= n) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

} // namespace

bool normalisationCutsDown(const Json& parsed)
{
    if (!parsed.is_object()) return false;
    for (const char* key : {kInvoicesKey, kRevenuesKey}) {
        const Json* value = valueForKey(parsed, key);
        if (value && !value->is_array() && !value->is_null()) return true;
    }
    return false;
}

Json normalisedDocument(Json parsed)
{
    if (parsed.is_array()) {
        return Json{{kVersionKey, 2}, {kInvoicesKey, std::move(parsed)}, {kRevenuesKey, Json::array()}};
    }
    if (!parsed.is_object()) return emptyDocument();
    if (!parsed[kInvoicesKey].is_array()) parsed[kInvoicesKey] = Json::array();
    if (!parsed[kRevenuesKey].is_array()) parsed[kRevenuesKey] = Json::array();
    parsed[kVersionKey] = 2;
    return parsed;
}

const Json& currentDocument()
{
    Cache& c = cache();
    const auto path = BVStore::syncFilePath();
    const auto identity = fileIdentity(path);
    if (!identity) {
        BVStore::migrateV1IfNeeded();
        if (c.state != Cache::State::Missing) {
            c.state = Cache::State::Missing;
            c.document = std::make_shared<Json>(emptyDocument());
        }
        return *c.document;
    }
    const bool reusable = c.state == Cache::State::Parsed || c.state == Cache::State::CutDown ||
                          c.state == Cache::State::Unparseable;
    if (reusable && c.identity == *identity && c.path == path) return *c.document;

    // The identity is taken before the bytes: should the file change in between, the next read
    // sees a newer identity and parses again, never the reverse.
    c.path = path;
    c.identity = *identity;
    auto bytes = readFile(path);
    if (!bytes) {
        c.state = Cache::State::Unreadable;
        c.document = std::make_shared<Json>(emptyDocument());
        return *c.document;
    }
    JsonParseNotes notes;
    auto parsed = parseJson(*bytes, &notes);
    if (!parsed) {
        c.state = Cache::State::Unparseable;
        c.document = std::make_shared<Json>(emptyDocument());
        return *c.document;
    }
    const bool cutDown = notes.repeatedTopLevelKey || normalisationCutsDown(*parsed);
    c.state = cutDown ? Cache::State::CutDown : Cache::State::Parsed;
    c.document = std::make_shared<Json>(normalisedDocument(std::move(*parsed)));
    return *c.document;
}

std::shared_ptr<const Json> sharedDocument()
{
    currentDocument();
    return cache().document;
}

bool documentIsDamaged()
{
    return damaged(cache().state);
}

std::filesystem::path dataFileLockPath()
{
    auto path = BVStore::syncFilePath();
    path += ".lock";
    return path;
}

DocumentLock::DocumentLock()
{
    std::string error;
    lock_ = FileLock::acquire(dataFileLockPath(), &error);
    if (!lock_) setLastWriteError(error);
}

std::optional<std::filesystem::path> keepDataFileAsideIfDamaged()
{
    if (!damaged(cache().state)) return std::nullopt;
    const KeptAside kept = keepUnreadableFileAside(BVStore::syncFilePath());
    if (!kept.ok) {
        setLastWriteError("Không giữ lại được tệp dữ liệu không đọc được: " + kept.error);
        return std::nullopt;
    }
    return kept.copy;
}

bool writeDataFile(const std::string& bytes, std::optional<Json> parsed)
{
    const auto path = BVStore::syncFilePath();
    Cache& c = cache();
    const bool keepFirst = damaged(c.state);
    const bool kept = keepFirst && keepDataFileAsideIfDamaged().has_value();
    c.state = Cache::State::Empty;
    c.document = std::make_shared<Json>();
    if (keepFirst && !kept) return false;
    const FileResult written = writeFileAtomically(path, bytes);
    if (!written.ok) {
        setLastWriteError(written.error);
        return false;
    }
    if (parsed) {
        if (const auto identity = fileIdentity(path)) {
            c.path = path;
            c.identity = *identity;
            c.document = std::make_shared<Json>(normalisedDocument(std::move(*parsed)));
            c.state = Cache::State::Parsed;
        }
    }
    return true;
}

bool rewriteDocument(const std::function<void(Json& document)>& change, bool incomingIsPlain)
{
    {
        const DocumentLock lock;
        if (!lock.held()) return false;
        currentDocument(); // under the lock: a write of another process since the last read shows here
        Cache& c = cache();
        // Taking the parse out of the cache spares a copy of the whole document on every write;
        // the cache is refilled with the written document, or stays empty after a failure. A parse
        // that a read-only view still holds is copied instead, so the view keeps what it was given.
        Json document;
        if (c.state == Cache::State::Parsed || c.state == Cache::State::CutDown ||
            c.state == Cache::State::Missing) {
            if (c.document.use_count() == 1) document = std::move(*c.document);
            else document = *c.document;
            c.document = std::make_shared<Json>();
        } else {
            document = emptyDocument(); // an unreadable file reads as the empty document
        }
        // The state stays until the write, which keeps a damaged file aside first.
        change(document);
        const std::string bytes = dumpJson(document);
        std::optional<Json> keep;
        if (incomingIsPlain) keep = std::move(document);
        if (!writeDataFile(bytes, std::move(keep))) return false;
    }
    stampLocalWrite();
    NotificationCenter::shared().post(BVStoreDidChangeNotification);
    return true;
}

bool encodesWithoutLoss(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::number_float:
        return std::isfinite(value.get<double>());
    case Json::value_t::string:
        return isValidUtf8(value.get_ref<const std::string&>());
    case Json::value_t::array:
        for (const auto& element : value) {
            if (!encodesWithoutLoss(element)) return false;
        }
        return true;
    case Json::value_t::object:
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!isValidUtf8(it.key()) || !encodesWithoutLoss(it.value())) return false;
        }
        return true;
    default:
        return true;
    }
}

void setLastWriteError(const std::string& reason) { lastError() = reason; }

void stampLocalWrite()
{
    // The data is on disk by now; a defaults file that cannot be written keeps the stamp in
    // memory for this run, which is all the sync engines read it for.
    UserDefaults::standard().set(BVLocalStoreMtimeKey, RunLoop::main().now());
}

bool hasId(const Json& element, const std::string& id)
{
    if (!element.is_object()) return false;
    const auto it = element.find("id");
    return it != element.end() && it->is_string() && it->get_ref<const std::string&>() == id;
}

} // namespace bvstore

std::filesystem::path BVStore::documentsDir() { return Paths::documentsDir(); }

std::filesystem::path BVStore::syncFilePath() { return documentsDir() / "brevana-data.json"; }

std::filesystem::path BVStore::v1FilePath() { return documentsDir() / "invoices.json"; }

void BVStore::migrateV1IfNeeded()
{
    if (fileExists(syncFilePath())) return;
    const auto old = v1FilePath();
    if (!fileExists(old)) return;
    // Nothing of the old file is imported; it only goes out of the way. Failures change nothing.
    auto backup = old;
    backup += ".v1.bak";
    removeFile(backup);
    moveFile(old, backup);
}

std::optional<std::filesystem::path> BVStore::unreadableDataFileCopy()
{
    // Nothing is locked or made for a file that reads whole, or for none at all.
    bvstore::currentDocument();
    if (!bvstore::documentIsDamaged()) return std::nullopt;
    const bvstore::DocumentLock lock;
    bvstore::currentDocument();
    if (!bvstore::documentIsDamaged()) return std::nullopt; // another instance replaced it meanwhile
    if (lock.held()) {
        if (auto copy = bvstore::keepDataFileAsideIfDamaged()) return copy;
    }
    return syncFilePath();
}

void BVStore::removeLeftoverTemporaryFiles()
{
    if (!fileExists(documentsDir())) return;
    // Without waiting: an instance that holds the lock may be writing one of them right now.
    const auto lock = FileLock::tryAcquire(bvstore::dataFileLockPath());
    if (lock) removeAtomicWriteLeftovers(syncFilePath());
}

Json BVStore::loadRootDictionary() { return bvstore::currentDocument(); }

bool BVStore::saveRootDictionary(const Json& document)
{
    return bvstore::rewriteDocument([&](Json& stored) { stored = document; },
                                    bvstore::encodesWithoutLoss(document));
}

std::string BVStore::serializedDataForInvoices(const Json& invoices)
{
    Json document = bvstore::currentDocument();
    document[bvstore::kInvoicesKey] = invoices.is_null() ? Json::array() : invoices;
    return dumpJson(document);
}

bool BVStore::writeTopLevelKey(const std::string& key, const Json& value)
{
    return bvstore::rewriteDocument([&](Json& document) { document[key] = value; },
                                    bvstore::encodesWithoutLoss(value));
}

std::string BVStore::lastWriteError() { return bvstore::lastError(); }
