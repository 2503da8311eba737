// The Drive client's job queue, its timers and the shared-file role facts.
#include "BVDrive.h"

#include "BVDriveKeys.h"
#include "NotificationCenter.h"
#include "RunLoop.h"
#include "UserDefaults.h"
#include "bv_core.h"

namespace {

constexpr double kStaleJobSeconds = 120;
constexpr double kDebounceSeconds = 2.5;
constexpr double kPollSeconds = 20;
// A desktop window is activated far more often than a phone app comes to the front.
constexpr double kActivationCheckSeconds = 30;

} // namespace

bool BVDrive::canUseSharedFeatures() const
{
    auto scopes = UserDefaults::standard().stringForKey(kBVDriveGrantedScopesKey);
    return scopes && scopes->find("drive.file") != std::string::npos;
}

// Takes the role from a metadata answer. A flag that is missing or not a boolean counts as false,
// so an incomplete answer never grants editing.
void BVDrive::updateSharedFactsFromMetadata(const Json& metadata)
{
    if (!sharedMode() || !metadata.is_object()) return;
    const Json* owned = valueForKey(metadata, "ownedByMe");
    const bool mine = owned && owned->is_boolean() && owned->get<bool>();
    const Json capabilities = objectForKey(metadata, "capabilities");
    const Json* canEdit = valueForKey(capabilities, "canEdit");
    const bool editable = canEdit && canEdit->is_boolean() && canEdit->get<bool>();
    const int role = bv_role_code(mine ? 1 : 0, editable ? 1 : 0);

    std::optional<std::string> ownerEmail;
    const Json* owners = valueForKey(metadata, "owners");
    if (owners && owners->is_array() && !owners->empty() && (*owners)[0].is_object())
        ownerEmail = stringForKey((*owners)[0], "emailAddress");

    // Listeners are told only when the role or the ownership differs from what is stored, or when
    // no role was stored yet.
    const bool changed = !UserDefaults::standard().hasStoredValue(kBVDriveSharedRoleKey) ||
                         UserDefaults::standard().integerForKey(kBVDriveSharedRoleKey) != role ||
                         UserDefaults::standard().boolForKey(kBVDriveSharedMineKey) != mine;
    UserDefaults::standard().set(kBVDriveSharedRoleKey, role);
    UserDefaults::standard().set(kBVDriveSharedMineKey, mine);
    if (ownerEmail) UserDefaults::standard().set(kBVDriveSharedOwnerEmailKey, *ownerEmail);
    if (changed) notifyStatus();
}

void BVDrive::clearSharedPrefs()
{
    for (const char* key : {kBVDriveSharedFileIdKey, kBVDriveSharedRoleKey, kBVDriveSharedMineKey,
                            kBVDriveSharedOwnerEmailKey})
        UserDefaults::standard().remove(key);
}

bool BVDrive::driveBusy() const
{
    return activeDriveOp_ != 0;
}

// The caller keeps the returned generation and hands it to endDriveOp, which is how a job proves
// that the slot is still its own.
std::uint64_t BVDrive::beginDriveOp(int kind)
{
    activeDriveOp_ = kind;
    activeOpSince_ = RunLoop::main().now();
    return ++driveOpGen_;
}

// Frees the slot and starts the next waiting job. If job 5 goes stale, the reset moves the count
// to 6 and the next job gets 7; a late end with 5 then leaves job 7 running.
void BVDrive::endDriveOp(std::uint64_t generation)
{
    if (generation != driveOpGen_) return; // an abandoned job ends late
    activeDriveOp_ = 0;
    activeOpSince_.reset();
    drainDriveOpQueue();
}

void BVDrive::enqueueDriveOp(std::function<void()> job)
{
    queuedDriveOps_.push_back(std::move(job));
    drainDriveOpQueue();
}

void BVDrive::drainDriveOpQueue()
{
    if (driveBusy() || queuedDriveOps_.empty()) return;
    auto job = std::move(queuedDriveOps_.front());
    // Taken off the queue before it runs, since the job may queue itself again or end at once and
    // drain the queue from inside this call.
    queuedDriveOps_.pop_front();
    job(); // starts its job, or queues itself again at the end
}

// Gives up a job that has held the slot for more than 120 seconds, so that a lost answer cannot
// block the queue for good.
void BVDrive::resetStaleDriveOpIfNeeded()
{
    if (!driveBusy() || !activeOpSince_) return;
    if (RunLoop::main().now() - *activeOpSince_ <= kStaleJobSeconds) return;
    ++driveOpGen_;
    activeDriveOp_ = 0;
    activeOpSince_.reset();
    drainDriveOpQueue();
}

// Unlike the stale reset, this also drops the waiting jobs and starts nothing. The new generation
// makes a running job's late end harmless.
void BVDrive::forgetJobs()
{
    ++driveOpGen_;
    activeDriveOp_ = 0;
    activeOpSince_.reset();
    queuedDriveOps_.clear();
}

void BVDrive::appBecameActive()
{
    if (!isSignedIn()) return;
    const double now = RunLoop::main().now();
    if (lastActivationCheck_ && now - *lastActivationCheck_ < kActivationCheckSeconds) return;
    lastActivationCheck_ = now;
    resetStaleDriveOpIfNeeded();
    checkForRemoteUpdateNow();
}

void BVDrive::startPollTimer()
{
    stopPollTimer();
    pollTimer_ = RunLoop::main().every(kPollSeconds, [this] { checkForRemoteUpdateNow(); });
}

void BVDrive::stopPollTimer()
{
    if (pollTimer_) RunLoop::main().cancel(pollTimer_);
    pollTimer_ = 0;
}

// Each call restarts the wait: edits at 0, 1 and 2 seconds give one upload at 4.5.
void BVDrive::scheduleUpload()
{
    if (debounceTimer_) RunLoop::main().cancel(debounceTimer_);
    debounceTimer_ = RunLoop::main().after(kDebounceSeconds, [this] {
        // The timer has fired, so its handle is cleared before the upload; zero means none is
        // armed.
        debounceTimer_ = 0;
        debounceFired();
    });
}

void BVDrive::debounceFired()
{
    // Sign-in is checked here because it may have ended during the wait.
    if (isSignedIn()) uploadStoreWithCompletion(nullptr);
}
