// The three jobs on the whole document: upload, remote check and restore.
#include "BVDrive.h"

#include "BVCloud.h"
#include "BVDriveEncoders.h"
#include "BVDriveKeys.h"
#include "BVDriveMultipart.h"
#include "BVStore.h"
#include "BVStoreDocument.h"
#include "BVStoreGeneration.h"
#include "BVSyncBase.h"
#include "BVSyncGate.h"
#include "BackgroundWork.h"
#include "NotificationCenter.h"
#include "UserDefaults.h"

#include <filesystem>

namespace {

constexpr const char kDataFileName[] = "brevana-data.json";
constexpr const char kSharedRoleFields[] = ",capabilities,owners(emailAddress,displayName),ownedByMe";

} // namespace

std::string BVDriveMultipartBody(const std::string& boundary, const std::string& folderId,
                                 const std::string& payload, const BVDriveVersion& version)
{
    Json metadata = {{"name", kDataFileName}, {"parents", Json::array({folderId})}};
    if (version.known()) metadata["appProperties"] = version.appProperties();
    return BVDriveMultipartRelated(boundary, metadata, "application/json", payload);
}

void BVDrive::backupNowWithCompletion(DriveCompletion completion)
{
    uploadStoreWithCompletion(std::move(completion), true);
}

void BVDrive::uploadStoreWithCompletion(DriveCompletion completion, bool manual)
{
    auto fail = [&](const char* message) {
        if (completion) completion(false, std::string(message));
    };
    if (!isSignedIn()) return fail("Chưa đăng nhập Google");
    if (readOnly()) return fail("Bạn đang ở chế độ xem — không có quyền chỉnh sửa dữ liệu này");
    resetStaleDriveOpIfNeeded();
    if (driveBusy()) {
        if (manual) enqueueDriveOp([this, completion] { uploadStoreWithCompletion(completion, true); });
        else scheduleUpload();
        return;
    }
    if (mustPullOwnBackupFirst() || mustCheckAfterSignIn())
        return pullOwnBackupThenUpload(std::move(completion), manual);
    const auto generation = beginDriveOp(1);
    performUploadWithCompletion([this, generation, completion](bool ok, std::optional<std::string> message) {
        endDriveOp(generation);
        if (completion) completion(ok, std::move(message));
    });
}

void BVDrive::performUpload(DriveCompletion completion, int mergesLeft)
{
    // The generation is read before the bytes: a change after it keeps the pending flag.
    const auto storeGeneration = bvStoreGeneration();
    const auto session = accountSession_.ticket();
    readDataFileInBackground(
        [this, storeGeneration, session, completion, mergesLeft](std::shared_ptr<const std::string> payload) {
            if (!session.current()) return completion(false, std::string("Chưa đăng nhập Google"));
            if (!payload) {
                setPending(true);
                return completion(false, std::string(kBVDriveStoreUnreadableText));
            }
            uploadPayload(std::move(payload), storeGeneration, completion, mergesLeft);
        });
}

void BVDrive::readDataFileInBackground(std::function<void(std::shared_ptr<const std::string> bytes)> then)
{
    // The whole document is read on the background worker (after the agreed-base writes queued
    // before it), never on the main thread.
    BackgroundWork::run<std::shared_ptr<const std::string>>(
        [dataFile = BVStore::syncFilePath()] {
            return std::make_shared<const std::string>(bvstore::syncBytesAt(dataFile));
        },
        [then = std::move(then)](std::optional<std::shared_ptr<const std::string>> bytes) {
            then(bytes ? std::move(*bytes) : nullptr);
        });
}

void BVDrive::uploadPayload(std::shared_ptr<const std::string> payload, std::uint64_t storeGeneration,
                            DriveCompletion completion, int mergesLeft)
{
    uploadStoreGeneration_ = storeGeneration;
    const bool othersFile = sharedMode() && !UserDefaults::standard().boolForKey(kBVDriveSharedMineKey);
    findDriveFileForUpload([this, payload, storeGeneration, othersFile, completion, mergesLeft](DriveLookup found) {
        if (found.error) {
            // A lookup that ended someone else's shared file leaves the flag cleared: the own
            // backup is pulled before anything goes up there.
            if (!(othersFile && !sharedMode())) setPending(true);
            return completion(false, found.error->description);
        }
        // The lookup read the role anew: a device just made a viewer sends nothing more.
        if (readOnly())
            return completion(false, std::string("Bạn đang ở chế độ xem — không có quyền chỉnh sửa dữ liệu này"));
        if (!found.fileId) {
            if (sharedMode()) return completion(false, std::string("File dữ liệu được chia sẻ không còn truy cập được."));
            uploadStoreGeneration_ = storeGeneration;
            return createBackupFileWithPayload(payload, completion);
        }
        const std::string fileId = *found.fileId;
        // Changed there since this device last uploaded or pulled it: merged first, not replaced.
        const auto known = knownRemoteMtimeForFile(fileId);
        if (mergesLeft > 0 && found.mtime && known && *found.mtime > *known &&
            std::filesystem::exists(BVSyncBase::path(BVSyncBase::Side::Drive)))
            return mergeRemoteThenUpload(fileId, found.mtime, found.version, completion, mergesLeft - 1);
        std::string fields = "id,modifiedTime";
        if (sharedMode()) fields += kSharedRoleFields;
        // The content and the version it makes in one request: metadata and media, as Drive's
        // multipart update takes them.
        const BVDriveVersion version = nextUploadVersion();
        const std::string boundary = BVDriveMultipartBoundary("brevana-");
        const std::string url = apiAddress("/upload/drive/v3/files/" + fileId +
                                           "?uploadType=multipart&fields=" + BVURLEncode(fields));
        authorizedRequest(url, "PATCH",
                          BVDriveMultipartRelated(boundary, {{"appProperties", version.appProperties(true)}},
                                                  "application/json", *payload),
                          BVDriveMultipartContentType(boundary),
                          [this, fileId, storeGeneration, payload, version,
                           completion](std::optional<std::string> body, OptionalError error) {
                              if (error) {
                                  setPending(true);
                                  return completion(false, error->description);
                              }
                              uploadSucceeded(body, fileId, storeGeneration, payload, version);
                              completion(true, std::nullopt);
                          });
    });
}

void BVDrive::createBackupFileWithPayload(std::shared_ptr<const std::string> payload,
                                          DriveCompletion completion)
{
    const auto storeGeneration = uploadStoreGeneration_;
    ensureBackupFolder([this, payload, storeGeneration, completion](std::optional<std::string> folderId,
                                                                    OptionalError error) {
        if (!folderId) {
            setPending(true);
            return completion(false, error ? error->description
                                           : std::string("Không tạo được thư mục sao lưu trên Drive"));
        }
        const std::string boundary = BVDriveMultipartBoundary("brevana-");
        const std::string url =
            apiAddress("/upload/drive/v3/files?uploadType=multipart&fields=id,modifiedTime");
        const BVDriveVersion version = nextUploadVersion();
        authorizedRequest(url, "POST", BVDriveMultipartBody(boundary, *folderId, *payload, version),
                          BVDriveMultipartContentType(boundary),
                          [this, storeGeneration, payload, version,
                           completion](std::optional<std::string> body, OptionalError failure) {
                              if (failure) {
                                  setPending(true);
                                  return completion(false, mappedFolderError(failure)->description);
                              }
                              auto answer = body ? parseJson(*body) : std::nullopt;
                              auto id = answer ? stringForKey(*answer, "id") : std::nullopt;
                              if (id && !BVIsDriveId(*id)) id.reset();
                              if (id) UserDefaults::standard().set(kBVDriveFolderFileIdKey, *id);
                              uploadSucceeded(body, id, storeGeneration, payload, version);
                              completion(true, std::nullopt);
                          });
    });
}

void BVDrive::mergeRemoteThenUpload(const std::string& fileId, std::optional<double> mtime,
                                    BVDriveVersion version, DriveCompletion completion, int mergesLeft)
{
    downloadStoreFile(fileId, [this, fileId, mtime, version, completion,
                               mergesLeft](std::optional<std::string> body, OptionalError error) {
        if (error || !body || body->empty()) {
            setPending(true);
            return completion(false, error ? error->description : std::string("Tải dữ liệu thất bại"));
        }
        if (fileInUse() != fileId || readOnly()) {
            setPending(true);
            return completion(false, std::string("Tải dữ liệu thất bại"));
        }
        if (formIsDirty()) {
            // Merged when the form is saved (the upload comes again) or reset (the held copy).
            holdOrApplyRemoteData(std::move(*body), mtime, fileId, {}, version);
            setPending(true);
            return completion(false, std::string(kBVDriveFormHoldsTheCopyText));
        }
        takeRemoteDocument(std::make_shared<const std::string>(std::move(*body)), mtime, fileId, version,
                           TakeMode::MergeOnly, [this, completion, mergesLeft](const DriveTaken& taken) {
                               // The data file was written under the merge: the upload decides again.
                               if (taken.dataFileWrittenFirst) return performUpload(completion, mergesLeft);
                               if (taken.fileChanged) {
                                   setPending(true);
                                   return completion(false, std::string("Tải dữ liệu thất bại"));
                               }
                               if (taken.held) {
                                   setPending(true);
                                   return completion(false, std::string(kBVDriveFormHoldsTheCopyText));
                               }
                               if (taken.merged && !taken.result.replaced()) {
                                   setPending(true);
                                   const std::string message = taken.result.message();
                                   return completion(false, message.empty()
                                                                ? std::string(kBVDriveNotADocumentText)
                                                                : message);
                               }
                               // The file already holds it all.
                               if (taken.merged && !taken.keepsLocalWork)
                                   return completion(true, std::nullopt);
                               // Merged (or nothing agreed to merge on): the store goes up now.
                               performUpload(completion, taken.merged ? mergesLeft : 0);
                           });
    });
}

BVDriveVersion BVDrive::nextUploadVersion() const
{
    const auto agreed = UserDefaults::standard().stringForKey(kBVDriveAgreedVersionKey);
    return BVDriveVersion::fromText(agreed.value_or("")).madeOnBy(BVDriveVersion::newUploadId());
}

bool BVDrive::leavesOutOwnUpload(const BVDriveVersion& remote) const
{
    if (!remote.known()) return false; // a file that does not tell is taken as it always was
    const auto own = UserDefaults::standard().stringForKey(kBVDriveOwnUploadKey);
    if (!own || own->empty()) return false;
    // Only while the agreed base is that upload's document: after a pull it is the file's own.
    const auto agreed = BVDriveVersion::fromText(
        UserDefaults::standard().stringForKey(kBVDriveAgreedVersionKey).value_or(""));
    return agreed.known() && agreed.ids.front() == *own && !remote.holds(*own);
}

void BVDrive::recordAgreed(const std::string& fileId, std::shared_ptr<const std::string> bytes,
                           const BVDriveVersion& version)
{
    BVSyncBaseWriter::drive().write(BVSyncBaseSource::bytes(fileId, std::move(bytes)));
    if (version.known())
        UserDefaults::standard().set(kBVDriveAgreedVersionKey, version.text());
    else
        UserDefaults::standard().remove(kBVDriveAgreedVersionKey);
}

void BVDrive::recordOwnUpload(const std::string& fileId, std::shared_ptr<const std::string> payload,
                              const BVDriveVersion& version)
{
    // Written on the worker; the base it replaces, which this upload was made on, is kept for a
    // newer file made without this upload.
    BVSyncBaseWriter::drive().write(BVSyncBaseSource::bytes(fileId, std::move(payload)),
                                    BVSyncBaseWriter::Former::Kept);
    UserDefaults::standard().set(kBVDriveAgreedVersionKey, version.text());
    UserDefaults::standard().set(kBVDriveOwnUploadKey, version.ids.front());
}

void BVDrive::uploadSucceeded(const std::optional<std::string>& answer,
                              const std::optional<std::string>& fileId, std::uint64_t storeGeneration,
                              std::shared_ptr<const std::string> payload, const BVDriveVersion& version)
{
    if (fileId) recordOwnUpload(*fileId, std::move(payload), version);
    markUploaded(storeGeneration);
    // The time comes from the upload's own answer: a later read could see another device's
    // newer upload, which would then never be pulled.
    auto parsed = answer ? parseJson(*answer) : std::nullopt;
    if (!parsed || !parsed->is_object()) return;
    updateSharedFactsFromMetadata(*parsed);
    if (fileId) setKnownRemoteMtime(BVParseISO8601(stringForKey(*parsed, "modifiedTime")), fileId);
}

void BVDrive::markUploaded(std::uint64_t storeGeneration)
{
    if (bvStoreGeneration() == storeGeneration) return markSyncedNow();
    // A change came after the document was read: it still waits for its own upload.
    UserDefaults::standard().set(kBVDriveLastSyncKey, RunLoop::main().now());
    setPending(true);
}

std::optional<std::string> BVDrive::fileInUse() const
{
    if (sharedMode()) return sharedFileId();
    if (auto id = storedDriveId(kBVDriveFolderFileIdKey)) return id;
    return storedDriveId(kBVDriveFileIdKey);
}

void BVDrive::checkForRemoteUpdateNow()
{
    if (!isSignedIn()) return;
    // Local changes go up before anything comes down; a read-only device can never upload them.
    // After someone else's file the own backup comes down first, whatever its time.
    if (hasPendingUpload() && !readOnly() && !mustPullOwnBackupFirst() && !mustCheckAfterSignIn()) return;
    resetStaleDriveOpIfNeeded();
    if (driveBusy()) return;
    const auto generation = beginDriveOp(2);
    const auto storeGeneration = bvStoreGeneration();
    findDriveFile([this, generation, storeGeneration](DriveLookup found) {
        const bool ownFirst = mustPullOwnBackupFirst();
        // The first check after a sign-in takes the file whatever its time.
        const bool first = ownFirst || mustCheckAfterSignIn();
        if (first && !found.error && !found.fileId) {
            // No backup: the local document is all there is; its upload makes the backup.
            if (ownFirst) ownBackupPulled();
            signInChecked();
            if (hasPendingUpload()) scheduleUpload();
        }
        if (found.error || !found.fileId || (!found.mtime && !first)) return endDriveOp(generation);
        const auto known = knownRemoteMtimeForFile(found.fileId);
        if (!first && known && *found.mtime <= *known) return endDriveOp(generation);
        if (found.mtime && refusedRemote_ && refusedRemote_->first == *found.fileId &&
            *found.mtime <= refusedRemote_->second)
            return endDriveOp(generation);
        const std::string fileId = *found.fileId;
        const auto mtime = found.mtime;
        downloadStoreFile(fileId, [this, generation, storeGeneration, fileId, mtime, version = found.version](
                                      std::optional<std::string> body, OptionalError error) {
            if (error || !body || body->empty()) return endDriveOp(generation);
            // A save, a replacement or another file taken into use meanwhile: the download is
            // older news than what the device holds now. Not so for the own backup still to be
            // pulled: the edits made meanwhile are carried onto it.
            if (fileInUse() != fileId) return endDriveOp(generation);
            if (bvStoreGeneration() != storeGeneration && !mustPullOwnBackupFirst())
                return endDriveOp(generation);
            // The job lasts until the document is in: no upload starts in between.
            holdOrApplyRemoteData(
                std::move(*body), mtime, fileId, [this, generation] { endDriveOp(generation); }, version);
        });
    });
}

void BVDrive::restoreNowWithCompletion(DriveCompletion completion)
{
    if (!isSignedIn()) return completion(false, std::string("Chưa đăng nhập Google"));
    if (readOnly()) return completion(false, std::string("Bạn đang ở chế độ xem — không có quyền khôi phục dữ liệu."));
    resetStaleDriveOpIfNeeded();
    if (driveBusy()) {
        enqueueDriveOp([this, completion] { restoreNowWithCompletion(completion); });
        return;
    }
    const auto generation = beginDriveOp(2);
    findDriveFile([this, generation, completion](DriveLookup found) {
        if (found.error) {
            endDriveOp(generation);
            return completion(false, found.error->description);
        }
        if (!found.fileId) {
            endDriveOp(generation);
            return completion(false, std::string("Chưa có bản sao lưu nào trên Drive"));
        }
        const std::string fileId = *found.fileId;
        const auto mtime = found.mtime;
        downloadStoreFile(fileId, [this, generation, completion, fileId, mtime, version = found.version](
                                      std::optional<std::string> body, OptionalError error) {
            if (error || !body || body->empty()) {
                endDriveOp(generation);
                return completion(false, error ? error->description : std::string("Tải dữ liệu thất bại"));
            }
            // The job lasts until the document is in: no upload starts in between.
            auto bytes = std::make_shared<const std::string>(std::move(*body));
            takeRemoteDocument(
                bytes, mtime, fileId, version, TakeMode::Restore,
                [this, generation, completion, fileId, mtime, bytes, version](const DriveTaken& taken) {
                    endDriveOp(generation);
                    const BVSyncGateResult& result = taken.result;
                    if (result.outcome == BVSyncGateResult::Outcome::Refused)
                        return completion(false, std::string(kBVDriveNotADocumentText));
                    if (!result.replaced())
                        return completion(false, "Không ghi được dữ liệu vào máy: " + result.error);
                    // The own backup is what the store holds now; the flag must not outlive it.
                    if (mustPullOwnBackupFirst()) ownBackupPulled();
                    signInChecked();
                    recordAgreed(fileId, bytes, version);
                    markSyncedNow(); // changes not yet uploaded are replaced with the document
                    if (mtime) setKnownRemoteMtime(mtime, fileId);
                    finishRestoreConvergenceWithCompletion(completion);
                });
        });
    });
}

void BVDrive::finishRestoreConvergenceWithCompletion(DriveCompletion completion)
{
    BVCloud& cloud = BVCloud::shared();
    if (!cloud.isLoggedIn()) return completion(true, std::nullopt);
    if (!cloud.syncActive())
        return completion(true, std::string("Đã khôi phục từ Drive. Tài khoản Cloud đang Chờ duyệt nên bản này "
                                            "chưa đẩy lên Cloud được."));
    cloud.pushLocalStoreAfterDriveRestoreWithCompletion([completion](bool ok, std::optional<std::string> message) {
        if (ok)
            return completion(true, std::string("Đã khôi phục từ Drive và đẩy bản này lên Kavoli Cloud — hai nơi "
                                                "đã khớp nhau."));
        completion(true, "Đã khôi phục từ Drive. " + message.value_or("Chưa đẩy được lên Cloud."));
    });
}
