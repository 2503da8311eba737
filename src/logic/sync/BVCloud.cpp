#include "BVCloud.h"

#include "BVCloudKeys.h"
#include "BVDrive.h"
#include "AppLifecycle.h"
#include "BVStore.h"
#include "BVStoreGeneration.h"
#include "BVStoreDocument.h"
#include "BVSyncBase.h"
#include "BVSyncGate.h"
#include "NotificationCenter.h"
#include "UserDefaults.h"
#include "bv_core.h"

#include <utility>

namespace {

constexpr double kPollSeconds = 30.0;
constexpr double kDebounceSeconds = 2.5;
constexpr double kActivationSeconds = 30.0;
constexpr const char kEmptyDocument[] = R"({"version":2,"invoices":[],"revenues":[]})";
constexpr const char kWipeTag[] = "cloud-wipe";
constexpr const char kRefusedChange[] =
    "Kavoli Cloud không nhận thay đổi vừa rồi — tài khoản của bạn không còn quyền chỉnh sửa. Máy đã lấy lại "
    "dữ liệu trên máy chủ.";
constexpr const char kRefusedChangeKept[] =
    " Thay đổi của bạn được giữ lại trên máy này, trong tệp sync-backups/";

// What a wipe keeps aside is told against the document last agreed with the server: only what
// it lacks or holds changed was never sent. Without one, against the empty store: everything.
const Json* keptAgainst(const std::optional<BVSyncBase>& base)
{
    return base ? &base->document : nullptr;
}

} // namespace

BVCloud& BVCloud::shared()
{
    static BVCloud* instance = new BVCloud(); // lives for the life of the process
    return *instance;
}

void BVCloud::start()
{
    auto& center = NotificationCenter::shared();
    center.removeObserver(this, BVStoreDidChangeNotification);
    center.removeObserver(this, AppDidBecomeActiveNotification);
    center.addObserver(this, BVStoreDidChangeNotification, [this](const std::string&) { storeDidChange(); });
    center.addObserver(this, AppDidBecomeActiveNotification, [this](const std::string&) { appBecameActive(); });
    localDirty_ = UserDefaults::standard().boolForKey(kBVCloudDirtyKey); // unsent changes of the last run
    applySessionEffects();
    if (syncActive()) {
        refreshProfileWithCompletion(nullptr);
        runSyncCycle();
    } else if (keychainToken()) {
        refreshProfileWithCompletion(nullptr); // a pending account, or a half sign-in to complete
    }
}

void BVCloud::appBecameActive()
{
    // A desktop window comes to the front often: at most one round per 30 s of activations.
    const double now = RunLoop::main().now();
    if (lastActivation_ && now - *lastActivation_ < kActivationSeconds) return;
    lastActivation_ = now;
    if (isLoggedIn()) {
        if (!syncActive()) return; // a pending account learns its approval at the next start
        refreshProfileWithCompletion(nullptr);
        runSyncCycle();
    } else if (keychainToken()) {
        refreshProfileWithCompletion(nullptr);
    }
}

bool BVCloud::isLoggedIn() const
{
    return keychainToken() && !username().empty();
}

void BVCloud::applySessionEffects()
{
    const bool loggedIn = isLoggedIn();
    BVDrive::shared().setExternalReadOnly(role() == 2); // role() is 3 when signed out
    BVStore::setActiveSettingsUsername(loggedIn ? std::optional<std::string>(username()) : std::nullopt);
    if (syncActive())
        startPollTimer();
    else
        stopPollTimer();
}

void BVCloud::startPollTimer()
{
    RunLoop::main().post([this] {
        RunLoop::main().cancel(pollTimer_);
        pollTimer_ = RunLoop::main().every(kPollSeconds, [this] { pollFired(); });
    });
}

void BVCloud::pollFired()
{
    // A reader may read: the data answers alone never tell that the owner took the right to write.
    refreshProfile(nullptr, false);
    runSyncCycle();
}

void BVCloud::stopPollTimer()
{
    RunLoop::main().post([this] {
        RunLoop::main().cancel(pollTimer_);
        pollTimer_ = 0;
    });
}

void BVCloud::scheduleDebouncedSync()
{
    RunLoop::main().post([this] {
        RunLoop::main().cancel(debounceTimer_);
        debounceTimer_ = RunLoop::main().after(kDebounceSeconds, [this] {
            debounceTimer_ = 0;
            runSyncCycle();
        });
    });
}

void BVCloud::storeDidChange()
{
    if (!bv_cloud_role_can_write(role())) return; // a writer always has data; signed out is role 3
    dropHeldCopy();
    ++dirtyMarks_;
    setLocalDirty(true);
    scheduleDebouncedSync();
}

void BVCloud::adoptRemoteObject(const std::optional<Json>& object, std::int64_t version)
{
    if (!object) {
        setServerVersion(version);
        return;
    }
    auto document = std::make_shared<Json>(*object);
    if (BVDrive::shared().formIsDirty()) return holdRemoteDocument(std::move(document), version);
    replaceWithServerDocument(std::move(document), version, Replacing::Held);
}

void BVCloud::holdRemoteDocument(std::shared_ptr<Json> document, std::int64_t version)
{
    // The version is taken with the copy: a save of the form meanwhile is then merged with the
    // server's newer document by the next cycle, not sent over it.
    dropHeldCopy();
    pendingRemoteData_ = std::move(document);
    pendingRemoteVersion_ = version;
    notifyStatus();
}

void BVCloud::dropHeldCopy()
{
    bvstore::releaseOffMainThread(std::exchange(pendingRemoteData_, nullptr));
}

void BVCloud::tookServerDocument(std::int64_t version, std::optional<StagedFile> base,
                                 const std::optional<std::filesystem::path>& kept)
{
    const UserDefaults::Batch batch(UserDefaults::standard()); // one write of the engine's state
    // Work of this device that the server refused, or that is no longer sent because the role
    // does not write any more, has just been replaced: said once, with where it went.
    const bool replacedRefusedWork =
        (std::exchange(pushRefused_, false) || localDirty_) && !bv_cloud_role_can_write(role());
    setServerVersion(version);
    BVSyncBaseWriter::cloud().write(BVSyncBaseSource::staged(std::move(base)));
    setLocalDirty(false);
    dropHeldCopy();
    markSyncedNow();
    recordDataOwner();
    noteExchange();
    if (replacedRefusedWork) {
        refusedChangeNotice_ = kRefusedChange;
        if (kept) refusedChangeNotice_ += kRefusedChangeKept + kept->filename().string();
    }
}

std::string BVCloud::takeRefusedChangeNotice()
{
    return std::exchange(refusedChangeNotice_, std::string());
}

void BVCloud::applyPendingRemoteIfPossible()
{
    applyHeldCopy(false);
}

bool BVCloud::applyHeldCopy(bool thenCycle)
{
    if (!pendingRemoteData_ || BVDrive::shared().formIsDirty()) return false;
    if (localDirty_ && bv_cloud_role_can_write(role())) {
        // Unsent work meets the held copy: the next cycle reads the server again and merges.
        dropHeldCopy();
        notifyStatus();
        RunLoop::main().post([this] { runSyncCycle(); });
        return false;
    }
    // From a cycle, the copy goes in as the cycle's first step; its GET follows.
    if (thenCycle) beginFlight();
    replaceWithServerDocument(std::exchange(pendingRemoteData_, nullptr), pendingRemoteVersion_,
                              thenCycle ? Replacing::HeldThenCycle : Replacing::Held);
    notifyStatus();
    return true;
}

bool BVCloud::hasPendingRemoteData() const
{
    return pendingRemoteData_ != nullptr;
}

void BVCloud::wipeLocalStoreInBackground(std::function<void(bool wiped)> done)
{
    // A wipe keeps one account's data from the next; unsent records still go aside first.
    lastWipeError_.clear();
    wipeAttempt(1, session_.ticket(), serverVersion(), std::move(done));
}

void BVCloud::wipeAttempt(int attempt, BVRequestToken::Ticket session, std::int64_t agreedOn,
                          std::function<void(bool)> done)
{
    BVSyncGate::prepareInBackground(
        [basePath = BVSyncBase::path(BVSyncBase::Side::Cloud),
         agreedOn](const Json& current, std::optional<FileIdentity> basedOn,
                   const std::filesystem::path& dataFile, const std::filesystem::path& keptDir, double now) {
            const auto base = BVSyncBase::readOnWorker(basePath, Json(agreedOn));
            return BVSyncGate::prepareReplacement(kEmptyDocument, current, basedOn, dataFile, keptDir, now,
                                                  kWipeTag, BVSyncGate::Keep::Records, keptAgainst(base));
        },
        [this, attempt, session, agreedOn, done = std::move(done)](std::optional<BVSyncGatePrepared> prepared,
                                                                   bool storeChanged) mutable {
            // A sign-in since made its own wipe, or kept the store for the same account.
            if (!session.current()) {
                if (prepared) prepared->releaseServing();
                return done(false);
            }
            BVSyncGateResult result;
            if (prepared)
                result = BVSyncGate::commitReplacement(std::move(*prepared));
            else
                result.outcome =
                    storeChanged ? BVSyncGateResult::Outcome::Stale : BVSyncGateResult::Outcome::Refused;
            if (result.outcome == BVSyncGateResult::Outcome::Stale) {
                if (attempt < BVSyncGate::kPrepareAttempts)
                    return wipeAttempt(attempt + 1, session, agreedOn, std::move(done));
                result.outcome = BVSyncGateResult::Outcome::WriteFailed;
                result.error = BVSyncGate::kWrittenElsewhere;
            }
            done(wiped(result));
        });
}

bool BVCloud::wiped(const BVSyncGateResult& result)
{
    if (!result.replaced()) {
        lastWipeError_ = result.error;
        return false;
    }
    setLocalDirty(false);
    dropHeldCopy();
    exchangedGeneration_.reset();
    return true;
}

void BVCloud::setLocalDirty(bool dirty)
{
    if (dirty != localDirty_ || UserDefaults::standard().boolForKey(kBVCloudDirtyKey) != dirty) {
        if (dirty)
            UserDefaults::standard().set(kBVCloudDirtyKey, true);
        else
            UserDefaults::standard().remove(kBVCloudDirtyKey);
    }
    localDirty_ = dirty;
}

void BVCloud::noteExchange()
{
    exchangedGeneration_ = bvStoreGeneration();
    exchangedVersion_ = serverVersion();
}

std::int64_t BVCloud::serverVersion() const
{
    return UserDefaults::standard().integerForKey(kBVCloudVersionKey);
}

void BVCloud::setServerVersion(std::int64_t version)
{
    UserDefaults::standard().set(kBVCloudVersionKey, version);
    if (version <= 0) BVSyncBaseWriter::cloud().remove(); // nothing agreed any more
}

void BVCloud::markSyncedNow()
{
    UserDefaults::standard().set(kBVCloudLastSyncKey, RunLoop::main().now());
}

void BVCloud::recordDataOwner()
{
    UserDefaults::standard().set(kBVCloudDataOwnerKey, username());
}

void BVCloud::notifyStatus()
{
    NotificationCenter::shared().postAsync(BVCloudStatusChangedNotification);
}

void BVCloud::resetForTesting()
{
    NotificationCenter::shared().removeObserver(this);
    RunLoop::main().cancel(pollTimer_);
    RunLoop::main().cancel(debounceTimer_);
    pollTimer_ = 0;
    debounceTimer_ = 0;
    localDirty_ = false;
    syncInFlight_ = false;
    flight_.beginAnew();
    dirtyMarks_ = 0;
    conflictReruns_ = 0;
    lastActivation_.reset();
    exchangedGeneration_.reset();
    exchangedVersion_ = -1;
    pendingRemoteData_.reset();
    pendingRemoteVersion_ = 0;
    lastNote_.clear();
    pushRefused_ = false;
    refusedChangeNotice_.clear();
}
