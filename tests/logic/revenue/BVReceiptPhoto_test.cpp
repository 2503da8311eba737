// A receipt photo on this device: the note, the stored size, and the save step that moves the
// photo files only once the record is stored.
#include "BVReceiptPhoto.h"
#include "BVStore.h"
#include "Files.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

// Counting the files in the photo folder catches what reading R1.jpg alone would miss, such as a
// prepared copy left behind after a commit or an abandon.
class ReceiptPhoto : public KavoliTest {
  protected:
    std::filesystem::path photo(const std::string& name) { return BVStore::revenueImagesDirectory() / name; }
    int filesInFolder()
    {
        // This form of directory_iterator throws when the folder does not exist, so each test
        // writes R1.jpg before it counts.
        int n = 0;
        for ([[maybe_unused]] const auto& entry :
             std::filesystem::directory_iterator(BVStore::revenueImagesDirectory()))
            ++n;
        return n;
    }
};

TEST(ReceiptPhotoNote, FiveTexts)
{
    // The flags are weighed from left to right. A true first flag decides alone; a false second
    // one gives the general text even with the last two true; then the third chooses the backed-up
    // text, and the fourth separates waiting for upload from asking to sign in.
    EXPECT_EQ(receiptPhotoNote(true, true, true, true),
              "Ảnh sẽ được lưu (đã nén) và tải lên Google Drive sau khi lưu phiếu thu.");
    EXPECT_EQ(receiptPhotoNote(false, true, true, false),
              "Ảnh đã sao lưu lên Google Drive (thư mục \"Kavoli\").");
    EXPECT_EQ(receiptPhotoNote(false, true, false, true), "Ảnh đang chờ tải lên Google Drive…");
    EXPECT_EQ(receiptPhotoNote(false, true, false, false),
              "Ảnh đang lưu trên máy này — đăng nhập Google trong Cài đặt để sao lưu lên Drive.");
    EXPECT_EQ(receiptPhotoNote(false, false, true, true),
              "Ảnh được nén, lưu trên máy và tự sao lưu lên Google Drive.");
}

TEST(ReceiptPhotoSize, LongerSideBroughtDownTo1600)
{
    struct Case {
        int w, h, outW, outH;
    };
    // The shorter side keeps the proportion: 3000 × 1600 / 4000 = 1200. It is not cut down to a
    // whole number, as 3 × 1600 / 3199 is just over 1.5 and gives 2, and a side of about 0.5 still
    // gives 1, never 0. Sizes already within 1600, 0x0 included, come back unchanged.
    const Case cases[] = {{1200, 900, 1200, 900}, {3000, 4000, 1200, 1600}, {4032, 3024, 1600, 1200},
                          {1600, 10, 1600, 10},   {3201, 1, 1600, 1},       {0, 0, 0, 0},
                          {3199, 3, 1600, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        const BVPhotoSize size = receiptPhotoSize(c.w, c.h, 1600);
        EXPECT_EQ(size.width, c.outW);
        EXPECT_EQ(size.height, c.outH);
    }
}

TEST_F(ReceiptPhoto, ANewPictureTakesTheReceiptsNameOnlyOnCommit)
{
    writeText(photo("R1.jpg"), "old");
    // The arguments are the record id, the stored file name and Drive id, whether a new picture
    // was chosen, its encoded bytes, and whether the photo was removed.
    BVReceiptPhotoSave save = BVReceiptPhotoSave::prepare("R1", std::string("R1.jpg"), std::string("D1"),
                                                          true, std::string("new"), false);
    EXPECT_EQ(save.imageFile(), "R1.jpg");
    EXPECT_FALSE(save.imageDriveId()) << "a new picture uploads again";
    EXPECT_EQ(save.failure(), "");
    EXPECT_EQ(readText(photo("R1.jpg")), "old") << "nothing replaced before the record is stored";
    EXPECT_EQ(save.commit(), "");
    EXPECT_EQ(readText(photo("R1.jpg")), "new");
    // One file means the prepared copy took the place of the old photo and did not stay beside it.
    EXPECT_EQ(filesInFolder(), 1);
}

TEST_F(ReceiptPhoto, AbandonLeavesEveryFileAsItWas)
{
    writeText(photo("R1.jpg"), "old");
    BVReceiptPhotoSave replaced = BVReceiptPhotoSave::prepare("R1", std::string("R1.jpg"), std::nullopt, true,
                                                              std::string("new"), false);
    // By now prepare may have put the new bytes on disk, so abandon has to clear them; the count
    // at the end of the test would show a leftover.
    replaced.abandon();
    // A removal reports both fields empty at once, so the record can be stored without them, while
    // the file itself waits for commit. Abandoning therefore has nothing to restore.
    BVReceiptPhotoSave removed = BVReceiptPhotoSave::prepare("R1", std::string("R1.jpg"), std::string("D1"),
                                                             false, std::nullopt, true);
    EXPECT_FALSE(removed.imageFile());
    EXPECT_FALSE(removed.imageDriveId());
    removed.abandon();
    EXPECT_EQ(readText(photo("R1.jpg")), "old");
    EXPECT_EQ(filesInFolder(), 1);
}

TEST_F(ReceiptPhoto, ARemovedPhotosFileGoesOnCommitUnderAPlainNameOnly)
{
    writeText(photo("R1.jpg"), "old");
    writeText(documentsDir() / "x.jpg", "outside");
    BVReceiptPhotoSave removed =
        BVReceiptPhotoSave::prepare("R1", std::string("R1.jpg"), std::nullopt, false, std::nullopt, true);
    EXPECT_EQ(removed.commit(), "");
    EXPECT_FALSE(fileExists(photo("R1.jpg")));

    // A stored name that holds a path leads out of the photo folder. The record still loses its
    // link to the photo, but commit must leave the file outside alone.
    BVReceiptPhotoSave escaping =
        BVReceiptPhotoSave::prepare("R2", std::string("../x.jpg"), std::nullopt, false, std::nullopt, true);
    EXPECT_FALSE(escaping.imageFile());
    escaping.commit();
    EXPECT_EQ(readText(documentsDir() / "x.jpg"), "outside");
}

TEST_F(ReceiptPhoto, APictureThatCannotBeKeptLeavesThePreviousValues)
{
    struct Case {
        const char* name;
        std::string recordId;
        std::optional<std::string> jpeg;
        bool diskFull;
    };
    // A chosen picture can be lost in three ways: it has no encoded bytes, its record id cannot
    // serve as a file name, or the disk refuses the write.
    const Case cases[] = {
        {"not encoded", "R1", std::nullopt, false},
        {"id not a file name", "../R1", std::string("new"), false},
        {"write fails", "R1", std::string("new"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for every case, and before the write failure is switched on, so that the
        // setup itself does not fail.
        writeText(photo("R1.jpg"), "old");
        if (c.diskFull) setWriteFailureForTesting(0);
        BVReceiptPhotoSave save = BVReceiptPhotoSave::prepare(c.recordId, std::string("R1.jpg"),
                                                              std::string("D1"), true, c.jpeg, false);
        // Lifted before the checks, so the failure reaches only prepare and does not leak into the
        // next case.
        setWriteFailureForTesting(std::nullopt);
        EXPECT_NE(save.failure(), "");
        EXPECT_EQ(save.imageFile(), "R1.jpg");
        EXPECT_EQ(save.imageDriveId(), "D1");
        // After a failed prepare, commit has nothing to move and reports no error, so the receipt
        // can still be saved with its previous photo.
        EXPECT_EQ(save.commit(), "");
        EXPECT_EQ(readText(photo("R1.jpg")), "old");
        EXPECT_EQ(filesInFolder(), 1);
    }
}

} // namespace
