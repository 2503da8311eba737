#pragma once
// Where the keyboard focus rests when nothing is being edited: on the window itself, which takes no keys
// of its own. Clearing the focus instead would let Qt hand it to the first field of the window the
// next time the window is activated, or when the widget that had it is hidden.

class QWidget;

namespace Focus {
// Ends the editing of any widget inside area (area included): the focus moves to area's window.
void endEditingIn(QWidget* area);
// Puts the focus on the window of w itself, so that no field starts editing merely by appearing.
void rest(QWidget* w);
} // namespace Focus
