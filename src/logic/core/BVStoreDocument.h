#pragma once
// The store's read and write cycle, shared by the BVStore operations (not for screens).
//
// A read reuses the last parse of the data file while the file's identity (device, inode, size,
// modification time to the nanosecond) is unchanged, so it still reflects the file on disk; every
// write goes to disk whole and atomically.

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
// "bv_local_store_mtime" and posts BVStoreDidChangeNotification. An unreadable data file is kept
// aside first. incomingIsPlain says that whatever change brings in encodes without loss (finite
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

// Writes bytes as the data file, after keeping an unreadable data file aside (call it after
// currentDocument(), which finds out whether the data file is readable). parsed, when
// given, is what those bytes parse to and then serves later reads. False with lastWriteError.
bool writeDataFile(const std::string& bytes, std::optional<Json> parsed);

// Sets "bv_local_store_mtime" to now, after a successful write.
void stampLocalWrite();

// Copies the bytes of a data file that cannot be read or parsed beside it, as
// "brevana-data.json.unreadable-<yyyyMMdd-HHmmss>", unless an identical copy is already there
// (a file that cannot be read at all is moved there instead). False when that failed.
bool keepUnreadableFileAside(const std::filesystem::path& dataFile);

// True when element is an object whose "id" is a text equal to id.
bool hasId(const Json& element, const std::string& id);

} // namespace bvstore
