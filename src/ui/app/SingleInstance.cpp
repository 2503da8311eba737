/*
 * Lets one running app own a data folder, using a lock file in the folder and a local socket that
 * later starts knock on. claim() tries the lock; the winner listens, while a loser connects to the
 * socket, and that connection alone tells the winner to run its second-start callback. A lock left
 * by another machine is reported instead, and openAnyway() takes it over once the person has
 * agreed. The static functions at the end are the dialogs and window handling around those
 * outcomes.
 */
#include "SingleInstance.h"

#include "Presenter.h"
#include "RuntimeFolder.h"

#include <QCloseEvent>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QLocalServer>
#include <QLocalSocket>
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
const char* const kOpenElsewhereMessage = "Ứng dụng đang mở trên máy “%1” với cùng thư mục dữ liệu.";
const char* const kLeftOpenTitle = "Thư mục dữ liệu chưa được đóng";
const char* const kLeftOpenMessage =
    "Thư mục dữ liệu này được mở trên máy “%1” và chưa được đóng đúng cách. Nếu ứng dụng không còn mở "
    "trên máy đó, hãy chọn “Vẫn mở”. Nếu nó vẫn đang mở, hai máy cùng ghi vào một tệp sẽ làm mất dữ liệu.";
const char* const kOpenAnyway = "Vẫn mở";
const char* const kQuit = "Thoát";

// A window that says when the person closes it, and whose closing does not end the application.
class ClosingWindow : public QWidget {
  public:
    explicit ClosingWindow(std::function<void()> onClose) : onClose_(std::move(onClose))
    {
        // Otherwise closing this window, possibly the only one open, could end the application
        // before the answer is used.
        setAttribute(Qt::WA_QuitOnClose, false);
    }

  protected:
    void closeEvent(QCloseEvent* event) override
    {
        QWidget::closeEvent(event);
        onClose_();
    }

  private:
    std::function<void()> onClose_;
};

// Weakly canonical, because the folder may not exist yet: the constructor derives the socket name
// before claim() creates the folder. If resolving fails, the plain absolute path is used.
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

// Two spellings of one folder, such as a symlink and its target, resolve to the same path and so
// to the same socket name. The first 32 hex digits of the hash keep 128 bits, and give a name of
// fixed length however long the folder's path is. An empty result means there is no private folder
// for the socket; knocking and listening are then both skipped.
QString SingleInstance::serverName(const std::filesystem::path& documents)
{
    const auto folder = privateRuntimeFolder();
    if (!folder) return {};
    const QByteArray path = QByteArray::fromStdString(canonicalFolder(documents).string());
    const QByteArray hash = QCryptographicHash::hash(path, QCryptographicHash::Sha256).toHex().left(32);
    return QString::fromStdString((*folder / ("kavoli-" + hash.toStdString())).string());
}

// Tries up to 15 times to take the lock or reach its holder. A round costs at most about 50 ms of
// connecting and 50 ms of pause, so Unreachable comes after roughly 1.5 s, or 0.75 s when there is
// no socket name to knock on. It blocks the calling thread meanwhile.
SingleInstance::Claim SingleInstance::claim()
{
    std::error_code ec;
    std::filesystem::create_directories(documents_, ec);
    if (serverName_.isEmpty()) {
        std::string why;
        // Asked again only to obtain the reason for the message.
        privateRuntimeFolder(&why);
        std::fprintf(stderr, "kavoli: no private runtime folder for the instance socket: %s\n", why.c_str());
    }
    for (int attempt = 0; attempt < kKnockAttempts; ++attempt) {
        // Each round replaces the previous attempt's lock object; the last one stays in the
        // member, where openAnyway() and otherMachine() read it.
        lock_.emplace(InstanceLock::tryTake(lockPath(documents_)));
        switch (lock_->outcome()) {
        case InstanceLock::Outcome::Taken:
            listen();
            return Claim::First;
        case InstanceLock::Outcome::LeftByOtherMachine:
            return Claim::OtherMachine;
        case InstanceLock::Outcome::NoLock:
            // A folder that takes no lock file takes no data file either: the app starts, and says
            // so where it writes.
            std::fprintf(stderr, "kavoli: no instance lock in %s: %s\n", documents_.string().c_str(),
                         lock_->error().c_str());
            return Claim::First;
        case InstanceLock::Outcome::HeldHere:
        case InstanceLock::Outcome::HeldElsewhere:
            // Leaves the switch, not the loop: the holder is knocked on below.
            break;
        }
        if (!serverName_.isEmpty()) {
            QLocalSocket knock;
            knock.connectToServer(serverName_);
            // Being accepted is the whole message; no bytes are exchanged.
            if (knock.waitForConnected(kConnectWaitMs)) {
                knock.disconnectFromServer();
                return Claim::Handed;
            }
        }
        // The holder may be between taking the lock and listening, or just ending.
        QThread::msleep(kKnockPauseMs);
    }
    return Claim::Unreachable;
}

// Does nothing unless the last claim() ended with a lock left by another machine, so a lock held
// by a running instance is not overridden here.
void SingleInstance::openAnyway()
{
    if (!lock_ || lock_->outcome() != InstanceLock::Outcome::LeftByOtherMachine) return;
    lock_->takeOver();
    listen();
}

QString SingleInstance::otherMachine() const
{
    // Empty before the first claim().
    return lock_ ? QString::fromStdString(lock_->otherMachine()) : QString();
}

void SingleInstance::listen()
{
    if (serverName_.isEmpty()) return;
    server_ = new QLocalServer(this);
    // Must be set before listen(), which creates the socket with these permissions: only the same
    // user may connect.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket file left by a run that crashed is nobody's now: this start holds the folder's lock.
    if (!server_->listen(serverName_)) {
        QLocalServer::removeServer(serverName_);
        if (!server_->listen(serverName_))
            std::fprintf(stderr, "kavoli: later starts cannot reach this one: %s\n",
                         server_->errorString().toLocal8Bit().constData());
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        // Drains every waiting connection, and runs the callback once for each. A knock that
        // arrives before a callback is set is closed without further effect.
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

void SingleInstance::askOpenAnyway(QWidget* from, const QString& machine, std::function<void(bool)> answered)
{
    // Both actions share the one callback through this pointer, so it outlives this function,
    // which returns before the person answers.
    auto done = std::make_shared<std::function<void(bool)>>(std::move(answered));
    Alert alert(QString::fromUtf8(kLeftOpenTitle), QString::fromUtf8(kLeftOpenMessage).arg(machine));
    alert.addAction(QString::fromUtf8(kQuit), ActionRole::Cancel, [done] { (*done)(false); });
    alert.addAction(QString::fromUtf8(kOpenAnyway), ActionRole::Destructive, [done] { (*done)(true); });
    Presenter::shared().present(from, alert);
}

// Waits in a local event loop, so it can be called before the main one runs. An answer or closing
// the window ends the wait; closing leaves the result false, the same as choosing to quit.
bool SingleInstance::confirmOpenAnyway(const QString& machine)
{
    QEventLoop waiting;
    ClosingWindow window([&] { waiting.quit(); }); // closing it answers "Thoát"
    window.setWindowTitle("Kavoli");
    window.resize(390, 480);
    window.show();
    bool open = false;
    askOpenAnyway(&window, machine, [&](bool answer) {
        open = answer;
        waiting.quit();
    });
    waiting.exec();
    // Done while the window the alert was presented from still exists; it is destroyed on return.
    Presenter::shared().reset();
    return open;
}

void SingleInstance::bringToFront(QWidget* window)
{
    if (!window) return;
    // Clears only the minimised bit, so a window that was maximised before being minimised comes
    // back maximised.
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
}

void SingleInstance::tellAlreadyOpen(const QString& machine)
{
    const QString message = machine.isEmpty() ? QString::fromUtf8(kAlreadyOpenMessage)
                                              : QString::fromUtf8(kOpenElsewhereMessage).arg(machine);
    // Printed first, because the message box blocks until it is dismissed.
    std::fprintf(stderr, "%s: %s\n", kAlreadyOpenTitle, message.toUtf8().constData());
    QMessageBox::warning(nullptr, QString::fromUtf8(kAlreadyOpenTitle), message);
}
