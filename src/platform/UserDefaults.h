#pragma once
// Device settings and the sync engines' small state: a JSON object file in the config folder
// ("defaults.json"), written atomically on every change. Registered defaults are never written
// and rank below stored values. Each write holds the file's lock ("defaults.json.lock") across a
// fresh read and the write, so the changes of two instances of the app never undo each other;
// a file that is not a JSON object is kept aside ("defaults.json.unreadable-<yyyyMMdd-HHmmss>")
// before the first write replaces it.

#include "Json.h"

#include <filesystem>
#include <optional>
#include <string>

class UserDefaults {
public:
    // One instance per process, reading Paths::configDir() on first use.
    static UserDefaults& standard();
    // Drops the instance; the next standard() reads the (possibly re-pointed) config folder again.
    static void resetStandard();

    void registerDefaults(const Json& defaults);

    // The stored value, else the registered one, else null.
    Json objectForKey(const std::string& key) const;
    bool hasStoredValue(const std::string& key) const;

    // Typed reads with the phone platform's conversions; 0/false/nullopt when absent.
    bool boolForKey(const std::string& key) const;           // the truth rule of Json.h
    long long integerForKey(const std::string& key) const;  // numbers truncated, texts' leading integer
    double doubleForKey(const std::string& key) const;      // numbers, texts' leading decimal
    std::optional<std::string> stringForKey(const std::string& key) const; // texts, numbers as text

    // Store or remove a value and write the file. False (with lastError()) when the write failed;
    // the value stays set in memory for this run.
    bool set(const std::string& key, const Json& value);
    bool remove(const std::string& key);
    const std::string& lastError() const;

    // Changes made while a Batch lives are read back at once but written together, once, when
    // the last open Batch ends: several keys of one step cost one write of the file. A failed
    // write leaves them set in memory for this run, as a failed set() does (set() within a
    // Batch returns true).
    class Batch {
      public:
        explicit Batch(UserDefaults& defaults);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

      private:
        UserDefaults& defaults_;
    };

    std::filesystem::path filePath() const;

    // Removes what interrupted writes left beside the file, unless another instance of the app
    // holds the lock right now (then they stay for the next start).
    void removeLeftoverTemporaryFiles();

private:
    UserDefaults();
    struct Impl;
    Impl* impl_;
};
