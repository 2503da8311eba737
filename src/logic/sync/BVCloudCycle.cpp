// The versioned sync: one cycle reads the server's version and either takes the server's document,
// pushes the device's on the version it last saw, or does nothing; and the push after a Drive
// restore. Unsent work meeting a newer server document is merged with it, record by record.
#include "BVCloud.h"

#include "BVDrive.h"
#include "BVStore.h"
#include "BVStoreGeneration.h"
#include "BVSyncBase.h"
#include "bv_core.h"

#include <memory>
#include <string_view>
#include <thread>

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

// A whole document read from the server takes as long to free as a good part of its parse: an
// answer the cycle no longer needs is freed on a thread of its own, not on the main thread.
void releaseOffMainThread(std::optional<Json>&& answer)
{
    if (!answer) return;
    std::thread([doomed = std::move(answer)]() mutable { doomed.reset(); }).detach();
}

} // namespace

bool BVCloud::localHasData() const
{
    return BVStore::loadInvoices().size() + BVStore::loadRevenues().size() > 0;
}

std::optional<Json> BVCloud::localStoreJSONObject() const
{
    auto parsed = parseJson(BVStore::syncFileData());
    if (!parsed || !parsed->is_object()) return std::nullopt;
    return parsed;
}

std::uint64_t BVCloud::beginFlight()
{
    syncInFlight_ = true;
    flightSince_ = RunLoop::main().now();
    return ++flight_;
}

bool BVCloud::abandonStaleFlight()
{
    if (!syncInFlight_) return true;
    if (RunLoop::main().now() - flightSince_ <= kStaleFlightSeconds) return false;
    ++flight_;
    syncInFlight_ = false;
    return true;
}

void BVCloud::runSyncCycle()
{
    if (!syncActive() || !abandonStaleFlight()) return;
    if (pendingRemoteData_) applyPendingRemoteIfPossible();
    const std::uint64_t flight = beginFlight();
    const std::uint64_t session = session_;
    apiRequest("GET", "/api/data", std::nullopt,
               [this, session, flight](std::optional<Json> answer, long status, std::optional<BVCloudError> error) {
                   if (flight != flight_) {
                       // Given up as stale: the flag, if set, is a later cycle's.
                   } else if (session != session_ || !syncActive()) {
                       syncInFlight_ = false; // the sign-in changed meanwhile: this answer is not ours
                   } else {
                       handleDataAnswer(answer, status, error);
                   }
                   releaseOffMainThread(std::move(answer));
               });
}

void BVCloud::handleDataAnswer(const std::optional<Json>& answer, long status,
                               const std::optional<BVCloudError>& error)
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
            if (auto local = localStoreJSONObject()) {
                // A reader's own settings entry is seeded locally and never sent: not a difference.
                const bool same = canWrite ? *local == *data : equalWithout(*local, *data, "settingsByUser");
                if (!same) {
                    syncInFlight_ = false;
                    conflictReruns_ = 0;
                    adoptRemoteObject(*data, version);
                    return;
                }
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
        if (dirty && hasDocument && !BVDrive::shared().formIsDirty()) {
            const MergeOutcome merged = mergeUnsentWith(*data, version);
            if (merged == MergeOutcome::Merged && localDirty_) return pushThenFinishCycle(serverVersion());
            if (merged != MergeOutcome::NoBase) {
                syncInFlight_ = false;
                if (merged == MergeOutcome::Merged) conflictReruns_ = 0;
                notifyStatus();
                return;
            }
        }
        syncInFlight_ = false;
        conflictReruns_ = 0;
        adoptRemoteObject(hasDocument ? std::optional<Json>(*data) : std::nullopt, version);
        return;
    }
    if (action == 2 || action == 3) return pushThenFinishCycle(action == 2 ? serverVersion() : 0);
    syncInFlight_ = false;
    conflictReruns_ = 0;
}

void BVCloud::pushThenFinishCycle(std::int64_t base)
{
    pushWithBase(base, [this, flight = flight_](bool ok, bool retry) {
        if (flight != flight_) return; // given up as stale meanwhile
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
    // The bytes sent become the agreed base once the server has them.
    auto bytes = std::make_shared<const std::string>(BVStore::syncFileData());
    // The store a Drive pull replaces meanwhile is not what was sent: the exchange is noted only
    // for the generation whose bytes went out, so the next cycle's repair compares again.
    const std::uint64_t sentGeneration = bvStoreGeneration();
    auto object = parseJson(*bytes);
    if (!object || !object->is_object()) return completion(false, false);
    const std::uint64_t marks = dirtyMarks_;
    const std::uint64_t session = session_;
    const std::uint64_t flight = flight_;
    Json body = {{"baseVersion", base}, {"data", std::move(*object)}};
    apiRequest("PUT", "/api/data", body,
               [this, marks, session, flight, bytes, sentGeneration, completion](
                   std::optional<Json> answer, long status, std::optional<BVCloudError> error) {
                   if (session != session_ || flight != flight_) return completion(false, false);
                   if (status == 401) {
                       confirmSessionAfterDataAuthFailure();
                       return completion(false, false);
                   }
                   if (status == 409) return completion(false, true);
                   if (status == 403) {
                       refreshProfileWithCompletion(nullptr);
                       return completion(false, false);
                   }
                   if (error || !answer) return completion(false, false);
                   setServerVersion(bvCloudReadVersion(*answer));
                   if (serverVersion() > 0) BVSyncBase::write(BVSyncBase::Side::Cloud, serverVersion(), *bytes);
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
    const std::uint64_t flight = beginFlight();
    const std::uint64_t session = session_;
    apiRequest(
        "GET", "/api/data", std::nullopt,
        [this, attempt, session, flight, completion, finish](std::optional<Json> answer, long status,
                                                             std::optional<BVCloudError> error) {
            if (session != session_ || flight != flight_) {
                if (flight == flight_) syncInFlight_ = false; // given up as stale: the flag is a later one's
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
                BVSyncBase::write(BVSyncBase::Side::Cloud, serverVersion(), dumpJson(*data));
            pushWithBase(serverVersion(), [this, attempt, flight, completion, finish](bool ok, bool retry) {
                if (flight != flight_)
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
