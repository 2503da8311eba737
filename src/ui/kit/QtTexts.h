#pragma once
// Vietnamese for the texts Qt's own widgets show (the file chooser, its list and its questions, the
// standard buttons, a text field's menu): Qt's own translation when the system has one, otherwise
// the app's. Installed once; later calls do nothing.

namespace QtTexts {
void install();
} // namespace QtTexts
