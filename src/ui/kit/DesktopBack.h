#pragma once
// The desktop's ways of going back, on top of the navigation bar's back button: Esc, Alt+Left and the
// mouse's back button. This is the one place that decides what they do, in this order:
// 1. a menu or other popup of the desktop is open: it takes the key itself (Esc closes it);
// 2. something is presented over the window: Esc is the presentation's cancel (as its "Huỷ" or
//    "Đóng" would be), the others do nothing;
// 3. a drop-down list is shown (suggestions under a field): Esc hides it, the field stays in editing;
// 4. a field is being edited: Esc ends the editing (the keyboard closes);
// 5. otherwise they pop a pushed screen; on a stack's first screen they do nothing.
// So an Esc meant to close a list or the keyboard never throws away what a pushed form holds.

class QWidget;

namespace DesktopBack {
// Watches the application's keys and mouse buttons; once is enough, later calls do nothing.
void install();
// Marks list as a drop-down that the first Esc hides while it is shown.
void setDropDown(QWidget* list);
} // namespace DesktopBack
