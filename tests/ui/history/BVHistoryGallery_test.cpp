// The history tab, its month sheet and the costs-outside list in the screen gallery.
#include "BVChuaTinhVC.h"
#include "BVMonthYearSheetVC.h"
#include "HistoryScreenFixture.h"
#include "Presenter.h"

#include <QApplication>
#include <QImage>
#include <gtest/gtest.h>

namespace {

namespace fx = history_fixture;

class HistoryGalleryTest : public HistoryScreenTest {
  protected:
    void expectSaved(const QString& name)
    {
        // The gallery shows the screen at rest, without the keyboard bar of a focused field.
        if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
        const QImage saved(qs(ui_test::saveScreen(nav.get(), name).string()));
        EXPECT_EQ(saved.size(), QSize(390, 844)) << name.toStdString();
    }
};

TEST_F(HistoryGalleryTest, HistoryMonthSheetAndCostsOutside)
{
    storeDocument(fx::document());
    for (const auto style : {InterfaceStyle::Light, InterfaceStyle::Dark}) {
        Appearance::shared().setStyleOverride(style);
        const QString suffix = style == InterfaceStyle::Dark ? "-dark" : "-light";
        open();
        expectSaved("history" + suffix);

        ui_test::tap(ui_test::named<QWidget>(history, "history.monthTitle"));
        ASSERT_NE(Presenter::shared().top(), nullptr);
        expectSaved("history-month-sheet" + suffix);
        Presenter::shared().reset();

        ui_test::tap(costsButton());
        ASSERT_NE(dynamic_cast<BVChuaTinhVC*>(nav->topViewController()), nullptr);
        expectSaved("history-costs-outside" + suffix);
        nav.reset();
        ui_test::settle();
    }
    // An empty store: the empty text in the middle of the screen.
    Appearance::shared().setStyleOverride(InterfaceStyle::Light);
    storeDocument(Json{{"invoices", Json::array()}});
    open();
    expectSaved("history-empty-light");
}

} // namespace
