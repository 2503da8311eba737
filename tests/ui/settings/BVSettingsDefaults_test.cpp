// The settings' default controls: what each writes, on the device and for a signed-in account,
// what refresh shows and leaves alone, the pause before a price is written, and failed writes.
#include "SettingsScreenFixture.h"

#include "BVSettingsKeys.h"
#include "BVText.h"
#include "BuildSettings.h"
#include "TappableLabel.h"

#include <functional>
#include <vector>

namespace {

class SettingsDefaultsTest : public SettingsScreenTest {
  public:
    BVPriceInputView* sale() const { return settings->salePriceInput(); }
    BVPriceInputView* dayMay() const { return settings->dayMayPriceInput(); }
};

struct DefaultCase {
    const char* name;
    std::function<void(SettingsDefaultsTest&)> act;
    const char* key;
    Json written;
    bool deviceOnly = false;
};

// What each control writes: on the device when no one is signed in; for the signed-in account,
// except the settings that stay on the device. The choices (segments and switches) or the prices.
enum class Controls { Choices, Prices };
void expectEachControlWritesItsKey(SettingsDefaultsTest& test, Controls controls, bool account)
{
    const auto priceTyped = [](BVPriceInputView* (SettingsDefaultsTest::*input)() const, const QString& text) {
        return [input, text](SettingsDefaultsTest& t) {
            BVPriceInputView* in = (t.*input)();
            t.tapAt(in->field());
            SettingsScreenTest::backspace(in->field(), 5);
            ui_test::type(in->field(), text);
            t.clock().advance(0.4);
        };
    };
    const std::vector<DefaultCase> choices = {
        {"price unit", [](SettingsDefaultsTest& t) { t.tapSegment(t.settings->priceUnitSeg(), 2); },
         BVDefaultPriceUnitKey, 2},
        {"include", [](SettingsDefaultsTest& t) { t.tapAt(t.settings->includeSwitches().at("can")); },
         "bv_def_include_can", false},
        {"paid", [](SettingsDefaultsTest& t) { t.tapAt(t.settings->payPaidSwitch()); }, BVDefPaymentPaidKey, false},
        {"method", [](SettingsDefaultsTest& t) { t.tapSegment(t.settings->payMethodSeg(), 1); },
         BVDefPaymentMethodKey, 1},
        {"sale", [](SettingsDefaultsTest& t) { t.tapAt(t.settings->saleDefaultSwitch()); }, BVDefSaleEnabledKey,
         false},
        {"theme", [](SettingsDefaultsTest& t) { t.tapSegment(t.settings->themeSeg(), 1); }, BVThemeModeKey, 2,
         true},
        {"round", [](SettingsDefaultsTest& t) { t.tapAt(t.settings->roundSwitch()); }, BVRoundTotalKey, true},
    };
    const std::vector<DefaultCase> prices = {
        {"sale price", priceTyped(&SettingsDefaultsTest::sale, "12,5"), BVDefSalePriceTKey, 12.5},
        {"sale price keeps its unit", priceTyped(&SettingsDefaultsTest::sale, "12,5"), BVDefSalePriceUnitKey, 2},
        {"sale unit only",
         [](SettingsDefaultsTest& t) {
             t.tapSegment(t.sale()->unitSeg(), 3);
             t.clock().advance(0.4);
         },
         BVDefSalePriceUnitKey, 3},
        {"sale unit only keeps the price",
         [](SettingsDefaultsTest& t) {
             t.tapSegment(t.sale()->unitSeg(), 3);
             t.clock().advance(0.4);
         },
         BVDefSalePriceTKey, 10.0},
        {"machine price", priceTyped(&SettingsDefaultsTest::dayMay, "150"), BVDefDayMayPriceTKey, 150.0},
        {"machine unit",
         [](SettingsDefaultsTest& t) {
             t.tapSegment(t.dayMay()->unitSeg(), 1);
             t.clock().advance(0.4);
         },
         BVDefDayMayPriceUnitKey, 1},
    };
    const auto& cases = controls == Controls::Choices ? choices : prices;
    for (const DefaultCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (account ? " (account)" : " (device)"));
        test.TearDown();
        test.SetUp();
        if (account) test.signInToCloud("owner");
        test.open();
        c.act(test);
        ASSERT_EQ(Presenter::shared().top(), nullptr) << test.presentedMessage().toStdString();
        const UserDefaults& device = UserDefaults::standard();
        if (account && !c.deviceOnly) {
            EXPECT_EQ(test.accountSettings().value(c.key, Json()), c.written);
            EXPECT_FALSE(device.hasStoredValue(c.key));
        } else {
            EXPECT_EQ(device.objectForKey(c.key), c.written);
            if (account) {
                EXPECT_NE(test.accountSettings().value(c.key, Json()), c.written);
            }
        }
    }
}

TEST_F(SettingsDefaultsTest, EachChoiceWritesItsKeyOnTheDevice)
{
    expectEachControlWritesItsKey(*this, Controls::Choices, false);
}

TEST_F(SettingsDefaultsTest, EachPriceWritesItsKeyOnTheDevice)
{
    expectEachControlWritesItsKey(*this, Controls::Prices, false);
}

TEST_F(SettingsDefaultsTest, SignedInEachChoiceWritesItsKeyForTheAccountOrOnTheDeviceAlone)
{
    expectEachControlWritesItsKey(*this, Controls::Choices, true);
}

TEST_F(SettingsDefaultsTest, SignedInEachPriceWritesItsKeyForTheAccount)
{
    expectEachControlWritesItsKey(*this, Controls::Prices, true);
}

TEST_F(SettingsDefaultsTest, RefreshShowsTheStoredValuesAndWritesNothing)
{
    UserDefaults& device = UserDefaults::standard();
    device.set(BVThemeModeKey, 7);
    device.set(BVDefaultPriceUnitKey, 3);
    device.set(BVDefPaymentPaidKey, false);
    device.set(BVDefPaymentMethodKey, 1);
    device.set("bv_def_include_xangdau", false);
    device.set(BVDefSalePriceTKey, 12.5);
    device.set(BVDefSalePriceUnitKey, 1);
    signInToCloud("owner"); // seeds the account from the values above
    const int seeded = storeWrites;
    int themeChanges = 0;
    NotificationCenter::shared().addObserver(this, BVThemeDidChangeNotification,
                                             [&](const std::string&) { ++themeChanges; });
    open();
    settings->refresh();
    BVDrive::shared().notifyStatus();
    loop().runPending();
    EXPECT_EQ(storeWrites, seeded);
    EXPECT_EQ(themeChanges, 0);

    EXPECT_EQ(settings->themeSeg()->selectedIndex(), 2); // an unknown mode shows "Theo máy"
    EXPECT_EQ(settings->priceUnitSeg()->selectedIndex(), 3);
    EXPECT_FALSE(settings->payPaidSwitch()->isOn());
    EXPECT_EQ(settings->payMethodSeg()->selectedIndex(), 1);
    EXPECT_FALSE(settings->includeSwitches().at("xangdau")->isOn());
    EXPECT_TRUE(settings->includeSwitches().at("can")->isOn());
    EXPECT_EQ(sale()->field()->text(), "12,5");
    EXPECT_EQ(sale()->unit(), 1);
    EXPECT_EQ(dayMay()->field()->text(), "100");
    EXPECT_EQ(settings->includeSwitches().size(), 11u);
}

TEST_F(SettingsDefaultsTest, AClearedPriceShowsTheFallbackAgain)
{
    const struct {
        BVPriceInputView* (SettingsDefaultsTest::*input)() const;
        const char* key;
        const char* shown;
    } cases[] = {{&SettingsDefaultsTest::sale, BVDefSalePriceTKey, "10"},
                 {&SettingsDefaultsTest::dayMay, BVDefDayMayPriceTKey, "100"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        TearDown();
        SetUp();
        open();
        BVPriceInputView* input = (this->*c.input)();
        tapAt(input->field());
        backspace(input->field(), 4);
        EXPECT_EQ(input->field()->text(), "");
        tapOutside(); // editing ends: written at once
        EXPECT_EQ(UserDefaults::standard().objectForKey(c.key), 0.0);
        BVDrive::shared().notifyStatus();
        loop().runPending();
        EXPECT_EQ(input->field()->text(), c.shown);
    }
}

// A default price is kept only above 0: the hint shows what is written, never the typed -5.
TEST_F(SettingsDefaultsTest, ANegativePriceHintsAndWritesZero)
{
    open();
    tapAt(dayMay()->field());
    backspace(dayMay()->field(), 4);
    ui_test::type(dayMay()->field(), "-5");
    EXPECT_EQ(dayMay()->hintLabel()->text(), "= 0 đ");
    tapOutside(); // editing ends: written at once
    EXPECT_EQ(UserDefaults::standard().objectForKey(BVDefDayMayPriceTKey), 0.0);
}

TEST_F(SettingsDefaultsTest, APriceIsWrittenOnceTypingPausesInOneWrite)
{
    signInToCloud("owner");
    open();
    const int before = storeWrites;
    typeInto(sale()->field(), "5");
    loop().advance(0.3);
    ui_test::type(sale()->field(), "0");
    loop().advance(0.35);
    EXPECT_EQ(storeWrites, before); // still typing
    loop().advance(0.1);
    EXPECT_EQ(storeWrites, before + 1); // the price and its unit together
    EXPECT_EQ(accountSettings()[BVDefSalePriceTKey], 1050.0);
    EXPECT_EQ(accountSettings()[BVDefSalePriceUnitKey], 2);

    // Leaving the screen writes what waits.
    tapOutside();
    ui_test::type(dayMay()->field(), "7"); // no editing to end: only the screen going writes it now
    ASSERT_EQ(storeWrites, before + 1);
    tapNamed("settings.openBiHistory");
    EXPECT_EQ(storeWrites, before + 2);
    EXPECT_EQ(accountSettings()[BVDefDayMayPriceTKey], 1007.0);
}

TEST_F(SettingsDefaultsTest, AStatusNotificationLeavesAHalfTypedPriceAlone)
{
    open();
    tapAt(sale()->field());
    backspace(sale()->field(), 4);
    ui_test::type(sale()->field(), "12,");
    BVDrive::shared().notifyStatus();
    BVCloud::shared().notifyStatus();
    loop().runPending();
    EXPECT_EQ(sale()->field()->text(), "12,");
    ui_test::type(sale()->field(), "5");
    loop().advance(0.4);
    EXPECT_EQ(UserDefaults::standard().objectForKey(BVDefSalePriceTKey), 12.5);
    EXPECT_EQ(sale()->field()->text(), "12,5");
}

TEST_F(SettingsDefaultsTest, AFailedWriteIsToldAndTheControlShowsTheStoredValue)
{
    signInToCloud("owner");
    open();
    breakDocumentsFolder();
    const int before = storeWrites;

    tapAt(settings->roundSwitch());
    EXPECT_EQ(presentedTitle(), "Chưa lưu được thay đổi");
    EXPECT_TRUE(presentedMessage().startsWith("Không ghi được dữ liệu vào máy: ")) << presentedMessage().toStdString();
    EXPECT_GT(presentedMessage().size(), QString("Không ghi được dữ liệu vào máy: ").size());
    EXPECT_FALSE(settings->roundSwitch()->isOn());
    ASSERT_TRUE(Presenter::shared().answer("OK"));

    typeInto(sale()->field(), "9");
    loop().advance(0.4);
    EXPECT_EQ(presentedTitle(), "Chưa lưu được thay đổi");
    EXPECT_EQ(sale()->field()->text(), "10");
    ASSERT_TRUE(Presenter::shared().answer("OK"));
    EXPECT_EQ(storeWrites, before);
}

TEST_F(SettingsDefaultsTest, PaymentMethodStaysUsableWhenNewInvoicesStartOwed)
{
    open();
    tapAt(settings->payPaidSwitch());
    EXPECT_FALSE(BVStore::defaultPaymentPaid());
    EXPECT_TRUE(settings->payMethodSeg()->isEnabled());
    tapSegment(settings->payMethodSeg(), 1);
    EXPECT_EQ(BVStore::defaultPaymentMethod(), 1);
}

TEST_F(SettingsDefaultsTest, DefaultsStayUsableWhileReadOnlyOrPendingButTheDataDoesNot)
{
    for (const char* role : {"viewer", "pending"}) {
        SCOPED_TRACE(role);
        TearDown();
        SetUp();
        signInToCloud(role);
        open();
        tapAt(settings->roundSwitch());
        EXPECT_TRUE(BVStore::roundTotal());
        EXPECT_EQ(accountSettings()[BVRoundTotalKey], true);
        typeInto(sale()->field(), "1");
        loop().advance(0.4);
        EXPECT_EQ(BVStore::defaultSalePriceT(), 101.0);
        if (std::string(role) == "viewer") {
            // The saved houses are shown, but adding one is refused.
            tapNamed("settings.pickupHouses.header");
            tapNamed("settings.pickupHouses.add");
            EXPECT_EQ(presentedTitle(), "Chưa lưu được thay đổi");
            EXPECT_EQ(presentedMessage(), "Bạn đang ở chế độ xem — không có quyền chỉnh sửa dữ liệu này");
        } else {
            // Waiting for approval: no saved houses and no tare history at all.
            for (const char* card : {"settings.pickupHousesCard", "settings.sellHousesCard", "settings.biHistoryCard"})
                EXPECT_FALSE(ui_test::named<QWidget>(settings, card)->isVisibleTo(settings)) << card;
        }
    }
}

TEST_F(SettingsDefaultsTest, TheCardsStandInTheirOrderAndTheCreditStaysOneLine)
{
    open();
    const char* order[] = {"settings.pickupHousesCard", "settings.sellHousesCard", "settings.biHistoryCard",
                           "settings.priceUnitCard",    "settings.includeCard",    "settings.paymentCard",
                           "settings.saleCard",         "settings.themeCard",      "settings.roundingCard",
                           "settings.aboutCard"};
    int lastY = -1;
    for (const char* name : order) {
        QWidget* card = ui_test::named<QWidget>(settings, name);
        ASSERT_NE(card, nullptr) << name;
        EXPECT_GT(card->y(), lastY) << name;
        lastY = card->y();
    }
    auto* credit = ui_test::named<TappableLabel>(settings, "settings.credit");
    ASSERT_NE(credit, nullptr);
    EXPECT_EQ(credit->text(), QString::fromUtf8(kAuthorCredit));
    EXPECT_EQ(credit->height(), credit->fontMetrics().height());
    tapAt(credit); // no reaction yet, and nothing breaks
    EXPECT_EQ(Presenter::shared().top(), nullptr);
    EXPECT_EQ(labelText("settings.biCount"), "Đã ghi 0 mục Bì.");
}

} // namespace
