// Kavoli's entry point.
#include "AppDelegate.h"
#include "BVStore.h"
#include "Paths.h"
#include "QtRunLoop.h"
#include "QtTexts.h"
#include "QuitOnSignal.h"
#include "RunLoop.h"
#include "SecretStore.h"
#include "SingleInstance.h"
#include "WebAuthSession.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFont>
#include <QUrl>

#include <memory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Before anything else, so that every task and timer of the app runs on Qt's event loop.
    RunLoop::install(std::make_shared<QtRunLoop>());
    app.setFont(QFont("Noto Sans"));
    // Qt's own texts (a text field's menu, a message box's buttons, the file chooser) in Vietnamese.
    QtTexts::install();
    QuitOnSignal::install();
    // Before anything reads the data folder: one running app per folder.
    SingleInstance instance(Paths::documentsDir());
    switch (instance.claim()) {
    case SingleInstance::Claim::First:
        break;
    case SingleInstance::Claim::Handed:
        return 0;
    case SingleInstance::Claim::Unreachable:
        SingleInstance::tellAlreadyOpen(instance.otherMachine());
        return 1;
    case SingleInstance::Claim::OtherMachine:
        if (!SingleInstance::confirmOpenAnyway(instance.otherMachine())) return 0;
        instance.openAnyway();
        break;
    }
    WebAuthSession::setOpener(
        [](const std::string& url) { return QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); });
    AppDelegate delegate;
    instance.setOnSecondStart([&delegate] { SingleInstance::bringToFront(delegate.window()); });
    // The Secret Service may take up to 2 s to answer: asked once the first frame is painted, the
    // window answering meanwhile.
    delegate.setSecretStoreProbe([](std::function<void()> ready) {
        SecretStore::installSystemOrMemoryThen([ready](bool) { ready(); });
    });
    delegate.didFinishLaunching();
    const int status = app.exec();
    BVStore::finishQueuedWrites(); // a save begun just before quitting still reaches the disk
    // The loop's timers are Qt objects: drop it while the application still exists.
    RunLoop::install(nullptr);
    return status;
}
