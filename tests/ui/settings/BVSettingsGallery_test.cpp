// The settings and the tare history in the screen gallery.
#include "SettingsScreenFixture.h"

#include <QImage>
#include <QScrollBar>

namespace {

class SettingsGalleryTest : public SettingsScreenTest {
  protected:
    void expectSaved(const QString& name)
    {
        // At rest, without the keyboard bar of a focused field.
        if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
        const QImage saved(QString::fromStdString(ui_test::saveScreen(nav.get(), name).string()));
        EXPECT_EQ(saved.size(), QSize(390, 844)) << name.toStdString();
    }
    void scrollTo(double fraction)
    {
        QScrollBar* bar = settings->scrollView()->verticalScrollBar();
        bar->setValue(static_cast<int>(bar->maximum() * fraction));
        ui_test::settle();
    }
};

Json sampleDocument()
{
    const double at = makeLocalDate(2026, 10, 1, 14, 35, 20);
    return Json{
        {"savedHouses",
         {{{"name", "Nhà anh Tư"}, {"priceT", 850}, {"priceUnit", 0}},
          {{"name", "Xưởng gỗ Hải Ánh — bãi sau, đường vào cầu Bến Lức"}, {"priceT", 12.5}, {"priceUnit", 1}},
          {{"name", "<b>A</b>"}, {"priceT", 1}, {"priceUnit", 3}}}},
        {"savedSellHouses", {{{"name", "Nhà máy viên nén Long An"}, {"priceT", 10}, {"priceUnit", 2}}}},
        {"biHistory",
         {{{"biId", "B-1"},
           {"ts", at},
           {"houseName", "Nhà anh Tư"},
           {"invoiceNumber", "PC-20261001-1435"},
           {"grossCode", "10684"},
           {"grossTons", 10.684},
           {"tareCode", "3000"},
           {"tareTons", 3.0},
           {"netTons", 7.684},
           {"priceT", 850},
           {"priceUnit", 0}},
          {{"biId", "B-2"}, {"ts", at + 3600}, {"standalone", true}, {"grossCode", "12T040"}, {"grossTons", 12.04}},
          {{"biId", "B-3"}, {"ts", at + 7200}, {"standalone", true}, {"houseName", "Nhà Ba"}, {"tareCode", "2980"},
           {"tareTons", 2.98}},
          {{"biId", "B-4"},
           {"ts", at + 9000},
           {"standalone", true},
           {"grossCode", "3000"},
           {"grossTons", 3},
           {"tareCode", "3000"},
           {"tareTons", 3}}}}};
}

TEST_F(SettingsGalleryTest, SettingsTareHistoryAndEditor)
{
    storeDocument(sampleDocument());
    for (const auto style : {InterfaceStyle::Light, InterfaceStyle::Dark}) {
        Appearance::shared().setStyleOverride(style);
        const QString suffix = style == InterfaceStyle::Dark ? "-dark" : "-light";
        open();
        expectSaved("settings-top" + suffix);
        scrollTo(0.5);
        expectSaved("settings-middle" + suffix);
        scrollTo(1.0);
        expectSaved("settings-bottom" + suffix);
        scrollTo(0);
        tapNamed("settings.pickupHouses.header");
        tapNamed("settings.sellHouses.header");
        scrollTo(0);
        expectSaved("settings-houses-open" + suffix);

        tapNamed("settings.openBiHistory");
        expectSaved("bi-history" + suffix);
        tapAt(ui_test::named<QWidget>(nav.get(), "biHistory.add"));
        ASSERT_TRUE(Presenter::shared().answer("Nhà anh Tư"));
        ui_test::type(Presenter::shared().top()->field(2), "10684");
        ui_test::type(Presenter::shared().top()->field(3), "3000");
        expectSaved("bi-editor" + suffix);
        Presenter::shared().reset();
        nav.reset();
        ui_test::settle();
        settings = nullptr;
    }
    Appearance::shared().setStyleOverride(InterfaceStyle::Light);
    storeDocument(Json{{"invoices", Json::array()}});
    open();
    tapNamed("settings.openBiHistory");
    expectSaved("bi-history-empty-light");
}

// Prices beyond what the app can keep, a large kept price and a name without a space to break at.
TEST_F(SettingsGalleryTest, SettingsHousesWithLongPrices)
{
    storeDocument(Json{{"savedHouses",
                        {{{"name", "Nhà anh Tư"}, {"priceT", 1e308}, {"priceUnit", 0}},
                         {{"name", "Nhà Ba"}, {"priceT", 1e20}, {"priceUnit", 1}},
                         {{"name", "Nhà máy lớn"}, {"priceT", 9e15}, {"priceUnit", 0}},
                         {{"name", "XưởngGỗHảiÁnhBãiSauĐườngVàoCầuBếnLứcHuyệnBếnLứcTỉnhLongAn"},
                          {"priceT", 12.5},
                          {"priceUnit", 1}}}}});
    open();
    tapNamed("settings.pickupHouses.header");
    // The saved-house card at the top of the window.
    settings->scrollView()->verticalScrollBar()->setValue(
        ui_test::named<QWidget>(nav.get(), "settings.pickupHousesCard")->y() - 16);
    ui_test::settle();
    expectSaved("settings-houses-long-prices-light");
}

} // namespace
