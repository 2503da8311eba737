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

    // The eleven cost-section keys in display order, as a new list.
    static std::vector<std::string> sectionKeys();
    // A section's title; a key outside the eleven is its own title.
    static std::string titleForSection(const std::string& key);
    // A section's symbol name; "list.bullet" for a key outside the eleven.
    static std::string symbolForSection(const std::string& key);
    // "PC-yyyyMMdd-HHmm" of the date (now when none) in the process time zone.
    static std::string invoiceNumberForDate(std::optional<double> date);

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
