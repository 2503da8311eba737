// Settings: registered defaults, fallbacks and clamps, per-account business settings, theme.
#include "DataFileFixture.h"

#include "BVSettingsKeys.h"

#include <cmath>
#include <functional>

namespace {

// Checks where a setting comes from and what may be stored for it. Without an active account,
// business settings are read from and written to the device's UserDefaults, over registered
// defaults; with one, they live in that account's entry under settingsByUser in the data file,
// seeded from the device values. Readers replace unusable stored values and setters clamp before
// storing, so the tests plant raw values to reach the first and inspect storage directly for the
// second. The changes counter tells a seeding or a joined write from none or several.
class SettingsTest : public DataFileFixture {
protected:
    // Read from the file rather than through the store, whose getters can seed an account as a
    // side effect; a document without the entry gives null.
    Json accountsInFile() const { return fileDocument().value("settingsByUser", Json()); }
};

TEST_F(SettingsTest, FreshInstallReadsTheRegisteredDefaults)
{
    EXPECT_FALSE(BVStore::roundTotal());
    EXPECT_EQ(BVStore::defaultPriceUnit(), 0);
    EXPECT_TRUE(BVStore::defaultPaymentPaid());
    EXPECT_EQ(BVStore::defaultPaymentMethod(), 0);
    EXPECT_TRUE(BVStore::defaultSaleEnabled());
    EXPECT_EQ(BVStore::defaultSalePriceT(), 10.0);
    EXPECT_EQ(BVStore::defaultSalePriceUnit(), 2);
    EXPECT_EQ(BVStore::defaultDayMayPriceT(), 100.0);
    EXPECT_EQ(BVStore::defaultDayMayPriceUnit(), 0);
    EXPECT_EQ(BVStore::themeMode(), 0);
    EXPECT_EQ(BVStore::moneyUnit(), 0);
    for (const auto& section : BVStore::sectionKeys()) EXPECT_TRUE(BVStore::defaultIncludeForSection(section));
    EXPECT_TRUE(BVStore::defaultIncludeFuel());
    EXPECT_TRUE(BVStore::defaultIncludeFood());
    EXPECT_FALSE(fileExists(dataFile()));
    EXPECT_FALSE(fileExists(UserDefaults::standard().filePath()));
}

TEST_F(SettingsTest, BusinessKeysComeInTheirFixedOrder)
{
    const auto keys = BVStore::businessSettingKeys();
    // Later tests take this count as the sign of a fully seeded account, so a new business key
    // changes them too.
    ASSERT_EQ(keys.size(), 20u);
    EXPECT_EQ(keys[0], "bv_default_price_unit");
    EXPECT_EQ(keys[1], "bv_round_total");
    EXPECT_EQ(keys[8], "bv_def_daymay_price_unit");
    EXPECT_EQ(keys[9], "bv_def_include_muncua");
    EXPECT_EQ(keys[19], "bv_def_include_laimay");
    EXPECT_EQ(BVIncludeDefaultsKey("can"), "bv_def_include_can");
}

// Readers are widened to double so that units, prices and switches fit one table; the stored value
// goes in past the setters.
struct StoredDeviceCase {
    const char* key;
    Json stored;
    std::function<double()> read;
    double expected;
};

TEST_F(SettingsTest, DeviceValuesFallBackAndClamp)
{
    // Units run from 0 to 3: 3 is kept, while 7 and 4 give the setting's own fallback, 2 for the
    // sale and 0 for the machine. Payment methods are 0 and 1. A price that is not positive gives
    // the default, and number text is read, so "2" counts as 2.
    const StoredDeviceCase cases[] = {
        {BVDefSalePriceUnitKey, 7, [] { return BVStore::defaultSalePriceUnit(); }, 2},
        {BVDefSalePriceUnitKey, 3, [] { return BVStore::defaultSalePriceUnit(); }, 3},
        {BVDefaultPriceUnitKey, -1, [] { return BVStore::defaultPriceUnit(); }, 0},
        {BVDefaultPriceUnitKey, "2", [] { return BVStore::defaultPriceUnit(); }, 2},
        {BVDefDayMayPriceUnitKey, 4, [] { return BVStore::defaultDayMayPriceUnit(); }, 0},
        {BVDefPaymentMethodKey, 2, [] { return BVStore::defaultPaymentMethod(); }, 0},
        {BVDefPaymentMethodKey, -1, [] { return BVStore::defaultPaymentMethod(); }, 0},
        {BVDefPaymentMethodKey, 1, [] { return BVStore::defaultPaymentMethod(); }, 1},
        {BVDefSalePriceTKey, 0.0, [] { return BVStore::defaultSalePriceT(); }, 10},
        {BVDefSalePriceTKey, -3.5, [] { return BVStore::defaultSalePriceT(); }, 10},
        {BVDefSalePriceTKey, 12.5, [] { return BVStore::defaultSalePriceT(); }, 12.5},
        {BVDefDayMayPriceTKey, "abc", [] { return BVStore::defaultDayMayPriceT(); }, 100},
        {BVThemeModeKey, -1, [] { return BVStore::themeMode(); }, 0},
        {BVThemeModeKey, 2, [] { return BVStore::themeMode(); }, 2},
        {BVRoundTotalKey, "yes", [] { return double(BVStore::roundTotal()); }, 1},
        {BVDefSaleEnabledKey, 0, [] { return double(BVStore::defaultSaleEnabled()); }, 0},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(UserDefaults::standard().set(c.key, c.stored));
        EXPECT_EQ(c.read(), c.expected) << c.key << " = " << c.stored;
    }
}

struct SetterCase {
    const char* key;
    std::function<bool()> set;
    Json stored;
};

TEST_F(SettingsTest, SettersClampWhatTheyStore)
{
    // A bad price is stored as 0.0, not as the default: -5, NaN and infinity all end there. A unit
    // out of range is stored as that setting's fallback, so 7 becomes 2 for the sale and 9 becomes
    // 0 for the machine.
    const SetterCase cases[] = {
        {BVDefSalePriceUnitKey, [] { return BVStore::setDefaultSalePriceUnit(7); }, 2},
        {BVDefaultPriceUnitKey, [] { return BVStore::setDefaultPriceUnit(-2); }, 0},
        {BVDefaultPriceUnitKey, [] { return BVStore::setDefaultPriceUnit(3); }, 3},
        {BVDefDayMayPriceUnitKey, [] { return BVStore::setDefaultDayMayPriceUnit(9); }, 0},
        {BVDefPaymentMethodKey, [] { return BVStore::setDefaultPaymentMethod(5); }, 0},
        {BVDefPaymentMethodKey, [] { return BVStore::setDefaultPaymentMethod(1); }, 1},
        {BVDefSalePriceTKey, [] { return BVStore::setDefaultSalePriceT(-5); }, 0.0},
        {BVDefSalePriceTKey, [] { return BVStore::setDefaultSalePriceT(std::nan("")); }, 0.0},
        {BVDefDayMayPriceTKey, [] { return BVStore::setDefaultDayMayPriceT(HUGE_VAL); }, 0.0},
        {BVDefDayMayPriceTKey, [] { return BVStore::setDefaultDayMayPriceT(250); }, 250.0},
        {BVThemeModeKey, [] { return BVStore::setThemeMode(3); }, 0},
        {BVRoundTotalKey, [] { return BVStore::setRoundTotal(true); }, true},
        {"bv_def_include_xangdau", [] { return BVStore::setDefaultIncludeFuel(false); }, false},
        {"bv_def_include_anuong", [] { return BVStore::setDefaultIncludeFood(false); }, false},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(c.set()) << c.key;
        const Json stored = UserDefaults::standard().objectForKey(c.key);
        EXPECT_EQ(stored, c.stored) << c.key;
        // Equality ignores the difference between 0 and 0.0, so the type is checked apart: prices
        // must be stored as floating point, units as integers and switches as booleans.
        EXPECT_EQ(stored.type(), c.stored.type()) << c.key;
    }
    // The last sale price stored was the NaN turned into 0.0, which the reader replaces by 10.
    EXPECT_EQ(BVStore::defaultSalePriceT(), 10.0);
    EXPECT_FALSE(BVStore::defaultIncludeForSection("xangdau"));
    EXPECT_TRUE(BVStore::defaultIncludeForSection("can"));
    EXPECT_EQ(changes, 0); // device settings never touch the data file
    EXPECT_FALSE(fileExists(dataFile()));
}

TEST_F(SettingsTest, ThemeChangeIsAnnounced)
{
    ASSERT_TRUE(BVStore::setThemeMode(2));
    EXPECT_EQ(themeChanges, 1);
    EXPECT_EQ(BVStore::themeMode(), 2);
}

TEST_F(SettingsTest, MoneyUnitCountsOnlyOnceSet)
{
    // A value put straight under the key is not enough: 3 still reads as 0, and the unit counts
    // only after its setter has run.
    ASSERT_TRUE(UserDefaults::standard().set(BVMoneyUnitKey, 3));
    EXPECT_EQ(BVStore::moneyUnit(), 0);
    ASSERT_TRUE(BVStore::setMoneyUnit(2));
    EXPECT_EQ(BVStore::moneyUnit(), 2);
}

TEST_F(SettingsTest, NewAccountIsSeededOnceFromTheDeviceValues)
{
    ASSERT_TRUE(BVStore::setDefaultSalePriceT(12));
    ASSERT_TRUE(BVStore::setRoundTotal(true));
    writeRaw(R"({"invoices":[{"id":"A"}],"settingsByUser":{"other":{"bv_round_total":false}}})");

    ASSERT_TRUE(BVStore::setActiveSettingsUsername(std::string("an")));
    EXPECT_EQ(changes, 1);
    const Json accounts = accountsInFile();
    ASSERT_TRUE(accounts["an"].is_object());
    EXPECT_EQ(accounts["an"].size(), 20u);
    EXPECT_EQ(accounts["an"]["bv_def_sale_price_t"], 12.0);
    EXPECT_EQ(accounts["an"]["bv_round_total"], true);
    // This unit was not set on the device, so the registered default is copied: seeding takes
    // effective values, not only stored ones.
    EXPECT_EQ(accounts["an"]["bv_def_sale_price_unit"], 2);
    EXPECT_EQ(accounts["other"], (Json{{"bv_round_total", false}}));
    EXPECT_EQ(fileDocument()["invoices"], (Json{{{"id", "A"}}}));

    // The entry now exists, so activating again reads it and writes nothing; changes stays at 1.
    ASSERT_TRUE(BVStore::setActiveSettingsUsername(std::string("an")));
    EXPECT_TRUE(BVStore::roundTotal());
    EXPECT_EQ(BVStore::accountSettingsSnapshot(), accounts["an"]);
    EXPECT_EQ(changes, 1);
}

TEST_F(SettingsTest, AccountSettersLeaveTheDeviceValuesAlone)
{
    ASSERT_TRUE(BVStore::setActiveSettingsUsername(std::string("an")));
    EXPECT_EQ(BVStore::activeSettingsUsername(), "an");
    ASSERT_TRUE(BVStore::setRoundTotal(true));
    ASSERT_TRUE(BVStore::setDefaultSalePriceUnit(9));
    EXPECT_TRUE(BVStore::roundTotal());
    EXPECT_EQ(accountsInFile()["an"]["bv_round_total"], true);
    EXPECT_EQ(accountsInFile()["an"]["bv_def_sale_price_unit"], 2);
    EXPECT_FALSE(UserDefaults::standard().hasStoredValue(BVRoundTotalKey));

    // An empty name means no account. Reads return to the device, where rounding was not set, so
    // the true stored above no longer shows.
    ASSERT_TRUE(BVStore::setActiveSettingsUsername(std::string("")));
    EXPECT_EQ(BVStore::activeSettingsUsername(), std::nullopt);
    EXPECT_FALSE(BVStore::roundTotal());
    EXPECT_TRUE(BVStore::accountSettingsSnapshot().is_null());
    EXPECT_FALSE(BVStore::setAccountValue(true, BVRoundTotalKey));
}

TEST_F(SettingsTest, AccountValuesCountOnlyAsNumbersOrBooleans)
{
    // Unlike device values, text does not count here, so "1" and "no" leave the defaults. 1.9 is
    // cut to 1, 1e300 is no valid unit and gives 2, a price of -1 gives 10, and a plain 0 turns a
    // switch off.
    writeRaw(R"({"invoices":[],"settingsByUser":{"an":{
        "bv_round_total":"1", "bv_def_payment_paid":0, "bv_def_payment_method":1.9,
        "bv_default_price_unit":null, "bv_def_sale_price_unit":1e300, "bv_def_sale_price_t":-1,
        "bv_def_daymay_price_t":55.5, "bv_def_include_can":0, "bv_def_include_khac":"no"}}})");
    ASSERT_TRUE(BVStore::setActiveSettingsUsername(std::string("an")));
    // An entry that is an object is accepted as it is, even with keys missing, so nothing is
    // seeded.
    EXPECT_EQ(changes, 0);

    EXPECT_FALSE(BVStore::roundTotal());
    EXPECT_FALSE(BVStore::defaultPaymentPaid());
    EXPECT_EQ(BVStore::defaultPaymentMethod(), 1);
    EXPECT_EQ(BVStore::defaultPriceUnit(), 0);
    EXPECT_EQ(BVStore::defaultSalePriceUnit(), 2);
    EXPECT_EQ(BVStore::defaultSalePriceT(), 10.0);
    EXPECT_EQ(BVStore::defaultDayMayPriceT(), 55.5);
    EXPECT_TRUE(BVStore::defaultSaleEnabled()); // missing
    EXPECT_FALSE(BVStore::defaultIncludeForSection("can"));
    EXPECT_TRUE(BVStore::defaultIncludeForSection("khac"));
    EXPECT_TRUE(BVStore::accountNumberForKey("bv_round_total").is_null());
    // Null and 0 must stay apart: null leads to the default, 0 turns the switch off.
    EXPECT_EQ(BVStore::accountNumberForKey("bv_def_payment_paid"), 0);
}

TEST_F(SettingsTest, MalformedAccountEntryIsSeededAgain)
{
    writeRaw(R"({"invoices":[],"settingsByUser":{"an":[1,2]}})");
    ASSERT_TRUE(BVStore::setActiveSettingsUsername(std::string("an")));
    EXPECT_EQ(accountsInFile()["an"].size(), 20u);

    // The account stays active while its entry disappears from the file, so the setter's write has
    // to bring back all 20 values along with its own.
    writeRaw(R"({"invoices":[],"settingsByUser":"broken"})");
    ASSERT_TRUE(BVStore::setDefaultPaymentMethod(1));
    EXPECT_EQ(accountsInFile()["an"].size(), 20u);
    EXPECT_EQ(accountsInFile()["an"]["bv_def_payment_method"], 1);
}

TEST_F(SettingsTest, DocumentFromASyncEngineWithoutSettingsIsSeededAtTheNextRead)
{
    ASSERT_TRUE(BVStore::setActiveSettingsUsername(std::string("an")));
    ASSERT_TRUE(BVStore::setRoundTotal(true));
    ASSERT_TRUE(BVStore::replaceStoreWithSyncData(std::string(R"({"invoices":[]})")));
    // Clears the writes of the setup, so that the count below is the read's own.
    changes = 0;

    // This getter writes, because it finds no entry for the active account. The true set above
    // lived only in the lost entry, so the device's false comes back. The second read finds the
    // new entry and writes nothing.
    EXPECT_FALSE(BVStore::roundTotal()); // seeded again from the device value
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(accountsInFile()["an"].size(), 20u);
    EXPECT_FALSE(BVStore::roundTotal());
    EXPECT_EQ(changes, 1);
}

TEST_F(SettingsTest, FailedAccountWriteIsReportedAndDoesNotFallBackToTheDevice)
{
    ASSERT_TRUE(BVStore::setActiveSettingsUsername(std::string("an")));
    ASSERT_TRUE(writeFileAtomically(root() / "blocker", "x").ok);
    // The documents folder now sits below a regular file, so it cannot be created. The settings
    // folder is unchanged, so a wrong fallback to the device could succeed and would show in the
    // UserDefaults check.
    Paths::setForTesting(root() / "blocker" / "docs", configDir(), tempDir());
    changes = 0;

    EXPECT_FALSE(BVStore::setRoundTotal(true));
    EXPECT_FALSE(BVStore::lastWriteError().empty());
    EXPECT_TRUE(BVStore::setAccountValue(true, BVRoundTotalKey)); // answers NO only without an account
    EXPECT_FALSE(UserDefaults::standard().hasStoredValue(BVRoundTotalKey));
    EXPECT_FALSE(BVStore::setActiveSettingsUsername(std::string("bao"))); // its seeding failed
    EXPECT_EQ(changes, 0);
}

TEST_F(SettingsTest, APriceAndItsUnitGoTogetherInOneWrite)
{
    struct Case {
        const char* name;
        std::function<bool(double, int)> set;
        const char* priceKey;
        const char* unitKey;
        int unitFallback;
    };
    const Case cases[] = {
        {"sale", BVStore::setDefaultSalePrice, BVDefSalePriceTKey, BVDefSalePriceUnitKey, 2},
        {"machine", BVStore::setDefaultDayMayPrice, BVDefDayMayPriceTKey, BVDefDayMayPriceUnitKey, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round ends without an account, so it is activated again here; the count is cleared
        // afterwards because the first activation seeds.
        ASSERT_TRUE(BVStore::setActiveSettingsUsername(std::string("an")));
        changes = 0;
        ASSERT_TRUE(c.set(12.5, 3));
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(accountsInFile()["an"][c.priceKey], 12.5);
        EXPECT_EQ(accountsInFile()["an"][c.unitKey], 3);
        ASSERT_TRUE(c.set(-4, 9)); // clamped as the single setters clamp
        EXPECT_EQ(changes, 2);
        EXPECT_EQ(accountsInFile()["an"][c.priceKey], 0.0);
        EXPECT_EQ(accountsInFile()["an"][c.unitKey], c.unitFallback);
        EXPECT_FALSE(UserDefaults::standard().hasStoredValue(c.priceKey));

        // The device part comes last because it stores device values. The rounds use different
        // keys, so the check above that the device has none still holds in the second round.
        ASSERT_TRUE(BVStore::setActiveSettingsUsername(std::nullopt));
        ASSERT_TRUE(c.set(7, 1));
        EXPECT_EQ(changes, 2); // the device's values are no store write
        EXPECT_EQ(UserDefaults::standard().doubleForKey(c.priceKey), 7.0);
        EXPECT_EQ(UserDefaults::standard().integerForKey(c.unitKey), 1);
    }
}

TEST_F(SettingsTest, SeveralAccountValuesInOneWrite)
{
    EXPECT_FALSE(BVStore::setAccountValues(Json{{BVRoundTotalKey, true}}));
    ASSERT_TRUE(BVStore::setActiveSettingsUsername(std::string("an")));
    changes = 0;
    ASSERT_TRUE(BVStore::setAccountValues(Json{{BVRoundTotalKey, true}, {BVDefPaymentMethodKey, 1}}));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(accountsInFile()["an"][BVRoundTotalKey], true);
    EXPECT_EQ(accountsInFile()["an"][BVDefPaymentMethodKey], 1);
    // The two values are merged into the seeded entry, so the other 18 remain.
    EXPECT_EQ(accountsInFile()["an"].size(), 20u);
}

} // namespace
