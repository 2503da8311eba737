#pragma once
// The store's read and write cycle, shared by the BVStore operations (not for screens).
//
// A read reuses the last parse of the data file while the file's identity (device, inode, size,
// modification time to the nanosecond) is unchanged, so it still reflects the file on disk; every
// write goes to disk whole and atomically.

#include "FileLock.h"
#include "Json.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace bvstore {

inline constexpr const char kVersionKey[] = "version";
inline constexpr const char kInvoicesKey[] = "invoices";
inline constexpr const char kRevenuesKey[] = "revenues";
inline constexpr const char kSettingsByUserKey[] = "settingsByUser";

// The normalised document as the data file holds it now. The reference is valid until the next
// store operation; copy what you keep.
const Json& currentDocument();

// The same document, shared: it stays valid and unchanged for as long as it is held, whatever
// the store writes or reads meanwhile (a later read gives a newer one when the file changed).
std::shared_ptr<const Json> sharedDocument();

// Reads the document afresh, lets change edit it, writes it whole and atomically, stamps
// "bv_local_store_mtime" and posts BVStoreDidChangeNotification. The read and the write happen
// under the data file's lock, so a write of another process in between is never undone. A data
// file that does not read whole (unreadable, or cut down by the normalisation) is kept aside first. incomingIsPlain says that whatever change brings in encodes without loss (finite
// numbers, valid UTF-8), so the written document can serve later reads without a re-parse.
// False (with the reason in lastWriteError) when the file could not be written; nothing is
// stamped or posted then.
bool rewriteDocument(const std::function<void(Json& document)>& change, bool incomingIsPlain);

// True when value encodes and parses back to an equal value: finite numbers, valid UTF-8 texts.
bool encodesWithoutLoss(const Json& value);

void setLastWriteError(const std::string& reason);

// The document as every read normalises it: an object gets "version" 2 and array "invoices" and
// "revenues"; a top-level array becomes the invoices; anything else the empty document.
Json normalisedDocument(Json parsed);
// True when that normalisation drops data of parsed: "invoices" or "revenues" present with a
// value that is neither a list nor null.
bool normalisationCutsDown(const Json& parsed);

// Writes bytes as the data file, after keeping a data file that does not read whole aside (call
// it under a DocumentLock, after currentDocument(), which finds out how the data file reads).
// parsed, when given, is what those bytes parse to and then serves later reads. False with
// lastWriteError.
bool writeDataFile(const std::string& bytes, std::optional<Json> parsed);

// The data file's lock ("brevana-data.json.lock" beside it), held for as long as this lives, for
// a read-modify-write that spans several store calls. The store's own writes take it again
// inside (the same thread re-enters at once). held() is false, with lastWriteError, when the
// lock file cannot be made; the writes inside then fail the same way.
class DocumentLock {
public:
    DocumentLock();
    bool held() const { return lock_.has_value(); }

private:
    std::optional<FileLock> lock_;
};
// True when the data file, as last read, does not read whole (unreadable, or cut down).
bool documentIsDamaged();
// The path of the data file's lock file.
std::filesystem::path dataFileLockPath();

// Sets "bv_local_store_mtime" to now, after a successful write.
void stampLocalWrite();

// Keeps the data file aside when it does not read whole (see keepUnreadableFileAside in
// KeepAside.h) and answers where its bytes are; nullopt, with lastWriteError, when that failed.
// Call it under a DocumentLock, after currentDocument(). nullopt without an error when the file
// reads whole or is missing.
std::optional<std::filesystem::path> keepDataFileAsideIfDamaged();

// True when element is an object whose "id" is a text equal to id.
bool hasId(const Json& element, const std::string& id);

} // namespace bvstore
