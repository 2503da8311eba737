// Renders the price input, the date sheet and the three cost rows into the screen gallery, in
// the light and the dark style.
#include "BVCongBocRowView.h"
#include "BVDateSheetVC.h"
#include "BVMuncuaRowView.h"
#include "BVPriceInputView.h"
#include "BVSimpleRowView.h"
#include "BVStore.h"
#include "BVTheme.h"
#include "Dates.h"
#include "Presenter.h"
#include "RowTestHelpers.h"
#include "Switch.h"
#include "TestEnvironment.h"
#include "TextField.h"

#include <QImage>
#include <QPainter>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A screen-coloured page that stacks the views under test.
class Page : public ViewController {
public:
    Page()
    {
        column = new QVBoxLayout(this);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(12);
    }
    QVBoxLayout* column;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), BVBG().resolved());
    }
};

class FormRowsGallery : public KavoliTest {
protected:
    void SetUp() override
    {
        KavoliTest::SetUp();
        BVStore::registerSettingsDefaults();
    }

    // Renders the page in both styles under base-light.png and base-dark.png.
    template <class Fill>
    void saveBothStyles(const QString& base, Fill fill)
    {
        for (const auto style : {InterfaceStyle::Light, InterfaceStyle::Dark}) {
            Appearance::shared().setStyleOverride(style);
            Page page;
            fill(page);
            page.column->addStretch(1);
            row_test::layOut(&page, 844);
            const QString name = base + (style == InterfaceStyle::Dark ? "-dark" : "-light");
            // Phone width; a page taller than the phone's screen scrolls there and grows here.
            const QSize size(390, std::max(844, page.sizeHint().height()));
            const QImage saved(QString::fromStdString(ui_test::saveScreen(&page, name, size).string()));
            EXPECT_EQ(saved.size(), size) << name.toStdString();
            Presenter::shared().reset();
        }
    }
};

TEST_F(FormRowsGallery, PriceInputs)
{
    saveBothStyles("form-price-input", [](Page& page) {
        auto* plain = new BVPriceInputView("ĐƠN GIÁ BÁN", "Để trống nếu không bán");
        plain->setUnit(2);
        plain->setTypedValue(12);
        auto* shifted = new BVPriceInputView("CÔNG MỖI TẤN", "Vd: 30");
        shifted->setShiftedUnits(true);
        shifted->setTypedValue(150);
        page.column->addWidget(plain);
        page.column->addWidget(shifted);
        page.column->addWidget(new BVPriceInputView("GIÁ MỖI TẤN", "Vd: 85"));
    });
}

TEST_F(FormRowsGallery, LabourAndSimpleRows)
{
    saveBothStyles("form-rows", [](Page& page) {
        auto* labour = new BVCongBocRowView();
        labour->loadFromDictionary({{"note", "Đội bốc A"}, {"basis", 0}, {"qtyCode", "10684"}, {"rateT", 150},
                                    {"priceUnit", 0}, {"rateScale", 2}});
        labour->setAmountText("160.260 đ (160k)");
        auto* bad = new BVCongBocRowView();
        auto* simple = new BVSimpleRowView("Vd: Cơm trưa");
        simple->loadFromDictionary({{"note", "Cơm trưa"}, {"qty", 2}, {"priceT", 50}, {"priceUnit", 0}});
        simple->setAmountText("100.000 đ (100k)");
        page.column->addWidget(labour);
        page.column->addWidget(bad);
        page.column->addWidget(simple);
        row_test::layOut(&page, 844); // shown, so the bad quantity is typed as a person types it
        ui_test::type(bad->qtyField(), "10kg");
    });
}

TEST_F(FormRowsGallery, LoadingHouseRows)
{
    ASSERT_TRUE(BVStore::saveSavedHouses(Json::array({{{"name", "Nhà Anh Tư"}, {"priceT", 8.5}, {"priceUnit", 2}},
                                                       {{"name", "Nhà anh Hai"}, {"priceT", 85}, {"priceUnit", 0}}})));
    saveBothStyles("form-muncua-tare", [](Page& page) {
        auto* row = new BVMuncuaRowView();
        row->setShowsJumboBags(true);
        row->setAllowsTare(true);
        page.column->addWidget(row);
        row_test::layOut(&page, 844);
        row_test::beginEditing(row->nameField());
        ui_test::type(row->nameField(), "anh");
        ui_test::tap(row->biSwitch());
        ui_test::type(row->grossField(), "10684");
        ui_test::type(row->tareField(), "120");
        ui_test::type(row->jumboBagsField(), "20");
        row->setAmountText("2.641.000 đ (2Tr641k)");
    });
    saveBothStyles("form-muncua-owed", [](Page& page) {
        auto* row = new BVMuncuaRowView();
        row->loadFromDictionary({{"name", "Nhà anh Hai"}, {"bagType", 1}, {"bags", 120}, {"priceT", 15},
                                 {"priceUnit", 0}, {"payment", {{"status", "debt"}}}});
        row->setAmountText("1.800.000 đ (1Tr800k)");
        auto* bad = new BVMuncuaRowView();
        bad->setAllowsTare(true);
        page.column->addWidget(row);
        page.column->addWidget(bad);
        row_test::layOut(&page, 844);
        ui_test::type(bad->weightField(), "6,5");
    });
}

TEST_F(FormRowsGallery, DateSheets)
{
    for (const auto mode : {DatePicker::Mode::DateAndTime, DatePicker::Mode::Date}) {
        const QString base = mode == DatePicker::Mode::Date ? "form-date-sheet-date" : "form-date-sheet";
        saveBothStyles(base, [mode](Page& page) {
            page.column->addWidget(new BVSimpleRowView());
            row_test::layOut(&page, 844);
            auto* sheet = new BVDateSheetVC();
            sheet->setPickerMode(mode);
            if (mode == DatePicker::Mode::Date) sheet->setSheetTitle("Chọn ngày");
            Presenter::shared().presentOverScreen(&page, sheet);
            sheet->picker()->setDate(makeLocalDate(2024, 10, 21, 14, 5));
        });
    }
}

} // namespace
