#include "DefaultApp.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {
// xdg-open's exit status when the file is not there.
constexpr int kFileMissing = 2;
} // namespace

QString DefaultApp::noApplicationReason(const QString& path)
{
    return QString("Máy này chưa có ứng dụng nào mở được tệp “%1”.").arg(QFileInfo(path).fileName());
}

void DefaultApp::open(const QString& path, std::function<void(const QString&)> failed)
{
    const QString opener = QStandardPaths::findExecutable("xdg-open");
    if (opener.isEmpty()) {
        // No desktop opener: Qt tries the desktop's own services (a portal, a desktop's launcher).
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)) && failed)
            failed(noApplicationReason(path));
        return;
    }
    // The opener may run as long as the application it starts; it deletes itself when it ends.
    auto* process = new QProcess();
    process->setProgram(opener);
    process->setArguments({path});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    auto reported = std::make_shared<bool>(false);
    auto report = [failed, reported, path](int code) {
        if (*reported) return;
        *reported = true;
        if (!failed) return;
        failed(code == kFileMissing ? QString("Không tìm thấy tệp “%1”.").arg(QFileInfo(path).fileName())
                                    : noApplicationReason(path));
    };
    QObject::connect(process, &QProcess::finished, process,
                     [process, report](int code, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit || code != 0) report(code);
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, report](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart) return;
                         report(-1);
                         process->deleteLater();
                     });
    process->start();
}
