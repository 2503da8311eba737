#include "BVFileExport.h"

#include "Files.h"
#include "Paths.h"
#include "Presenter.h"
#include "QtText.h"

#include <QPointer>

std::filesystem::path BVWriteExportFile(QWidget* from, const std::string& fileName, const std::string& bytes)
{
    const std::filesystem::path path = Paths::tempDir() / fileName;
    const FileResult written = writeFileAtomically(path, bytes);
    if (!written.ok) {
        BVShowFileExportError(from, QString("Không ghi được tệp vào máy: %1").arg(qs(written.error)));
        return {};
    }
    return path;
}

void BVShowFileExportError(QWidget* from, const QString& message)
{
    Presenter::shared().present(from, Alert("Xuất file chưa được", message).addAction("OK"));
}

void BVShareExportFile(QWidget* from, const std::filesystem::path& path)
{
    Presenter::shared().share(from, {path}, [screen = QPointer<QWidget>(from)](const QString& reason) {
        BVShowFileExportError(screen, reason);
    });
}
