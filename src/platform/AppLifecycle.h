#pragma once
// Notifications about the application itself, posted by the app shell.

// The application became active (its window came to the front), posted on the main thread.
inline constexpr const char AppDidBecomeActiveNotification[] = "AppDidBecomeActiveNotification";
