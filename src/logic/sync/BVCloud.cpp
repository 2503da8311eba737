#include "BVCloud.h"

#include "BVCloudKeys.h"
#include "BVDrive.h"
#include "BVSyncGate.h"
#include "BVStore.h"
#include "NotificationCenter.h"
#include "SecretStore.h"
#include "SyncSettings.h"
#include "UserDefaults.h"
#include "bv_core.h"

namespace {

constexpr double kPollSeconds = 30.0;
constexpr double kDebounceSeconds = 2.5;
constexpr const char kEmptyDocument[] = R"({"version":2,"invoices":[],"revenues":[]})";
constexpr const char kTookServerCopyNote[] = "Đã đồng bộ bản mới nhất từ máy chủ";

UserDefaults& defaults()
{
    return UserDefaults::standard();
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
    center.addObserver(this, BVStoreDidChangeNotification, [this](const std::string&) { storeDidChange(); });
    applySessionEffects();
}

bool BVCloud::isLoggedIn() const
{
    auto token = SecretStore::shared().get(SyncSettings::cloudSecretService(), kBVCloudApiTokenAccount);
    return token && !token->empty() && !username().empty();
}

int BVCloud::role() const
{
    if (!isLoggedIn()) return 3;
    auto text = defaults().stringForKey(kBVCloudRoleKey);
    return bv_cloud_role_code(text ? text->c_str() : nullptr);
}

bool BVCloud::syncActive() const
{
    return bv_cloud_role_allows_data(role()) != 0; // role() is 3, no data, when signed out
}

std::string BVCloud::username() const
{
    return defaults().stringForKey(kBVCloudUsernameKey).value_or(std::string());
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
        pollTimer_ = RunLoop::main().every(kPollSeconds, [this] { runSyncCycle(); });
    });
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

void BVCloud::runSyncCycle()
{
    if (!syncActive()) return;
    if (pendingRemoteData_) applyPendingRemoteIfPossible();
}

void BVCloud::storeDidChange()
{
    if (!bv_cloud_role_can_write(role())) return; // a writer always has data; signed out is role 3
    pendingRemoteData_.reset();
    localDirty_ = true;
    scheduleDebouncedSync();
}

void BVCloud::adoptRemoteObject(const std::optional<Json>& object, std::int64_t version)
{
    if (!object) {
        setServerVersion(version);
        return;
    }
    if (BVDrive::shared().formIsDirty()) {
        // The version is taken now, so a later save of the form is sent on the server's newest one.
        pendingRemoteData_ = dumpJson(*object);
        setServerVersion(version);
        notifyStatus();
        return;
    }
    if (adoptServerJSONObject(*object, version)) lastNote_ = kTookServerCopyNote;
    notifyStatus();
}

bool BVCloud::adoptServerJSONObject(const Json& object, std::int64_t version)
{
    if (!BVSyncGate::replaceStore(dumpJson(object), "cloud").replaced()) return false;
    setServerVersion(version);
    localDirty_ = false;
    pendingRemoteData_.reset();
    markSyncedNow();
    recordDataOwner();
    return true;
}

void BVCloud::applyPendingRemoteIfPossible()
{
    if (!pendingRemoteData_ || BVDrive::shared().formIsDirty()) return;
    if (BVSyncGate::replaceStore(*pendingRemoteData_, "cloud").replaced()) {
        localDirty_ = false;
        markSyncedNow();
        recordDataOwner();
        lastNote_ = kTookServerCopyNote;
    }
    pendingRemoteData_.reset();
    notifyStatus();
}

bool BVCloud::hasPendingRemoteData() const
{
    return pendingRemoteData_.has_value();
}

bool BVCloud::wipeLocalStore()
{
    // Records go aside like any replacement's until the wipes say when nothing needs keeping.
    bool wiped = BVSyncGate::replaceStore(kEmptyDocument, "cloud-wipe").replaced();
    localDirty_ = false;
    pendingRemoteData_.reset();
    return wiped;
}

std::int64_t BVCloud::serverVersion() const
{
    return defaults().integerForKey(kBVCloudVersionKey);
}

void BVCloud::setServerVersion(std::int64_t version)
{
    defaults().set(kBVCloudVersionKey, version);
}

void BVCloud::markSyncedNow()
{
    defaults().set(kBVCloudLastSyncKey, RunLoop::main().now());
}

void BVCloud::recordDataOwner()
{
    defaults().set(kBVCloudDataOwnerKey, username());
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
    pendingRemoteData_.reset();
    lastNote_.clear();
}
