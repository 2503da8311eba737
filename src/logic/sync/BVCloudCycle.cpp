// The versioned sync: one cycle reads the server's version and either takes the server's document,
// pushes the device's on the version it last saw, or does nothing; and the push after a Drive
// restore. Unsent work meeting a newer server document is merged with it, record by record.
#include "BVCloud.h"
#include "BVCloudKeys.h"

#include "BVDrive.h"
#include "BVStore.h"
#include "BVStoreDocument.h"
#include "BackgroundWork.h"
#include "BVStoreGeneration.h"
#include "BVSyncBase.h"
#include "BVSyncGate.h"
#include "Files.h"
#include "UserDefaults.h"
#include "bv_core.h"

#include <filesystem>
#include <memory>
#include <string_view>
#include <utility>

namespace {

constexpr int kMaxConflictReruns = 3;
constexpr int kRestoreMaxWaits = 6;
constexpr int kRestoreMaxConflictRetries = 2;
constexpr double kRestoreWaitSeconds = 1.0;
constexpr double kStaleFlightSeconds = 120;

// Same keys and equal values throughout (numbers by value), leaving out the key skip.
bool equalWithout(const Json& a, const Json& b, std::string_view skip)
{
    if (!a.is_object() || !b.is_object()) return a == b;
    std::size_t counted = 0;
    for (auto it = a.begin(); it != a.end(); ++it) {
        if (it.key() == skip) continue;
        ++counted;
        auto other = b.find(it.key());
        if (other == b.end() || !(*it == *other)) return false;
    }
    for (auto it = b.begin(); it != b.end(); ++it)
        if (it.key() != skip) --counted;
    return counted == 0;
}

// What a push sends, made on the worker: the data file's bytes as they are (the agreed base once
// the server has them) and the request body that carries them; none when they are no document.
struct PushBody {
    std::shared_ptr<const std::string> bytes;
    std::string body;
};

std::optional<PushBody> makePushBody(const std::filesystem::path& dataFile, std::int64_t base)
{
    auto bytes = std::make_shared<const std::string>(bvstore::syncBytesAt(dataFile));
    auto object = parseJson(*bytes);
    if (!object || !object->is_object()) return std::nullopt;
    const Json body = {{"baseVersion", base}, {"data", std::move(*object)}};
    return PushBody{std::move(bytes), dumpJson(body)};
}

// The repair step's comparison, made on the worker from the data file as it is on disk.
std::optional<bool> storeEqualsServerCopy(const std::filesystem::path& dataFile, const Json& data, bool canWrite)
{
    auto local = parseJson(bvstore::syncBytesAt(dataFile));
    if (!local || !local->is_object()) return std::nullopt;
    // A reader's own settings entry is seeded locally and never sent: not a difference.
    return canWrite ? *local == data : equalWithout(*local, data, "settingsByUser");
}

// A take of the server's document made ready on the worker: the store's replacement, and the
// agreed base staged beside it from the same bytes (none when there was no data file to copy).
struct ServerTake {
    BVSyncGatePrepared replacement;
    std::optional<StagedFile> agreedBase;

    void releaseServing() { replacement.releaseServing(); }
};

} // namespace

bool BVCloud::localHasData() const
{
    // Read in place: a copy of every record only to count them froze the window on a large store.
    return !BVStore::invoicesView()->empty() || !BVStore::revenuesView()->empty();
}

BVRequestToken::Ticket BVCloud::beginFlight()
{
    syncInFlight_ = true;
    flightSince_ = RunLoop::main().now();
    return flight_.beginAnew();
}

bool BVCloud::abandonStaleFlight()
{
    if (!syncInFlight_) return true;
    if (RunLoop::main().now() - flightSince_ <= kStaleFlightSeconds) return false;
    flight_.beginAnew();
    syncInFlight_ = false;
    return true;
}

void BVCloud::runSyncCycle()
{
    if (!syncActive() || !abandonStaleFlight()) return;
    // The held copy goes in first; the cycle follows once it is in.
    if (pendingRemoteData_ && applyHeldCopy(true)) return;
    const auto flight = beginFlight();
    const auto session = session_.ticket();
    apiRequest("GET", "/api/data", std::nullopt,
               [this, session, flight](std::optional<Json> answer, long status, std::optional<BVCloudError> error) {
                   const bvstore::ReleasedOffMainThread<Json> held{answer ? std::make_shared<Json>(std::move(*answer)) : nullptr};
                   if (!flight.current()) {
                       // Given up as stale: the flag, if set, is a later cycle's.
                   } else if (!session.current() || !syncActive()) {
                       syncInFlight_ = false; // the sign-in changed meanwhile: this answer is not ours
                   } else {
                       handleDataAnswer(held.held, status, error, std::nullopt);
                   }
               });
}

void BVCloud::compareWithServerCopyInBackground(std::shared_ptr<Json> answer, bool canWrite)
{
    const std::uint64_t generation = bvStoreGeneration();
    const auto session = session_.ticket();
    const auto flight = flight_.ticket();
    BackgroundWork::run<std::optional<bool>>(
        [dataFile = BVStore::syncFilePath(), answer, canWrite] {
            return storeEqualsServerCopy(dataFile, *valueForKey(*answer, "data"), canWrite);
        },
        [this, answer, generation, session, flight, canWrite](std::optional<std::optional<bool>> same) mutable {
            const bvstore::ReleasedOffMainThread<Json> held{std::move(answer)};
            if (!flight.current()) return; // given up as stale meanwhile
            if (!session.current() || !syncActive()) {
                syncInFlight_ = false;
                return;
            }
            if (!same) { // could not be compared (a document too large to hold twice): the next poll tries again
                syncInFlight_ = false;
                return;
            }
            const bool stillCanWrite = bv_cloud_role_can_write(role()) != 0;
            // Compared with the store as it was: a change since is decided anew.
            if (bvStoreGeneration() != generation || stillCanWrite != canWrite)
                return handleDataAnswer(held.held, 200, std::nullopt, std::nullopt);
            handleDataAnswer(held.held, 200, std::nullopt, RepairVerdict{same->has_value(), same->value_or(false)});
        });
}

void BVCloud::handleDataAnswer(const std::shared_ptr<Json>& answer, long status,
                               const std::optional<BVCloudError>& error, std::optional<RepairVerdict> verdict)
{
    if (status == 401) {
        syncInFlight_ = false;
        confirmSessionAfterDataAuthFailure();
        return;
    }
    if (status == 403) {
        syncInFlight_ = false;
        refreshProfileWithCompletion(nullptr); // the role may have changed
        return;
    }
    if (error || !answer) {
        syncInFlight_ = false;
        return;
    }
    const std::int64_t version = bvCloudReadVersion(*answer);
    const Json* data = valueForKey(*answer, "data");
    const bool hasDocument = data && data->is_object();
    // A device that may not write never pushes: its unsent changes do not count, the gate keeps them.
    const bool canWrite = bv_cloud_role_can_write(role()) != 0;
    const bool dirty = localDirty_ && canWrite;

    // Repair: the same version without unsent changes must be the server's document. Skipped while
    // the store has not changed since the last exchange of this version.
    if (!dirty && version == serverVersion() && hasDocument) {
        const bool unchanged = exchangedGeneration_ && *exchangedGeneration_ == bvStoreGeneration() &&
                               exchangedVersion_ == version;
        if (!unchanged) {
            // The store's parse and the comparison of two whole documents are the worker's.
            if (!verdict) return compareWithServerCopyInBackground(answer, canWrite);
            if (verdict->localIsDocument) {
                if (!verdict->same) return takeServerDocument(answer, version);
                noteExchange();
            }
        }
    }

    const bool hasData = version <= 0 && canWrite && localHasData();
    const int action = bv_cloud_sync_action(version, serverVersion(), dirty ? 1 : 0, hasData ? 1 : 0);
    if (action == 1) {
        // Unsent work is merged with the server's newer document and the result pushed on its
        // version, so that both devices' records meet; held back like a take while the form has
        // unsaved edits, and taken whole, as before, when nothing agreed is known to merge on.
        if (dirty && hasDocument && !BVDrive::shared().formIsDirty()) return mergeUnsentWith(answer, version);
        return takeServerDocument(answer, version);
    }
    if (action == 2 || action == 3) return pushThenFinishCycle(action == 2 ? serverVersion() : 0);
    syncInFlight_ = false;
    conflictReruns_ = 0;
}

void BVCloud::takeServerDocument(const std::shared_ptr<Json>& answer, std::int64_t version)
{
    const Json* data = valueForKey(*answer, "data");
    if (!data || !data->is_object()) {
        // Only the version moves: nothing to parse or write.
        syncInFlight_ = false;
        conflictReruns_ = 0;
        adoptRemoteObject(std::nullopt, version);
        return;
    }
    // The answer is this cycle's alone: its document is moved out of it, not copied.
    auto document = std::make_shared<Json>(std::exchange((*answer)["data"], Json()));
    if (BVDrive::shared().formIsDirty()) {
        syncInFlight_ = false;
        conflictReruns_ = 0;
        holdRemoteDocument(std::move(document), version);
        return;
    }
    replaceWithServerDocument(std::move(document), version, Replacing::Take);
}

void BVCloud::replaceWithServerDocument(std::shared_ptr<Json> document, std::int64_t version, Replacing how)
{
    // The document is compared with the store, encoded once and written beside it on the worker;
    // the flight lasts until the main thread swaps it in.
    const auto session = session_.ticket();
    const auto flight = flight_.ticket();
    BVSyncGate::prepareInBackground(
        [document = std::move(document), basePath = BVSyncBase::path(BVSyncBase::Side::Cloud), version](
            const Json& current, std::optional<FileIdentity> basedOn, const std::filesystem::path& dataFile,
            const std::filesystem::path& keptDir, double now) mutable {
            // The document is the worker's alone now: it is moved out and becomes the store's.
            Json incoming = std::move(*document);
            document.reset();
            ServerTake take{BVSyncGate::prepareReplacementOf(std::move(incoming), current, basedOn, dataFile,
                                                             keptDir, now, "cloud")};
            const BVSyncGatePrepared& replacement = take.replacement;
            if (replacement.committable && replacement.dataFile)
                take.agreedBase =
                    BVSyncBase::stageOnWorker(basePath, Json(version), replacement.dataFile->stagedPath());
            return take;
        },
        [this, version, session, flight, how](std::optional<ServerTake> prepared, bool storeChanged) {
            auto dropped = [&] {
                if (prepared) prepared->releaseServing();
            };
            // A held copy applied outside a cycle leaves the flight alone: a cycle under way meanwhile
            // finds the store changed, or this commit finds it changed, and decides again.
            if (how != Replacing::Held) {
                if (!flight.current()) return dropped(); // given up as stale meanwhile
                syncInFlight_ = false;
                conflictReruns_ = 0;
            }
            // A held copy is applied whatever the sign-in allows now, as when it was held; a change
            // of sign-in drops either.
            if (!session.current() || (how == Replacing::Take && !syncActive())) return dropped();
            // A local save or another replacement since: the cycle decides again on what holds now.
            if (storeChanged) return runSyncCycle();
            if (!prepared) return notifyStatus(); // too large to take: nothing changed, the next cycle tries again
            {
                // The store's write stamp and the engine's state go to the settings file in one write.
                const UserDefaults::Batch batch(UserDefaults::standard());
                auto base = std::move(prepared->agreedBase);
                const BVSyncGateResult result = BVSyncGate::commitReplacement(std::move(prepared->replacement));
                if (result.outcome == BVSyncGateResult::Outcome::Stale) return runSyncCycle();
                if (result.replaced()) {
                    tookServerDocument(version, std::move(base), result.keptFile);
                    lastNote_ = kBVCloudTookServerCopyNote;
                }
            }
            notifyStatus();
            if (how == Replacing::HeldThenCycle) runSyncCycle();
        });
}

void BVCloud::pushThenFinishCycle(std::int64_t base)
{
    pushWithBase(base, [this, flight = flight_.ticket()](bool ok, bool retry) {
        if (!flight.current()) return; // given up as stale meanwhile
        syncInFlight_ = false;
        if (retry && conflictReruns_ < kMaxConflictReruns) {
            ++conflictReruns_;
            runSyncCycle(); // reads the newer version and merges with the server's document
        } else {
            conflictReruns_ = 0; // a storm of conflicts waits for the next poll or debounce
            if (ok && localDirty_) scheduleDebouncedSync();
        }
        notifyStatus();
    });
}

void BVCloud::pushWithBase(std::int64_t base, PushCompletion completion)
{
    if (!bv_cloud_role_can_write(role())) return completion(false, false); // the server would refuse it
    // The store a Drive pull replaces meanwhile is not what was sent: the exchange is noted only
    // for the generation whose bytes went out, so the next cycle's repair compares again. The
    // generation is read before the worker reads the bytes: a change in between only makes the
    // exchange go unnoted (and the push, its dirty mark moved, come again).
    const std::uint64_t sentGeneration = bvStoreGeneration();
    const std::uint64_t marks = dirtyMarks_;
    const auto session = session_.ticket();
    const auto flight = flight_.ticket();
    // Reading, parsing and encoding the whole document are the worker's.
    BackgroundWork::run<std::optional<PushBody>>(
        [dataFile = BVStore::syncFilePath(), base] { return makePushBody(dataFile, base); },
        [this, marks, session, flight, sentGeneration, completion](std::optional<std::optional<PushBody>> made) {
            if (!session.current() || !flight.current()) return completion(false, false);
            if (!made || !*made) return completion(false, false);
            auto bytes = std::move((*made)->bytes); // the bytes sent become the agreed base once the server has them
            sendPush(std::move((*made)->body), std::move(bytes), marks, sentGeneration, completion);
        });
}

void BVCloud::sendPush(std::string body, std::shared_ptr<const std::string> bytes, std::uint64_t marks,
                       std::uint64_t sentGeneration, PushCompletion completion)
{
    const auto session = session_.ticket();
    const auto flight = flight_.ticket();
    apiRequestWithBytes("PUT", "/api/data", std::move(body),
               [this, marks, session, flight, bytes, sentGeneration, completion](
                   std::optional<Json> answer, long status, std::optional<BVCloudError> error) {
                   if (!session.current() || !flight.current()) return completion(false, false);
                   if (status == 401) {
                       confirmSessionAfterDataAuthFailure();
                       return completion(false, false);
                   }
                   if (status == 409) return completion(false, true);
                   if (status == 403) {
                       pushRefused_ = true; // told once the server's copy has replaced it
                       refreshProfileWithCompletion(nullptr);
                       return completion(false, false);
                   }
                   if (error || !answer) return completion(false, false);
                   pushRefused_ = false;
                   setServerVersion(bvCloudReadVersion(*answer));
                   if (serverVersion() > 0)
                       BVSyncBaseWriter::cloud().write(BVSyncBaseSource::bytes(serverVersion(), bytes));
                   // A change made while the PUT was in flight stays unsent.
                   if (dirtyMarks_ == marks) {
                       setLocalDirty(false);
                       if (bvStoreGeneration() == sentGeneration) noteExchange();
                   }
                   markSyncedNow();
                   recordDataOwner();
                   completion(true, false);
               });
}

void BVCloud::pushLocalStoreAfterDriveRestoreWithCompletion(Completion completion)
{
    if (!syncActive()) {
        if (completion) completion(false, std::string("Tài khoản Cloud hiện tại chưa có quyền đồng bộ dữ liệu."));
        return;
    }
    setLocalDirty(true); // the restore replaced the store without a change notification
    exchangedGeneration_.reset();
    pushRestoredAttempt(0, std::move(completion));
}

void BVCloud::pushRestoredAttempt(int attempt, Completion completion)
{
    auto finish = [completion](bool ok, std::optional<std::string> message) {
        if (completion) completion(ok, std::move(message));
    };
    if (!abandonStaleFlight()) {
        if (attempt >= kRestoreMaxWaits)
            return finish(false, std::string("Cloud đang bận đồng bộ — bản khôi phục đã nằm trên máy và sẽ tự được "
                                             "đẩy lên ở chu kỳ kế tiếp."));
        RunLoop::main().after(kRestoreWaitSeconds,
                              [this, attempt, completion] { pushRestoredAttempt(attempt + 1, completion); });
        return;
    }
    const auto flight = beginFlight();
    const auto session = session_.ticket();
    apiRequest(
        "GET", "/api/data", std::nullopt,
        [this, attempt, session, flight, completion, finish](std::optional<Json> answer, long status,
                                                             std::optional<BVCloudError> error) {
            if (!session.current() || !flight.current()) {
                if (flight.current()) syncInFlight_ = false; // given up as stale: the flag is a later one's
                return finish(false, std::string("Chưa đẩy được bản khôi phục lên Cloud — dữ liệu đã nằm trên "
                                                 "máy, app sẽ tự thử lại."));
            }
            if (status == 401) {
                syncInFlight_ = false;
                confirmSessionAfterDataAuthFailure();
                return finish(false, std::string("Phiên đăng nhập Cloud bị từ chối — hãy đăng nhập lại rồi khôi phục "
                                                 "lại nếu cần."));
            }
            if (error || !answer) {
                syncInFlight_ = false;
                return finish(false, std::string("Không đọc được trạng thái máy chủ Cloud — bản khôi phục đã nằm "
                                                 "trên máy, app sẽ tự đẩy lên sau."));
            }
            setServerVersion(bvCloudReadVersion(*answer));
            // Should this push fail and the server move on, the next cycle merges the restored
            // document with the newer one instead of dropping it: the server's document of this
            // version is what the restore is told against.
            const Json* data = valueForKey(*answer, "data");
            if (data && data->is_object() && serverVersion() > 0)
                BVSyncBaseWriter::cloud().write(BVSyncBaseSource::encoded(
                    serverVersion(), std::make_shared<const Json>(std::move(*answer)), "data"));
            pushWithBase(serverVersion(), [this, attempt, flight, completion, finish](bool ok, bool retry) {
                if (!flight.current())
                    return finish(false, std::string("Chưa đẩy được bản khôi phục lên Cloud — dữ liệu đã nằm trên "
                                                     "máy, app sẽ tự thử lại."));
                syncInFlight_ = false;
                if (ok) {
                    notifyStatus();
                    return finish(true, std::nullopt);
                }
                if (retry && attempt < kRestoreMaxConflictRetries) return pushRestoredAttempt(attempt + 1, completion);
                notifyStatus();
                finish(false, retry ? std::string("Cloud vừa nhận thay đổi từ máy khác — bản khôi phục đã nằm trên "
                                                  "máy, mở lại app để đồng bộ tiếp.")
                                    : std::string("Chưa đẩy được bản khôi phục lên Cloud — dữ liệu đã nằm trên máy, "
                                                  "app sẽ tự thử lại."));
            });
        });
}
