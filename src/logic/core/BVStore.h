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

    // Operations that the specification leaves without a result answer true unless a needed write
    // failed; then lastWriteError() holds the reason and nothing is stamped or announced.

    // The app's documents folder, the data file "brevana-data.json" in it, and the old "invoices.json".
    static std::filesystem::path documentsDir();
    static std::filesystem::path syncFilePath();
    static std::filesystem::path v1FilePath();
    // Moves an old "invoices.json" aside to "invoices.json.v1.bak" while no data file exists.
    static void migrateV1IfNeeded();
    // The normalised document: "version" 2, "invoices" and "revenues" arrays, other keys as stored.
    static Json loadRootDictionary();
    // Writes document unchanged, then stamps and posts BVStoreDidChangeNotification.
    static bool saveRootDictionary(const Json& document);
    // The freshly read document with "invoices" replaced (null: empty array), encoded.
    static std::string serializedDataForInvoices(const Json& invoices);

    static Json loadInvoices();
    // Writes "invoices" (null: empty array; anything else that is not an array is refused).
    static bool saveInvoices(const Json& invoices);
    // Replaces the first invoice with an equal "id", else appends. Stores the record as given.
    static bool upsertInvoice(const Json& invoice);
    // Removes every invoice with that id, and writes even when none matched.
    static bool deleteInvoiceWithId(const std::string& id);
    // The first invoice with that id, or null.
    static Json invoiceWithId(const std::string& id);

    static Json loadRevenues();
    static bool saveRevenues(const Json& revenues);
    static Json revenueWithId(const std::string& id);
    // Removes every receipt with that id and answers the first one's "imageFile" (the caller
    // removes the photo). When the write fails the answer is nullopt, so no photo of a receipt
    // still on file is removed; written (when given) tells the two apart.
    static std::optional<std::string> deleteRevenueWithId(const std::string& id, bool* written = nullptr);
    // Records (a non-empty driveId) or removes (empty or null) a receipt photo's Drive id.
    // Writes only on a change.
    static bool setRevenueImageDriveId(const std::optional<std::string>& driveId,
                                       const std::optional<std::string>& recordId);
    // "revenue-images" in the documents folder, created when missing.
    static std::filesystem::path revenueImagesDirectory();
    // Seconds since 1970 of the last store write or sync replacement; else the data file's
    // modification time; else 0.
    static double localStoreModifiedDate();

    // The data file's bytes as on disk, or the empty document encoded when it cannot be read.
    static std::string syncFileData();
    // Takes a document from a sync engine: an object whose "invoices" is an array, or an array.
    // Writes the bytes as received and posts BVStoreDidReloadNotification. False when refused or
    // when the write failed; then nothing changed.
    static bool replaceStoreWithSyncData(const std::optional<std::string>& bytes);

    // Shared write step for one top-level key: re-read the document, set key to value, write it
    // atomically, then stamp "bv_local_store_mtime" and post BVStoreDidChangeNotification.
    // False (and lastWriteError()) when the write failed; then nothing is stamped or posted.
    static bool writeTopLevelKey(const std::string& key, const Json& value);
    // The reason of the last failed write, for the message the screens show.
    static std::string lastWriteError();

    // ---- Settings and per-account business settings ----

    // Registers every setting's default with UserDefaults (never stored).
    static void registerSettingsDefaults();
    // Null or empty: device settings. Otherwise that account's settings, seeded when missing.
    static bool setActiveSettingsUsername(const std::optional<std::string>& username);
    static std::optional<std::string> activeSettingsUsername();
    // The twenty business setting keys, in their fixed order.
    static std::vector<std::string> businessSettingKeys();
    // Each business key that has a device value (stored or registered), with that value.
    static Json deviceBusinessSettings();
    // The active account's settings object, seeded from the device values when missing; null
    // without an active account.
    static Json accountSettingsSnapshot();
    // The active account's value of key when it is a number or boolean, else null.
    static Json accountNumberForKey(const std::string& key);
    // Writes one key into the active account's settings. False only without an active account
    // (a failed write shows in lastWriteError()).
    static bool setAccountValue(const Json& value, const std::string& key);

    // Business settings: the active account's value, else the device value, with fallbacks and
    // clamps. Setters clamp, then write to the active account or else to the device.
    static bool roundTotal();
    static bool setRoundTotal(bool on);
    static int defaultPriceUnit();
    static bool setDefaultPriceUnit(int unit);
    static bool defaultIncludeForSection(const std::string& sectionKey);
    static bool setDefaultInclude(bool include, const std::string& sectionKey);
    static bool defaultIncludeFuel();
    static bool setDefaultIncludeFuel(bool include);
    static bool defaultIncludeFood();
    static bool setDefaultIncludeFood(bool include);
    static bool defaultPaymentPaid();
    static bool setDefaultPaymentPaid(bool paid);
    static int defaultPaymentMethod();
    static bool setDefaultPaymentMethod(int method);
    static bool defaultSaleEnabled();
    static bool setDefaultSaleEnabled(bool enabled);
    static double defaultSalePriceT();
    static bool setDefaultSalePriceT(double price);
    static int defaultSalePriceUnit();
    static bool setDefaultSalePriceUnit(int unit);
    static double defaultDayMayPriceT();
    static bool setDefaultDayMayPriceT(double price);
    static int defaultDayMayPriceUnit();
    static bool setDefaultDayMayPriceUnit(int unit);

    // Device only. 0 follows the system, 1 light, 2 dark; the setter posts BVThemeDidChangeNotification.
    static int themeMode();
    static bool setThemeMode(int mode);
    // Device only; read only after it has been set once.
    static int moneyUnit();
    static bool setMoneyUnit(int unit);

    // ---- Invoice computation ----

    // ---- Revenue computation, payments, debts and excluded costs ----

    // ---- Saved houses and tare history ----
};
