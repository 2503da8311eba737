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

void BVDrive::holdOrApplyRemoteData(std::string bytes, std::optional<double> mtime,
                                    const std::optional<std::string>& fileId, std::function<void()> done,
                                    BVDriveVersion version)
{
    if (bytes.empty()) {
        if (done) done();
        return;
    }
    if (formIsDirty()) {
        // At most one copy waits; a newer download replaces it.
        pendingRemoteData_ = std::make_shared<const std::string>(std::move(bytes));
        pendingRemoteMtime_ = mtime;
        pendingRemoteFileId_ = fileId;
        pendingRemoteVersion_ = std::move(version);
        notifyStatus();
        if (done) done();
        return;
    }
    applyRemoteData(
        std::move(bytes), mtime, fileId,
        [done](bool) {
            if (done) done();
        },
        std::move(version));
}

void BVDrive::applyRemoteData(std::string bytes, std::optional<double> mtime,
                              const std::optional<std::string>& fileId, std::function<void(bool taken)> done,
                              BVDriveVersion version)
{
    takeRemoteDocument(std::make_shared<const std::string>(std::move(bytes)), mtime, fileId,
                       std::move(version), TakeMode::MergeOrReplace, [done](const DriveTaken& taken) {
                           if (done) done(taken.result.replaced());
                       });
}

void BVDrive::applyPendingRemoteIfPossible(std::function<void()> done)
{
    auto finished = [done] {
        if (done) done();
    };
    if (!pendingRemoteData_ || formIsDirty()) return finished();
    if (pendingRemoteFileId_ != fileInUse()) {
        // Taken from a file no longer in use: applied now it would go up into the file in use.
        dropPendingRemote();
        notifyStatus();
        return finished();
    }
    // A job of its own: no upload or check runs while the copy is taken in.
    resetStaleDriveOpIfNeeded();
    if (driveBusy()) {
        return enqueueDriveOp([this, done] {
            applyPendingRemoteIfPossible(done);
            if (!driveBusy()) drainDriveOpQueue(); // nothing to take any more: the next job goes
        });
    }
    const auto generation = beginDriveOp(2);
    // A successful apply drops the held fields; a refused copy stays held.
    takeRemoteDocument(pendingRemoteData_, pendingRemoteMtime_, pendingRemoteFileId_, pendingRemoteVersion_,
                       TakeMode::MergeOrReplace, [this, generation, finished](const DriveTaken&) {
                           endDriveOp(generation);
                           finished();
                       });
}

bool BVDrive::hasPendingRemoteData() const
{
    return pendingRemoteData_ != nullptr;
}

void BVDrive::dropPendingRemote()
{
    pendingRemoteData_.reset();
    pendingRemoteMtime_.reset();
    pendingRemoteFileId_.reset();
    pendingRemoteVersion_ = {};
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
    refusedRemote_.reset();
}
