#pragma once
// Where the app keeps its files. Resolved lazily on first use, re-pointable between tests.
//   documents: $KAVOLI_DATA_DIR, else $XDG_DATA_HOME/kavoli, else ~/.local/share/kavoli
//   config:    $KAVOLI_DATA_DIR when set, else $XDG_CONFIG_HOME/kavoli, else ~/.config/kavoli
//   temp:      <system temp>/kavoli
// An empty variable counts as unset. Nothing is created here; callers create what they write into.

#include <filesystem>

class Paths {
public:
    static std::filesystem::path documentsDir();
    static std::filesystem::path configDir();
    static std::filesystem::path tempDir();

    // Forget the resolved folders; the next call resolves them from the environment again.
    static void reset();
    // Point the three folders somewhere else until the next reset() (tests).
    static void setForTesting(const std::filesystem::path& documents, const std::filesystem::path& config,
                              const std::filesystem::path& temp);
};
