// Receipt photos on Drive: each photo is copied into the backup folder as "revenue-<id>.jpg" and
// its Drive id recorded in the receipt; a device without the file downloads it by that id. Both
// run as jobs of the Drive queue (kinds 3 and 4).
#include "BVDrive.h"

#include "BVDriveEncoders.h"
#include "BVDriveMultipart.h"
#include "BVStore.h"
#include "BackgroundWork.h"
#include "Files.h"
#include "RunLoop.h"

#include <memory>

namespace {

constexpr int kPhotoUploadJob = 3;
constexpr int kPhotoDownloadJob = 4;
constexpr std::size_t kPhotoLimit = std::size_t(20) * 1024 * 1024;

// A receipt id written by another device becomes part of a Drive query and a file name only
// when it is plainly an id.
bool isPhotoRecordId(const std::string& id)
{
    return !id.empty() && id.size() <= 128 && BVIsDriveId(id);
}

// The record's Drive id of its photo, when it may stand in an address; any other value counts as
// none.
std::optional<std::string> photoDriveId(const Json& record)
{
    auto id = stringForKey(record, "imageDriveId");
    if (id && BVIsDriveId(*id)) return id;
    return std::nullopt;
}

// The local file of the record's photo ("imageFile" inside the revenue-images folder).
std::optional<std::filesystem::path> storedPhotoPath(const Json& record)
{
    auto name = stringForKey(record, "imageFile");
    if (!name) return std::nullopt;
    return BVStore::revenueImagePathForFileName(*name);
}

std::optional<FileIdentity> storedPhotoIdentity(const std::string& recordId)
{
    auto path = storedPhotoPath(BVStore::revenueWithId(recordId));
    return path ? fileIdentity(*path) : std::nullopt;
}

bool isJpeg(const std::string& bytes)
{
    return bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
           static_cast<unsigned char>(bytes[1]) == 0xD8 && static_cast<unsigned char>(bytes[2]) == 0xFF;
}

std::string drivePhotoName(const std::string& recordId)
{
    return "revenue-" + recordId + ".jpg";
}

} // namespace

void BVDrive::uploadRevenuePhotoForRecordId(const std::string& recordId)
{
    if (!isPhotoRecordId(recordId) || !isSignedIn() || readOnly()) return;
    if (photoUploadsQueued_.count(recordId)) return;
    const Json record = BVStore::revenueWithId(recordId);
    if (!stringForKey(record, "imageFile") || photoDriveId(record)) return;
    const auto path = storedPhotoPath(record);
    if (!path || !fileExists(*path)) return;

    photoUploadsQueued_.insert(recordId);
    resetStaleDriveOpIfNeeded();
    if (driveBusy()) {
        enqueueDriveOp([this, recordId] { beginRevenuePhotoUpload(recordId); });
        return;
    }
    beginRevenuePhotoUpload(recordId);
}

void BVDrive::beginRevenuePhotoUpload(const std::string& recordId)
{
    if (!isSignedIn() || readOnly()) {
        photoUploadsQueued_.erase(recordId);
        return;
    }
    const auto generation = beginDriveOp(kPhotoUploadJob);
    // The photo as it is sent: a photo replaced meanwhile must not be marked as uploaded.
    const auto sent = storedPhotoIdentity(recordId);
    performRevenuePhotoUpload(
        recordId, [this, generation, recordId, sent](bool ok, std::optional<std::string> driveId) {
            endDriveOp(generation);
            photoUploadsQueued_.erase(recordId);
            if (ok && driveId && !driveId->empty()) {
                if (storedPhotoIdentity(recordId) == sent)
                    BVStore::setRevenueImageDriveId(driveId, recordId);
                else
                    uploadRevenuePhotoForRecordId(recordId); // the new photo goes over the same Drive file
            }
            notifyStatus();
        });
}

void BVDrive::performRevenuePhotoUpload(const std::string& recordId, PhotoUploadCompletion completion)
{
    const auto path = storedPhotoPath(BVStore::revenueWithId(recordId));
    if (!path || !isPhotoRecordId(recordId)) return completion(false, std::nullopt);
    // The photo is read on the background worker, never on the main thread.
    BackgroundWork::run<std::optional<std::string>>(
        [path = *path] { return readFile(path); },
        [this, recordId, completion](std::optional<std::optional<std::string>> bytes) {
            if (!bytes || !*bytes || (*bytes)->empty()) return completion(false, std::nullopt);
            uploadPhoto(drivePhotoName(recordId), std::make_shared<const std::string>(std::move(**bytes)),
                        completion);
        });
}

void BVDrive::uploadPhoto(const std::string& name, std::shared_ptr<const std::string> jpeg,
                          PhotoUploadCompletion completion)
{
    ensureBackupFolder([this, name, jpeg, completion](std::optional<std::string> folderId, OptionalError) {
        if (!folderId) return completion(false, std::nullopt);
        const std::string folder = *folderId;
        findPhotoFileNamed(
            name, folder,
            [this, name, folder, jpeg, completion](std::optional<std::string> existing, OptionalError error) {
                if (error) return completion(false, std::nullopt);
                if (existing) {
                    // One Drive file per receipt: a photo made elsewhere is overwritten in place.
                    authorizedRequest(
                        apiAddress("/upload/drive/v3/files/" + *existing + "?uploadType=media"), "PATCH",
                        *jpeg, std::string("image/jpeg"),
                        [existing, completion](std::optional<std::string>, OptionalError failure) {
                            if (failure) return completion(false, std::nullopt);
                            completion(true, existing);
                        });
                    return;
                }
                const std::string boundary = BVDriveMultipartBoundary("brevana-photo-");
                const Json metadata = {{"name", name}, {"parents", Json::array({folder})}};
                authorizedRequest(apiAddress("/upload/drive/v3/files?uploadType=multipart"), "POST",
                                  BVDriveMultipartRelated(boundary, metadata, "image/jpeg", *jpeg),
                                  BVDriveMultipartContentType(boundary),
                                  [completion](std::optional<std::string> body, OptionalError failure) {
                                      if (failure) return completion(false, std::nullopt);
                                      auto answer = body ? parseJson(*body) : std::nullopt;
                                      auto id = answer ? stringForKey(*answer, "id") : std::nullopt;
                                      if (!id || !BVIsDriveId(*id)) return completion(false, std::nullopt);
                                      completion(true, id);
                                  });
            });
    });
}

void BVDrive::findPhotoFileNamed(const std::string& name, const std::string& folderId,
                                 PhotoLookupCompletion completion)
{
    const std::string query = "name='" + BVDriveQueryLiteral(name) + "' and '" +
                              BVDriveQueryLiteral(folderId) + "' in parents and trashed=false";
    const std::string url = apiAddress("/drive/v3/files?q=" + BVURLEncode(query) + "&fields=files(id,name)");
    authorizedRequest(url, "GET", std::nullopt, std::nullopt,
                      [completion](std::optional<std::string> body, OptionalError error) {
                          if (error) return completion(std::nullopt, error);
                          auto answer = body ? parseJson(*body) : std::nullopt;
                          const Json files = answer ? arrayForKey(*answer, "files") : Json::array();
                          std::optional<std::string> id;
                          if (!files.empty() && files[0].is_object()) id = stringForKey(files[0], "id");
                          if (id && !BVIsDriveId(*id)) id.reset();
                          completion(id, std::nullopt);
                      });
}

void BVDrive::syncRevenuePhotos()
{
    if (!isSignedIn() || readOnly()) return;
    std::vector<std::string> waiting;
    const auto revenues = BVStore::revenuesView();
    for (const Json& record : *revenues) {
        if (!stringForKey(record, "imageFile") || photoDriveId(record)) continue;
        if (auto id = stringForKey(record, "id")) waiting.push_back(*id);
    }
    // The view is let go first: an upload that starts at once may write the store when it ends.
    for (const std::string& id : waiting)
        uploadRevenuePhotoForRecordId(id);
}

void BVDrive::fetchRevenuePhotoForRecordId(const std::string& recordId, const std::string& driveId,
                                           std::function<void(bool ok)> done)
{
    // Immediate answers come on the main run loop too, never inside the call.
    auto answerLater = [done](bool ok) {
        if (done) RunLoop::main().post([done, ok] { done(ok); });
    };
    if (recordId.empty() || driveId.empty() || !isSignedIn()) return answerLater(false);
    if (!BVIsDriveId(driveId)) return answerLater(false);
    const Json record = BVStore::revenueWithId(recordId);
    std::optional<std::filesystem::path> path;
    if (auto name = stringForKey(record, "imageFile"))
        path = BVStore::revenueImagePathForFileName(*name);
    else if (isPhotoRecordId(recordId))
        path = BVStore::revenueImagePathForFileName(recordId + ".jpg");
    if (!path) return answerLater(false);
    if (fileExists(*path)) return answerLater(true);

    resetStaleDriveOpIfNeeded();
    if (driveBusy()) {
        enqueueDriveOp(
            [this, recordId, driveId, done] { fetchRevenuePhotoForRecordId(recordId, driveId, done); });
        return;
    }
    const auto generation = beginDriveOp(kPhotoDownloadJob);
    authorizedRequest(
        apiAddress("/drive/v3/files/" + driveId + "?alt=media"), "GET", std::nullopt, std::nullopt,
        [this, generation, target = *path, done](std::optional<std::string> body, OptionalError error) {
            bool ok = false, wrote = false;
            if (fileExists(target)) {
                // A photo saved meanwhile is newer than this download.
                ok = true;
            } else if (!error && body && !body->empty() && body->size() <= kPhotoLimit && isJpeg(*body)) {
                ok = wrote = writeFileAtomically(target, *body).ok;
            }
            // Written before the queue moves on, so a second request finds the file.
            endDriveOp(generation);
            if (wrote) notifyStatus();
            if (done) done(ok);
        });
}
