#include "PhotoLibrary.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {
QString& overrideFolder()
{
    static QString path;
    return path;
}
} // namespace

namespace PhotoLibrary {

QString folder()
{
    if (!overrideFolder().isEmpty()) return overrideFolder();
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty()) pictures = QDir::homePath() + "/Pictures";
    return pictures + "/Kavoli";
}

void setFolder(const QString& path)
{
    overrideFolder() = path;
}

QString save(const QImage& image, const QString& baseName, const char* format, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return QString();
    };
    if (image.isNull()) return fail("Ảnh trống");
    const QString dir = folder();
    if (!QDir().mkpath(dir)) return fail("Không tạo được thư mục ảnh " + dir);
    const QString ext = QString::fromLatin1(format).toLower() == "jpg" ? "jpg" : "png";
    // Keep every saved picture, as the library would: a taken name gets a number.
    QString path = dir + "/" + baseName + "." + ext;
    for (int n = 2; QFileInfo::exists(path); ++n) path = QString("%1/%2-%3.%4").arg(dir, baseName).arg(n).arg(ext);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString());
    if (!image.save(&file, ext == "jpg" ? "JPG" : "PNG")) {
        file.cancelWriting();
        return fail("Không ghi được ảnh");
    }
    if (!file.commit()) return fail(file.errorString());
    return path;
}

} // namespace PhotoLibrary
