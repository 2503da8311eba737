#pragma once
// The screens' side of BVWriteAccess: a write refused with the read-only text at the moment of
// use, and one way to follow both sync engines' status, so that an open screen stops offering
// changes when its role is taken away and offers them again when it comes back.

#include <QString>

#include <functional>

class QWidget;

// The title of a refused change where no screen-specific title fits.
inline const QString kBVChangeNotSavedTitle = QStringLiteral("Chưa lưu được thay đổi");

// False after telling the user (an alert with title and the read-only text, "OK") when the device
// may not write now; true when the write may go ahead.
bool BVMayWriteOrTell(QWidget* host, const QString& title);

// Tells the user, once, of a change the account server refused and its copy replaced (an alert on
// host with the change-not-saved title and the engine's text, "OK"); nothing when there is none.
void BVTellRefusedCloudChange(QWidget* host);

// Calls changed on every status notification of either engine, until the observer removes itself
// from the notification centre (as screens do when they go).
void BVObserveWriteAccess(const void* observer, std::function<void()> changed);
