#pragma once
// BVStore: the only way to the data file. A façade of static operations that keeps no records in
// memory; every read reflects the file on disk, every write rewrites the whole document atomically.
// Main thread only.

#include "Json.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

inline constexpr const char BVStoreDidChangeNotification[] = "BVStoreDidChangeNotification";
inline constexpr const char BVStoreDidReloadNotification[] = "BVStoreDidReloadNotification";
inline constexpr const char BVThemeDidChangeNotification[] = "BVThemeDidChangeNotification";

class BVStore {
public:
    // ---- Section vocabulary and invoice number ----

    // ---- Data file, document and sync hand-over ----

    // Shared write step for one top-level key: re-read the document, set key to value, write it
    // atomically, then stamp "bv_local_store_mtime" and post BVStoreDidChangeNotification.
    // False (and lastWriteError()) when the write failed; then nothing is stamped or posted.
    static bool writeTopLevelKey(const std::string& key, const Json& value);
    // The reason of the last failed write, for the message the screens show.
    static std::string lastWriteError();

    // ---- Settings and per-account business settings ----

    // ---- Invoice computation ----

    // ---- Revenue computation, payments, debts and excluded costs ----

    // ---- Saved houses and tare history ----
};
