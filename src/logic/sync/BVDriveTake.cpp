// Taking a downloaded document into the store. The parse, the merge with pending local work,
// the comparison and the writes beside the data file are the background worker's; the main thread
// only swaps the result in, records the sync and posts the notifications. The job that
// downloaded the document stays busy until then, so no upload starts in between.
#include "BVDrive.h"

#include "BVDriveKeys.h"
#include "BVStoreDocument.h"
#include "BVSyncBase.h"
#include "BVSyncGate.h"
#include "NotificationCenter.h"
#include "RunLoop.h"
#include "UserDefaults.h"

#include <memory>
#include <utility>

namespace {

// A downloaded document made ready on the worker: the store's replacement, and how it was made.
struct DriveTakePrepared {
    BVSyncGatePrepared replacement;
    bool merged = false;         // merged with the pending local work
    bool keepsLocalWork = false; // merged, and the store then holds work the file lacks
    bool carried = false;        // the own backup, with the edits made since leaving someone else's file

    void releaseServing() { replacement.releaseServing(); }
};

// A downloaded document as the merge takes it (normalised); none when the gate would not take it
// as it is (it refuses it, or keeps it whole), so that no merge is made. repeated tells that a
// top-level key came twice (the store then reads the written file rather than this parse).
std::optional<Json> mergeableDocument(const std::string& bytes, bool& repeated)
{
    JsonParseNotes notes;
    notes.treeLimit = jsonAnswerTreeLimit(bytes.size());
    auto parsed = parseJson(bytes, &notes);
    if (!parsed || bvstore::normalisationCutsDown(*parsed)) return std::nullopt;
    if (parsed->is_object()) {
        const Json* invoices = valueForKey(*parsed, bvstore::kInvoicesKey);
        if (!invoices || !invoices->is_array()) return std::nullopt;
    } else if (!parsed->is_array()) {
        return std::nullopt;
    }
    repeated = notes.repeatedTopLevelKey;
    return bvstore::normalisedDocument(std::move(*parsed));
}

} // namespace

void BVDrive::takeRemoteDocument(std::shared_ptr<const std::string> bytes, std::optional<double> mtime,
                                 std::optional<std::string> fileId, BVDriveVersion version, TakeMode mode,
                                 std::function<void(DriveTaken)> done, int attempt)
{
    if (!bytes || bytes->empty()) return done({});
    // The own backup after someone else's file: the edits made here since come along.
    const bool ownPull = mode == TakeMode::MergeOrReplace && mustPullOwnBackupFirst();
    // Another device's upload replaced this device's last one unseen: what that upload sent is
    // work the file lacks, merged against the base the upload was made on.
    const bool leftOut = mode != TakeMode::Restore && !ownPull && leavesOutOwnUpload(version);
    // Local work not yet uploaded (or held since before a sign-in) meets the remote copy:
    // merged, and the result goes up.
    const bool unsent = hasPendingUpload() || mustCheckAfterSignIn() || leftOut;
    const bool merge = fileId && (mode == TakeMode::MergeOnly ||
                                  (mode == TakeMode::MergeOrReplace && !ownPull && unsent && !readOnly()));
    const bool replace = mode != TakeMode::MergeOnly;
    const std::string callerTag = mode == TakeMode::Restore ? "restore" : "check";
    BVSyncGate::prepareInBackground(
        [bytes, fileId, merge, replace, callerTag, ownPull, basePath = BVSyncBase::path(BVSyncBase::Side::Drive),
         beforeUpload =
             leftOut ? BVSyncBase::path(BVSyncBase::Side::DriveBeforeUpload) : std::filesystem::path(),
         left = ownPull ? leftSharedDocumentPath() : std::filesystem::path()](
            const Json& current, std::optional<FileIdentity> basedOn, const std::filesystem::path& dataFile,
            const std::filesystem::path& keptDir, double now) {
            DriveTakePrepared take;
            if (merge) {
                bool repeated = false;
                std::optional<BVSyncBase> base;
                if (!beforeUpload.empty()) base = BVSyncBase::readOnWorker(beforeUpload, *fileId);
                if (!base) base = BVSyncBase::readOnWorker(basePath, *fileId);
                auto remote = base ? mergeableDocument(*bytes, repeated) : std::nullopt;
                if (remote) {
                    BVSyncGateMerged merged =
                        BVSyncGate::prepareMerge(base->document, std::move(*remote), bytes, current, basedOn,
                                                 dataFile, keptDir, now, "check-merge");
                    // The store reads the written file instead; the parse is freed here on the worker
                    // (the release for the main thread is that thread's alone).
                    if (repeated && !merged.keepsLocalWork) merged.replacement.serving.reset();
                    take.replacement = std::move(merged.replacement);
                    take.merged = true;
                    take.keepsLocalWork = merged.keepsLocalWork;
                    return take;
                }
            }
            if (!replace) return take;
            if (ownPull) {
                const std::string withEdits = ownBackupWithLocalEdits(*bytes, current, left, take.carried);
                take.replacement = BVSyncGate::prepareReplacement(withEdits, current, basedOn, dataFile,
                                                                  keptDir, now, callerTag);
                return take;
            }
            take.replacement =
                BVSyncGate::prepareReplacement(*bytes, current, basedOn, dataFile, keptDir, now, callerTag);
            return take;
        },
        [this, bytes, mtime, fileId, version, mode, done = std::move(done), attempt, ownPull,
         inUse = fileInUse(),
         session = accountSession_.ticket()](std::optional<DriveTakePrepared> prepared, bool dataFileWritten) {
            auto again = [&] { takeRemoteDocument(bytes, mtime, fileId, version, mode, done, attempt + 1); };
            DriveTaken taken;
            if (dataFileWritten) {
                // The own backup is still to come down: prepared again, the write carried onto it.
                if (ownPull && attempt + 1 < BVSyncGate::kPrepareAttempts && mustPullOwnBackupFirst())
                    return again();
                if (mode == TakeMode::Restore) {
                    // Asked for by the user: the restore still goes, the write kept aside like the rest.
                    if (attempt + 1 < BVSyncGate::kPrepareAttempts) return again();
                    taken.result.outcome = BVSyncGateResult::Outcome::WriteFailed;
                    taken.result.error = BVSyncGate::kWrittenElsewhere;
                    return done(taken);
                }
                taken.result.outcome = BVSyncGateResult::Outcome::Stale;
                taken.dataFileWrittenFirst = true;
                return done(taken);
            }
            // Too large to hold: refused, nothing changed, and that version not downloaded again.
            const bool refusedForSize =
                !prepared || (!prepared->replacement.committable &&
                              prepared->replacement.result.outcome == BVSyncGateResult::Outcome::Refused &&
                              !prepared->replacement.result.error.empty());
            if (refusedForSize && fileId && mtime) refusedRemote_.emplace(*fileId, *mtime);
            if (!prepared) return done(taken);
            if (mode != TakeMode::Restore && (fileInUse() != inUse || !session.current())) {
                // Not the file this device uses any more (or signed out meanwhile): applied now it
                // would go up into another.
                prepared->releaseServing();
                taken.result.outcome = BVSyncGateResult::Outcome::Stale;
                taken.fileChanged = true;
                return done(taken);
            }
            if (mode != TakeMode::Restore && formIsDirty()) {
                // The form took unsaved edits meanwhile: the copy waits for it, as it would have
                // from the start.
                prepared->releaseServing();
                pendingRemoteData_ = bytes;
                pendingRemoteMtime_ = mtime;
                pendingRemoteFileId_ = fileId;
                pendingRemoteVersion_ = version;
                notifyStatus();
                taken.held = true;
                return done(taken);
            }
            taken.merged = prepared->merged;
            taken.keepsLocalWork = prepared->keepsLocalWork;
            taken.result = BVSyncGate::commitReplacement(std::move(prepared->replacement));
            if (taken.result.outcome == BVSyncGateResult::Outcome::Stale) {
                // Another process wrote the data file since the comparison: compared again.
                if (attempt + 1 < BVSyncGate::kPrepareAttempts) return again();
                taken.result.outcome = BVSyncGateResult::Outcome::WriteFailed;
                taken.result.error = BVSyncGate::kWrittenElsewhere;
            }
            if (taken.result.replaced() && mode != TakeMode::Restore)
                recordTake(taken, bytes, mtime, fileId, version, ownPull, prepared->carried, mode);
            done(taken);
        });
}

void BVDrive::recordTake(const DriveTaken& taken, const std::shared_ptr<const std::string>& bytes,
                         std::optional<double> mtime, const std::optional<std::string>& fileId,
                         const BVDriveVersion& version, bool ownPull, bool carried, TakeMode mode)
{
    // The document as downloaded is what this device and the file now agree on.
    if (fileId) recordAgreed(*fileId, bytes, version);
    signInChecked();
    if (taken.merged) {
        if (mtime) setKnownRemoteMtime(mtime, fileId);
        dropPendingRemote();
        if (taken.keepsLocalWork) {
            UserDefaults::standard().set(kBVDriveLastSyncKey, RunLoop::main().now());
            setPending(true);
            if (mode == TakeMode::MergeOrReplace) scheduleUpload();
        } else {
            markSyncedNow();
        }
        NotificationCenter::shared().post(BVDriveDidPullRemoteNotification);
        return;
    }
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
}
