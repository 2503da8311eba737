// The revenue tab's screens in the screen gallery: the list filled and empty, the excluded-cost
// screen, the options dialog and a report card with its breakdowns.
#include "ReportFixture.h"
#include "RevenueFixture.h"

#include "BVExportOptionsVC.h"
#include "BVReportCard.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

namespace fx = revenue_fixture;

// Each test leaves the wanted state on screen and hands it to expectSaved, which writes a picture
// and loads it back from disk. The fixture's nav and revenue are shared with the helper, so open()
// has to come before the first save.
class RevenueGalleryTest : public RevenueScreenTest {
  protected:
    void expectSaved(const QString& name)
    {
        // The gallery shows the screen at rest, without the keyboard bar of a focused field.
        if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
        // A picture that could not be read back gives a null QImage of size 0 × 0, so this one
        // size check also catches a missing file.
        const QImage saved(qs(ui_test::saveScreen(nav.get(), name).string()));
        EXPECT_EQ(saved.size(), QSize(390, 844)) << name.toStdString();
    }
};

TEST_F(RevenueGalleryTest, ListExcludedCostsAndOptions)
{
    storeDocument(fx::document());
    for (const auto style : {InterfaceStyle::Light, InterfaceStyle::Dark}) {
        // Set before open(), so the screen is built in the style its file name states.
        Appearance::shared().setStyleOverride(style);
        const QString suffix = style == InterfaceStyle::Dark ? "-dark" : "-light";
        open();
        expectSaved("revenue" + suffix);

        ASSERT_TRUE(ui_test::tapButton(revenue, "Báo cáo tổng"));
        ASSERT_TRUE(answer("Tất cả dữ liệu"));
        ASSERT_NE(dynamic_cast<BVExportOptionsVC*>(Presenter::shared().top()->screen()), nullptr);
        expectSaved("revenue-export-options" + suffix);
        // Drops the options dialog first, so the next tap and picture concern the list screen
        // again.
        Presenter::shared().reset();

        ASSERT_TRUE(ui_test::tapButton(revenue, "Báo cáo chi ngoài tháng"));
        expectSaved("revenue-excluded" + suffix);
        nav.reset();
        ui_test::settle();
    }
    // The appearance is shared by the whole process; the loop ends in dark, which would otherwise
    // carry over to the empty screen.
    Appearance::shared().setStyleOverride(InterfaceStyle::Light);
    storeDocument(Json{{"invoices", Json::array()}});
    open();
    expectSaved("revenue-empty-light");
}

TEST_F(RevenueGalleryTest, ReportCardWithBreakdowns)
{
    Json report = report_fixture::report();
    report["showMonthlyBreakdown"] = true;
    report["showYearlyBreakdown"] = 1;
    report["showReceiptDetail"] = true;
    const auto card = BVReportCard::cardViewForReport(report, BVReportCard::pdfWidth);
    QImage image(card->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    card->render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    // Painting has to end before the image is saved.
    painter.end();
    const char* dir = std::getenv("KAVOLI_SCREENS_DIR");
    // The skip comes after the drawing, so the card is built and rendered even without a folder.
    if (!dir || !*dir) GTEST_SKIP() << "no screen gallery folder";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(image.save(QString::fromLocal8Bit(dir) + "/report-card.png", "PNG"));
}

} // namespace
