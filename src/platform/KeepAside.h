#pragma once
// Keeping a file that cannot be read as what it should hold: its bytes go beside it under a
// dated name before anything replaces it, so that a write never destroys what it could not read.

#include <filesystem>
#include <optional>
#include <string>

struct KeptAside {
    bool ok = false;
    std::filesystem::path copy; // where the bytes are now, when ok
    std::string error;          // a short reason for the user, when !ok
};

// Copies file beside itself as "<name>.unreadable-<yyyyMMdd-HHmmss>" (local time of the main
// run loop's clock; "-2", "-3"... when that name is taken), unless a copy with the same bytes is
// already there, which is then the answer. A file that cannot be read at all is moved there.
KeptAside keepUnreadableFileAside(const std::filesystem::path& file);
