#include "BVReceiptPhoto.h"

#include "BVStore.h"
#include "Files.h"

#include <algorithm>
#include <cmath>

std::string receiptPhotoNote(bool pending, bool storedPhoto, bool hasDriveId, bool signedIn)
{
    if (pending) return "Ảnh sẽ được lưu (đã nén) và tải lên Google Drive sau khi lưu phiếu thu.";
    if (!storedPhoto) return "Ảnh được nén, lưu trên máy và tự sao lưu lên Google Drive.";
    if (hasDriveId) return "Ảnh đã sao lưu lên Google Drive (thư mục \"Kavoli\").";
    if (signedIn) return "Ảnh đang chờ tải lên Google Drive…";
    return "Ảnh đang lưu trên máy này — đăng nhập Google trong Cài đặt để sao lưu lên Drive.";
}

BVPhotoSize receiptPhotoSize(int width, int height, double maxEdge)
{
    const double longer = std::max(width, height);
    if (maxEdge >= longer || longer <= 0) return {width, height};
    const double scale = maxEdge / longer;
    // A very thin picture keeps at least one pixel across; an empty one could not be encoded.
    auto side = [scale](int length) { return std::max(1, static_cast<int>(std::round(length * scale))); };
    return {side(width), side(height)};
}

std::string receiptPhotoFileName(const std::string& recordId)
{
    return recordId + ".jpg";
}

BVReceiptPhotoSave BVReceiptPhotoSave::prepare(const std::string& recordId,
                                               const std::optional<std::string>& imageFile,
                                               const std::optional<std::string>& imageDriveId, bool pending,
                                               const std::optional<std::string>& jpeg, bool removed)
{
    BVReceiptPhotoSave save;
    save.imageFile_ = imageFile;
    save.imageDriveId_ = imageDriveId;
    if (pending) {
        const std::string name = receiptPhotoFileName(recordId);
        const std::optional<std::filesystem::path> target = BVStore::revenueImagePathForFileName(name);
        if (!jpeg || jpeg->empty()) {
            save.failure_ = "Không nén được ảnh thành JPEG.";
        } else if (!target) {
            save.failure_ = "Mã phiếu thu không dùng được làm tên tệp ảnh.";
        } else {
            // Hidden, and never a name a record could hold: ".<id>.jpg.new".
            const std::filesystem::path staged = target->parent_path() / ("." + name + ".new");
            const FileResult written = writeFileAtomically(staged, *jpeg);
            if (!written.ok) {
                save.failure_ = written.error;
            } else {
                save.staged_ = staged;
                save.target_ = target;
                save.imageFile_ = name;
                save.imageDriveId_.reset();
            }
        }
    } else if (removed) {
        if (imageFile) save.removeAfter_ = BVStore::revenueImagePathForFileName(*imageFile);
        save.imageFile_.reset();
        save.imageDriveId_.reset();
    }
    return save;
}

std::string BVReceiptPhotoSave::commit()
{
    std::string failure;
    if (staged_ && target_) {
        const FileResult moved = moveFile(*staged_, *target_);
        if (!moved.ok) {
            removeFile(*staged_);
            failure = moved.error;
        }
    }
    // A file that cannot be removed only takes room; the record no longer names it.
    if (removeAfter_) removeFile(*removeAfter_);
    staged_.reset();
    removeAfter_.reset();
    return failure;
}

void BVReceiptPhotoSave::abandon()
{
    if (staged_) removeFile(*staged_);
    staged_.reset();
    removeAfter_.reset();
}
