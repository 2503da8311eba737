#include "PhotoLibrary.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct PhotoLibraryTest : ::testing::Test {
    QTemporaryDir dir;
    void SetUp() override { PhotoLibrary::setFolder(dir.filePath("Kavoli")); }
    void TearDown() override { PhotoLibrary::setFolder(""); }
};

TEST_F(PhotoLibraryTest, SavesIntoTheFolderAndNeverReplaces)
{
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QString error;
    const QString first = PhotoLibrary::save(image, "hoadon-PC-1", "PNG", &error);
    const QString second = PhotoLibrary::save(image, "hoadon-PC-1", "PNG", &error);
    ASSERT_FALSE(first.isEmpty()) << error.toStdString();
    ASSERT_FALSE(second.isEmpty());
    EXPECT_NE(first, second);
    EXPECT_EQ(QFileInfo(first).absolutePath(), dir.filePath("Kavoli"));
    EXPECT_EQ(QImage(second).size(), QSize(20, 10));
    const QString jpg = PhotoLibrary::save(image, "hoadon-PC-1", "JPG", &error);
    EXPECT_TRUE(jpg.endsWith(".jpg"));
}

TEST_F(PhotoLibraryTest, FailuresSayWhy)
{
    QString error;
    EXPECT_TRUE(PhotoLibrary::save(QImage(), "x", "PNG", &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    // A file where the folder should be.
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    PhotoLibrary::setFolder(dir.filePath("file/Kavoli"));
    QImage image(4, 4, QImage::Format_RGB32);
    error.clear();
    EXPECT_TRUE(PhotoLibrary::save(image, "x", "PNG", &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

TEST(PhotoLibrary, DefaultFolderIsKavoliInPictures)
{
    EXPECT_TRUE(PhotoLibrary::folder().endsWith("/Kavoli"));
}

} // namespace
