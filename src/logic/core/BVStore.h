#pragma once
// BVStore: the only way to the data file. A façade of static operations that keeps no records in
// memory; every read reflects the file on disk, every write rewrites the whole document atomically.
// Main thread only.

#include "Json.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

inline constexpr const char BVStoreDidChangeNotification[] = "BVStoreDidChangeNotification";
inline constexpr const char BVStoreDidReloadNotification[] = "BVStoreDidReloadNotification";
inline constexpr const char BVThemeDidChangeNotification[] = "BVThemeDidChangeNotification";

// The end of a store write begun without waiting, run on the main loop: saved is true once the
// data file holds the write durably (written, flushed, renamed in); false with lastWriteError()
// when it could not be, and the store then reads as it did before the write.
using BVStoreWriteDone = std::function<void(bool saved)>;

// A receipt's computed keys, and whether each amount could be kept as computed: an amount the
// money texts cannot show (an overflow, a price typed as 1e308) is kept as 0 instead.
struct BVRevenueFigures {
    double tonsSold = 0;
    double salePrice = 0;
    double revenue = 0;
    double chi = 0;
    double profit = 0;
    bool revenueFits = true; // the sale price and tons × price
    bool chiFits = true;
    bool profitFits = true;
};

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

    // Writes that have nothing else to tell answer true unless a needed write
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
    // The stored invoices without a copy, read-only: the list as the data file holds it now,
    // unchanged for as long as the view is held (ask again after a write to see it).
    static std::shared_ptr<const Json> invoicesView();
    // Writes "invoices" (null: empty array; anything else that is not an array is refused). A list
    // handed over (moved in) is stored without a copy.
    static bool saveInvoices(Json invoices);
    // Replaces the first invoice with an equal "id", else appends. Stores the record as given.
    static bool upsertInvoice(const Json& invoice);
    // upsertInvoice together with what its save brings along, in one write: each house of
    // savedHouses as upsertSavedHouse, before the invoice, and each entry of biEntries as
    // appendBiHistoryRecord (one whose "biId" is there already is left out), after it. Either all
    // of it is stored or, when the write fails, none of it.
    static bool upsertInvoiceWith(const Json& invoice, const Json& savedHouses, const Json& biEntries);
    // upsertInvoiceWith without waiting for the disk: the store's reads show the invoice at once,
    // BVStoreDidChangeNotification is posted and done runs once the data file holds it.
    static void upsertInvoiceWithThen(const Json& invoice, const Json& savedHouses, const Json& biEntries,
                                      BVStoreWriteDone done);
    // Removes every invoice with that id, and writes even when none matched.
    static bool deleteInvoiceWithId(const std::string& id);
    // The first invoice with that id, or null.
    static Json invoiceWithId(const std::string& id);

    static Json loadRevenues();
    // The stored receipts without a copy, as invoicesView.
    static std::shared_ptr<const Json> revenuesView();
    static bool saveRevenues(Json revenues);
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

    // The data file's bytes as on disk once the saves begun before are on it, or the empty
    // document encoded when it cannot be read.
    static std::string syncFileData();
    // Takes a document from a sync engine: an object whose "invoices" is an array, or an array.
    // Writes the bytes as received and posts BVStoreDidReloadNotification. False when refused or
    // when the write failed; then nothing changed.
    static bool replaceStoreWithSyncData(const std::optional<std::string>& bytes);

    // Where the original of a data file that exists but does not read whole is kept: one that
    // cannot be read, is not JSON, nests too deep, or reads cut down (a list that is not a list,
    // a top-level key written twice). The copy is made now when there is none yet, so the user
    // can be told at launch; nullopt while the data file is missing or reads whole. When no copy
    // can be made the answer is the data file itself, which writes then refuse to replace.
    static std::optional<std::filesystem::path> unreadableDataFileCopy();
    // Parses the data file on a worker thread when it changed since the last read (at launch, or
    // when another program or device replaced it), so the next read on the main thread finds
    // it parsed, or waits for the parse still under way. Reads keep reflecting the file on disk.
    static void readDataFileInBackground();
    // Runs task on the main loop once the parse readDataFileInBackground began is done (at once,
    // posted, when none is under way), so that work reading the whole document need not hold the
    // main thread while the file is parsed.
    static void afterDataFileParsed(std::function<void()> task);
    // For a screen about to show records: true when a read now finds the data file parsed. Else
    // (another program changed the file, or its parse is still under way) false, and the file is
    // parsed on a worker and then becomes ready: task then runs on the main loop, so that the
    // screen shows what it reads once it need not parse the whole file itself. Main thread only.
    static bool dataFileReadyOr(std::function<void()> whenReady);
    // Removes what interrupted writes left in the documents folder, unless another instance of
    // the app is writing there right now (then they stay for the next start).
    static void removeLeftoverTemporaryFiles();
    // Waits until every write begun without waiting is on disk (or failed) and what follows each
    // has run: before the app quits, and for tests that read the file's bytes.
    static void finishQueuedWrites();

    // Shared write step for one top-level key: re-read the document, set key to value, write it
    // atomically, then stamp "bv_local_store_mtime" and post BVStoreDidChangeNotification.
    // False (and lastWriteError()) when the write failed; then nothing is stamped or posted. A value
    // handed over (moved in) is stored without a copy.
    static bool writeTopLevelKey(const std::string& key, Json value);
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
    // Writes every key of values into the active account's settings in one write. False only
    // without an active account (a failed write shows in lastWriteError()).
    static bool setAccountValues(const Json& values);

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
    // A typed price with its unit, clamped as the two setters do, in one write.
    static bool setDefaultSalePrice(double price, int unit);
    static bool setDefaultDayMayPrice(double price, int unit);

    // Device only. 0 follows the system, 1 light, 2 dark; the setter posts BVThemeDidChangeNotification.
    static int themeMode();
    static bool setThemeMode(int mode);
    // Device only; read only after it has been set once.
    static int moneyUnit();
    static bool setMoneyUnit(int unit);

    // ---- Invoice computation ----

    // The tolerant number of obj[key]: a number, a text's leading decimal, else 0.
    static double num(const Json& obj, std::string_view key);
    // A row's price in đồng: by "priceUnit" when the row has that key, else the legacy key's value
    // when present, else the typed value × 1,000.
    static double resolvedPriceForRow(const Json& row, std::string_view typedKey, std::string_view resolvedKey);
    // A price typed in a PriceUnit as the store keeps it in đồng: typed × the unit's multiplier, a
    // tenth of it when shifted (the labour rate); with onlyAboveZero a price of 0 or less is 0; and
    // 0 when the amount is beyond what the money texts show. Price hints show this value.
    static double priceInDong(int unit, double typed, bool shifted = false, bool onlyAboveZero = false);
    // Whether the section counts in the invoice total (true unless "includeInTotal" says otherwise).
    static bool invoice(const Json& invoice, std::string_view includesInTotal);
    // Whether the trip's sale is computed (missing or unreadable: true).
    static bool saleEnabledForInvoice(const Json& invoice);
    // Prices every row, rebuilds the eleven sections and writes the totals, rounding and sale keys.
    static void recomputeInvoice(Json& invoice);

    // ---- Revenue computation, payments, debts and excluded costs ----

    // Writes "tonsSold" (kilograms repaired), "salePrice", "revenue", "chi" and "profit".
    static void recomputeRevenue(Json& record);
    // The values recomputeRevenue writes, with what could not be kept as computed.
    static BVRevenueFigures revenueFigures(const Json& record);
    // Stores a computed copy of the receipt in place of the first one with its "id", else appends.
    // False when the write failed (lastWriteError()).
    static bool upsertRevenue(const Json& record);
    // upsertRevenue likewise.
    static void upsertRevenueThen(const Json& record, BVStoreWriteDone done);
    // The one-time repair of receipts whose tons were stored in kilograms. True when it rewrote
    // records. A failed write leaves the run-once flag unset so the next launch tries again.
    static bool repairLegacyRevenueTonsIfNeeded();
    // The same repair at launch: the receipts are looked over on a worker, the window answering
    // meanwhile; done runs on the main loop once the repair is over (at once, posted, when it has
    // run before). Main thread only.
    static void repairLegacyRevenueTonsInBackground(std::function<void()> done);
    // The path of a receipt photo in revenueImagesDirectory(); nullopt unless fileName is a plain
    // file name, since names come from documents other devices write.
    static std::optional<std::filesystem::path> revenueImagePathForFileName(std::string_view fileName);

    // {"status": "debt", "method": null} for status 1, else paid by "cash" (method 1) or "ck".
    static Json paymentDictionaryWithStatus(int status, int method);
    // The invoice's "payment" when it is an object, else null.
    static Json storedPaymentOfInvoice(const Json& invoice);
    // The payment read tolerantly: only exactly "debt" owes, only exactly "cash" is cash.
    static Json effectivePaymentOfInvoice(const Json& invoice);
    static bool isDebtInvoice(const Json& invoice);
    // "ck" or "cash"; nullopt while owed.
    static std::optional<std::string> paymentMethodOfInvoice(const Json& invoice);
    // The payment a new invoice or loading-house row starts with, from the settings.
    static Json defaultPaymentDictionary();
    static Json effectivePaymentOfMuncuaRow(const Json& row);
    static bool muncuaRowIsDebt(const Json& row);

    // Owed loading houses {"rowIndex", "name", "amount"} in row order.
    static Json unpaidHousesOfInvoice(const Json& invoice);
    // The owed houses of an invoice that is itself paid, with "invoiceId", "invoiceNumber", "ts".
    static Json houseDebtLinesOfInvoice(const Json& invoice);
    // The whole total of an owed invoice, else the sum of its owed houses.
    static double debtOfInvoice(const Json& invoice);

    // Costs kept out of invoice totals, invoice by invoice in section order (|amount| >= 0.5).
    static Json excludedSectionLinesOfInvoices(const Json& invoices);
    static void appendExcludedSectionLinesOfInvoice(const Json& invoice, Json& lines);
    // The same sections of one invoice as its lines say them, without making the lines: visit gets
    // each section's key and amount. For callers that keep only a few of the lines' keys.
    static void forEachExcludedSectionOfInvoice(
        const Json& invoice, const std::function<void(const std::string& sectionKey, double amount)>& visit);
    static double excludedSectionsTotalOfInvoices(const Json& invoices);
    // Invoice lines, then record lines whose invoice number and section title no invoice line has.
    static Json dedupedExcludedLinesFromInvoiceLines(Json invoiceLines, Json recordLines);

    // ---- Saved houses and tare history ----

    // The key houses are matched by: trimmed, diacritics and case folded, "đ" as "d".
    static std::string normalizedHouseName(std::string_view name);

    // The object elements of a saved-house list ("savedHouses" or "savedSellHouses").
    static Json loadSavedHousesForKey(const std::string& key);
    static Json loadSavedHouses();
    static Json loadSavedSellHouses();
    // Writes the list (null: empty). False when the write failed (lastWriteError()).
    static bool saveSavedHouses(const Json& houses, const std::string& key);
    static bool saveSavedHouses(const Json& houses);
    static bool saveSavedSellHouses(const Json& houses);
    // The first record whose name matches, or null (also for a blank name).
    static Json savedHouseForName(std::string_view name, const std::string& key);
    static Json savedHouseForName(std::string_view name);
    static Json savedSellHouseForName(std::string_view name);
    // The typed price a saved house is priced with: its "priceT" (unreadable: 0) when the amount in
    // its "priceUnit" is one priceInDong keeps, else 0. Every screen shows a saved house's price so.
    static double savedHousePriceT(const Json& house);
    // Replaces the first record whose name matches, else appends; a "priceT" whose amount cannot be
    // kept is stored as 0, the price it is computed with. False when the record has no usable name
    // (nothing written) or the write failed.
    static bool upsertSavedHouse(const Json& house, const std::string& key);
    static bool upsertSavedHouse(const Json& house);
    static bool upsertSavedSellHouse(const Json& house);
    // Removes every record whose name matches and writes, also when none did.
    static bool deleteSavedHouseWithName(std::string_view name, const std::string& key);
    static bool deleteSavedHouseWithName(std::string_view name);
    static bool deleteSavedSellHouseWithName(std::string_view name);

    // The tare history, oldest first, object elements only.
    static Json loadBiHistory();
    static bool saveBiHistory(const Json& history);
    // Appends unless an entry already has its "biId"; false when nothing was written.
    static bool appendBiHistoryRecord(const Json& record);
    // Replaces the first entry with its "biId", else appends; false without a usable "biId".
    static bool upsertBiHistoryRecord(const Json& record);
    // Removes every entry with that "biId" and writes; false for an empty id.
    static bool deleteBiHistoryRecordWithId(std::string_view biId);
};
