#include "BVSyncGate.h"

#include "BVCloud.h"
#include "BVKeyedLists.h"
#include "BVStore.h"
#include "BVStoreDocument.h"
#include "BVStoreGeneration.h"
#include "BVSyncMerge.h"
#include "BackgroundWork.h"
#include "Dates.h"
#include "FileLock.h"
#include "Files.h"
#include "HttpClient.h"
#include "RunLoop.h"

#include <algorithm>
#include <functional>
#include <system_error>
#include <unordered_map>
#include <string_view>
#include <vector>

namespace {

// Received documents are refused beyond the size any transfer of ours may carry.
constexpr std::size_t kDocumentLimit = kHttpBodyLimit;
constexpr const char* kTooLarge = "File dữ liệu lớn hơn giới hạn 256 MiB, không nhận vào máy được.";

// A write that failed without saying why still names what failed.
std::string orWriteError(std::string error)
{
    return error.empty() ? std::string("lỗi ghi tệp") : std::move(error);
}

// The records of mine that theirs lacks or holds changed. A key met once on each side compares
// the two records; everything else (no key, a key met twice) must find an equal record in theirs.
Json lostRecords(const Json& mine, const Json& theirs, const BVKeyOf& keyOf)
{
    Json lost = Json::array();
    if (!mine.is_array() || mine.empty()) return lost;

    std::unordered_map<std::string, int> mineCount;
    for (const auto& record : mine)
        if (auto key = keyOf(record)) ++mineCount[*key];

    std::unordered_map<std::string, std::vector<const Json*>> theirsByKey;
    if (theirs.is_array()) {
        for (const auto& record : theirs)
            if (auto key = keyOf(record)) theirsByKey[*key].push_back(&record);
    }
    BVContentIndex theirsByContent(theirs);

    for (const auto& record : mine) {
        auto key = keyOf(record);
        bool kept = false;
        if (key && mineCount[*key] == 1) {
            auto it = theirsByKey.find(*key);
            if (it == theirsByKey.end()) kept = false;
            else if (it->second.size() == 1) kept = *it->second.front() == record;
            else
                kept = theirsByContent.holds(record);
        } else {
            kept = theirsByContent.holds(record);
        }
        if (!kept) lost.push_back(record);
    }
    return lost;
}

std::string plainTag(const std::string& callerTag)
{
    std::string plain;
    for (char c : callerTag) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        plain += ok ? c : '-';
    }
    return plain.empty() ? std::string("sync") : plain;
}

// Removes the oldest kept files beyond the limit. Names start with the second of the replacement;
// within one second the file written first is older.
void pruneKeptFiles(const std::filesystem::path& dir)
{
    struct Entry {
        std::string name;
        FileIdentity identity;
        long suffix = 1; // "-<n>" of a name taken twice in one second
    };
    auto suffixOf = [](const std::string& name) {
        const std::string stem = name.substr(0, name.size() - 5);
        const auto dash = stem.rfind('-');
        if (dash == std::string::npos || dash + 1 >= stem.size() || dash < 15) return 1L;
        const std::string tail = stem.substr(dash + 1);
        if (tail.size() > 9 || tail.find_first_not_of("0123456789") != std::string::npos) return 1L;
        return std::stol(tail);
    };
    std::vector<Entry> entries;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const auto name = it->path().filename().string();
        if (isAtomicWriteTemporaryName(name)) continue; // an interrupted write's, not a kept file
        if (name.size() < 21 || name.compare(name.size() - 5, 5, ".json") != 0) continue;
        if (auto identity = fileIdentity(it->path())) entries.push_back({name, *identity, suffixOf(name)});
    }
    if (entries.size() <= BVSyncGate::kKeptFileLimit) return;
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        const auto sa = a.name.substr(0, 15), sb = b.name.substr(0, 15);
        if (sa != sb) return sa < sb;
        if (a.identity.mtimeSec != b.identity.mtimeSec) return a.identity.mtimeSec < b.identity.mtimeSec;
        if (a.identity.mtimeNsec != b.identity.mtimeNsec) return a.identity.mtimeNsec < b.identity.mtimeNsec;
        return a.suffix < b.suffix;
    });
    const std::size_t excess = entries.size() - BVSyncGate::kKeptFileLimit;
    for (std::size_t i = 0; i < excess; ++i) removeFile(dir / entries[i].name);
}

// The kept records as their file holds them.
std::string keptFileBytes(const Json& lost, const std::string& callerTag, double now)
{
    Json document = lost;
    document["replacedAt"] = now;
    document["reason"] = callerTag; // the field's name in the files already kept
    return dumpJson(document);
}

// Puts the staged kept records under a name not yet taken. The error text when it cannot.
std::optional<std::string> commitKeptFile(StagedFile& staged, const std::string& callerTag, double now,
                                          std::optional<std::filesystem::path>& written)
{
    const auto dir = BVSyncGate::keptRecordsDir();
    const std::string stem = formatDate(now, "yyyyMMdd-HHmmss") + "-" + plainTag(callerTag);
    std::filesystem::path path = dir / (stem + ".json");
    // Several replacements within one second are routine under a virtual clock.
    for (int n = 2; fileExists(path); ++n) {
        if (n > 100000) return std::string("không đặt được tên tệp lưu bản ghi");
        path = dir / (stem + "-" + std::to_string(n) + ".json");
    }
    const FileResult result = staged.commit(path);
    if (!result.ok) return orWriteError(result.error);
    written = path;
    pruneKeptFiles(dir);
    return std::nullopt;
}

} // namespace

std::string BVSyncGateResult::message() const
{
    switch (outcome) {
    case Outcome::Replaced:
    case Outcome::Stale: return {};
    case Outcome::Refused: return error;
    case Outcome::KeepFailed:
    case Outcome::WriteFailed: return "Không ghi được dữ liệu vào máy: " + error;
    }
    return {};
}

std::filesystem::path BVSyncGate::keptRecordsDir()
{
    return BVStore::documentsDir() / "sync-backups";
}

void BVSyncGate::removeLeftoverTemporaryFiles()
{
    const auto dir = keptRecordsDir();
    if (!fileExists(dir)) return;
    // Without waiting: an instance that holds the lock may be writing one of them right now.
    if (const auto lock = FileLock::tryAcquire(bvstore::dataFileLockPath())) removeAtomicWriteLeftoversIn(dir);
}

namespace {

// The list or object under key without copying it; an empty one when missing or of another type.
const Json& valueOrEmpty(const Json& document, const char* key, bool object = false)
{
    static const Json emptyArray = Json::array();
    static const Json emptyObject = Json::object();
    const Json* value = valueForKey(document, key);
    if (object) return value && value->is_object() ? *value : emptyObject;
    return value && value->is_array() ? *value : emptyArray;
}

} // namespace

Json BVSyncGate::recordsLostTo(const Json& current, const Json& incoming)
{
    Json lost = Json::object();
    lost["version"] = 2;
    for (const auto& [key, keyOf] : BVKeyedLists()) {
        Json list = lostRecords(valueOrEmpty(current, key), valueOrEmpty(incoming, key), keyOf);
        // The two record lists always stand in the kept file, empty or not.
        const std::string_view name = key;
        const bool recordList = name == bvstore::kInvoicesKey || name == bvstore::kRevenuesKey;
        if (recordList || !list.empty()) lost[key] = std::move(list);
    }

    const Json& mine = valueOrEmpty(current, bvstore::kSettingsByUserKey, true);
    const Json& theirs = valueOrEmpty(incoming, bvstore::kSettingsByUserKey, true);
    Json settings = Json::object();
    for (auto it = mine.begin(); it != mine.end(); ++it) {
        auto other = theirs.find(it.key());
        if (other == theirs.end() || *other != it.value()) settings[it.key()] = it.value();
    }
    if (!settings.empty()) lost[bvstore::kSettingsByUserKey] = std::move(settings);
    return lost;
}

Json BVSyncGate::withRecords(Json document, const Json& records)
{
    for (const auto& [key, keyOf] : BVKeyedLists()) {
        const Json& incoming = valueOrEmpty(records, key);
        if (incoming.empty()) continue;
        if (!document[key].is_array()) document[key] = Json::array();
        Json& list = document[key];
        for (const Json& record : incoming) {
            const auto recordKey = keyOf(record);
            auto same = std::find_if(list.begin(), list.end(), [&](const Json& other) {
                return recordKey ? keyOf(other) == recordKey : other == record;
            });
            if (same == list.end())
                list.push_back(record);
            else if (recordKey)
                *same = record;
        }
    }
    const Json& settings = valueOrEmpty(records, bvstore::kSettingsByUserKey, true);
    if (!settings.empty()) {
        if (!document[bvstore::kSettingsByUserKey].is_object())
            document[bvstore::kSettingsByUserKey] = Json::object();
        for (auto it = settings.begin(); it != settings.end(); ++it)
            document[bvstore::kSettingsByUserKey][it.key()] = it.value();
    }
    return document;
}

bool BVSyncGate::isEmptyLoss(const Json& lost)
{
    for (auto it = lost.begin(); it != lost.end(); ++it) {
        if ((it.value().is_array() || it.value().is_object()) && !it.value().empty()) return false;
    }
    return true;
}

namespace {

// The data file staged from a document: encoded straight into the file, so that the encoding of
// a large document never sits whole in memory beside its parse. Refused (nullopt, tooLarge set)
// beyond the limit when bounded; textsValid tells whether every text was written as it is.
std::optional<StagedFile> stageEncoded(const std::filesystem::path& dataFile, const Json& document, bool bounded,
                                       bool& tooLarge, bool& textsValid, FileResult& failed)
{
    std::size_t written = 0;
    return StagedFile::stage(
        dataFile,
        [&](const StagedFile::Writer& write) {
            return writeJson(
                document,
                [&](std::string_view piece) {
                    written += piece.size();
                    tooLarge = bounded && written > kDocumentLimit;
                    return !tooLarge && write(piece);
                },
                textsValid);
        },
        &failed);
}

// The one preparation of a replacement, from a document already parsed: the legacy invoice list
// made a document, compared with current, the kept records and the data file staged. The data
// file gets the received bytes when there are any; when none, the document is encoded into it
// here (before it is normalised, as it was received).
BVSyncGatePrepared prepareParsed(Json parsed, bool servable, const std::string* received, const Json& current,
                                 std::optional<FileIdentity> basedOn, const std::filesystem::path& dataFile,
                                 const std::filesystem::path& keptDir, double now,
                                 const std::string& callerTag, BVSyncGate::Keep keep,
                                 const Json* keptAgainst = nullptr)
{
    BVSyncGatePrepared prepared;
    prepared.callerTag = callerTag;
    prepared.preparedAt = now;
    prepared.basedOn = basedOn;
    BVSyncGateResult& result = prepared.result;
    const bool fromDocument = received == nullptr;
    servable = servable && !bvstore::normalisationCutsDown(parsed);

    if (parsed.is_array()) {
        // The legacy invoice list, as a device that still holds one uploads it.
        parsed = Json{{"version", 2}, {bvstore::kInvoicesKey, std::move(parsed)}, {bvstore::kRevenuesKey, Json::array()}};
        received = nullptr; // written as the document it became
    } else {
        const Json* invoices = valueForKey(parsed, bvstore::kInvoicesKey);
        if (!invoices || !invoices->is_array()) return prepared;
    }
    FileResult failed;
    if (!received) {
        bool tooLarge = false, textsValid = true;
        prepared.dataFile = stageEncoded(dataFile, parsed, fromDocument, tooLarge, textsValid, failed);
        if (tooLarge) {
            result.error = kTooLarge;
            return prepared;
        }
        servable = servable && textsValid && bvstore::numbersAreFinite(parsed);
    }
    Json incoming = bvstore::normalisedDocument(std::move(parsed));

    if (keep == BVSyncGate::Keep::Records) {
        const Json lost = BVSyncGate::recordsLostTo(current, keptAgainst ? *keptAgainst : incoming);
        if (!BVSyncGate::isEmptyLoss(lost)) {
            FileResult keptFailed;
            prepared.keptRecords =
                StagedFile::stage(keptDir / "kept.json", keptFileBytes(lost, callerTag, now), &keptFailed);
            if (!prepared.keptRecords) {
                result.outcome = BVSyncGateResult::Outcome::KeepFailed;
                result.error = orWriteError(keptFailed.error);
                return prepared;
            }
        }
    }
    if (received) prepared.dataFile = StagedFile::stage(dataFile, *received, &failed);
    if (!prepared.dataFile) prepared.dataError = orWriteError(failed.error);
    if (servable) prepared.serving = std::move(incoming);
    prepared.committable = true;
    return prepared;
}

} // namespace

BVSyncGatePrepared BVSyncGate::prepareReplacement(const std::string& bytes, const Json& current,
                                                  std::optional<FileIdentity> basedOn,
                                                  const std::filesystem::path& dataFile,
                                                  const std::filesystem::path& keptDir, double now,
                                                  const std::string& callerTag, Keep keep,
                                                  const Json* keptAgainst)
{
    if (bytes.size() > kDocumentLimit) {
        BVSyncGatePrepared prepared;
        prepared.result.error = kTooLarge;
        return prepared;
    }
    // Parsed once: the comparison and the store's later reads both use this parse.
    JsonParseNotes notes;
    notes.treeLimit = jsonAnswerTreeLimit(bytes.size());
    auto parsed = parseJson(bytes, &notes);
    if (!parsed) {
        BVSyncGatePrepared prepared;
        // A document whose parse would take more memory than any real one does: refused before it
        // is built, with the text of an answer the transport cannot read.
        if (notes.tooLarge) prepared.result.error = kBVCloudUnreadableAnswer;
        return prepared;
    }
    // A document that does not read whole is left for the next read to find from the file.
    return prepareParsed(std::move(*parsed), !notes.repeatedTopLevelKey, &bytes, current, basedOn, dataFile,
                         keptDir, now, callerTag, keep, keptAgainst);
}

BVSyncGateMerged BVSyncGate::prepareMerge(const Json& base, Json remote,
                                          std::shared_ptr<const std::string> remoteBytes, const Json& current,
                                          std::optional<FileIdentity> basedOn,
                                          const std::filesystem::path& dataFile,
                                          const std::filesystem::path& keptDir, double now,
                                          const std::string& callerTag)
{
    const BVSyncMerge merge = BVSyncMerge::plan(base, current, remote);
    // Whatever the store loses is kept, as for every replacement: the device's records that lost
    // out, and those the other side changed or deleted since. With nothing of the device's left
    // the remote document is taken as received.
    BVSyncGateMerged merged;
    merged.replacement = merge.keepsLocalWork()
                             ? prepareParsed(merge.documentFrom(std::move(remote), current), true, nullptr,
                                             current, basedOn, dataFile, keptDir, now, callerTag, Keep::Records)
                             : prepareParsed(std::move(remote), true, remoteBytes.get(), current, basedOn,
                                             dataFile, keptDir, now, callerTag, Keep::Records);
    merged.keepsLocalWork = merge.keepsLocalWork();
    merged.remoteBytes = std::move(remoteBytes);
    return merged;
}

void BVSyncGate::runPreparation(Preparation prepare, std::function<void(bool storeChanged)> then)
{
    const auto dataFile = BVStore::syncFilePath();
    const std::uint64_t generation = bvStoreGeneration();
    BackgroundWork::run(
        [prepare = std::move(prepare), current = bvstore::sharedDocument(), basedOn = fileIdentity(dataFile),
         dataFile, keptDir = keptRecordsDir(), now = RunLoop::main().now()]() mutable {
            prepare(*current, basedOn, dataFile, keptDir, now);
            current.reset(); // the snapshot's last hold, freed here rather than on the main thread
        },
        [then = std::move(then), generation] { then(bvStoreGeneration() != generation); });
}

BVSyncGatePrepared BVSyncGate::prepareReplacementOf(Json document, const Json& current,
                                                    std::optional<FileIdentity> basedOn,
                                                    const std::filesystem::path& dataFile,
                                                    const std::filesystem::path& keptDir, double now,
                                                    const std::string& callerTag, Keep keep)
{
    return prepareParsed(std::move(document), true, nullptr, current, basedOn, dataFile, keptDir, now,
                         callerTag, keep);
}

void BVSyncGatePrepared::releaseServing()
{
    if (serving) bvstore::releaseOffMainThread(std::make_shared<const Json>(std::move(*serving)));
    serving.reset();
}

BVSyncGateResult BVSyncGate::commitReplacement(BVSyncGatePrepared prepared)
{
    BVSyncGateResult result = std::move(prepared.result);
    if (!prepared.committable) return result;
    auto writeFailed = [&](std::string error) {
        prepared.releaseServing();
        result.outcome = BVSyncGateResult::Outcome::WriteFailed;
        result.error = orWriteError(std::move(error));
        return result;
    };
    // The check, the kept records and the replacement under the data file's lock: a write of
    // another process in between would otherwise be replaced without being kept.
    const bvstore::DocumentLock lock;
    if (!lock.held()) return writeFailed(BVStore::lastWriteError());
    // Saves queued meanwhile land first; the file then is no longer the one compared with.
    BVStore::finishQueuedWrites();
    if (fileIdentity(BVStore::syncFilePath()) != prepared.basedOn) {
        prepared.releaseServing();
        result.outcome = BVSyncGateResult::Outcome::Stale;
        return result;
    }
    bvstore::currentDocument(); // how the data file reads decides whether it is kept aside first
    if (prepared.keptRecords) {
        if (auto error = commitKeptFile(*prepared.keptRecords, prepared.callerTag, prepared.preparedAt,
                                        result.keptFile)) {
            prepared.releaseServing();
            result.outcome = BVSyncGateResult::Outcome::KeepFailed;
            result.error = *error;
            return result;
        }
    }
    if (!prepared.dataFile) return writeFailed(prepared.dataError);
    if (!bvstore::replaceWithStagedSyncDocument(std::move(*prepared.dataFile), std::move(prepared.serving)))
        return writeFailed(BVStore::lastWriteError());
    result.outcome = BVSyncGateResult::Outcome::Replaced;
    return result;
}

BVSyncGateResult BVSyncGate::replaceStore(const std::string& bytes, const std::string& callerTag, Keep keep,
                                          const Json* keptAgainst)
{
    // Another process's write between the comparison and the replacement makes it compare again.
    BVSyncGateResult result;
    for (int attempt = 0; attempt < kPrepareAttempts; ++attempt) {
        const Json& current = bvstore::currentDocument();
        const auto dataFile = BVStore::syncFilePath();
        result = commitReplacement(prepareReplacement(bytes, current, fileIdentity(dataFile), dataFile,
                                                      keptRecordsDir(), RunLoop::main().now(), callerTag,
                                                      keep, keptAgainst));
        if (result.outcome != BVSyncGateResult::Outcome::Stale) return result;
    }
    result.outcome = BVSyncGateResult::Outcome::WriteFailed;
    result.error = kWrittenElsewhere;
    return result;
}
