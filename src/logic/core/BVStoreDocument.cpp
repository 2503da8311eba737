// The data file's read and write cycle, with the one parse it keeps between operations.
#include "BVStoreDocument.h"

#include "BVSettingsKeys.h"
#include "BVStore.h"
#include "BVStoreWriteQueue.h"
#include "Files.h"
#include "JsonEncode.h"
#include "KeepAside.h"
#include "NotificationCenter.h"
#include "Paths.h"
#include "RunLoop.h"
#include "UserDefaults.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace bvstore {
namespace {

template <typename Future> bool workFinished(const Future& work)
{
    return work.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// The encoding of a parse, made on a worker as soon as the store takes a new parse (a read, a
// sync replacement), so that the first write after it splices its change in too instead of
// encoding the whole document on the main thread. done once the worker has let go of the parse.
struct PreparedEncoding {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::string bytes; // empty when the parse could not be laid out
    EncodedLayout layout;
    std::weak_ptr<const Json> of;

    // On the worker: encodes document and lets go of it.
    void make(std::shared_ptr<const Json> document)
    {
        std::string made;
        EncodedLayout laid;
        if (!appendCompactDocument(*document, made, laid)) {
            std::string().swap(made);
            laid.clear();
        }
        const std::weak_ptr<const Json> weak = document;
        document.reset(); // before done: a write that waits for this must find the parse free
        const std::lock_guard guard(mutex);
        bytes = std::move(made);
        layout = std::move(laid);
        of = weak;
        done = true;
        finished.notify_all();
    }
};

// Where the first record of each text id sits in one list; and such indexes by list key.
using IdIndex = std::unordered_map<std::string, std::size_t>;
using IdIndexes = std::map<std::string, IdIndex, std::less<>>;

// The "id" of element when it is an object with a text id.
std::optional<std::string_view> textId(const Json& element)
{
    if (!element.is_object()) return std::nullopt;
    const auto it = element.find("id");
    if (it == element.end() || !it->is_string()) return std::nullopt;
    return std::string_view(it->get_ref<const std::string&>());
}

// Brings indexes made of a document before edits in line with document after them; an index of a
// list an edit reshaped (a removal, a list set anew, a record given another id) is dropped, to be
// made again on its next use.
void updateIdIndexes(IdIndexes& indexes, const ListEdits& edits, const Json& document)
{
    for (const ListEdit& edit : edits) {
        const auto index = indexes.find(edit.listKey);
        if (index == indexes.end() || edit.kind == ListEdit::Kind::Nothing) continue;
        const Json* list = valueForKey(document, edit.listKey);
        if (!list || !list->is_array() || edit.index >= list->size() || edit.kind == ListEdit::Kind::Set ||
            edit.kind == ListEdit::Kind::Removed) {
            indexes.erase(index);
            continue;
        }
        const auto id = textId((*list)[edit.index]);
        if (edit.kind == ListEdit::Kind::Appended) {
            if (id) index->second.try_emplace(std::string(*id), edit.index);
            continue;
        }
        // Replaced: kept when the record there still is the first of its id.
        const auto found = id ? index->second.find(std::string(*id)) : index->second.end();
        if (found == index->second.end() || found->second != edit.index) indexes.erase(index);
    }
}

// The index of list in indexes, made first when there is none.
const IdIndex& indexOf(IdIndexes& indexes, const Json& list, const char* listKey)
{
    auto index = indexes.find(listKey);
    if (index != indexes.end()) return index->second;
    index = indexes.emplace(listKey, IdIndex()).first;
    index->second.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (const auto recordId = textId(list[i]))
            index->second.try_emplace(std::string(*recordId), i); // the first one counts
    }
    return index->second;
}

// The indexes of the parse a write is changing, while its change runs (main thread only): the
// change finds records through them, and the write brings them in line with its edits.
IdIndexes* writingIds = nullptr;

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
    // Where the first record of each id sits in a list of document ("invoices", "revenues"),
    // made on the first lookup in that list, of the parse indexed; a write brings it in line with
    // what it changed.
    std::weak_ptr<Json> indexed;
    IdIndexes firstById;
    // The bytes of the last write and where the elements of their lists sit, for as long as
    // document is the parse they encode (encodedOf): the next write of one record then encodes
    // that record alone and splices it in. The bytes stay with the writing worker once written
    // (encodedWithWriter), which applies the splices; encoded holds them until then.
    std::string encoded;
    bool encodedWithWriter = false;
    EncodedLayout layout;
    std::weak_ptr<Json> encodedOf;
    // That encoding in the making on the worker that read the file, for the first write after it.
    std::shared_ptr<PreparedEncoding> prepared;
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

bool reusable(Cache::State state)
{
    return state == Cache::State::Parsed || state == Cache::State::CutDown ||
           state == Cache::State::Unparseable;
}

Json emptyDocument()
{
    return Json{{kVersionKey, 2}, {kInvoicesKey, Json::array()}, {kRevenuesKey, Json::array()}};
}

void dropEncoding(Cache& c)
{
    std::string().swap(c.encoded);
    c.encodedWithWriter = false;
    c.layout.clear();
    c.encodedOf.reset();
    c.prepared.reset();
}

// Whether reads take the parse in the cache without looking at the file: a write of it is queued.
bool servedWhileQueued()
{
    return writesQueued() && cache().state != Cache::State::Empty;
}

bool isNormalised(const Json& document);

// Encodings under way on workers; those finished are forgotten. Main thread only, as the cache.
std::vector<std::future<void>>& encodings()
{
    static std::vector<std::future<void>> instance;
    return instance;
}

// Starts encoding the cache's parse on a worker, for the first write after it, unless it has an
// encoding already or is one a write would not keep (see rewriteDocumentWithEdits).
void encodeInBackground(Cache& c)
{
    if (c.state != Cache::State::Parsed || !c.encoded.empty() || c.encodedWithWriter || c.prepared ||
        !isNormalised(*c.document))
        return;
    std::erase_if(encodings(), workFinished<std::future<void>>);
    auto prepared = std::make_shared<PreparedEncoding>();
    encodings().push_back(std::async(
        std::launch::async, [prepared, document = std::shared_ptr<const Json>(c.document)]() mutable {
            prepared->make(std::move(document));
        }));
    c.prepared = std::move(prepared);
}

// Takes the worker's encoding of the parse in the cache, waiting for it when still in the making
// (it is further along than an encoding begun now).
void takePreparedEncoding(Cache& c)
{
    const auto prepared = std::exchange(c.prepared, nullptr);
    if (!prepared) return;
    std::unique_lock lock(prepared->mutex);
    prepared->finished.wait(lock, [&] { return prepared->done; });
    if (prepared->bytes.empty() || prepared->of.lock() != c.document) return;
    c.encoded = std::move(prepared->bytes);
    c.layout = std::move(prepared->layout);
    c.encodedOf = c.document;
}

// The kept encoding, taken out of the cache, when it encodes the cache's parse; with the changes a
// write makes to its bytes, in order, for the writing worker to apply (the layout is brought in
// line at once). bytes is empty when the worker holds them (withWriter).
struct Encoding {
    std::string bytes;
    bool withWriter = false;
    std::size_t size = 0; // of the bytes with the splices applied
    EncodedLayout layout;
    std::vector<Splice> splices;
    bool valid = false;

    void splice(std::size_t at, std::size_t length, std::string piece)
    {
        size = size - length + piece.size();
        splices.push_back(Splice{at, length, std::move(piece)});
    }
};

// The length of a compact encoding of an object laid out so: its closing brace follows the last
// member.
std::size_t encodedSize(const EncodedLayout& layout)
{
    std::size_t end = 0;
    for (const auto& [key, member] : layout)
        end = std::max(end, member.end);
    return end + 1;
}

Encoding takeEncoding(Cache& c)
{
    takePreparedEncoding(c);
    Encoding taken;
    if (c.encodedOf.lock() == c.document && (!c.encoded.empty() || c.encodedWithWriter) &&
        !c.layout.empty()) {
        taken.bytes = std::move(c.encoded);
        taken.withWriter = c.encodedWithWriter;
        taken.layout = std::move(c.layout);
        // The encoding of an object ends with its closing brace, just after the last member.
        taken.size = taken.withWriter ? encodedSize(taken.layout) : taken.bytes.size();
        taken.valid = true;
    }
    dropEncoding(c);
    return taken;
}

// Moves every offset at or after from by delta.
void shiftOffsets(EncodedLayout& layout, std::size_t from, std::ptrdiff_t delta)
{
    const auto shifted = [&](std::size_t& offset) {
        if (offset >= from) offset = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(offset) + delta);
    };
    for (auto& [key, member] : layout) {
        shifted(member.keyBegin);
        shifted(member.begin);
        shifted(member.end);
        for (auto& [begin, end] : member.elements) {
            shifted(begin);
            shifted(end);
        }
        shifted(member.close);
    }
}

// Moves every offset of one member by delta.
void moveMember(EncodedList& member, std::size_t delta)
{
    member.keyBegin += delta;
    member.begin += delta;
    member.end += delta;
    for (auto& [begin, end] : member.elements) {
        begin += delta;
        end += delta;
    }
    member.close += delta;
}

// Brings the encoding in line with document after a Set edit of key: the member's value encoded
// anew in place, or the member added where the sorted keys put it.
bool applySet(Encoding& encoding, const std::string& key, const Json& document)
{
    const auto found = document.find(key);
    if (found == document.end()) return false;
    EncodedLayout& layout = encoding.layout;
    EncodedList fresh;
    if (const auto laid = layout.find(key); laid != layout.end()) {
        std::string piece;
        if (!appendCompactMember(*found, piece, fresh)) return false;
        const std::size_t at = laid->second.begin, old = laid->second.end - at;
        const auto delta = static_cast<std::ptrdiff_t>(piece.size()) - static_cast<std::ptrdiff_t>(old);
        encoding.splice(at, old, std::move(piece));
        shiftOffsets(layout, laid->second.end, delta);
        moveMember(fresh, at);
        fresh.keyBegin = laid->second.keyBegin;
        laid->second = std::move(fresh);
        return true;
    }
    if (layout.empty() || encoding.size == 0) return false;
    // Before the first member whose key sorts after it, or last, before the closing brace.
    const auto next = layout.upper_bound(key);
    const bool last = next == layout.end();
    const std::size_t at = last ? encoding.size - 1 : next->second.keyBegin;
    std::string piece = last ? "," : "";
    const std::size_t keyBegin = piece.size();
    if (!appendCompactJson(Json(key), piece)) return false;
    piece += ':';
    if (!appendCompactMember(*found, piece, fresh)) return false;
    if (!last) piece += ',';
    fresh.keyBegin = keyBegin;
    const auto added = static_cast<std::ptrdiff_t>(piece.size());
    encoding.splice(at, 0, std::move(piece));
    // Last, the member before ends at the brace, and stays.
    shiftOffsets(layout, last ? at + 1 : at, added);
    moveMember(fresh, at);
    layout.emplace(key, std::move(fresh));
    return true;
}

// Brings the encoding in line with document after edit, re-encoding only the element or member it
// names. False when the edit does not fit the encoding (the caller encodes the whole document
// then). Several edits of one list are applied in the order made; the caller checks the counts
// at the end.
bool applyEdit(Encoding& encoding, const ListEdit& edit, const Json& document)
{
    if (edit.kind == ListEdit::Kind::Nothing) return true;
    if (edit.kind == ListEdit::Kind::Set) return applySet(encoding, edit.listKey, document);
    const auto laid = encoding.layout.find(edit.listKey);
    const auto found = document.find(edit.listKey);
    if (laid == encoding.layout.end() || found == document.end() || !found->is_array()) return false;
    EncodedList& list = laid->second;
    const Json& elements = *found;
    const std::size_t before = list.elements.size(), i = edit.index;
    switch (edit.kind) {
    case ListEdit::Kind::Replaced: {
        if (i >= before || i >= elements.size()) return false;
        std::string piece;
        if (!appendCompactJson(elements[i], piece)) return false;
        const auto [begin, end] = list.elements[i];
        const auto delta =
            static_cast<std::ptrdiff_t>(piece.size()) - static_cast<std::ptrdiff_t>(end - begin);
        encoding.splice(begin, end - begin, std::move(piece));
        shiftOffsets(encoding.layout, end, delta);
        return true;
    }
    case ListEdit::Kind::Appended: {
        if (i != before || i >= elements.size()) return false;
        std::string piece = before == 0 ? "" : ",";
        const std::size_t at = list.close, begin = at + piece.size();
        if (!appendCompactJson(elements[i], piece)) return false;
        const std::size_t added = piece.size();
        encoding.splice(at, 0, std::move(piece));
        // The last element ends where the bracket stood: it stays, the bracket moves.
        shiftOffsets(encoding.layout, at + 1, static_cast<std::ptrdiff_t>(added));
        list.close = at + added;
        list.end = list.close + 1;
        list.elements.emplace_back(begin, list.close);
        return true;
    }
    case ListEdit::Kind::Removed: {
        if (i >= before) return false;
        // The element with the comma before it, or after it when it is the first.
        std::size_t from = list.elements[i].first, to = list.elements[i].second;
        if (i > 0) from = list.elements[i - 1].second;
        else if (before > 1) to = list.elements[1].first;
        list.elements.erase(list.elements.begin() + static_cast<std::ptrdiff_t>(i));
        encoding.splice(from, to - from, {});
        shiftOffsets(encoding.layout, to, -static_cast<std::ptrdiff_t>(to - from));
        return true;
    }
    case ListEdit::Kind::Nothing:
    case ListEdit::Kind::Set:
        break;
    }
    return true;
}

// Brings the encoding in line with document after every edit, in order; false when any does not
// fit, or when the encoding's members and lists no longer match the document's in the end.
bool applyEdits(Encoding& encoding, const ListEdits& edits, const Json& document)
{
    for (const ListEdit& edit : edits) {
        if (!applyEdit(encoding, edit, document)) return false;
    }
    if (!document.is_object() || encoding.layout.size() != document.size()) return false;
    for (const ListEdit& edit : edits) {
        if (edit.kind == ListEdit::Kind::Nothing || edit.kind == ListEdit::Kind::Set) continue;
        if (encoding.layout.at(edit.listKey).elements.size() != document.at(edit.listKey).size())
            return false;
    }
    return true;
}

// What every read normalises is already so: a write of it keeps its encoding.
bool isNormalised(const Json& document)
{
    if (!document.is_object()) return false;
    const Json* version = valueForKey(document, kVersionKey);
    const Json* invoices = valueForKey(document, kInvoicesKey);
    const Json* revenues = valueForKey(document, kRevenuesKey);
    return version && version->is_number_integer() && *version == 2 && invoices && invoices->is_array() &&
           revenues && revenues->is_array();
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

namespace {

// What one read of the data file found. Touches nothing shared, so it may run on any thread.
struct Reading {
    Cache::State state = Cache::State::Empty;
    std::shared_ptr<Json> document;
};

Reading readDataFile(const std::filesystem::path& path)
{
    auto bytes = readFile(path);
    if (!bytes) return {Cache::State::Unreadable, std::make_shared<Json>(emptyDocument())};
    JsonParseNotes notes;
    auto parsed = parseJson(*bytes, &notes); // the depth limit holds here as for every parse
    bytes.reset();
    if (!parsed) return {Cache::State::Unparseable, std::make_shared<Json>(emptyDocument())};
    const bool cutDown = notes.repeatedTopLevelKey || normalisationCutsDown(*parsed);
    return {cutDown ? Cache::State::CutDown : Cache::State::Parsed,
            std::make_shared<Json>(normalisedDocument(std::move(*parsed)))};
}

// A read running on a worker thread, of the file as it was at identity (taken before the bytes).
// Who waits for a worker's parse without blocking: tasks posted to the main loop once it is done.
struct ParseWaiters {
    std::mutex mutex;
    bool parsed = false;
    std::vector<std::function<void()>> tasks;

    bool isParsed()
    {
        const std::lock_guard guard(mutex);
        return parsed;
    }

    // On the worker, once the parse is handed over (or failed).
    void parseDone(const std::shared_ptr<RunLoop>& loop)
    {
        std::vector<std::function<void()>> due;
        {
            const std::lock_guard guard(mutex);
            parsed = true;
            due.swap(tasks);
        }
        for (auto& task : due) loop->post(std::move(task));
    }
};

struct BackgroundRead {
    std::filesystem::path path;
    FileIdentity identity;
    std::future<Reading> reading;
    std::future<void> worker; // the read, then the derived caches made from its parse
    std::shared_ptr<ParseWaiters> waiters;
};

struct Registry {
    std::mutex mutex;
    std::vector<DerivedCache> caches;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

std::vector<DerivedCache> registeredCaches()
{
    const std::lock_guard guard(registry().mutex);
    return registry().caches;
}

// Runs on a worker thread.
void prepareDerivedCaches(const std::shared_ptr<const Json>& document)
{
    for (const DerivedCache& derived : registeredCaches()) {
        if (derived.prepare) derived.prepare(document);
    }
}

// Workers still making caches from a parse. Main thread only, as the cache.
std::vector<std::shared_future<void>>& preparing()
{
    static std::vector<std::shared_future<void>> instance;
    return instance;
}

std::shared_future<void> prepareInBackground(std::shared_ptr<const Json> document)
{
    std::erase_if(preparing(), workFinished<std::shared_future<void>>);
    // The worker lets go of the parse when done, not when its future goes: a write counts on it.
    auto work = std::async(std::launch::async, [document = std::move(document)]() mutable {
                    const std::shared_ptr<const Json> held = std::move(document);
                    prepareDerivedCaches(held);
                }).share();
    preparing().push_back(work);
    return work;
}

// Asks every derived cache to let go of the store's lists; what they held besides goes back.
std::vector<std::shared_ptr<const void>> letGoOfDerivedCaches()
{
    awaitPreparedCaches(); // a worker still making an index holds the lists it reads
    std::vector<std::shared_ptr<const void>> released;
    for (const DerivedCache& derived : registeredCaches()) {
        if (!derived.letGo) continue;
        if (auto rest = derived.letGo()) released.push_back(std::move(rest));
    }
    return released;
}

std::size_t& documentCopies()
{
    static std::size_t count = 0;
    return count;
}

std::optional<BackgroundRead>& backgroundRead()
{
    static std::optional<BackgroundRead> instance;
    return instance;
}

// Tests hold the worker before it reads, to open screens while the read is still under way.
struct Hold {
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
};

Hold& hold()
{
    static Hold instance;
    return instance;
}

void setHeld(bool held)
{
    {
        const std::lock_guard guard(hold().mutex);
        hold().held = held;
    }
    hold().changed.notify_all();
}

// Drops a value a write replaced; a large one off the main thread, as the parses the store drops.
void dropReplaced(Json old)
{
    constexpr std::size_t kLarge = 256; // elements: below that, freeing costs less than a thread
    if ((old.is_array() || old.is_object()) && old.size() > kLarge)
        releaseOffMainThread(std::make_shared<Json>(std::move(old)));
}

} // namespace

namespace {
std::vector<std::future<void>>& releases()
{
    static std::vector<std::future<void>> instance;
    return instance;
}
} // namespace

void releaseOffMainThread(std::shared_ptr<const void> held)
{
    // Finished releases are forgotten; those still under way are waited for at exit.
    auto& releasing = releases();
    std::erase_if(releasing, workFinished<std::future<void>>);
    if (!held || held.use_count() > 1) return; // someone else frees it
    releasing.push_back(std::async(std::launch::async, [held = std::move(held)]() mutable { held.reset(); }));
}

namespace {

// Waits for the worker's read and puts it in the cache. The identity it carries decides, as for
// any parse, whether the next read may use it: a file changed meanwhile is read again.
void takeBackgroundRead()
{
    auto& pending = backgroundRead();
    if (!pending) return;
    setHeld(false); // a read is waiting for it now
    Reading reading = pending->reading.get();
    preparing().push_back(pending->worker.share());
    Cache& c = cache();
    c.path = std::move(pending->path);
    c.identity = pending->identity;
    c.state = reading.state;
    dropEncoding(c);
    releaseOffMainThread(std::exchange(c.document, std::move(reading.document)));
    pending.reset();
    encodeInBackground(c);
}

} // namespace

void readInBackground()
{
    if (backgroundRead()) return; // one at a time; the reads after it check the file again
    if (servedWhileQueued()) return;
    auto path = BVStore::syncFilePath();
    const auto identity = fileIdentity(path);
    if (!identity) return;
    const Cache& c = cache();
    if (reusable(c.state) && c.identity == *identity && c.path == path) return;
    auto parsed = std::make_shared<std::promise<Reading>>();
    auto reading = parsed->get_future();
    auto waiters = std::make_shared<ParseWaiters>();
    // The parse is handed over as soon as it is done; the caches made from it follow, so that a
    // month opened after the file changed finds its index made too.
    auto worker = std::async(std::launch::async, [path, parsed, waiters, loop = RunLoop::mainPointer()]() mutable {
        std::shared_ptr<const Json> document;
        try {
            {
                std::unique_lock lock(hold().mutex);
                hold().changed.wait(lock, [] { return !hold().held; });
            }
            Reading done = readDataFile(path);
            document = done.document;
            parsed->set_value(std::move(done));
        } catch (...) {
            parsed->set_exception(std::current_exception());
            waiters->parseDone(loop);
            return;
        }
        parsed.reset();
        prepareDerivedCaches(document);
        // Only now: work waiting for the parse reads through those caches, and would otherwise
        // wait on the main thread for them to be made.
        waiters->parseDone(loop);
    });
    backgroundRead() =
        BackgroundRead{std::move(path), *identity, std::move(reading), std::move(worker), std::move(waiters)};
}

void afterBackgroundParse(std::function<void()> task)
{
    if (const auto& pending = backgroundRead()) {
        const std::lock_guard guard(pending->waiters->mutex);
        if (!pending->waiters->parsed) {
            pending->waiters->tasks.push_back(std::move(task));
            return;
        }
    }
    RunLoop::main().post(std::move(task));
}

bool parseAtHand()
{
    if (servedWhileQueued()) return true;
    const auto path = BVStore::syncFilePath();
    const auto identity = fileIdentity(path);
    if (const auto& pending = backgroundRead()) {
        if (!pending->waiters->isParsed()) return false;
        return identity && pending->identity == *identity && pending->path == path;
    }
    if (!identity) return true;          // no file: the empty document, read at once
    const Cache& c = cache();
    // A file that could not be read fails again at once, without a parse.
    const bool known = reusable(c.state) || c.state == Cache::State::Unreadable;
    return known && c.identity == *identity && c.path == path;
}

void afterParseAtHand(std::function<void()> task)
{
    if (servedWhileQueued()) return RunLoop::main().post(std::move(task));
    // A worker's parse of a file that changed since is taken and dropped (it is done: nothing
    // waits), so that a parse of the file as it is now can begin.
    if (const auto& pending = backgroundRead()) {
        if (pending->waiters->isParsed()) takeBackgroundRead();
    }
    readInBackground();
    afterBackgroundParse(std::move(task));
}

void registerDerivedCache(DerivedCache derived)
{
    const std::lock_guard guard(registry().mutex);
    registry().caches.push_back(std::move(derived));
}

void awaitPreparedCaches()
{
    for (auto& worker : preparing())
        worker.wait();
    preparing().clear();
}

void prepareCachesOfCurrentParse()
{
    prepareInBackground(sharedDocument());
    encodeInBackground(cache());
}

void awaitPreparedEncodingsForTesting()
{
    for (auto& encoding : encodings())
        encoding.wait();
}

void awaitReleasesForTesting()
{
    for (auto& release : releases()) release.wait();
    releases().clear();
}

std::size_t documentCopiesForTesting()
{
    return documentCopies();
}

void holdBackgroundReadsForTesting(bool held)
{
    setHeld(held);
}

bool backgroundReadPendingForTesting()
{
    return backgroundRead().has_value();
}

void waitForBackgroundReadForTesting()
{
    if (backgroundRead()) backgroundRead()->worker.wait();
}

bool backgroundReadFinishedForTesting()
{
    const auto& pending = backgroundRead();
    if (pending && !workFinished(pending->worker)) return false;
    return std::all_of(preparing().begin(), preparing().end(), workFinished<std::shared_future<void>>);
}

const Json& currentDocument()
{
    takeBackgroundRead();
    Cache& c = cache();
    // The file on disk is older than the parse while writes of it are queued (and the queue holds
    // the lock, so no other process writes meanwhile). After a failed one it is read again.
    if (servedWhileQueued()) return *c.document;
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
    if (reusable(c.state) && c.identity == *identity && c.path == path) return *c.document;

    // The identity is taken before the bytes: should the file change in between, the next read
    // sees a newer identity and parses again, never the reverse.
    c.path = path;
    c.identity = *identity;
    c.state = Cache::State::Empty;
    dropEncoding(c);
    releaseOffMainThread(std::exchange(c.document, std::make_shared<Json>()));
    Reading reading = readDataFile(path);
    c.state = reading.state;
    c.document = std::move(reading.document);
    encodeInBackground(c);
    return *c.document;
}

const Json* firstRecordWithId(const char* listKey, const std::string& id)
{
    const Json& document = currentDocument();
    Cache& c = cache();
    if (c.indexed.lock() != c.document) {
        c.firstById.clear();
        c.indexed = c.document;
    }
    const Json& list = *document.find(listKey); // a normalised document always holds both lists
    const IdIndex& index = indexOf(c.firstById, list, listKey);
    const auto found = index.find(id);
    return found == index.end() ? nullptr : &list[found->second];
}

std::optional<std::size_t> firstPositionWithId(const Json& list, const char* listKey, const std::string& id)
{
    if (writingIds) {
        // Made here when missing: the write brings it in line with its edits and hands it to the
        // reads after it, which would otherwise make it again on the main thread.
        const IdIndex& index = indexOf(*writingIds, list, listKey);
        const auto found = index.find(id);
        if (found == index.end()) return std::nullopt;
        if (found->second < list.size() && hasId(list[found->second], id)) return found->second;
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (hasId(list[i], id)) return i;
    }
    return std::nullopt;
}

std::shared_ptr<const Json> sharedDocument()
{
    currentDocument();
    return cache().document;
}

std::shared_ptr<const Json> listOf(std::shared_ptr<const Json> document, const char* listKey)
{
    const Json* list = &*document->find(listKey); // a normalised document always holds both lists
    return std::shared_ptr<const Json>(std::move(document), list);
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

bool writeDataFileWith(const std::function<FileResult(const std::filesystem::path&)>& write,
                       std::optional<Json> parsed)
{
    finishQueuedWrites(); // a replacement lands after the writes queued before it, never under them
    takeBackgroundRead(); // a read of the file about to be replaced must not land after the write
    const auto path = BVStore::syncFilePath();
    Cache& c = cache();
    dropEncoding(c);
    const bool keepFirst = damaged(c.state);
    const bool kept = keepFirst && keepDataFileAsideIfDamaged().has_value();
    c.state = Cache::State::Empty;
    // A write has taken the parse out already; a sync replacement leaves it to be freed here.
    if (auto dropped = std::exchange(c.document, std::make_shared<Json>()); !dropped->is_null())
        releaseOffMainThread(std::move(dropped));
    if (keepFirst && !kept) return false;
    const FileResult written = write(path);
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

namespace {
std::size_t& wholeEncodings()
{
    static std::size_t count = 0;
    return count;
}
} // namespace

std::size_t wholeEncodingsForTesting()
{
    return wholeEncodings();
}

bool rewriteDocument(const std::function<void(Json& document)>& change, bool incomingIsPlain)
{
    return rewriteDocumentWithEdit(
        [&](Json& document) -> std::optional<ListEdit> {
            change(document);
            return std::nullopt;
        },
        incomingIsPlain);
}

namespace {
// A change of one edit as a change of a list of edits.
std::function<std::optional<ListEdits>(Json& document)>
asEdits(const std::function<std::optional<ListEdit>(Json& document)>& change)
{
    return [&change](Json& document) -> std::optional<ListEdits> {
        auto edit = change(document);
        if (!edit) return std::nullopt;
        return ListEdits{std::move(*edit)};
    };
}
} // namespace

bool rewriteDocumentWithEdit(const std::function<std::optional<ListEdit>(Json& document)>& change,
                             bool incomingIsPlain)
{
    return rewriteDocumentWithEdits(asEdits(change), incomingIsPlain);
}

void rewriteDocumentWithEditThen(const std::function<std::optional<ListEdit>(Json& document)>& change,
                                 bool incomingIsPlain, std::function<void(bool)> done)
{
    rewriteDocumentWithEditsThen(asEdits(change), incomingIsPlain, std::move(done));
}

namespace {

// The parse served since a write that failed is dropped: the next read reads the file as it is.
void dropServedChange(Cache& c)
{
    c.state = Cache::State::Empty;
    releaseOffMainThread(std::exchange(c.document, std::make_shared<Json>()));
    dropEncoding(c);
    c.firstById.clear();
    c.indexed.reset();
}

// What follows a queued write once it is done (main thread): the file's new identity noted, the
// stamp and the change notice, or the parse served dropped with the reason kept.
void completeWrite(const std::filesystem::path& path, const WriteOutcome& outcome,
                   const std::function<void(bool)>& finished)
{
    Cache& c = cache();
    if (!outcome.saved) {
        if (outcome.dropsChange) dropServedChange(c);
        setLastWriteError(outcome.error);
        return finished(false);
    }
    if (c.state == Cache::State::Parsed && c.path == path) {
        if (outcome.identity) {
            c.identity = *outcome.identity;
        } else if (!writesQueued()) {
            dropServedChange(c); // read again: the file is there but could not be looked at
        }
    }
    stampLocalWrite();
    NotificationCenter::shared().post(BVStoreDidChangeNotification);
    finished(true);
}

// The in-memory change of a write, done at once under the data file's lock, with its durable
// write queued; finished(saved) runs on the main thread once that is done (at once when the
// change could not be made). A write whose document cannot serve later reads as it is (numbers
// the encoding cannot hold, invalid texts) is waited for here, the file being read again after.
void beginRewrite(const std::function<std::optional<ListEdits>(Json& document)>& change, bool incomingIsPlain,
                  std::function<void(bool)> finished)
{
    const DocumentLock lock;
    if (!lock.held()) return finished(false);
    currentDocument(); // under the lock: a write of another process since the last read shows here
    Cache& c = cache();
    // Taking the parse out of the cache spares a copy of the whole document on every write;
    // the cache is refilled with the written document, or stays empty after a failure. The
    // indexes made from the parse let go of it first (they are made again from the lists the
    // write hands out). A parse that a caller's view or index still holds is copied instead,
    // so that it keeps what it was given.
    const auto released = letGoOfDerivedCaches();
    Encoding encoding = takeEncoding(c);
    Json document;
    if (c.state == Cache::State::Parsed || c.state == Cache::State::CutDown ||
        c.state == Cache::State::Missing) {
        if (c.document.use_count() == 1) {
            document = std::move(*c.document);
        } else {
            document = *c.document;
            ++documentCopies();
        }
        c.document = std::make_shared<Json>();
    } else {
        document = emptyDocument(); // an unreadable file reads as the empty document
    }
    // The indexes of ids go with the parse they were made of, and come back brought in line.
    IdIndexes ids;
    if (c.indexed.lock() == c.document && c.state != Cache::State::Missing) ids = std::move(c.firstById);
    c.firstById.clear();
    c.indexed.reset();
    // The state stays until the write is queued, which keeps a damaged file aside first.
    writingIds = &ids;
    std::optional<ListEdits> edits;
    try {
        edits = change(document);
    } catch (...) {
        writingIds = nullptr;
        // The parse taken out is gone: the next read reads the file, once what is queued is on it.
        c.state = Cache::State::Empty;
        finishQueuedWrites();
        throw;
    }
    writingIds = nullptr;
    bool textsValid = true;
    DurableWrite job;
    job.path = BVStore::syncFilePath();
    EncodedLayout layout;
    // Most writes change one record: the bytes of the last write with that record encoded anew
    // are the bytes of the whole document encoded, at a fraction of the cost. The worker splices.
    bool laidOut = edits && encoding.valid && applyEdits(encoding, *edits, document);
    if (laidOut) {
        if (!encoding.withWriter) job.whole = std::move(encoding.bytes);
        job.splices = std::move(encoding.splices);
        layout = std::move(encoding.layout);
    } else {
        encoding = {};
        ++wholeEncodings();
        std::string bytes;
        laidOut = appendCompactDocument(document, bytes, layout);
        if (!laidOut) {
            layout.clear();
            bytes = dumpJson(document, textsValid);
        }
        job.whole = std::move(bytes);
    }
    const bool served = incomingIsPlain && textsValid;
    const bool keepsEncoding = laidOut && served && isNormalised(document);
    if (!released.empty())
        releaseOffMainThread(std::make_shared<std::vector<std::shared_ptr<const void>>>(released));
    // A data file that does not read whole is kept aside before anything replaces it.
    if (damaged(c.state) && !keepDataFileAsideIfDamaged()) {
        c.state = Cache::State::Empty;
        releaseOffMainThread(std::make_shared<Json>(std::move(document)));
        return finished(false);
    }
    c.state = Cache::State::Empty;
    if (served) {
        c.document = std::make_shared<Json>(normalisedDocument(std::move(document)));
        c.state = Cache::State::Parsed;
        c.path = job.path;
    } else {
        releaseOffMainThread(std::make_shared<Json>(std::move(document)));
    }
    if (keepsEncoding && c.state == Cache::State::Parsed) {
        c.layout = std::move(layout);
        c.encodedWithWriter = true;
        c.encodedOf = c.document;
        job.keep = true;
    }
    if (edits && c.state == Cache::State::Parsed) {
        updateIdIndexes(ids, *edits, *c.document);
        c.firstById = std::move(ids);
        c.indexed = c.document;
    }
    // The screens' indexes of the written lists are begun on a worker at once; the change notice
    // waits for them off the main thread, so a screen told of it finds them made.
    if (c.state == Cache::State::Parsed && !registeredCaches().empty())
        job.alongside = prepareInBackground(c.document);
    queueDurableWrite(std::move(job),
                      [finished = std::move(finished), path = BVStore::syncFilePath()](
                          const WriteOutcome& outcome) { completeWrite(path, outcome, finished); });
    if (!served) finishQueuedWrites();
}

} // namespace

bool rewriteDocumentWithEdits(const std::function<std::optional<ListEdits>(Json& document)>& change,
                              bool incomingIsPlain)
{
    std::optional<bool> saved;
    beginRewrite(change, incomingIsPlain, [&saved](bool ok) { saved = ok; });
    if (!saved) finishQueuedWrites();
    return saved.value_or(false);
}

void rewriteDocumentWithEditsThen(const std::function<std::optional<ListEdits>(Json& document)>& change,
                                  bool incomingIsPlain, std::function<void(bool)> done)
{
    beginRewrite(change, incomingIsPlain, [done = std::move(done)](bool saved) {
        RunLoop::main().post([done, saved] {
            if (done) done(saved);
        });
    });
}

bool numbersAreFinite(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::number_float:
        return std::isfinite(value.get<double>());
    case Json::value_t::array:
        for (const auto& element : value.get_ref<const Json::array_t&>()) {
            if (!numbersAreFinite(element)) return false;
        }
        return true;
    case Json::value_t::object:
        for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) {
            if (!numbersAreFinite(member)) return false;
        }
        return true;
    default:
        return true;
    }
}

void setLastWriteError(const std::string& reason)
{
    lastError() = reason;
}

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

std::filesystem::path BVStore::documentsDir()
{
    return Paths::documentsDir();
}

std::filesystem::path BVStore::syncFilePath()
{
    return documentsDir() / "brevana-data.json";
}

std::filesystem::path BVStore::v1FilePath()
{
    return documentsDir() / "invoices.json";
}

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

void BVStore::readDataFileInBackground()
{
    bvstore::readInBackground();
}

void BVStore::afterDataFileParsed(std::function<void()> task)
{
    bvstore::afterBackgroundParse(std::move(task));
}

bool BVStore::dataFileReadyOr(std::function<void()> whenReady)
{
    if (bvstore::parseAtHand()) return true;
    bvstore::afterParseAtHand(std::move(whenReady));
    return false;
}

void BVStore::finishQueuedWrites()
{
    bvstore::finishQueuedWrites();
}

void BVStore::removeLeftoverTemporaryFiles()
{
    if (!fileExists(documentsDir())) return;
    // This thread holds the lock while writes are queued: the worker's own file must stay.
    if (bvstore::writesQueued()) return;
    // Without waiting: an instance that holds the lock may be writing one of them right now.
    const auto lock = FileLock::tryAcquire(bvstore::dataFileLockPath());
    if (lock) removeAtomicWriteLeftovers(syncFilePath());
}

Json BVStore::loadRootDictionary()
{
    return bvstore::currentDocument();
}

bool BVStore::saveRootDictionary(const Json& document)
{
    // What it replaces is freed off the main thread, as the parses the store drops.
    return bvstore::rewriteDocument(
        [&](Json& stored) { bvstore::dropReplaced(std::exchange(stored, document)); },
        bvstore::numbersAreFinite(document));
}

std::string BVStore::serializedDataForInvoices(const Json& invoices)
{
    Json document = bvstore::currentDocument();
    document[bvstore::kInvoicesKey] = invoices.is_null() ? Json::array() : invoices;
    return dumpJson(document);
}

bool BVStore::writeTopLevelKey(const std::string& key, Json value)
{
    const bool plain = bvstore::numbersAreFinite(value);
    using Edit = bvstore::ListEdit;
    return bvstore::rewriteDocumentWithEdit(
        [&](Json& document) -> std::optional<Edit> {
            bvstore::dropReplaced(std::exchange(document[key], std::move(value)));
            return Edit{Edit::Kind::Set, key};
        },
        plain);
}

std::string BVStore::lastWriteError()
{
    return bvstore::lastError();
}
