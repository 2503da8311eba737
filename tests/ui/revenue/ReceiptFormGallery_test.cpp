// The receipt form (new, linked, by hand with a photo, read-only), the invoice picker and the
// photo viewer in the screen gallery.
#include "ReceiptFormFixture.h"

#include "BVInvoicePickerVC.h"

#include <QApplication>
#include <QPainter>

namespace {

class ReceiptGallery : public ReceiptFormTest {
  protected:
    void expectSaved(const QString& name)
    {
        if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
        const QImage saved(qs(ui_test::saveScreen(nav.get(), name).string()));
        EXPECT_EQ(saved.size(), QSize(390, 844)) << name.toStdString();
    }
    void scrollTo(const QString& name)
    {
        w<QScrollArea>("receipt.scroll")->ensureWidgetVisible(w(name), 0, 200);
        ui_test::settle();
    }
};

TEST_F(ReceiptGallery, FormPickerAndViewer)
{
    const double ts = 1700000000;
    loop().setNow(ts + 7200);
    ASSERT_TRUE(BVStore::saveInvoices(
        {{{"id", "INV"},
          {"ts", ts},
          {"total", 5300000.0},
          {"subtotals", {{"muncua", 5000000.0}, {"anuong", 300000.0}, {"laimay", 200000.0}}},
          {"includeInTotal", {{"laimay", false}}},
          {"sections", {{"muncua", {{{"name", "Nhà Ánh"}}}}}}},
         {{"id", "INV2"}, {"ts", ts - 86400}, {"total", 1800000.0}}}));
    QImage picture(1200, 900, QImage::Format_RGB32);
    picture.fill(QColor(235, 228, 210));
    {
        // A paper slip: a heading and ruled lines of handwriting.
        QPainter p(&picture);
        p.setPen(QPen(QColor(40, 40, 60), 6));
        p.setFont(QFont(QString(), 64, QFont::Bold));
        p.drawText(QRect(0, 60, 1200, 120), Qt::AlignCenter, "PHIẾU CÂN");
        for (int y = 260; y < 840; y += 90) p.drawLine(120, y, 120 + (y * 7) % 900, y);
    }
    createDirectories(BVStore::revenueImagesDirectory());
    ASSERT_TRUE(picture.save(QString::fromStdString(photoPath("R1.jpg").string()), "JPG"));
    const Json manual = {{"id", "R1"},
                         {"ts", ts},
                         {"tonsSold", 11.315},
                         {"salePriceT", 850},
                         {"salePriceUnit", 0},
                         {"linkedInvoiceId", nullptr},
                         {"chiLines", Json::array()},
                         {"chiManualT", 6.2},
                         {"chiManualUnit", 3},
                         {"imageFile", "R1.jpg"},
                         {"imageDriveId", "D1"},
                         {"note", "Bán cho xưởng 2"},
                         {"houseName", "Nhà anh Tư"}};

    for (const auto style : {InterfaceStyle::Light, InterfaceStyle::Dark}) {
        Appearance::shared().setStyleOverride(style);
        const QString suffix = style == InterfaceStyle::Dark ? "-dark" : "-light";

        open();
        expectSaved("receipt-new" + suffix);

        open(Json(), false, "INV");
        ui_test::type(w<TextField>("receipt.tons"), "11315");
        scrollTo("receipt.checklist");
        expectSaved("receipt-linked" + suffix);

        open(manual);
        scrollTo("receipt.photo");
        expectSaved("receipt-manual" + suffix);
        scrollTo("receipt.delete");
        expectSaved("receipt-manual-bottom" + suffix);

        tapNamed("receipt.photo");
        ASSERT_NE(top(), nullptr);
        expectSaved("receipt-viewer" + suffix);
        Presenter::shared().reset();

        open(manual, true);
        expectSaved("receipt-readonly" + suffix);

        open(manual);
        tapNamed("receipt.invoiceButton");
        ASSERT_NE(qobject_cast<BVInvoicePickerVC*>(nav->topViewController()), nullptr);
        expectSaved("receipt-picker" + suffix);
    }
    Appearance::shared().setStyleOverride(InterfaceStyle::Unspecified);
}

} // namespace
