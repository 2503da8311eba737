#pragma once
// One diagnostic line to standard error. Never pass a secret, a header, a query or a body here.

#include <functional>
#include <string>

// Writes line (a newline is added). Safe from any thread.
void logLine(const std::string& line);
// Sends every line to sink instead of standard error (null restores standard error); tests only.
void setLogSinkForTesting(std::function<void(const std::string&)> sink);
