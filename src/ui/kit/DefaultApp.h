#pragma once
// Opening a file with the desktop's default application for its kind, and learning when none could:
// the desktop's opener (xdg-open) runs as a process of its own and its exit status says whether an
// application took the file.

#include <QString>

#include <functional>

namespace DefaultApp {
// Opens path; failed runs once, on the main thread, with the reason in Vietnamese when no
// application opened it (at once, or when the opener ends).
void open(const QString& path, std::function<void(const QString& reason)> failed);
// The reason shown when nothing on this computer opens the file.
QString noApplicationReason(const QString& path);
} // namespace DefaultApp
