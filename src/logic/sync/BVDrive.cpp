#include "BVDrive.h"

#include "AppLifecycle.h"
#include "BVDriveKeys.h"
#include "BVSyncBase.h"
#include "BVSyncGate.h"
#include "BVStore.h"
#include "Dates.h"
#include "NotificationCenter.h"
#include "RunLoop.h"
#include "SecretStore.h"
#include "SyncSettings.h"
#include "UserDefaults.h"

namespace {

// A stored date: seconds since 1970 when above 0, else none.
std::optional<double> positiveDate(const char* key)
{
    double v = UserDefaults::standard().doubleForKey(key);
    if (v > 0) return v;
    return std::nullopt;
}

} // namespace

BVDrive& BVDrive::shared()
{
    static BVDrive* instance = new BVDrive(); // lives for the life of the process
    return *instance;
}

void BVDrive::start()
{
    auto& center = NotificationCenter::shared();
    center.removeObserver(this, BVStoreDidChangeNotification);
    center.removeObserver(this, AppDidBecomeActiveNotification);
    center.addObserver(this, BVStoreDidChangeNotification, [this](const std::string&) { storeDidChange(); });
    center.addObserver(this, AppDidBecomeActiveNotification, [this](const std::string&) { appBecameActive(); });
    if (!isSignedIn()) return;
    if (hasPendingUpload() && !readOnly()) scheduleUpload();
    pullIfRemoteNewer(); // skipped while changes are pending
    startPollTimer();
    syncRevenuePhotos();
}

bool BVDrive::isSignedIn() const
{
    auto token = SecretStore::shared().get(SyncSettings::driveSecretService(), kBVDriveRefreshTokenAccount);
    return token && !token->empty();
}

std::optional<std::string> BVDrive::accountEmail() const
{
    return UserDefaults::standard().stringForKey(kBVDriveEmailKey);
}

bool BVDrive::readOnly() const
{
    return externalReadOnly_ || sharedRole() == 2; // the role is -1 outside shared mode
}

void BVDrive::setExternalReadOnly(bool readOnly)
{
    externalReadOnly_ = readOnly;
}

std::string BVDrive::sharedFileId() const
{
    return UserDefaults::standard().stringForKey(kBVDriveSharedFileIdKey).value_or(std::string());
}

bool BVDrive::sharedMode() const
{
    return !sharedFileId().empty();
}

int BVDrive::sharedRole() const
{
    if (!sharedMode()) return -1;
    return static_cast<int>(UserDefaults::standard().integerForKey(kBVDriveSharedRoleKey));
}

std::optional<std::string> BVDrive::sharedOwnerEmail() const
{
    if (!sharedMode() || UserDefaults::standard().boolForKey(kBVDriveSharedMineKey)) return std::nullopt;
    return UserDefaults::standard().stringForKey(kBVDriveSharedOwnerEmailKey);
}

void BVDrive::setFormDirtyChecker(FormDirtyChecker checker)
{
    formDirtyChecker_ = std::move(checker);
}

BVDrive::FormDirtyChecker BVDrive::formDirtyChecker() const
{
    return formDirtyChecker_;
}

bool BVDrive::formIsDirty() const
{
    return formDirtyChecker_ && formDirtyChecker_();
}

void BVDrive::holdOrApplyRemoteData(const std::string& bytes, std::optional<double> mtime,
                                    const std::optional<std::string>& fileId)
{
    if (bytes.empty()) return;
    if (formIsDirty()) {
        // At most one copy waits; a newer download replaces it.
        pendingRemoteData_ = bytes;
        pendingRemoteMtime_ = mtime;
        pendingRemoteFileId_ = fileId;
        notifyStatus();
        return;
    }
    applyRemoteData(bytes, mtime, fileId);
}

bool BVDrive::applyRemoteData(const std::string& bytes, std::optional<double> mtime,
                              const std::optional<std::string>& fileId)
{
    return storeRemoteDocument(bytes, mtime, fileId).replaced();
}

BVSyncGateResult BVDrive::storeRemoteDocument(const std::string& bytes, std::optional<double> mtime,
                                              const std::optional<std::string>& fileId)
{
    if (bytes.empty()) return {};
    // The own backup after someone else's file: the edits made here since come along.
    const bool ownPull = mustPullOwnBackupFirst();
    if (!ownPull && hasPendingUpload() && !readOnly()) {
        // Local work not yet uploaded meets the remote copy: merged, and the result goes up.
        bool keepsLocalWork = false;
        if (auto merged = mergePendingWith(bytes, mtime, fileId, keepsLocalWork)) {
            if (merged->replaced() && keepsLocalWork) scheduleUpload();
            return *merged;
        }
    }
    bool carried = false;
    const auto result =
        BVSyncGate::replaceStore(ownPull ? ownBackupWithLocalEdits(bytes, carried) : bytes, "check");
    if (!result.replaced()) return result;
    if (fileId) BVSyncBase::write(BVSyncBase::Side::Drive, *fileId, bytes);
    markSyncedNow();
    if (mtime) setKnownRemoteMtime(mtime, fileId);
    dropPendingRemote();
    if (ownPull) {
        ownBackupPulled();
        if (carried) {
            setPending(true);
            scheduleUpload();
        }
    }
    NotificationCenter::shared().post(BVDriveDidPullRemoteNotification); // markSyncedNow announced the status
    return result;
}

void BVDrive::applyPendingRemoteIfPossible()
{
    if (!pendingRemoteData_ || formIsDirty()) return;
    if (pendingRemoteFileId_ != fileInUse()) {
        // Taken from a file no longer in use: applied now it would go up into the file in use.
        dropPendingRemote();
        notifyStatus();
        return;
    }
    // Copies: a successful apply drops the held fields.
    std::string bytes = *pendingRemoteData_;
    auto mtime = pendingRemoteMtime_;
    auto fileId = pendingRemoteFileId_;
    applyRemoteData(bytes, mtime, fileId);
}

bool BVDrive::hasPendingRemoteData() const
{
    return pendingRemoteData_.has_value();
}

void BVDrive::dropPendingRemote()
{
    pendingRemoteData_.reset();
    pendingRemoteMtime_.reset();
    pendingRemoteFileId_.reset();
}

void BVDrive::storeDidChange()
{
    if (!isSignedIn() || readOnly()) return;
    if (pendingRemoteData_) {
        // The local write wins: the device's document goes up over the remote one.
        dropPendingRemote();
    }
    setPending(true); // announces the status
    scheduleUpload();
}

bool BVDrive::hasPendingUpload() const
{
    return UserDefaults::standard().boolForKey(kBVDrivePendingKey);
}

void BVDrive::setPending(bool pending)
{
    // Every store write lands here: the settings file is rewritten only when the flag changes.
    if (hasPendingUpload() != pending) UserDefaults::standard().set(kBVDrivePendingKey, pending);
    notifyStatus();
}

std::optional<double> BVDrive::lastSyncDate() const
{
    return positiveDate(kBVDriveLastSyncKey);
}

void BVDrive::markSyncedNow()
{
    UserDefaults::standard().set(kBVDriveLastSyncKey, RunLoop::main().now());
    setPending(false);
    syncRevenuePhotos();
}

std::optional<double> BVDrive::knownRemoteMtime() const
{
    if (auto known = positiveDate(kBVDriveRemoteMtimeKnownKey)) return known;
    return lastSyncDate();
}

std::optional<double> BVDrive::knownRemoteMtimeForFile(const std::optional<std::string>& fileId) const
{
    if (fileId) {
        auto knownFile = UserDefaults::standard().stringForKey(kBVDriveRemoteMtimeFileKey);
        if (!UserDefaults::standard().hasStoredValue(kBVDriveRemoteMtimeFileKey) || knownFile == *fileId)
            return knownRemoteMtime();
    }
    return lastSyncDate();
}

void BVDrive::setKnownRemoteMtime(std::optional<double> mtime, const std::optional<std::string>& fileId)
{
    if (!mtime) return;
    UserDefaults::standard().set(kBVDriveRemoteMtimeKnownKey, *mtime);
    if (fileId) UserDefaults::standard().set(kBVDriveRemoteMtimeFileKey, *fileId);
}

std::string BVDrive::statusText() const
{
    if (!isSignedIn()) return "Chưa đăng nhập Google";

    auto email = accountEmail();
    std::string text = "Đã đăng nhập" + (email ? ": " + *email : std::string());

    if (auto last = lastSyncDate())
        text += "\nĐồng bộ gần nhất: " + formatDate(*last, "HH:mm") + " " + formatDate(*last, "dd/MM/yyyy");
    else
        text += "\nChưa đồng bộ lần nào";

    if (hasPendingUpload()) text += "\nCó thay đổi đang chờ đồng bộ";

    if (!sharedMode()) {
        text += "\nChế độ: Riêng tư (chỉ mình bạn)";
    } else if (UserDefaults::standard().boolForKey(kBVDriveSharedMineKey)) {
        text += "\nChế độ: Đang chia sẻ dữ liệu của bạn (Chủ dữ liệu)";
    } else {
        text += "\nChế độ: Đang xem dữ liệu của " + sharedOwnerEmail().value_or("người khác");
        text += sharedRole() == 2 ? "\nQuyền: Người xem — chỉ xem & xuất, không sửa"
                                  : "\nQuyền: Người chỉnh sửa — sửa được như chủ";
    }
    return text;
}

void BVDrive::notifyStatus()
{
    NotificationCenter::shared().postAsync(BVDriveStatusChangedNotification);
}

void BVDrive::resetForTesting()
{
    NotificationCenter::shared().removeObserver(this);
    externalReadOnly_ = false;
    formDirtyChecker_ = nullptr;
    dropPendingRemote();
    stopPollTimer();
    if (debounceTimer_) RunLoop::main().cancel(debounceTimer_);
    debounceTimer_ = 0;
    forgetJobs();
    lastActivationCheck_.reset();
    photoUploadsQueued_.clear();
}
