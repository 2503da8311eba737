// Kavoli's entry point.
#include "AppDelegate.h"
#include "BVCloud.h"
#include "BVDrive.h"
#include "QtRunLoop.h"
#include "QuitOnSignal.h"
#include "RunLoop.h"
#include "SecretStore.h"
#include "WebAuthSession.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFont>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {

// Asks for the Secret Service once the first frame is painted, so that its wait (at most 2 s)
// never holds back the window; the engines then read the sign-in state from the store installed.
class SecretStoreAfterFirstPaint : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() && !done_) {
            done_ = true;
            qApp->removeEventFilter(this);
            QTimer::singleShot(0, [] {
                if (SecretStore::installSystemOrMemory()) {
                    BVCloud::shared().start();
                    BVDrive::shared().start();
                }
            });
        }
        return false;
    }

  private:
    bool done_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Before anything else, so that every task and timer of the app runs on Qt's event loop.
    RunLoop::install(std::make_shared<QtRunLoop>());
    app.setFont(QFont("Noto Sans"));
    QuitOnSignal::install();
    WebAuthSession::setOpener(
        [](const std::string& url) { return QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); });
    SecretStoreAfterFirstPaint secretStoreProbe;
    app.installEventFilter(&secretStoreProbe);

    AppDelegate delegate;
    delegate.didFinishLaunching();
    const int status = app.exec();
    // The loop's timers are Qt objects: drop it while the application still exists.
    RunLoop::install(nullptr);
    return status;
}
