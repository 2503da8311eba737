#pragma once
// A receipt's photo on this device: the note under it, the size it is stored at, and the save
// step that keeps the photo file in step with the stored record. A new picture is written under a
// staging name and only takes the receipt's name once the record is stored; an old file is only
// removed then too, so a failed record write leaves every photo file as it was.

#include <filesystem>
#include <optional>
#include <string>

// The note under the photo card.
std::string receiptPhotoNote(bool pending, bool storedPhoto, bool hasDriveId, bool signedIn);

struct BVPhotoSize {
    int width = 0;
    int height = 0;
};
// The size of a picture whose longer side is brought down to maxEdge (halves rounded away from
// zero); the size itself when it already fits or is empty.
BVPhotoSize receiptPhotoSize(int width, int height, double maxEdge);

// "<record id>.jpg".
std::string receiptPhotoFileName(const std::string& recordId);

class BVReceiptPhotoSave {
  public:
    // From the form's names and photo state. jpeg: the encoded new picture, or nullopt when it
    // could not be encoded (only read when pending).
    static BVReceiptPhotoSave prepare(const std::string& recordId,
                                      const std::optional<std::string>& imageFile,
                                      const std::optional<std::string>& imageDriveId, bool pending,
                                      const std::optional<std::string>& jpeg, bool removed);

    // The values the record is written with.
    const std::optional<std::string>& imageFile() const { return imageFile_; }
    const std::optional<std::string>& imageDriveId() const { return imageDriveId_; }
    // Why the new picture could not be kept ("" when it was, or none was asked for); the record
    // then keeps its previous photo values.
    const std::string& failure() const { return failure_; }

    // Once the record is stored: the new picture takes its name, a removed photo's file goes.
    // Answers the reason when the new picture could not be put in place, else "".
    std::string commit();
    // After a failed record write: drops the staged picture, leaving the files as they were.
    void abandon();

  private:
    std::optional<std::string> imageFile_;
    std::optional<std::string> imageDriveId_;
    std::string failure_;
    std::optional<std::filesystem::path> staged_;
    std::optional<std::filesystem::path> target_;
    std::optional<std::filesystem::path> removeAfter_;
};
