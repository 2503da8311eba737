#include "BVWriteGate.h"

#include "BVCloud.h"
#include "BVDrive.h"
#include "BVWriteAccess.h"
#include "NotificationCenter.h"
#include "Presenter.h"

bool BVMayWriteOrTell(QWidget* host, const QString& title)
{
    if (BVDeviceMayWrite()) return true;
    Presenter::shared().present(host, Alert(title, QString::fromUtf8(kBVReadOnlyRefusal)).addAction("OK"));
    return false;
}

void BVTellRefusedCloudChange(QWidget* host)
{
    const std::string notice = BVCloud::shared().takeRefusedChangeNotice();
    if (notice.empty()) return;
    Presenter::shared().present(
        host, Alert(kBVChangeNotSavedTitle, QString::fromStdString(notice)).addAction("OK"));
}

void BVObserveWriteAccess(const void* observer, std::function<void()> changed)
{
    // The cloud engine changes the Drive engine's read-only flag but announces only its own status.
    auto& center = NotificationCenter::shared();
    center.addObserver(observer, BVDriveStatusChangedNotification,
                       [changed](const std::string&) { changed(); });
    center.addObserver(observer, BVCloudStatusChangedNotification,
                       [changed](const std::string&) { changed(); });
}
