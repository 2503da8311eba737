#pragma once
// The store's read and write cycle, shared by the BVStore operations (not for screens).
//
// A read reuses the last parse of the data file while the file's identity (device, inode, size,
// modification time to the nanosecond) is unchanged, so it still reflects the file on disk; every
// write goes to disk whole and atomically, on the background worker (BVStoreWriteQueue.h), and
// reads serve the written parse while it is queued.

#include "FileLock.h"
#include "Files.h"
#include "Json.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bvstore {

inline constexpr const char kVersionKey[] = "version";
inline constexpr const char kInvoicesKey[] = "invoices";
inline constexpr const char kRevenuesKey[] = "revenues";
inline constexpr const char kSettingsByUserKey[] = "settingsByUser";

// The normalised document as the data file holds it now. The reference is valid until the next
// store operation; copy what you keep.
const Json& currentDocument();

// The first record of the list listKey ("invoices" or "revenues") whose "id" is the text id, or
// nullptr; valid as currentDocument(). Found through an index made once per read or write.
const Json* firstRecordWithId(const char* listKey, const std::string& id);

// Inside the change of a write (rewriteDocumentWithEdits): where the first record with the text
// id sits in list, the list listKey of the document as the change was handed it, found through
// the index of ids when one is made, by a walk through the list otherwise.
std::optional<std::size_t> firstPositionWithId(const Json& list, const char* listKey, const std::string& id);

// Starts reading and parsing the data file on a worker thread when it is not the one last read;
// the next read waits for that parse and takes it (or reads again when the file changed since).
// Nothing happens while such a read is under way or the file is missing. Main thread only.
void readInBackground();
// Runs task on the main loop once the parse readInBackground began, and the caches made from it,
// are done, so that a read then takes it without waiting; posted at once when no such parse is
// under way. Main thread only.
void afterBackgroundParse(std::function<void()> task);
// Whether a read now finds the data file parsed, or a worker's parse of it (and its caches) done:
// no whole-file parse on the calling thread. Main thread only.
bool parseAtHand();
// Starts a parse of the data file on a worker (unless one of the file as it is now is under way)
// and runs task on the main loop once it is done. Main thread only.
void afterParseAtHand(std::function<void()> task);
// Tests: a held worker waits before it reads, until released or until a read waits for it.
void holdBackgroundReadsForTesting(bool held);
// Tests: whether a worker's parse is still waiting to be taken by a read.
bool backgroundReadPendingForTesting();
// Tests: waits until the worker's parse, and the caches made from it, are done, without taking it
// (not while reads are held).
void waitForBackgroundReadForTesting();
// Benchmarks: whether that parse, and the caches made from it, are done, so the read that takes
// it does not wait.
bool backgroundReadFinishedForTesting();

// A cache of what is made from a parse of the data file (the indexes of the record lists). What
// it holds of the store's lists would make the next write copy the whole document, so each write
// first asks it to let go: letGo drops its references to the lists at once and returns whatever
// else it held, for the store to free off the main thread. Its next use makes it again, from the
// lists the write hands out. prepare, when set, fills the cache from a new parse on a worker
// thread, right after a read in the background or a sync replacement, so that its first use
// after a change of the file finds it made; a cache must never serve a parse other than the one
// the store hands out at the time. Both run with the cache's own lock; letGo on the main thread.
struct DerivedCache {
    std::function<std::shared_ptr<const void>()> letGo;
    std::function<void(const std::shared_ptr<const Json>& document)> prepare;
};
void registerDerivedCache(DerivedCache cache);
// Waits until the caches made from every parse handed to a worker are done. Main thread.
void awaitPreparedCaches();
// Benchmarks: waits until the encodings of parses made on workers for the next write are done,
// as they are by the time a person saves after a launch or a sync.
void awaitPreparedEncodingsForTesting();
// Tests: how many writes copied the whole parse because a view or an index held it.
std::size_t documentCopiesForTesting();

// Drops held on a worker thread when it is the last owner: a parse of millions of values takes
// a tenth of a second or more to free, which the main thread need not wait for. Main thread only
// (a worker frees what it holds itself).
void releaseOffMainThread(std::shared_ptr<const void> held);
// A hold that goes through releaseOffMainThread when it ends.
template <typename T>
struct ReleasedOffMainThread {
    std::shared_ptr<T> held;
    ~ReleasedOffMainThread() { releaseOffMainThread(std::move(held)); }
};
// Benchmarks: waits until everything handed to releaseOffMainThread is freed, so that the next
// measurement does not share the machine with it. Main thread.
void awaitReleasesForTesting();

// The same document, shared: it stays valid and unchanged for as long as it is held, whatever
// the store writes or reads meanwhile (a later read gives a newer one when the file changed).
std::shared_ptr<const Json> sharedDocument();

// The list listKey ("invoices" or "revenues") of a normalised document, sharing its ownership.
std::shared_ptr<const Json> listOf(std::shared_ptr<const Json> document, const char* listKey);

// Makes the derived caches from the parse the store holds now, on a worker thread (after a sync
// replacement, which brings its own parse).
void prepareCachesOfCurrentParse();

// Reads the document afresh, lets change edit it, writes it whole and atomically, stamps
// "bv_local_store_mtime" and posts BVStoreDidChangeNotification. The read and the write happen
// under the data file's lock, so a write of another process in between is never undone. A data
// file that does not read whole (unreadable, or cut down by the normalisation) is kept aside first.
// incomingIsPlain says that whatever change brings in holds finite numbers only; the texts are
// checked as the document is encoded. Both holding, the written document serves later reads
// without a re-parse. False (with the reason in lastWriteError) when the file could not be
// written; nothing is stamped or posted then, and reads find the file as it is. Returns once the
// file holds the write (with every write queued before it).
bool rewriteDocument(const std::function<void(Json& document)>& change, bool incomingIsPlain);

// What a change did to a document, when it touched one element of a top-level list: that element
// replaced or removed, or one appended at the end (index: where it is, or was); or one member of
// the top-level object set to a new value, added when it was missing (Set, index unused); Nothing
// when it changed nothing. A write told this encodes only that element or member again.
struct ListEdit {
    enum class Kind { Nothing, Replaced, Appended, Removed, Set };
    Kind kind = Kind::Nothing;
    std::string listKey;
    std::size_t index = 0;
};
// Every edit of one change, in the order made (several appends to one list, say).
using ListEdits = std::vector<ListEdit>;
// Tests: how many writes encoded the whole document.
std::size_t wholeEncodingsForTesting();
// rewriteDocument for a change that says what it did (nullopt: anything else).
bool rewriteDocumentWithEdit(const std::function<std::optional<ListEdit>(Json& document)>& change,
                             bool incomingIsPlain);
bool rewriteDocumentWithEdits(const std::function<std::optional<ListEdits>(Json& document)>& change,
                              bool incomingIsPlain);
// The same without waiting for the disk: reads show the change at once; the stamp, the notice and
// done(saved) follow on the main loop once the write is done (done never runs inside the call).
// A write whose document cannot serve reads as it is (see above) is still waited for.
void rewriteDocumentWithEditThen(const std::function<std::optional<ListEdit>(Json& document)>& change,
                                 bool incomingIsPlain, std::function<void(bool)> done);
void rewriteDocumentWithEditsThen(const std::function<std::optional<ListEdits>(Json& document)>& change,
                                  bool incomingIsPlain, std::function<void(bool)> done);

// True when every number in value is finite: JSON has no form for the others (the encoder writes
// null). Invalid texts are found by the encoding itself (dumpJson's textsValid).
bool numbersAreFinite(const Json& value);

void setLastWriteError(const std::string& reason);

// The document as every read normalises it: an object gets "version" 2 and array "invoices" and
// "revenues"; a top-level array becomes the invoices; anything else the empty document.
Json normalisedDocument(Json parsed);
// True when that normalisation drops data of parsed: "invoices" or "revenues" present with a
// value that is neither a list nor null.
bool normalisationCutsDown(const Json& parsed);

// Writes the data file with write (given its path), after the writes queued before, and after
// keeping a data file that does not read whole aside (call it under a DocumentLock, after
// currentDocument(), which finds out how the data file reads): for bytes a sync engine staged on
// a worker thread. parsed, when given, is what those bytes parse to and then serves later reads.
// False with lastWriteError.
bool writeDataFileWith(const std::function<FileResult(const std::filesystem::path&)>& write,
                       std::optional<Json> parsed);

// Replaces the data file with a document a sync engine accepted, as received, and posts
// BVStoreDidReloadNotification. parsed, when given, is what bytes parse to (its normalised form
// will do) and serves later reads, so bytes are parsed once; leave it out when the bytes do not
// read whole. False with lastWriteError; nothing changed then.
bool replaceWithSyncDocument(const std::string& bytes, std::optional<Json> parsed);
// The same with the bytes staged beside the data file already (made on a worker thread): the
// replacement is then a rename.
bool replaceWithStagedSyncDocument(StagedFile staged, std::optional<Json> parsed);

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

// The bytes a sync engine sends for the data file at dataFile: as on disk, or the empty document
// encoded when there is none. Touches nothing of the store's, so it may run on any thread.
std::string syncBytesAt(const std::filesystem::path& dataFile);

// True when element is an object whose "id" is a text equal to id.
bool hasId(const Json& element, const std::string& id);

} // namespace bvstore
