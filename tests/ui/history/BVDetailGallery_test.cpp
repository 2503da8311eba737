// The detail screen in the screen gallery: an owed invoice with owed houses in both styles, a paid
// one scrolled to its payment card, and read-only mode.
#include "BVDetailFixture.h"

#include <QImage>
#include <QScrollArea>
#include <QScrollBar>

using namespace detail_fixture;

namespace {

// Saves four pictures of the detail screen, covering both styles, the lower part of the page and
// read-only mode. Each round sets the style and mode first, then opens the invoice in a new
// window, scrolls if asked, and checks the size of the saved image.
TEST_F(DetailTest, Gallery)
{
    const Json owedInvoice =
        invoice("owed", Json::array({house("Xưởng Bà Tư", 0, owed()), house("", 1, owed())}), owed());
    const Json paidInvoice =
        invoice("paid", Json::array({house("Xưởng Bà Tư", 0, paid("ck")), house("Nhà Sáu", 1, owed())}),
                paid("cash"));
    struct Shot {
        const char* name;
        // A reference, so both invoices must outlive the table of shots.
        const Json& invoice;
        bool readOnly;
        InterfaceStyle style;
        bool scrolledDown;
    };
    const Shot shots[] = {
        {"detail-light", owedInvoice, false, InterfaceStyle::Light, false},
        {"detail-dark", owedInvoice, false, InterfaceStyle::Dark, false},
        {"detail-payment-light", paidInvoice, false, InterfaceStyle::Light, true},
        {"detail-read-only-light", paidInvoice, true, InterfaceStyle::Light, true},
    };
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.name);
        Appearance::shared().setStyleOverride(shot.style);
        setReadOnly(shot.readOnly);
        open(shot.invoice);
        if (shot.scrolledDown) {
            auto* scroll = ui_test::named<QScrollArea>(detail, "detail.scroll");
            ASSERT_NE(scroll, nullptr);
            // The scroll range is known only after layout, so the size is applied and events are
            // settled before the maximum is read.
            nav->resize(390, 844);
            ui_test::settle();
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        }
        const auto path = ui_test::saveScreen(nav, shot.name);
        // One image pixel per widget unit is expected, matching the fixture's window.
        EXPECT_EQ(QImage(QString::fromStdString(path.string())).size(), QSize(390, 844));
    }
}

} // namespace
