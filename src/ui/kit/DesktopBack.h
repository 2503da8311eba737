#pragma once
// The desktop's ways of going back, on top of the navigation bar's back button: Esc, Alt+Left and the
// mouse's back button pop a pushed screen. While something is presented over the window they go no
// further: Esc is then the presentation's cancel (as its "Huỷ" would be), the others do nothing.

namespace DesktopBack {
// Watches the application's keys and mouse buttons; once is enough, later calls do nothing.
void install();
} // namespace DesktopBack
