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

namespace {

// The document as it stood when the device left the other account's file.
std::filesystem::path leftDocumentPath()
{
    return BVStore::documentsDir() / "drive-left-shared-document.json";
}

} // namespace

bool BVDrive::mustPullOwnBackupFirst() const
{
    return !sharedMode() && UserDefaults::standard().boolForKey(kBVDrivePullOwnFirstKey);
}

void BVDrive::notePullOwnBackupFirst()
{
    UserDefaults::standard().set(kBVDrivePullOwnFirstKey, true);
    // Without it the pull still comes first; edits made meanwhile are then only kept aside by
    // the sync gate, not carried into the own backup.
    writeFileAtomically(leftDocumentPath(), BVStore::syncFileData());
}

void BVDrive::ownBackupPulled()
{
    UserDefaults::standard().remove(kBVDrivePullOwnFirstKey);
    removeFile(leftDocumentPath());
}

std::string BVDrive::ownBackupWithLocalEdits(const std::string& bytes, bool& carried) const
{
    carried = false;
    const auto left = readFile(leftDocumentPath());
    const auto leftDocument = left ? parseJson(*left) : std::nullopt;
    auto pulled = parseJson(bytes);
    // What the gate would not take as it is, it refuses or keeps whole: nothing to put in then.
    if (!leftDocument || !pulled || bvstore::normalisationCutsDown(*pulled)) return bytes;
    if (!pulled->is_array() && !pulled->is_object()) return bytes;
    const Json edits = BVSyncGate::recordsLostTo(bvstore::currentDocument(),
                                                 bvstore::normalisedDocument(std::move(*leftDocument)));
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
            // No own backup: the local document is all there is, and the upload makes the backup.
            endDriveOp(generation);
            ownBackupPulled();
            return uploadStoreWithCompletion(completion, manual);
        }
        const std::string fileId = *found.fileId;
        const auto mtime = found.mtime;
        downloadStoreFile(fileId, [this, generation, completion, manual, fileId,
                                   mtime](std::optional<std::string> body, OptionalError error) {
            endDriveOp(generation);
            if (error || !body || body->empty()) {
                if (completion)
                    completion(false, error ? error->description : std::string("Tải dữ liệu thất bại"));
                return;
            }
            // Another file taken into use meanwhile: the upload entry decides anew.
            if (!mustPullOwnBackupFirst() || fileInUse() != fileId)
                return uploadStoreWithCompletion(completion, manual);
            if (formIsDirty()) {
                holdOrApplyRemoteData(*body, mtime, fileId); // held until the form is saved or reset
                if (completion)
                    completion(false,
                               std::string("Đã tải bản sao lưu của bạn trên Drive nhưng phiếu đang sửa chưa "
                                           "lưu — hãy lưu hoặc làm mới phiếu rồi sao lưu lại."));
                return;
            }
            const BVSyncGateResult result = storeRemoteDocument(*body, mtime, fileId);
            if (!result.replaced()) {
                const std::string message = result.message();
                if (completion)
                    completion(false,
                               message.empty()
                                   ? std::string("File trên Drive không đúng định dạng dữ liệu của app")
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
}
