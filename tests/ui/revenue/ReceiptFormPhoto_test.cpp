// The receipt's photo: choosing a file, the stored JPEG and its size, replacing and removing,
// names from other devices, the viewer, the notes and a photo that cannot be written.
#include "ReceiptFormFixture.h"

#include "BVImageViewerVC.h"
#include "SecretStore.h"
#include "SyncSettings.h"

#include <QFileDialog>
#include <QImageReader>
#include <QRandomGenerator>

namespace {

class ReceiptPhoto : public ReceiptFormTest {
  protected:
    QSize storedSize(const std::string& name)
    {
        QImageReader reader(QString::fromStdString(photoPath(name).string()));
        EXPECT_EQ(reader.format(), "jpeg");
        return reader.size();
    }
    int filesInFolder()
    {
        int n = 0;
        for ([[maybe_unused]] const auto& e :
             std::filesystem::directory_iterator(BVStore::revenueImagesDirectory()))
            ++n;
        return n;
    }
    // A stored receipt with a photo file (and a Drive id when given).
    Json storedWithPhoto(const std::optional<std::string>& driveId)
    {
        Json record = {{"id", "R1"}, {"tonsSold", 2.0}, {"imageFile", "R1.jpg"}};
        if (driveId) record["imageDriveId"] = *driveId;
        EXPECT_TRUE(BVStore::upsertRevenue(record));
        QImage old(40, 30, QImage::Format_RGB32);
        old.fill(Qt::red);
        EXPECT_TRUE(old.save(QString::fromStdString(photoPath("R1.jpg").string()), "JPG"));
        return record;
    }
};

TEST_F(ReceiptPhoto, APickedPictureIsStoredAsTheReceiptsJpegAtMost1600)
{
    struct Case {
        int w, h;
        QSize stored;
    };
    for (const Case& c : {Case{1200, 900, {1200, 900}}, Case{3000, 4000, {1200, 1600}}}) {
        SCOPED_TRACE(c.w);
        ASSERT_TRUE(BVStore::saveRevenues(Json::array()));
        std::filesystem::remove_all(BVStore::revenueImagesDirectory());
        BVRevenueFormVC& f = open();
        const std::string id = f.recordId();
        typeInto("receipt.tons", "5000");
        choosePicture(pictureFile("receipt.png", c.w, c.h));
        EXPECT_TRUE(f.hasPendingImage());
        EXPECT_TRUE(shown("receipt.photo"));
        EXPECT_TRUE(shown("receipt.removePhoto"));
        EXPECT_EQ(text("receipt.photoNote"),
                  "Ảnh sẽ được lưu (đã nén) và tải lên Google Drive sau khi lưu phiếu thu.");
        EXPECT_FALSE(fileExists(photoPath(id + ".jpg"))) << "nothing written before the save";
        save();
        EXPECT_FALSE(formOpen());
        const Json record = BVStore::loadRevenues()[0];
        EXPECT_EQ(record["imageFile"], id + ".jpg");
        EXPECT_FALSE(hasKey(record, "imageDriveId"));
        EXPECT_EQ(storedSize(id + ".jpg"), c.stored);
        EXPECT_EQ(filesInFolder(), 1);
    }
}

TEST_F(ReceiptPhoto, AFileThatIsNotAPictureChangesNothing)
{
    const Json record = storedWithPhoto(std::string("D1"));
    BVRevenueFormVC& f = open(record);
    const QImage shown = f.shownImage();
    ASSERT_FALSE(shown.isNull());
    writeText(root() / "pictures" / "notes.jpg", "not a picture");
    choosePicture(QString::fromStdString((root() / "pictures" / "notes.jpg").string()));
    ASSERT_NE(top(), nullptr);
    EXPECT_EQ(top()->title(), "Không mở được ảnh");
    EXPECT_EQ(top()->message(), "Tệp này không phải là ảnh.");
    answer("OK");
    EXPECT_FALSE(f.hasPendingImage());
    EXPECT_EQ(f.shownImage(), shown);
    EXPECT_EQ(text("receipt.photoNote"), "Ảnh đã sao lưu lên Google Drive (thư mục \"Kavoli\").");

    // Cancelling the chooser changes nothing either.
    tapNamed("receipt.pickPhoto");
    Presenter::shared().chooseFile(QString());
    EXPECT_FALSE(f.hasPendingImage());
}

TEST_F(ReceiptPhoto, ReplacingAnUploadedPhotoDropsItsDriveId)
{
    const Json record = storedWithPhoto(std::string("D1"));
    open(record);
    choosePicture(pictureFile("new.png", 80, 60, Qt::green));
    save();
    EXPECT_FALSE(formOpen());
    const Json stored = BVStore::loadRevenues()[0];
    EXPECT_EQ(stored["imageFile"], "R1.jpg");
    EXPECT_FALSE(hasKey(stored, "imageDriveId"));
    EXPECT_EQ(storedSize("R1.jpg"), QSize(80, 60));
}

TEST_F(ReceiptPhoto, RemovingThenPickingKeepsTheNewPicture)
{
    BVRevenueFormVC& f = open(storedWithPhoto(std::nullopt));
    tapNamed("receipt.removePhoto");
    EXPECT_TRUE(f.imageRemoved());
    EXPECT_FALSE(shown("receipt.photo"));
    EXPECT_FALSE(shown("receipt.removePhoto"));
    EXPECT_EQ(text("receipt.photoNote"), "Ảnh được nén, lưu trên máy và tự sao lưu lên Google Drive.");
    choosePicture(pictureFile("new.png", 80, 60));
    EXPECT_FALSE(f.imageRemoved());
    save();
    EXPECT_EQ(BVStore::loadRevenues()[0]["imageFile"], "R1.jpg");
    EXPECT_EQ(storedSize("R1.jpg"), QSize(80, 60));
}

TEST_F(ReceiptPhoto, ARemovedPhotoGoesOnlyWithTheSave)
{
    const Json record = storedWithPhoto(std::string("D1"));
    open(record);
    tapNamed("receipt.removePhoto");
    nav->pop(false); // the back button drops the removal
    ui_test::settle();
    EXPECT_TRUE(fileExists(photoPath("R1.jpg")));
    EXPECT_EQ(BVStore::loadRevenues()[0]["imageFile"], "R1.jpg");

    open(record);
    tapNamed("receipt.removePhoto");
    save();
    EXPECT_FALSE(fileExists(photoPath("R1.jpg")));
    const Json stored = BVStore::loadRevenues()[0];
    EXPECT_EQ(stored["imageFile"], nullptr);
    EXPECT_FALSE(hasKey(stored, "imageDriveId"));
}

TEST_F(ReceiptPhoto, ANameThatIsNotAPlainFileNameIsNeverReadNorRemoved)
{
    writeText(documentsDir() / "x.jpg", "outside");
    QImage outside(10, 10, QImage::Format_RGB32);
    outside.fill(Qt::blue);
    ASSERT_TRUE(outside.save(QString::fromStdString((documentsDir() / "x.jpg").string()), "JPG"));
    const Json record = {{"id", "R1"}, {"tonsSold", 2.0}, {"imageFile", "../x.jpg"}};
    ASSERT_TRUE(BVStore::upsertRevenue(record));
    BVRevenueFormVC& f = open(record);
    EXPECT_TRUE(f.shownImage().isNull());
    tapNamed("receipt.delete");
    answer("Xoá");
    EXPECT_TRUE(BVStore::loadRevenues().empty());
    EXPECT_TRUE(fileExists(documentsDir() / "x.jpg"));
}

TEST_F(ReceiptPhoto, ThereIsNoCameraOnThisDevice)
{
    open();
    tapNamed("receipt.takePhoto");
    ASSERT_NE(top(), nullptr);
    EXPECT_EQ(top()->title(), "Không có camera");
    EXPECT_EQ(top()->message(), "Thiết bị này không dùng được camera (máy ảo / không có camera).");
    EXPECT_EQ(top()->actionTitles(), QStringList{"OK"});
}

TEST_F(ReceiptPhoto, NotesOfAStoredPhoto)
{
    struct Case {
        const char* name;
        std::optional<std::string> driveId;
        bool signedIn;
        QString note;
    };
    const Case cases[] = {
        {"uploaded", std::string("D1"), false, "Ảnh đã sao lưu lên Google Drive (thư mục \"Kavoli\")."},
        {"waiting", std::nullopt, true, "Ảnh đang chờ tải lên Google Drive…"},
        {"signed out", std::nullopt, false,
         "Ảnh đang lưu trên máy này — đăng nhập Google trong Cài đặt để sao lưu lên Drive."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.signedIn)
            SecretStore::shared().set(SyncSettings::driveSecretService(), "refresh_token", "google-refresh");
        else
            SecretStore::shared().remove(SyncSettings::driveSecretService(), "refresh_token");
        open(storedWithPhoto(c.driveId));
        EXPECT_TRUE(shown("receipt.photo"));
        EXPECT_EQ(text("receipt.photoNote"), c.note);
    }
}

TEST_F(ReceiptPhoto, ADriveIdLearntAfterTheUploadChangesTheNote)
{
    SecretStore::shared().set(SyncSettings::driveSecretService(), "refresh_token", "google-refresh");
    BVRevenueFormVC& f = open(storedWithPhoto(std::nullopt));
    EXPECT_EQ(text("receipt.photoNote"), "Ảnh đang chờ tải lên Google Drive…");
    ASSERT_TRUE(BVStore::setRevenueImageDriveId(std::string("D9"), std::string("R1")));
    BVDrive::shared().notifyStatus();
    loop().advance(0.1);
    EXPECT_EQ(text("receipt.photoNote"), "Ảnh đã sao lưu lên Google Drive (thư mục \"Kavoli\").");
    EXPECT_EQ(f.draft().imageDriveId, "D9");
}

TEST_F(ReceiptPhoto, AMissingFileWithADriveIdShowsAnEmptyBoxSignedOut)
{
    const Json record = {{"id", "R1"}, {"tonsSold", 2.0}, {"imageFile", "R1.jpg"}, {"imageDriveId", "D1"}};
    BVRevenueFormVC& f = open(record);
    loop().advance(0.1);
    EXPECT_TRUE(shown("receipt.photo"));
    EXPECT_TRUE(f.shownImage().isNull());
    EXPECT_EQ(text("receipt.photoNote"), "Ảnh đã sao lưu lên Google Drive (thư mục \"Kavoli\").");
}

TEST_F(ReceiptPhoto, TheViewerOpensOnATapAndClosesWithDong)
{
    open(storedWithPhoto(std::nullopt));
    tapNamed("receipt.photo");
    ASSERT_NE(top(), nullptr);
    ASSERT_EQ(top()->kind(), Presentation::Kind::Screen);
    auto* viewer = qobject_cast<BVImageViewerVC*>(top()->screen());
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->image().size(), QSize(40, 30));
    ui_test::tap(ui_test::named<QWidget>(viewer, "viewer.close"));
    ui_test::settle();
    EXPECT_EQ(top(), nullptr);

    // A tap on the picture closes it too.
    tapNamed("receipt.photo");
    ASSERT_NE(top(), nullptr);
    ui_test::tap(top()->screen(), QPoint(195, 500));
    ui_test::settle();
    EXPECT_EQ(top(), nullptr);

    // And Esc, which goes no further: the form stays.
    tapNamed("receipt.photo");
    ASSERT_NE(top(), nullptr);
    ui_test::pressKey(form.data(), Qt::Key_Escape);
    ui_test::settle();
    EXPECT_EQ(top(), nullptr);
    EXPECT_TRUE(formOpen());
}

// The person goes back while the disk takes the receipt: the receipt and its photo are kept all
// the same, and the screen below stays.
TEST_F(ReceiptPhoto, LeavingWhileTheDiskTakesTheReceiptKeepsItsPhoto)
{
    BVRevenueFormVC& f = open();
    const std::string id = f.recordId();
    ViewController* below = nav->rootViewController();
    typeInto("receipt.tons", "5000");
    choosePicture(pictureFile("receipt.png", 80, 60));
    tapNamed("receipt.save");
    ASSERT_TRUE(ui_test::clickBackButton(form.data()));
    ui_test::settle();
    ASSERT_EQ(nav->topViewController(), below);
    EXPECT_TRUE(loop().runUntil([&] { return fileExists(photoPath(id + ".jpg")); }, 10));
    ui_test::settle();
    EXPECT_EQ(nav->topViewController(), below);
    EXPECT_EQ(top(), nullptr);
    ASSERT_EQ(BVStore::loadRevenues().size(), 1u);
    EXPECT_EQ(BVStore::loadRevenues()[0]["imageFile"], id + ".jpg");
    EXPECT_EQ(filesInFolder(), 1);
}

TEST_F(ReceiptPhoto, AFailedWriteKeepsThePendingPhotoAndEveryFile)
{
    const Json record = storedWithPhoto(std::string("D1"));
    const std::string oldBytes = readText(photoPath("R1.jpg"));
    BVRevenueFormVC& f = open(record);
    choosePicture(pictureFile("new.png", 80, 60, Qt::green));
    setWriteFailureForTesting(0);
    save();
    setWriteFailureForTesting(std::nullopt);
    ASSERT_NE(top(), nullptr);
    EXPECT_EQ(top()->title(), "Chưa lưu được phiếu thu");
    answer("OK");
    EXPECT_TRUE(f.hasPendingImage());
    EXPECT_EQ(readText(photoPath("R1.jpg")), oldBytes);
    EXPECT_EQ(filesInFolder(), 1);
    EXPECT_EQ(BVStore::loadRevenues()[0]["imageDriveId"], "D1");

    // A removal that did not reach the disk keeps the file the record still names.
    tapNamed("receipt.removePhoto");
    setWriteFailureForTesting(0);
    save();
    setWriteFailureForTesting(std::nullopt);
    answer("OK");
    EXPECT_TRUE(f.imageRemoved());
    EXPECT_TRUE(fileExists(photoPath("R1.jpg")));
}

TEST_F(ReceiptPhoto, APictureThatCannotBeWrittenIsReportedAndTheReceiptKeepsItsPhoto)
{
    const Json record = storedWithPhoto(std::string("D1"));
    const std::string oldBytes = readText(photoPath("R1.jpg"));
    open(record);
    // A noisy picture: its JPEG is far larger than the data file.
    QImage noise(300, 300, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, QRandomGenerator::global()->generate());
    const QString path = QString::fromStdString((root() / "noise.png").string());
    ASSERT_TRUE(noise.save(path));
    choosePicture(path);
    typeInto("receipt.note", "ok");
    // Room for the data file, not for the picture.
    setWriteFailureForTesting(BVStore::syncFileData().size() + 4096);
    save();
    setWriteFailureForTesting(std::nullopt);
    EXPECT_FALSE(formOpen());
    ASSERT_NE(top(), nullptr);
    EXPECT_EQ(top()->title(), "Chưa lưu được ảnh");
    EXPECT_FALSE(top()->message().isEmpty());
    const Json stored = BVStore::loadRevenues()[0];
    EXPECT_EQ(stored["note"], "ok");
    EXPECT_EQ(stored["imageFile"], "R1.jpg");
    EXPECT_EQ(stored["imageDriveId"], "D1");
    EXPECT_EQ(readText(photoPath("R1.jpg")), oldBytes);
    EXPECT_EQ(filesInFolder(), 1);
}

TEST_F(ReceiptPhoto, ChonAnhOpensAVietnameseChooserAnsweredWithItsOwnButtons)
{
    BVRevenueFormVC& f = open();
    const QString picture = pictureFile("phieu.png", 120, 90, Qt::blue);
    tapNamed("receipt.pickPhoto");
    ASSERT_NE(top(), nullptr);
    auto* chooser = top()->overlay()->findChild<QFileDialog*>("kit.fileChooser");
    ASSERT_NE(chooser, nullptr);
    QStringList labels;
    for (auto* label : chooser->findChildren<QLabel*>())
        if (label->isVisibleTo(chooser)) labels << label->text();
    EXPECT_TRUE(labels.contains("Tìm trong:") && labels.contains("Tên tệp:") && labels.contains("Loại tệp:"))
        << labels.join(" | ").toStdString();
    EXPECT_NE(ui_test::buttonTitled(chooser, "Mở"), nullptr);
    // Its own "Huỷ" closes it with no photo; a picture chosen the next time is the pending photo.
    ASSERT_TRUE(ui_test::tapButton(chooser, "Huỷ"));
    EXPECT_EQ(top(), nullptr);
    EXPECT_FALSE(f.hasPendingImage());
    choosePicture(picture);
    EXPECT_EQ(top(), nullptr);
    EXPECT_TRUE(f.hasPendingImage());
}

} // namespace
