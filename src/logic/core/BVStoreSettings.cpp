// Settings: device values in UserDefaults, and per-account business settings kept in the
// document under "settingsByUser" so that they travel with the data.
#include "BVStore.h"
#include "BVStoreDocument.h"

#include "BVSettingsKeys.h"
#include "BVStoreNumbers.h"
#include "NotificationCenter.h"
#include "UserDefaults.h"
#include "bv_core.h"

#include <cmath>

namespace {

// Settings live in one of two stores, chosen by the active user name held in a process-wide
// static: with a name set they come from that user's object in the document, otherwise from
// UserDefaults. The typed getters read through readBool, readInteger and readDouble, and their
// setters write through writeSettings. An account without settings is seeded with the device
// values on its first use. The theme and the money unit bypass the account and stay with the
// device.
std::optional<std::string>& activeUser()
{
    static std::optional<std::string> name;
    return name;
}

// Takes a long long so that a stored integer is checked before it is narrowed to int.
bool isUnit(long long value) { return value >= 0 && value <= 3; }

// Non-finite numbers have no JSON form; they are stored as 0.
Json finiteOrZero(const Json& value)
{
    if (value.is_number_float() && !std::isfinite(value.get<double>())) return 0.0;
    return value;
}

// missing counts only with an account active, when its settings lack the key or hold neither a
// number nor a boolean there. Without an account the device answers and missing is ignored, which
// is why registerSettingsDefaults has to supply the same fallbacks.
bool readBool(const char* key, bool missing)
{
    if (!activeUser()) return UserDefaults::standard().boolForKey(key);
    const Json value = BVStore::accountNumberForKey(key);
    return value.is_null() ? missing : numberValue(value) != 0;
}

long long readInteger(const char* key, long long missing)
{
    if (!activeUser()) return UserDefaults::standard().integerForKey(key);
    const Json value = BVStore::accountNumberForKey(key);
    return value.is_null() ? missing : integerValue(value);
}

double readDouble(const char* key, double missing)
{
    if (!activeUser()) return UserDefaults::standard().doubleForKey(key);
    const Json value = BVStore::accountNumberForKey(key);
    return value.is_null() ? missing : numberValue(value);
}

// NoAccount is kept apart from Failed because only NoAccount lets writeSettings go on to the
// device.
enum class AccountWrite { NoAccount, Written, Failed };

// Replaces the user's whole settings object, so callers pass the complete merged settings and not
// just the changed keys. Other users' entries stay as they are.
bool putAccountSettings(const std::string& user, const Json& settings)
{
    using Edit = bvstore::ListEdit;
    // Only that member is encoded again: the rest of the document keeps the bytes of the last write.
    return bvstore::rewriteDocumentWithEdit(
        [&](Json& document) -> std::optional<Edit> {
            Json& byUser = document[bvstore::kSettingsByUserKey];
            // A missing member, or one of another type, is replaced by an empty object, because a
            // user name can only be set as a key of an object.
            if (!byUser.is_object()) byUser = Json::object();
            byUser[user] = settings;
            return Edit{Edit::Kind::Set, bvstore::kSettingsByUserKey};
        },
        bvstore::numbersAreFinite(settings));
}

// values: an object of keys to set.
AccountWrite writeAccountValues(const Json& values)
{
    const auto& user = activeUser();
    if (!user) return AccountWrite::NoAccount;
    const bvstore::DocumentLock lock; // the settings read and their write are one step
    const Json& document = bvstore::currentDocument();
    const Json* byUser = valueForKey(document, bvstore::kSettingsByUserKey);
    const Json* stored = byUser ? valueForKey(*byUser, *user) : nullptr;
    // The first write of a user without stored settings starts from the device values, so changing
    // one setting still stores the full set.
    Json settings = stored && stored->is_object() ? *stored : BVStore::deviceBusinessSettings();
    // Keys not named in values keep what they had. With {unit: 2, paid: true} stored, writing
    // {unit: 1} leaves {unit: 1, paid: true}.
    for (const auto& [key, value] : values.items()) settings[key] = finiteOrZero(value);
    return putAccountSettings(*user, settings) ? AccountWrite::Written : AccountWrite::Failed;
}

// With an account active the values go to its settings only, in one write; otherwise to the device.
bool writeSettings(const Json& values)
{
    switch (writeAccountValues(values)) {
    case AccountWrite::Written:
        return true;
    case AccountWrite::Failed:
        return false;
    case AccountWrite::NoAccount:
        break;
    }
    UserDefaults& defaults = UserDefaults::standard();
    // Keys are set one by one and the first failure ends the loop, so the keys set before it stay
    // changed even though the result is false.
    for (const auto& [key, value] : values.items()) {
        if (!defaults.set(key, value)) {
            bvstore::setLastWriteError(defaults.lastError());
            return false;
        }
    }
    return true;
}

// The account's stored settings, or the device values seeded into the document when it has none.
// written turns false when that seeding write failed (the next read seeds again).
Json accountSnapshot(const std::string& user, bool* written)
{
    const Json& document = bvstore::currentDocument();
    const Json* byUser = valueForKey(document, bvstore::kSettingsByUserKey);
    const Json* stored = byUser ? valueForKey(*byUser, user) : nullptr;
    // With the first argument 1, the answer is 1 for stored settings and 2 for seeding. The result
    // is returned as a copy, so it does not depend on the document staying unchanged.
    if (bv_settings_source(1, stored && stored->is_object()) == 1) return *stored;
    // Seeding reads again under the lock: another instance may have seeded meanwhile.
    const bvstore::DocumentLock lock;
    const Json& fresh = bvstore::currentDocument();
    // Both pointers are looked up again because the earlier ones pointed into the document as read
    // before the lock.
    byUser = valueForKey(fresh, bvstore::kSettingsByUserKey);
    stored = byUser ? valueForKey(*byUser, user) : nullptr;
    if (bv_settings_source(1, stored && stored->is_object()) == 1) return *stored;
    Json seeded = BVStore::deviceBusinessSettings();
    const bool ok = putAccountSettings(user, seeded);
    // written is touched only when a seeding write was tried, so the caller sets it to true
    // beforehand.
    if (written) *written = ok;
    // The device values are returned even when they could not be stored, so the reader still gets
    // usable settings.
    return seeded;
}

bool writeSetting(const std::string& key, const Json& value)
{
    return writeSettings(Json{{key, value}});
}

// An invalid unit becomes the fallback, not the nearest bound: 7 with fallback 2 gives 2, where
// ordinary clamping would give 3.
int clampedUnit(int unit, int fallback) { return isUnit(unit) ? unit : fallback; }

} // namespace

std::string BVIncludeDefaultsKey(const std::string& sectionKey) { return BVDefIncludePrefix + sectionKey; }

void BVStore::registerSettingsDefaults()
{
    // These values match the fallbacks passed by the getters below. Change both together, or a
    // setting nobody has touched will differ with and without an account.
    Json defaults = {
        {BVRoundTotalKey, false},       {BVDefaultPriceUnitKey, 0},    {BVThemeModeKey, 0},
        {BVMoneyUnitKey, 0},            {BVDefPaymentPaidKey, true},   {BVDefPaymentMethodKey, 0},
        {BVDefSaleEnabledKey, true},    {BVDefSalePriceTKey, 10.0},    {BVDefSalePriceUnitKey, 2},
        {BVDefDayMayPriceTKey, 100.0},  {BVDefDayMayPriceUnitKey, 0},
    };
    for (const auto& section : sectionKeys()) defaults[BVIncludeDefaultsKey(section)] = true;
    UserDefaults::standard().registerDefaults(defaults);
}

bool BVStore::setActiveSettingsUsername(const std::optional<std::string>& username)
{
    // No name and an empty name mean the same: later reads and writes go to the device.
    if (!username || username->empty()) {
        activeUser().reset();
        return true;
    }
    // The name becomes active before the seeding and stays so when that fails. A false result
    // therefore reports the write, not a refused name.
    activeUser() = *username;
    // Seeding now means the account's settings exist in the document from here on.
    bool written = true;
    accountSnapshot(*username, &written);
    return written;
}

std::optional<std::string> BVStore::activeSettingsUsername() { return activeUser(); }

// These keys decide what is copied from the device into a new account: nine fixed ones and one for
// each of the eleven sections, 20 in all. The theme and money unit keys are left out, so seeding
// does not copy them.
std::vector<std::string> BVStore::businessSettingKeys()
{
    std::vector<std::string> keys = {
        BVDefaultPriceUnitKey, BVRoundTotalKey,      BVDefPaymentPaidKey,   BVDefPaymentMethodKey,   BVDefSaleEnabledKey,
        BVDefSalePriceTKey,    BVDefSalePriceUnitKey, BVDefDayMayPriceTKey, BVDefDayMayPriceUnitKey,
    };
    for (const auto& section : sectionKeys()) keys.push_back(BVIncludeDefaultsKey(section));
    return keys;
}

Json BVStore::deviceBusinessSettings()
{
    Json settings = Json::object();
    const UserDefaults& defaults = UserDefaults::standard();
    for (const auto& key : businessSettingKeys()) {
        Json value = defaults.objectForKey(key);
        // An absent value is left out rather than stored as null, so the getter's own fallback
        // applies later.
        if (!value.is_null()) settings[key] = std::move(value);
    }
    return settings;
}

// Null without an account. With one, this read can also write the document, because it seeds an
// account that has no settings.
Json BVStore::accountSettingsSnapshot()
{
    const auto& user = activeUser();
    if (!user) return nullptr;
    return accountSnapshot(*user, nullptr);
}

// Null stands for no account, a missing key and a value of another type such as a string; readers
// treat these alike.
Json BVStore::accountNumberForKey(const std::string& key)
{
    const Json settings = accountSettingsSnapshot();
    const Json* value = valueForKey(settings, key);
    if (value && (value->is_number() || value->is_boolean())) return *value;
    return nullptr;
}

// The result tells whether an account was active, not whether the value reached the document: a
// Failed write also gives true.
bool BVStore::setAccountValue(const Json& value, const std::string& key)
{
    return writeAccountValues(Json{{key, value}}) != AccountWrite::NoAccount;
}

bool BVStore::setAccountValues(const Json& values)
{
    // Anything but an object counts as no changes, yet with an account active the current or
    // seeded settings are still written.
    return writeAccountValues(values.is_object() ? values : Json::object()) != AccountWrite::NoAccount;
}

bool BVStore::roundTotal() { return readBool(BVRoundTotalKey, false); }
bool BVStore::setRoundTotal(bool on) { return writeSetting(BVRoundTotalKey, on); }

int BVStore::defaultPriceUnit()
{
    const long long unit = readInteger(BVDefaultPriceUnitKey, 0);
    return isUnit(unit) ? static_cast<int>(unit) : 0;
}
bool BVStore::setDefaultPriceUnit(int unit) { return writeSetting(BVDefaultPriceUnitKey, isUnit(unit) ? unit : 0); }

bool BVStore::defaultIncludeForSection(const std::string& sectionKey)
{
    return readBool(BVIncludeDefaultsKey(sectionKey).c_str(), true);
}
bool BVStore::setDefaultInclude(bool include, const std::string& sectionKey)
{
    return writeSetting(BVIncludeDefaultsKey(sectionKey), include);
}
bool BVStore::defaultIncludeFuel() { return defaultIncludeForSection("xangdau"); }
bool BVStore::setDefaultIncludeFuel(bool include) { return setDefaultInclude(include, "xangdau"); }
bool BVStore::defaultIncludeFood() { return defaultIncludeForSection("anuong"); }
bool BVStore::setDefaultIncludeFood(bool include) { return setDefaultInclude(include, "anuong"); }

bool BVStore::defaultPaymentPaid() { return readBool(BVDefPaymentPaidKey, true); }
bool BVStore::setDefaultPaymentPaid(bool paid) { return writeSetting(BVDefPaymentPaidKey, paid); }

// Only 1 is kept; any other stored number, such as 2 or -1, reads as 0.
int BVStore::defaultPaymentMethod() { return readInteger(BVDefPaymentMethodKey, 0) == 1 ? 1 : 0; }
bool BVStore::setDefaultPaymentMethod(int method) { return writeSetting(BVDefPaymentMethodKey, method == 1 ? 1 : 0); }

bool BVStore::defaultSaleEnabled() { return readBool(BVDefSaleEnabledKey, true); }
bool BVStore::setDefaultSaleEnabled(bool enabled) { return writeSetting(BVDefSaleEnabledKey, enabled); }

double BVStore::defaultSalePriceT()
{
    const double price = readDouble(BVDefSalePriceTKey, 10.0);
    // A stored 0 reads as 10, so 0 works as "no price set".
    return std::isfinite(price) && price > 0 ? price : 10.0;
}
bool BVStore::setDefaultSalePriceT(double price) { return writeSetting(BVDefSalePriceTKey, bvPositiveOrZero(price)); }

int BVStore::defaultSalePriceUnit()
{
    const long long unit = readInteger(BVDefSalePriceUnitKey, 2);
    return isUnit(unit) ? static_cast<int>(unit) : 2;
}
bool BVStore::setDefaultSalePriceUnit(int unit) { return writeSetting(BVDefSalePriceUnitKey, isUnit(unit) ? unit : 2); }

double BVStore::defaultDayMayPriceT()
{
    const double price = readDouble(BVDefDayMayPriceTKey, 100.0);
    return std::isfinite(price) && price > 0 ? price : 100.0;
}
bool BVStore::setDefaultDayMayPriceT(double price)
{
    return writeSetting(BVDefDayMayPriceTKey, bvPositiveOrZero(price));
}

int BVStore::defaultDayMayPriceUnit()
{
    const long long unit = readInteger(BVDefDayMayPriceUnitKey, 0);
    return isUnit(unit) ? static_cast<int>(unit) : 0;
}
bool BVStore::setDefaultDayMayPriceUnit(int unit)
{
    return writeSetting(BVDefDayMayPriceUnitKey, isUnit(unit) ? unit : 0);
}

bool BVStore::setDefaultSalePrice(double price, int unit)
{
    // Price and unit go in one call, so with an account they reach the document in a single write
    // and a new price cannot be stored there beside the old unit.
    return writeSettings(
        Json{{BVDefSalePriceTKey, bvPositiveOrZero(price)}, {BVDefSalePriceUnitKey, clampedUnit(unit, 2)}});
}

bool BVStore::setDefaultDayMayPrice(double price, int unit)
{
    return writeSettings(
        Json{{BVDefDayMayPriceTKey, bvPositiveOrZero(price)}, {BVDefDayMayPriceUnitKey, clampedUnit(unit, 0)}});
}

int BVStore::themeMode()
{
    // Read from the device even with an account active; a mode outside 0..2 reads as 0.
    const long long mode = UserDefaults::standard().integerForKey(BVThemeModeKey);
    return mode >= 0 && mode <= 2 ? static_cast<int>(mode) : 0;
}

bool BVStore::setThemeMode(int mode)
{
    UserDefaults& defaults = UserDefaults::standard();
    const bool stored = defaults.set(BVThemeModeKey, mode >= 0 && mode <= 2 ? mode : 0);
    if (!stored) bvstore::setLastWriteError(defaults.lastError());
    // A value that could not be written still holds for this run, so the theme changes anyway.
    NotificationCenter::shared().post(BVThemeDidChangeNotification);
    return stored;
}

int BVStore::moneyUnit()
{
    const UserDefaults& defaults = UserDefaults::standard();
    // The stored unit counts only once setMoneyUnit has set this flag; until then the answer is 0,
    // whatever the unit key holds.
    if (!defaults.boolForKey(BVMoneyUnitUserSetKey)) return 0;
    return static_cast<int>(defaults.integerForKey(BVMoneyUnitKey));
}

bool BVStore::setMoneyUnit(int unit)
{
    UserDefaults& defaults = UserDefaults::standard();
    // The unit goes first and && stops on failure, so the flag is not set for a unit that was not
    // stored.
    const bool stored = defaults.set(BVMoneyUnitKey, unit) && defaults.set(BVMoneyUnitUserSetKey, true);
    if (!stored) bvstore::setLastWriteError(defaults.lastError());
    return stored;
}
