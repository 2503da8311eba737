// After this device leaves someone else's shared data file its store still holds that account's
// document. Until the own backup has been pulled, nothing may go up into the own backup: it would
// replace the account's own records with the other account's. The edits made here in between are
// told from the document kept at leaving and put back onto the pulled backup.
#include "BVDrive.h"

#include "BVDriveKeys.h"
#include "BVStore.h"
#include "BVStoreDocument.h"
#include "BVSyncGate.h"
#include "Files.h"
#include "RunLoop.h"
#include "UserDefaults.h"

// The document as it stood when the device left the other account's file.
std::filesystem::path BVDrive::leftSharedDocumentPath()
{
    return BVStore::documentsDir() / "drive-left-shared-document.json";
}

bool BVDrive::mustPullOwnBackupFirst() const
{
    return !sharedMode() && UserDefaults::standard().boolForKey(kBVDrivePullOwnFirstKey);
}

bool BVDrive::mustCheckAfterSignIn() const
{
    return UserDefaults::standard().boolForKey(kBVDriveCheckAfterSignInKey);
}

void BVDrive::signInChecked()
{
    if (mustCheckAfterSignIn()) UserDefaults::standard().remove(kBVDriveCheckAfterSignInKey);
}

void BVDrive::notePullOwnBackupFirst()
{
    UserDefaults::standard().set(kBVDrivePullOwnFirstKey, true);
    // Without it the pull still comes first; edits made meanwhile are then only kept aside by
    // the sync gate, not carried into the own backup.
    writeFileAtomically(leftSharedDocumentPath(), BVStore::syncFileData());
}

void BVDrive::ownBackupPulled()
{
    UserDefaults::standard().remove(kBVDrivePullOwnFirstKey);
    removeFile(leftSharedDocumentPath());
}

std::string BVDrive::ownBackupWithLocalEdits(const std::string& bytes, const Json& current,
                                             const std::filesystem::path& left, bool& carried)
{
    carried = false;
    const auto leftBytes = readFile(left);
    const auto leftDocument = leftBytes ? parseJson(*leftBytes) : std::nullopt;
    // Bounded as the gate's parse is: what would pass the bound goes to the gate as it came, to be
    // refused there unbuilt.
    JsonParseNotes notes;
    notes.treeLimit = jsonAnswerTreeLimit(bytes.size());
    auto pulled = parseJson(bytes, &notes);
    // What the gate would not take as it is, it refuses or keeps whole: nothing to put in then.
    if (!leftDocument || !pulled || bvstore::normalisationCutsDown(*pulled)) return bytes;
    if (!pulled->is_array() && !pulled->is_object()) return bytes;
    const Json edits = BVSyncGate::recordsLostTo(current, bvstore::normalisedDocument(std::move(*leftDocument)));
    if (BVSyncGate::isEmptyLoss(edits)) return bytes;
    carried = true;
    return dumpJson(BVSyncGate::withRecords(bvstore::normalisedDocument(std::move(*pulled)), edits));
}

void BVDrive::pullOwnBackupThenUpload(DriveCompletion completion, bool manual)
{
    const auto generation = beginDriveOp(2);
    findDriveFile([this, generation, completion, manual](DriveLookup found) {
        if (found.error) {
            endDriveOp(generation);
            if (completion) completion(false, found.error->description);
            return;
        }
        if (!found.fileId) {
            // No backup: the local document is all there is, and the upload makes the backup.
            endDriveOp(generation);
            if (mustPullOwnBackupFirst()) ownBackupPulled();
            signInChecked();
            return uploadStoreWithCompletion(completion, manual);
        }
        const std::string fileId = *found.fileId;
        const auto mtime = found.mtime;
        downloadStoreFile(fileId, [this, generation, completion, manual, fileId, mtime,
                                   version = found.version](std::optional<std::string> body,
                                                            OptionalError error) {
            if (error || !body || body->empty()) {
                endDriveOp(generation);
                if (completion)
                    completion(false, error ? error->description : std::string("Tải dữ liệu thất bại"));
                return;
            }
            // Another file taken into use meanwhile: the upload entry decides anew.
            if (!(mustPullOwnBackupFirst() || mustCheckAfterSignIn()) || fileInUse() != fileId) {
                endDriveOp(generation);
                return uploadStoreWithCompletion(completion, manual);
            }
            if (formIsDirty()) {
                endDriveOp(generation);
                // Held until the form is saved or reset.
                holdOrApplyRemoteData(std::move(*body), mtime, fileId, {}, version);
                if (completion) completion(false, std::string(kBVDriveFormHoldsTheCopyText));
                return;
            }
            // The job lasts until the backup is in: no upload starts in between.
            takeRemoteDocument(
                std::make_shared<const std::string>(std::move(*body)), mtime, fileId, version,
                TakeMode::MergeOrReplace, [this, generation, completion, manual](const DriveTaken& taken) {
                    endDriveOp(generation);
                    if (taken.held) {
                        if (completion) completion(false, std::string(kBVDriveFormHoldsTheCopyText));
                        return;
                    }
                    // The data file kept being written while it was prepared, or another file was taken into
                    // use: the upload entry decides anew.
                    if (taken.dataFileWrittenFirst || taken.fileChanged)
                        return uploadStoreWithCompletion(completion, manual);
                    if (!taken.result.replaced()) {
                        const std::string message = taken.result.message();
                        if (completion)
                            completion(false,
                                       message.empty()
                                           ? std::string(kBVDriveNotADocumentText)
                                           : message);
                        return;
                    }
                    // Edits carried over are pending and their debounce is armed; a manual backup goes now.
                    if (manual) {
                        if (debounceTimer_) RunLoop::main().cancel(debounceTimer_);
                        debounceTimer_ = 0;
                        return uploadStoreWithCompletion(completion, true);
                    }
                    if (completion) completion(true, std::nullopt);
                });
        });
    });
}
