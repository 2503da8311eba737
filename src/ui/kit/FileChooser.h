#pragma once
// The one setup of the app's file chooser, drawn inside the window: Qt's own dialog (never the
// desktop's, so it looks and acts the same everywhere and nothing blocks), in Vietnamese, opaque in
// the colours of the interface style.

#include <QString>

class QFileDialog;
class QWidget;

namespace FileChooser {
enum class Mode { OpenImage, Save };

// A chooser as a part of parent: an image to open, or where to save a file named suggested.
QFileDialog* make(QWidget* parent, Mode mode, const QString& suggested = QString());
} // namespace FileChooser
