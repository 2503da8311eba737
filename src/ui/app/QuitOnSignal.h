#pragma once
// A session ending (SIGTERM) or Ctrl+C in a terminal (SIGINT) closes the app the ordinary way: the
// event loop returns and main cleans up, so the process exits with status 0 and no write is cut short.

namespace QuitOnSignal {
// Call once, after the application object exists.
void install();
} // namespace QuitOnSignal
