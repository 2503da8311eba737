#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QMessageBox>
#include <QThread>
#include <QWidget>

#include <cstdio>
#include <system_error>

namespace {
constexpr int kKnockAttempts = 15;
constexpr int kConnectWaitMs = 50;
constexpr int kKnockPauseMs = 50;
const char* const kLockFileName = "kavoli.instance.lock";
const char* const kAlreadyOpenTitle = "Kavoli đang mở";
const char* const kAlreadyOpenMessage = "Ứng dụng đã mở trên máy này với cùng thư mục dữ liệu.";

std::filesystem::path canonicalFolder(const std::filesystem::path& folder)
{
    std::error_code ec;
    auto canonical = std::filesystem::weakly_canonical(folder, ec);
    return ec ? std::filesystem::absolute(folder, ec) : canonical;
}
} // namespace

SingleInstance::SingleInstance(const std::filesystem::path& documents)
    : documents_(documents), serverName_(serverName(documents))
{
}

SingleInstance::~SingleInstance() = default;

std::filesystem::path SingleInstance::lockPath(const std::filesystem::path& documents)
{
    return documents / kLockFileName;
}

QString SingleInstance::serverName(const std::filesystem::path& documents)
{
    const QByteArray path = QByteArray::fromStdString(canonicalFolder(documents).string());
    const QByteArray hash = QCryptographicHash::hash(path, QCryptographicHash::Sha256).toHex().left(32);
    return QString("kavoli-%1").arg(QString::fromLatin1(hash));
}

SingleInstance::Claim SingleInstance::claim()
{
    std::error_code ec;
    std::filesystem::create_directories(documents_, ec);
    lock_ = std::make_unique<QLockFile>(QString::fromStdString(lockPath(documents_).string()));
    // Held for the whole run: only a holder that no longer runs makes the lock stale, never its age.
    lock_->setStaleLockTime(0);
    for (int attempt = 0; attempt < kKnockAttempts; ++attempt) {
        if (takeOrGoUnguarded()) return Claim::First;
        QLocalSocket knock;
        knock.connectToServer(serverName_);
        if (knock.waitForConnected(kConnectWaitMs)) {
            knock.disconnectFromServer();
            return Claim::Handed;
        }
        // The holder may be between taking the lock and listening, or just ending.
        QThread::msleep(kKnockPauseMs);
    }
    return Claim::Unreachable;
}

bool SingleInstance::takeOrGoUnguarded()
{
    if (lock_->tryLock(0)) {
        listen();
        return true;
    }
    if (lock_->error() == QLockFile::LockFailedError) return false;
    // A folder that takes no lock file takes no data file either: the app starts, and says so
    // where it writes.
    std::fprintf(stderr, "kavoli: no instance lock in %s\n", documents_.string().c_str());
    lock_.reset();
    return true;
}

void SingleInstance::listen()
{
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket file left by a run that crashed is nobody's now: this start holds the folder's lock.
    if (!server_->listen(serverName_)) {
        QLocalServer::removeServer(serverName_);
        if (!server_->listen(serverName_))
            std::fprintf(stderr, "kavoli: later starts cannot reach this one: %s\n",
                         server_->errorString().toLocal8Bit().constData());
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* knock = server_->nextPendingConnection()) {
            knock->disconnectFromServer();
            knock->deleteLater();
            if (onSecondStart_) onSecondStart_();
        }
    });
}

void SingleInstance::setOnSecondStart(std::function<void()> onSecondStart)
{
    onSecondStart_ = std::move(onSecondStart);
}

void SingleInstance::bringToFront(QWidget* window)
{
    if (!window) return;
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
}

void SingleInstance::tellAlreadyOpen()
{
    std::fprintf(stderr, "%s: %s\n", kAlreadyOpenTitle, kAlreadyOpenMessage);
    QMessageBox::warning(nullptr, QString::fromUtf8(kAlreadyOpenTitle), QString::fromUtf8(kAlreadyOpenMessage));
}
