// The revenue list as a person uses it: what a month shows, paging, the day filter, sort, search,
// the month sheet, read-only mode and deleting a receipt.
#include "RevenueFixture.h"

#include "BVDateSheetVC.h"
#include "BVHistoryList.h"
#include "BVRevenueFormVC.h"
#include "BVRevenueRowCell.h"
#include "BVTheme.h"
#include "Fonts.h"
#include "PhraseLabel.h"
#include "SearchBar.h"
#include "TextField.h"

#include <QAbstractButton>
#include <QFontInfo>
#include <QLineEdit>
#include <QMenu>
#include <QStyleOptionFrame>
#include <gtest/gtest.h>

namespace {

namespace fx = revenue_fixture;

// The tests act through taps, swipes and typed text, then read back what the screen, the store or
// the recorded openings hold. In listed(), a receipt stands under its own id and an invoice
// without a receipt as "inv:" plus its id. Table positions are {day section, row in that day},
// counted in the order shown, so an index used in a test depends on the sort, the filter and the
// rows deleted before it.
class RevenueListTest : public RevenueScreenTest {
  protected:
    // Stores the document but opens nothing: each test calls open() itself, so it can first
    // replace the document, as the empty-month test does.
    void SetUp() override
    {
        RevenueScreenTest::SetUp();
        storeDocument(fx::document());
    }

    // Gives null both when there is no cell at the position and when the cell is of another type.
    BVRevenueRowCell* row(int section, int index) const
    {
        return dynamic_cast<BVRevenueRowCell*>(table()->cellAt({section, index}));
    }
    SearchBar* searchBar() const { return ui_test::named<SearchBar>(revenue, "revenue.search"); }
    SegmentedControl* daySeg() const { return ui_test::named<SegmentedControl>(revenue, "revenue.daySeg"); }
    // The date sheet on top, or null.
    static BVDateSheetVC* dateSheet()
    {
        const Presentation* p = Presenter::shared().top();
        return p ? dynamic_cast<BVDateSheetVC*>(p->screen()) : nullptr;
    }
    // Picks date on the date sheet on top and taps "Xong".
    static void pickOnSheet(double date)
    {
        // A failed ASSERT leaves only this helper, not the test that called it, so callers go on
        // to check the effect of the pick themselves.
        BVDateSheetVC* sheet = dateSheet();
        ASSERT_NE(sheet, nullptr);
        sheet->picker()->setDate(date);
        ASSERT_TRUE(ui_test::tapButton(sheet, "Xong"));
        ui_test::settle();
    }
    static QColor colorOf(QWidget* w) { return w->palette().color(QPalette::WindowText); }
    // Looked up from nav, not from the revenue screen. Null while read-only, so a test checks the
    // result before tapping it.
    QWidget* addButton() const { return ui_test::named<QWidget>(nav.get(), "revenue.add"); }
};

TEST_F(RevenueListTest, MonthShowsReceiptsAndUnlinkedInvoicesByDayWithTheirTexts)
{
    open();
    EXPECT_EQ(labelText("revenue.monthTitle"), "Tháng 03/2026");
    // The amounts hang together: 20,600,000 − 17,000,000 = 3,600,000 profit, less 300,000 of
    // excluded costs = 3,300,000. The profits of the three days below add up to the same
    // 3,600,000: −1,000,000 + 2,600,000 + 2,000,000.
    EXPECT_EQ(
        labelText("revenue.monthTotals"),
        QString("Tổng thu: %1  •  Tổng chi: %2\nTổng lãi: %3\nChưa tính (ngoài hoá đơn): %4\n"
                "Lãi sau khi trừ chưa tính: %5\nCó 1 hoá đơn trong kỳ chưa có phiếu thu — chạm vào hoá đơn "
                "bên dưới để tích chi phí.")
            .arg(money(20600000), money(17000000), money(3600000), money(300000), money(3300000)));
    // Newest first, by day and then by time within the day: r2 at 16:40 stands above the invoice
    // of 07:00, both on the 14th, then r1 on the 12th and r3 on the 10th. The document's fourth
    // receipt, r4, is of February and must not appear.
    EXPECT_EQ(listed(), (std::vector<std::string>{"r2", "inv:inv-b", "r1", "r3"}));
    EXPECT_TRUE(shown("revenue.table"));
    EXPECT_FALSE(shown("revenue.empty"));

    // Day headers: the weekday and date, the day's profit coloured by its sign.
    struct Day {
        double day;
        double profit;
    };
    const Day days[] = {
        {fx::at(14, 0, 0), -1000000}, {fx::at(12, 0, 0), 2600000}, {fx::at(10, 0, 0), 2000000}};
    for (int s = 0; s < 3; ++s) {
        SCOPED_TRACE(s);
        const QString title = headerText(s, "revenue.dayTitle");
        EXPECT_EQ(title, BVHistoryDayTitle(days[s].day));
        // Holds because none of the three days is a Sunday, which Vietnamese calls "Chủ nhật" and
        // not "Thứ" with a number.
        EXPECT_TRUE(title.startsWith("Thứ ")) << title.toStdString();
        EXPECT_TRUE(title.endsWith(qs(formatDate(days[s].day, ", dd/MM/yyyy")))) << title.toStdString();
        // The 14th shows −1,000,000, the loss of r2 alone: the 8,000,000 of the invoice without a
        // receipt, listed on the same day, does not enter the day's profit.
        EXPECT_EQ(headerText(s, "revenue.dayProfit"), "Lãi ngày: " + money(days[s].profit));
        auto* profit = ui_test::named<QLabel>(header(s), "revenue.dayProfit");
        EXPECT_EQ(colorOf(profit), (days[s].profit >= 0 ? BVGreen() : BVRed()).resolved());
    }

    // A receipt at a loss without a selling house.
    BVRevenueRowCell* loss = row(0, 0);
    ASSERT_NE(loss, nullptr);
    EXPECT_EQ(loss->titleLabel()->text(), "16:40 — 5 tấn");
    // isVisibleTo asks whether the label would show if its row did, so the answer does not depend
    // on the row itself being on screen at this moment.
    EXPECT_FALSE(loss->houseLabel()->isVisibleTo(loss));
    EXPECT_EQ(loss->amountsLabel()->plainText(),
              QString("Thu: %1  •  Lãi: %2").arg(money(5000000), money(-1000000)));
    // The line is made of two runs, and the second carries the colour and weight under test. The
    // size is asserted first because runs()[1] is read right after.
    ASSERT_EQ(loss->amountsLabel()->runs().size(), 2u);
    EXPECT_EQ(loss->amountsLabel()->runs()[1].text, "Lãi: " + money(-1000000));
    EXPECT_EQ(loss->amountsLabel()->runs()[1].color.resolved(), BVRed().resolved());
    EXPECT_TRUE(loss->amountsLabel()->runs()[1].font.bold());
    EXPECT_TRUE(loss->hasDisclosureIndicator());

    // The invoice that no receipt links: its number, its total and the gold call to tick costs.
    BVRevenueRowCell* unlinked = row(0, 1);
    EXPECT_EQ(unlinked->titleLabel()->text(), "07:00 — PC-20260314-0700");
    EXPECT_FALSE(unlinked->houseLabel()->isVisibleTo(unlinked));
    EXPECT_EQ(unlinked->amountsLabel()->plainText(),
              QString("Hoá đơn: %1  •  Chưa có phiếu thu — chạm để tích chi").arg(money(8000000)));
    EXPECT_EQ(unlinked->amountsLabel()->runs()[1].color.resolved(), BVGoldText().resolved());
    EXPECT_TRUE(unlinked->amountsLabel()->runs()[1].font.bold());

    // A linked receipt with its house and a profit in green; one linked to a deleted invoice.
    BVRevenueRowCell* linked = row(1, 0);
    EXPECT_EQ(linked->titleLabel()->text(), "09:15 — 10,5 tấn");
    EXPECT_TRUE(linked->houseLabel()->isVisibleTo(linked));
    EXPECT_EQ(linked->houseLabel()->text(), "Xưởng Bình");
    EXPECT_EQ(linked->amountsLabel()->runs()[1].color.resolved(), BVGreen().resolved());
    EXPECT_EQ(row(2, 0)->titleLabel()->text(), "07:05 — 3 tấn");
    // The invoice this receipt links to is gone, yet the row still has to name the house.
    EXPECT_EQ(row(2, 0)->houseLabel()->text(), "Nhà Cô Ba");
}

TEST_F(RevenueListTest, EmptyMonthShowsItsTextBelowTheMiddle)
{
    storeDocument(Json{{"invoices", Json::array()}, {"revenues", Json::array()}});
    open();
    EXPECT_FALSE(shown("revenue.table"));
    ASSERT_TRUE(shown("revenue.empty"));
    EXPECT_EQ(
        labelText("revenue.empty"),
        "Chưa có phiếu thu nào trong tháng này.\nHoá đơn tạo ở các tab khác sẽ tự hiện ở đây để tích chi;\n"
        "bấm + để ghi phiếu bán đầu tiên.");
    auto* empty = ui_test::named<QLabel>(revenue, "revenue.empty");
    // The label's centre lies 40 below the middle of the screen; the tolerance of 1 takes up the
    // rounding of halved heights.
    EXPECT_NEAR(empty->geometry().center().y(), revenue->height() / 2 + 40, 1);
    EXPECT_EQ(empty->geometry().left(), 32);
    // QRect::right() is the last column inside the rectangle, hence 33 for a margin of 32: on a
    // screen 390 wide the label runs from 32 to 357, which is 326 columns, with 32 free on both
    // sides.
    EXPECT_EQ(empty->geometry().right(), revenue->width() - 33);
    // The month's two excluded-cost lines stand even with nothing in it.
    EXPECT_TRUE(labelText("revenue.monthTotals").contains("Chưa tính (ngoài hoá đơn): " + money(0)));

    // Filtered, the text says nothing matched.
    ui_test::type(searchBar()->field(), "xyz");
    EXPECT_EQ(labelText("revenue.empty"), "Không thấy phiếu thu / hoá đơn nào khớp bộ lọc / từ khoá.");
}

TEST_F(RevenueListTest, PagingClearsTheDayFilterAndKeepsTheSearch)
{
    open();
    ui_test::type(searchBar()->field(), "t");
    tapSegment("revenue.daySeg", 1);
    pickOnSheet(fx::at(14, 0, 0));
    // Makes sure a filter is really set; without it, the check after paging that the filter is
    // gone would prove nothing.
    ASSERT_TRUE(revenue->filterDay().has_value());
    ASSERT_EQ(daySeg()->selectedIndex(), 1);

    ASSERT_TRUE(ui_test::tapButton(revenue, "‹ Trước"));
    EXPECT_EQ(labelText("revenue.monthTitle"), "Tháng 02/2026");
    EXPECT_FALSE(revenue->filterDay().has_value());
    EXPECT_EQ(daySeg()->selectedIndex(), 0);
    EXPECT_EQ(searchBar()->text(), "t");
    EXPECT_EQ(listed(), (std::vector<std::string>{"r4"})); // "Tháng trước" holds a t

    // Two steps forward from February pass March and end in April; the search text has to outlive
    // every one of these moves.
    ASSERT_TRUE(ui_test::tapButton(revenue, "Sau ›"));
    ASSERT_TRUE(ui_test::tapButton(revenue, "Sau ›"));
    EXPECT_EQ(labelText("revenue.monthTitle"), "Tháng 04/2026");
    EXPECT_EQ(searchBar()->text(), "t");
}

TEST_F(RevenueListTest, DayFilterListsOneDayAndMovesTheMonth)
{
    open();
    tapSegment("revenue.daySeg", 1);
    BVDateSheetVC* sheet = dateSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->sheetTitle(), "Chọn ngày");
    EXPECT_EQ(sheet->pickerMode(), DatePicker::Mode::Date);
    EXPECT_EQ(sheet->picker()->date(), revenue->monthStart()); // no day picked yet
    pickOnSheet(fx::at(14, 0, 0));
    EXPECT_EQ(listed(), (std::vector<std::string>{"r2", "inv:inv-b"}));
    // Only r2 is counted: 5,000,000 − 6,000,000 = −1,000,000. The invoice is listed for that day
    // too, but its total goes into neither income nor costs.
    EXPECT_TRUE(labelText("revenue.monthTotals")
                    .startsWith(QString("Đang lọc (ngày 14/03/2026) — Thu: %1  •  Chi: %2\nLãi: %3")
                                    .arg(money(5000000), money(6000000), money(-1000000))));

    // A day of February moves the list there.
    tapSegment("revenue.daySeg", 0);
    // The step through "whole month" just before makes this tap a change of selection, which
    // brings up the sheet again.
    tapSegment("revenue.daySeg", 1);
    // The last argument is the month; left out, the fixture's dates fall in March.
    pickOnSheet(fx::at(20, 0, 0, 2));
    EXPECT_EQ(labelText("revenue.monthTitle"), "Tháng 02/2026");
    EXPECT_EQ(listed(), (std::vector<std::string>{"r4"}));

    // Back to the whole month.
    tapSegment("revenue.daySeg", 0);
    EXPECT_FALSE(revenue->filterDay().has_value());
    // Dropping the day filter does not bring back the month viewed before it: the list stays in
    // February, where the picked day had moved it.
    EXPECT_EQ(listed(), (std::vector<std::string>{"r4"}));
    EXPECT_TRUE(labelText("revenue.monthTotals").startsWith("Tổng thu: "));
}

TEST_F(RevenueListTest, CancellingTheDaySheetRestoresTheSegmentWithoutReloading)
{
    open();
    // No day set: back to "Cả tháng"; a change written behind the screen's back stays unseen.
    tapSegment("revenue.daySeg", 1);
    // The stored document is emptied while the sheet is open. Had cancelling reloaded the list,
    // the four old rows checked below would be gone.
    storeDocument(Json{{"invoices", Json::array()}, {"revenues", Json::array()}});
    ASSERT_TRUE(ui_test::tapButton(dateSheet(), "Huỷ"));
    ui_test::settle();
    EXPECT_EQ(daySeg()->selectedIndex(), 0);
    EXPECT_EQ(listed().size(), 4u);

    // A tap on the dim cancels the same way.
    storeDocument(fx::document());
    tapSegment("revenue.daySeg", 1);
    pickOnSheet(fx::at(12, 0, 0));
    // The day picked a moment ago is cleared here, so the cancel that follows starts with no
    // filter and must not bring that day back.
    tapSegment("revenue.daySeg", 0);
    tapSegment("revenue.daySeg", 1);
    ui_test::tap(dateSheet()->dimArea());
    ui_test::settle();
    EXPECT_EQ(daySeg()->selectedIndex(), 0);
    EXPECT_FALSE(revenue->filterDay().has_value());

    tapSegment("revenue.daySeg", 1);
    pickOnSheet(fx::at(12, 0, 0));
    // The counterpart of the two cancels: a confirmed day keeps the segment on its second choice.
    EXPECT_EQ(daySeg()->selectedIndex(), 1);
    EXPECT_EQ(listed(), (std::vector<std::string>{"r1"}));
}

TEST_F(RevenueListTest, SortOldestFirstReversesDaysAndRows)
{
    open();
    tapSegment("revenue.sortSeg", 1);
    EXPECT_TRUE(revenue->sortAscending());
    // The exact reverse of the default order: days run 10, 12, 14, and within the 14th the invoice
    // of 07:00 now comes before the receipt of 16:40.
    EXPECT_EQ(listed(), (std::vector<std::string>{"r3", "r1", "inv:inv-b", "r2"}));
    tapSegment("revenue.sortSeg", 0);
    EXPECT_EQ(listed(), (std::vector<std::string>{"r2", "inv:inv-b", "r1", "r3"}));
}

TEST_F(RevenueListTest, SearchByHouseOrDateAndCancel)
{
    open();
    struct Case {
        const char* query;
        std::vector<std::string> ids;
    };
    // Between them the queries show that case and accents do not matter ("nha a" finds "Nhà A"),
    // that part of a date or time is enough ("16:4" finds 16:40), and that an invoice is found as
    // well as a receipt.
    const Case cases[] = {
        {"nha a", {"r1"}},         // the linked invoice bought from Nhà A
        {"12/03", {"r1"}},         // the day of r1 (its invoice A is linked, so not listed)
        {"Nhà Bé", {"inv:inv-b"}}, // the unlinked invoice's loading house
        {"16:4", {"r2"}},          {"   ", {"r2", "inv:inv-b", "r1", "r3"}}, // blanks only: not a search
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        // Emptied before each query, so no case builds on the text of the one before.
        ui_test::clearField(searchBar()->field());
        ui_test::type(searchBar()->field(), c.query);
        EXPECT_EQ(listed(), c.ids);
    }
    ui_test::clearField(searchBar()->field());
    ui_test::type(searchBar()->field(), "nha a");
    EXPECT_TRUE(labelText("revenue.monthTotals").startsWith("Đang lọc (kết quả tìm kiếm) — Thu: "));
    // Cancel both empties the field and lifts the filter, so all four rows of the month return
    // without a further step.
    ui_test::tap(searchBar()->cancelButton());
    EXPECT_EQ(searchBar()->text(), "");
    EXPECT_EQ(listed().size(), 4u);
}

TEST_F(RevenueListTest, MonthSheetMovesTheViewedMonth)
{
    open();
    tapSegment("revenue.daySeg", 1);
    // A day filter is set first, so that choosing a month can be seen to clear it.
    pickOnSheet(fx::at(12, 0, 0));
    ui_test::tap(ui_test::named<QWidget>(revenue, "revenue.monthTitle"));
    BVDateSheetVC* sheet = dateSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->sheetTitle(), "Chọn tháng");
    EXPECT_EQ(sheet->picker()->date(), revenue->monthStart());
    pickOnSheet(fx::at(27, 18, 0, 2));
    // The picked moment was 27 February at 18:00; the screen keeps only its month, held as
    // midnight of the first day.
    EXPECT_EQ(revenue->monthStart(), makeLocalDate(2026, 2, 1));
    EXPECT_FALSE(revenue->filterDay().has_value());
    EXPECT_EQ(daySeg()->selectedIndex(), 0);
    EXPECT_EQ(listed(), (std::vector<std::string>{"r4"}));

    // Cancelling changes nothing.
    ui_test::tap(ui_test::named<QWidget>(revenue, "revenue.monthTitle"));
    ASSERT_TRUE(ui_test::tapButton(dateSheet(), "Huỷ"));
    EXPECT_EQ(revenue->monthStart(), makeLocalDate(2026, 2, 1));
}

TEST_F(RevenueListTest, ReloadsOnStoreChangesAndOnEveryAppearance)
{
    open();
    // A write of the store's own.
    Json extra = fx::receipt("r5", fx::at(15, 8, 0), 1, 1000000, 0, "Mới");
    ASSERT_TRUE(BVStore::upsertRevenue(extra));
    // r5 is dated the 15th, a day after the newest receipt of the document, so it has to head the
    // list.
    EXPECT_EQ(listed().front(), "r5");
    // A document replaced by a sync engine.
    ASSERT_TRUE(BVStore::replaceStoreWithSyncData(dumpJson(fx::document())));
    // The replacing document has no r5, so a count of four shows that the new content took over
    // and was not merged with the old rows.
    EXPECT_EQ(listed().size(), 4u);
    // Written behind its back: seen when the screen appears again.
    storeDocument(Json{{"invoices", Json::array()}, {"revenues", Json::array()}});
    // Covering the screen and uncovering it makes the same screen object appear a second time,
    // which is what has to trigger the reload.
    nav->push(new ViewController(), false);
    nav->pop(false);
    ui_test::settle();
    EXPECT_TRUE(listed().empty());
}

TEST_F(RevenueListTest, ReadOnlyFollowsTheDriveStatusAndIsAskedAtEachUse)
{
    open();
    ASSERT_NE(addButton(), nullptr);
    ui_test::tap(addButton());
    ASSERT_EQ(openedForms.size(), 1u);
    // A null record asks for a new receipt, and the empty preset id means it starts without an
    // invoice. The recorded openings are never cleared in this test, so their number grows by one
    // with each form opened.
    EXPECT_TRUE(openedForms[0].record.is_null());
    EXPECT_TRUE(openedForms[0].presetInvoiceId.empty());

    // Not read-only: the invoice starts a receipt linked to it, a receipt opens for editing.
    tapRow({0, 1});
    ASSERT_EQ(openedForms.size(), 2u);
    EXPECT_TRUE(openedForms[1].record.is_null());
    EXPECT_EQ(openedForms[1].presetInvoiceId, "inv-b");
    EXPECT_FALSE(openedForms[1].readOnly);
    tapRow({2, 0}); // linked to an invoice since deleted: still opens
    ASSERT_EQ(openedForms.size(), 3u);
    EXPECT_EQ(openedForms[2].record.value("id", ""), "r3");
    EXPECT_FALSE(openedForms[2].readOnly);
    EXPECT_TRUE(swipe({1, 0}));
    // With the actions open, this tap only closes them and opens no form: the read-only receipt
    // further down is the fourth opening, after "+", the invoice and r3.
    ui_test::tap(table()->cellAt({1, 0})); // closes the actions

    // The status changes: no "+", the invoice shows its detail, a receipt opens read-only, no swipe.
    setReadOnly(true);
    EXPECT_EQ(addButton(), nullptr);
    EXPECT_TRUE(revenue->rightBarButtons().empty());
    tapRow({0, 1});
    ASSERT_EQ(openedInvoices.size(), 1u);
    EXPECT_EQ(openedInvoices[0].value("id", ""), "inv-b");
    tapRow({1, 0});
    ASSERT_EQ(openedForms.size(), 4u);
    EXPECT_EQ(openedForms[3].record.value("id", ""), "r1");
    EXPECT_TRUE(openedForms[3].readOnly);
    EXPECT_FALSE(swipe({1, 0}));
    EXPECT_TRUE(table()->offeredActions({1, 0}).isEmpty());

    setReadOnly(false);
    ASSERT_NE(addButton(), nullptr);
    EXPECT_TRUE(table()->offeredActions({0, 1}).isEmpty()); // never on an invoice
    // Back to writable, the receipt's action returns without the screen being opened anew.
    EXPECT_EQ(table()->offeredActions({0, 0}), QStringList{"Xoá"});
}

// A right click opens nothing: it offers the receipt's "Xoá" where the swipe offers it, and no
// action at all on an invoice without a receipt or while read-only.
TEST_F(RevenueListTest, ARightClickOffersTheRowActionsOnlyAndOpensNothing)
{
    open();
    auto menuShown = [&]() -> QMenu* {
        // Matches on visibility too, so a menu that was closed but still hangs on the table as a
        // child does not count as shown.
        for (QMenu* m : table()->findChildren<QMenu*>("kit.rowMenu"))
            if (m->isVisible()) return m;
        return nullptr;
    };
    ASSERT_EQ(listed()[1], "inv:inv-b");
    ui_test::contextClick(table()->cellAt({0, 1}));
    ui_test::settle();
    EXPECT_EQ(menuShown(), nullptr);

    ui_test::contextClick(table()->cellAt({0, 0}));
    QMenu* menu = menuShown();
    ASSERT_NE(menu, nullptr);
    QStringList items;
    for (QAction* a : menu->actions())
        items << a->text();
    EXPECT_EQ(items, QStringList{"Xoá"});
    ui_test::pressKey(table(), Qt::Key_Escape);
    ui_test::settle();
    EXPECT_EQ(menuShown(), nullptr);

    setReadOnly(true);
    ui_test::contextClick(table()->cellAt({0, 0}));
    ui_test::settle();
    EXPECT_EQ(menuShown(), nullptr);
    // Covers all the right clicks above at once, on the invoice, on the receipt and while
    // read-only: none of them may have counted as a tap on the row.
    EXPECT_TRUE(openedForms.empty());
    EXPECT_TRUE(openedInvoices.empty());
    EXPECT_EQ(Presenter::shared().top(), nullptr);
}

TEST_F(RevenueListTest, OpensTheRealFormsWithTheTabBarHidden)
{
    // An empty opener takes the place of the recording one, so taps push the real form onto nav
    // and openedForms plays no part here.
    BVSetRevenueFormOpenerForTesting({});
    open();
    tapRow({0, 1});
    auto* form = dynamic_cast<BVRevenueFormVC*>(nav->topViewController());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->title(), "Phiếu thu mới");
    EXPECT_TRUE(form->hidesBottomBarWhenPushed());
    nav->pop(false);
    ui_test::settle();

    setReadOnly(true);
    tapRow({1, 0});
    form = dynamic_cast<BVRevenueFormVC*>(nav->topViewController());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->title(), "Phiếu thu (chỉ xem)");
}

// The form closes once the disk holds the receipt; the list it goes back to shows the receipt in
// place of the invoice that had none.
TEST_F(RevenueListTest, AReceiptSavedForAnUnlinkedInvoiceTakesItsPlaceOnceTheFormCloses)
{
    BVSetRevenueFormOpenerForTesting({});
    open();
    tapRow({0, 1});
    auto* form = dynamic_cast<BVRevenueFormVC*>(nav->topViewController());
    ASSERT_NE(form, nullptr);
    // Read while the form is still on the stack. The new receipt already has its id before it is
    // saved, and the list is checked for that id after the form has closed.
    const std::string id = form->recordId();
    ui_test::type(ui_test::named<TextField>(form, "receipt.tons"), "4000");
    ui_test::tapDone(form);
    ASSERT_TRUE(ui_test::tap(ui_test::named<QWidget>(form, "receipt.save")));
    EXPECT_EQ(nav->topViewController(), form) << "closed before the disk answered";
    // The save finishes through the event loop, so the test has to keep it running until nav is
    // back at the list, and gives up at the limit.
    ASSERT_TRUE(loop().runUntil([&] { return nav->topViewController() == revenue; }, 10));
    ui_test::settle();
    // The new receipt must land exactly where the invoice stood, on the 14th and below r2 of
    // 16:40, and the invoice's own row must be gone.
    EXPECT_EQ(listed(), (std::vector<std::string>{"r2", id, "r1", "r3"}));
    EXPECT_EQ(Presenter::shared().top(), nullptr);
}

// Builds on the list tests' document and helpers, and compares three places after each answer: the
// rows on screen, the records in the store and the photo files on disk. A deletion is right only
// when all three agree. GoogleTest does not run the base class's tests again for this class.
class RevenueDeleteTest : public RevenueListTest {
  protected:
    std::filesystem::path photo(const std::string& name) const
    {
        return BVStore::revenueImagesDirectory() / name;
    }
    // Reads the store and not the table, so a row that vanished from the screen without being
    // written away is noticed. The ids come in stored order, r1 to r4, which is not the order of
    // the list.
    std::vector<std::string> storedIds() const
    {
        std::vector<std::string> ids;
        for (const Json& r : BVStore::loadRevenues())
            ids.push_back(r.value("id", ""));
        return ids;
    }
    // Swipes the row, taps "Xoá" and checks the question.
    void askToDelete(const IndexPath& index)
    {
        ASSERT_TRUE(swipe(index));
        ASSERT_TRUE(ui_test::tapButton(table(), "Xoá"));
        // The title, the message and the buttons are compared as one text, so a change to the
        // wording or to the button order fails here.
        ASSERT_EQ(shownOnTop(),
                  "Xoá phiếu thu này? | Phiếu thu và ảnh đính kèm (trên máy này) sẽ bị xoá. | Huỷ, Xoá");
        EXPECT_EQ(Presenter::shared().top()->actionRole("Huỷ"), ActionRole::Cancel);
        EXPECT_EQ(Presenter::shared().top()->actionRole("Xoá"), ActionRole::Destructive);
    }
};

TEST_F(RevenueDeleteTest, DeletingAReceiptRemovesItsLocalPhoto)
{
    writeText(photo("revenue-r2.jpg"), "jpeg");
    // Belongs to neither deleted receipt, so it has to survive both deletions.
    writeText(photo("other.jpg"), "jpeg");
    open();
    askToDelete({0, 0});
    // A cancelled question must leave the record, the photo and the row as they were, with the
    // swipe closed again; the same row is then swiped afresh.
    ASSERT_TRUE(answer("Huỷ"));
    EXPECT_EQ(storedIds().size(), 4u);
    EXPECT_TRUE(fileExists(photo("revenue-r2.jpg")));
    EXPECT_EQ(ui_test::buttonTitled(table(), "Xoá"), nullptr); // the swipe ends unperformed

    askToDelete({0, 0});
    ASSERT_TRUE(answer("Xoá"));
    ui_test::settle();
    EXPECT_EQ(storedIds(), (std::vector<std::string>{"r1", "r3", "r4"}));
    EXPECT_EQ(listed(), (std::vector<std::string>{"inv:inv-b", "r1", "r3"}));
    EXPECT_FALSE(fileExists(photo("revenue-r2.jpg")));
    EXPECT_TRUE(fileExists(photo("other.jpg")));

    // Without a photo: the record goes, no file is touched.
    askToDelete({1, 0});
    ASSERT_TRUE(answer("Xoá"));
    // The row deleted was r1: the invoice without a receipt still holds the section of the 14th,
    // so the 12th remains section 1 after r2 has gone.
    EXPECT_EQ(storedIds(), (std::vector<std::string>{"r3", "r4"}));
    EXPECT_TRUE(fileExists(photo("other.jpg")));
}

TEST_F(RevenueDeleteTest, ADeleteAnsweredAfterTheDeviceBecameReadOnlyWritesNothing)
{
    open();
    // The whole store as text, taken before the question, so that any change at all shows up in
    // the comparison at the end.
    const std::string before = BVStore::syncFileData();
    askToDelete({0, 0});
    // The status turns between the question and its answer. That the swipe was allowed earlier is
    // therefore not enough; the permission has to count at the moment of writing.
    setReadOnly(true);
    ASSERT_TRUE(answer("Xoá"));
    EXPECT_EQ(shownOnTop(),
              "Chưa lưu được thay đổi | Bạn đang ở chế độ xem — không có quyền chỉnh sửa dữ liệu này | OK");
    ASSERT_TRUE(answer("OK"));
    EXPECT_EQ(BVStore::syncFileData(), before);
}

TEST_F(RevenueDeleteTest, APhotoNameThatIsNoPlainFileNameRemovesNothing)
{
    Json doc = fx::document();
    // Joined to the images folder, this name leads one level up, to the file created just below.
    doc["revenues"][2]["imageFile"] = "../victim.jpg"; // r3, as another device might write it
    storeDocument(doc);
    const std::filesystem::path victim = BVStore::revenueImagesDirectory().parent_path() / "victim.jpg";
    writeText(victim, "keep");
    open();
    askToDelete({2, 0});
    ASSERT_TRUE(answer("Xoá"));
    // The odd photo name does not hold up the deletion: the record goes, and only the removal of a
    // file is left out.
    EXPECT_EQ(storedIds(), (std::vector<std::string>{"r1", "r2", "r4"}));
    EXPECT_TRUE(fileExists(victim));
}

TEST_F(RevenueDeleteTest, AFailedWriteSaysSoAndKeepsTheRowAndThePhoto)
{
    writeText(photo("revenue-r2.jpg"), "jpeg");
    open();
    askToDelete({0, 0});
    // Switched on only after the question is up, so the write that fails is the deletion itself.
    setWriteFailureForTesting(0);
    ASSERT_TRUE(answer("Xoá"));
    // Built after the answer, because the error text it quotes is set by the write that has just
    // failed.
    const QString expected =
        "Chưa lưu được thay đổi | Không ghi được dữ liệu vào máy: " + qs(BVStore::lastWriteError()) + " | OK";
    EXPECT_EQ(shownOnTop(), expected);
    EXPECT_FALSE(BVStore::lastWriteError().empty());
    setWriteFailureForTesting(std::nullopt);
    ASSERT_TRUE(answer("OK"));
    // The record has to be on disk still, and with it the photo: the file may go only once the
    // record's removal has been written.
    EXPECT_EQ(storedIds().size(), 4u);
    EXPECT_EQ(listed().front(), "r2");
    EXPECT_TRUE(fileExists(photo("revenue-r2.jpg")));
}

} // namespace

namespace {

TEST_F(RevenueListTest, AtTheDefaultWidthTheSearchHintShowsWholeAndTotalsBreakBetweenPhrases)
{
    open();
    // The line breaks and the room for the hint checked below hold for this width only.
    ASSERT_EQ(nav->width(), 390);
    auto* search = ui_test::named<QLineEdit>(revenue, "kit.searchBar.field");
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->placeholderText(), "Tìm theo tên nhà, số phiếu, ghi chú, ngày…");
    // The placeholder's room: the field's contents between the icons shown beside the text.
    QStyleOptionFrame option;
    option.initFrom(search);
    QRect room = search->style()->subElementRect(QStyle::SE_LineEditContents, &option, search);
    // Narrows the room from the side on which each visible icon's centre lies. Since right() is
    // the last column covered, text starts one further: an icon from 8 to 27 moves the left edge
    // to 28.
    for (QWidget* side : search->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!side->isVisible()) continue;
        if (side->geometry().center().x() < search->width() / 2)
            room.setLeft(qMax(room.left(), side->geometry().right() + 1));
        else
            room.setRight(qMin(room.right(), side->geometry().left() - 1));
    }
    EXPECT_LE(search->fontMetrics().horizontalAdvance(search->placeholderText()), room.width());
    // The hint may be drawn smaller than typed text in order to fit, but not below 12 pixels;
    // typed text is held to 16 further down.
    EXPECT_GE(QFontInfo(search->font()).pixelSize(), 12) << "still readable";
    // Typed text is at the field's own size, with its clear button; emptied, the hint fits again.
    ui_test::type(search, "Bình");
    EXPECT_EQ(QFontInfo(search->font()).pixelSize(), 16);
    EXPECT_TRUE(search->isClearButtonEnabled());
    ui_test::clearField(search);
    EXPECT_FALSE(search->isClearButtonEnabled());
    EXPECT_LE(search->fontMetrics().horizontalAdvance(search->placeholderText()), room.width());

    // Each line of the totals is whole "label: amount" phrases; a line never ends at a label.
    auto* totals = ui_test::named<PhraseLabel>(revenue, "revenue.monthTotals");
    ASSERT_NE(totals, nullptr);
    const QStringList lines = totals->lines(totals->contentsRect().width());
    // The text has four line breaks of its own, so it gives five lines even if nothing wraps.
    // Asserted, as the first two are read by index.
    ASSERT_GE(lines.size(), 5);
    // Income and costs do not fit side by side here: the break falls after the separating dot,
    // which stays at the end of the first line.
    EXPECT_EQ(lines[0], "Tổng thu: " + money(20600000) + "  •");
    EXPECT_EQ(lines[1], "Tổng chi: " + money(17000000));
    for (const QString& line : lines) {
        EXPECT_FALSE(line.endsWith(':')) << line.toStdString();
        // A line that began with a digit or a bracket would have been broken inside a phrase,
        // between a label and its amount or before "(ngoài hoá đơn)".
        EXPECT_FALSE(line.front().isDigit() || line.startsWith('(')) << line.toStdString();
        EXPECT_LE(totals->fontMetrics().horizontalAdvance(line), totals->contentsRect().width());
    }
    const int lineHeight = totals->fontMetrics().lineSpacing();
    // The label has to grow with the number of wrapped lines; the 1 allows for rounding, so 7
    // lines of 20 need at least 139.
    EXPECT_GE(totals->height(), lines.size() * lineHeight - 1) << "every line has its room";
}

} // namespace
