// The history tab on a month of stored invoices: the controls' texts, filters, search, sort,
// paging, the reloads the store announces, and the costs-outside button.
#include "BVChuaTinhVC.h"
#include "BVStoreDocument.h"
#include "BVTheme.h"
#include "HistoryScreenFixture.h"
#include "Presenter.h"
#include "SearchBar.h"
#include "SegmentedControl.h"
#include "TextField.h"

#include <QPushButton>

#include <QScrollBar>
#include <gtest/gtest.h>

namespace {

namespace fx = history_fixture;
using Ids = std::vector<std::string>;

class HistoryTest : public HistoryScreenTest {
  protected:
    void SetUp() override
    {
        HistoryScreenTest::SetUp();
        storeDocument(fx::document());
    }

    void tapSegment(const char* name, int index)
    {
        auto* seg = ui_test::named<SegmentedControl>(history, name);
        ASSERT_NE(seg, nullptr);
        ui_test::tap(seg, seg->segmentRect(index).center());
    }

    void search(const QString& text)
    {
        auto* bar = ui_test::named<SearchBar>(history, "history.search");
        ui_test::clearField(bar->field());
        ui_test::type(bar->field(), text);
    }

    QString monthTotal() const { return labelText("history.monthTotal"); }
};

TEST_F(HistoryTest, OpensOnTheCurrentMonthWithItsTotalsDebtsAndCostsOutside)
{
    open();
    EXPECT_EQ(history->title(), "Lịch sử hoá đơn");
    EXPECT_EQ(labelText("history.monthTitle"), "Tháng 10/2026 ▾");
    EXPECT_EQ(monthTotal(), "Tổng tháng: 6.900.000 đ (6Tr900k) • 4 hoá đơn");
    EXPECT_TRUE(shown("history.debtSummary"));
    EXPECT_EQ(labelText("history.debtSummary"),
              "Tổng còn nợ: " + money(2300000) + " • 1 hoá đơn nợ • 1 nhà còn nợ");
    EXPECT_EQ(costsButton()->text(), "Chưa tính (ngoài hoá đơn): 4 mục • " + money(265000) + "  ›");
    EXPECT_TRUE(shown("history.table"));
    EXPECT_FALSE(shown("history.empty"));
    auto* bar = ui_test::named<SearchBar>(history, "history.search");
    EXPECT_EQ(bar->field()->placeholderText(), "Tìm theo tên nhà, số phiếu, ngày (vd: 21/10)");
    EXPECT_NE(bar->field()->inputAccessory(), nullptr);
}

// Another program changed the file: the month shows what it holds once a worker has parsed it,
// the window answering meanwhile with the month it showed.
TEST_F(HistoryTest, AfterAnotherProgramChangedTheFileTheMonthShowsOnceAWorkerParsedIt)
{
    open();
    const QString before = monthTotal();
    ASSERT_TRUE(before.contains("4 hoá đơn")) << before.toStdString();
    Json changed = fx::document();
    changed["invoices"].erase(1); // A, of October
    bvstore::holdBackgroundReadsForTesting(true);
    ASSERT_TRUE(writeFileAtomically(BVStore::syncFilePath(), dumpJson(changed)).ok);
    history->reload();
    EXPECT_EQ(monthTotal(), before);
    EXPECT_TRUE(bvstore::backgroundReadPendingForTesting()); // the parse is a worker's, held
    bvstore::holdBackgroundReadsForTesting(false);
    EXPECT_TRUE(loop().runUntil([&] { return monthTotal().contains("3 hoá đơn"); }, 30))
        << monthTotal().toStdString();
}

TEST_F(HistoryTest, DayHeadersAndInvoiceRowsShowTheirDayTimeHousesAndPayment)
{
    open();
    ASSERT_EQ(table()->numberOfSections(), 4);
    EXPECT_EQ(headerText(0, "history.dayTitle"), "Thứ Tư, 21/10/2026");
    EXPECT_EQ(headerText(0, "history.dayTotal"), "Tổng ngày: " + money(4500000));
    EXPECT_EQ(headerText(1, "history.dayTitle"), "Thứ Hai, 12/10/2026");
    EXPECT_EQ(headerText(2, "history.dayTitle"), "Thứ Hai, 05/10/2026");
    EXPECT_EQ(headerText(2, "history.dayTotal"), "Tổng ngày: " + money(2000000));

    struct Row {
        int section, row;
        QString title;
        QString detail;
        QString mark;
    };
    const Row rows[] = {
        {0, 0, "14:05 — Bảo Lộc  +1 nhà",
         "PC-20261021-1405  •  120 bao  •  Tổng: " + money(1500000) + "  •  CÒN NỢ", "CÒN NỢ"},
        {0, 1, "08:30 — Nhà Dầu",
         "PC-20261021-0830  •  10,684 tấn  •  Tổng: " + money(3000000) + "  •  ĐÃ TRẢ • CK", "ĐÃ TRẢ • CK"},
        {1, 0, "09:15 — Hoá đơn", "PC-20261012-0915  •  Tổng: " + money(400000) + "  •  ĐÃ TRẢ • CK",
         "ĐÃ TRẢ • CK"},
        {2, 0, "07:00 — Hưng Thịnh  +1 nhà",
         "PC-20261005-0700  •  Tổng: " + money(2000000) + "  •  ĐÃ TRẢ • Tiền mặt", "ĐÃ TRẢ • Tiền mặt"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.title.toStdString());
        EXPECT_EQ(rowTitle(r.section, r.row), r.title);
        EXPECT_EQ(rowDetail(r.section, r.row), r.detail);
        // The status mark alone is bold, red for a debt and green for a paid invoice.
        const auto& runs = table()->cellAt({r.section, r.row})->detailLabel()->runs();
        ASSERT_EQ(runs.size(), 3u);
        EXPECT_EQ(runs[1].text, r.mark);
        EXPECT_EQ(runs[1].font.weight(), QFont::Bold);
        const DynamicColor expected = r.mark == "CÒN NỢ" ? BVRed() : BVGreen();
        EXPECT_EQ(runs[1].color.resolve(InterfaceStyle::Light), expected.resolve(InterfaceStyle::Light));
        EXPECT_TRUE(table()->cellAt({r.section, r.row})->hasDisclosureIndicator());
    }
}

TEST_F(HistoryTest, HouseDebtSectionComesLastWithItsRedHeader)
{
    open();
    ASSERT_EQ(table()->numberOfSections(), 4);
    QWidget* header = table()->headerAt(3);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->objectName(), "history.houseHeader");
    auto* label = header->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "NỢ THEO NHÀ — hoá đơn đã trả, từng nhà chưa trả");
    ASSERT_EQ(table()->numberOfRows(3), 1);
    EXPECT_EQ(rowTitle(3, 0), "NỢ NHÀ: Hưng Thịnh");
    EXPECT_EQ(rowDetail(3, 0), "05/10/2026 — Phiếu PC-20261005-0700 — " + money(800000));
}

TEST_F(HistoryTest, HouseLeadNamesTheFirstHouseOrItsBagType)
{
    struct Case {
        Json muncua;
        QString lead;
    };
    const Case cases[] = {
        {nullptr, "Hoá đơn"},
        {Json::array(), "Hoá đơn"},
        {"text", "Hoá đơn"},
        {Json::array({Json{{"name", "Nhà A"}}}), "Nhà A"},
        {Json::array({Json{{"name", ""}, {"bagType", 0}}, Json::object(), Json::object()}),
         "Bao Jumbo  +2 nhà"},
        {Json::array({Json{{"bagType", 1}}}), "Bao nhỏ"},
        {Json::array({Json::object()}), "Bao Jumbo"},
        {Json::array({"not a row", Json{{"name", "B"}}}), "Bao Jumbo  +1 nhà"},
    };
    for (const Case& c : cases) {
        Json invoice = {{"id", "X"}};
        if (!c.muncua.is_null()) invoice["sections"] = {{"muncua", c.muncua}};
        EXPECT_EQ(BVHistoryList::houseLeadForInvoice(invoice), c.lead) << invoice.dump();
    }
}

TEST_F(HistoryTest, PaymentFilterChangesRowsAndDebtsButNeverTheMonthTotal)
{
    open();
    const QString total = monthTotal();

    tapSegment("history.filter", 1); // "Còn nợ"
    EXPECT_EQ(listedIds(), (Ids{"B"}));
    ASSERT_EQ(table()->numberOfSections(), 2); // one day and the house debts
    EXPECT_EQ(rowTitle(1, 0), "NỢ NHÀ: Hưng Thịnh");
    EXPECT_EQ(labelText("history.debtSummary"),
              "Tổng còn nợ: " + money(2300000) + " • 1 hoá đơn nợ • 1 nhà còn nợ");
    EXPECT_EQ(monthTotal(), total);

    tapSegment("history.filter", 2); // "Đã trả"
    EXPECT_EQ(listedIds(), (Ids{"A", "D", "C"}));
    EXPECT_EQ(table()->numberOfSections(), 3); // no house section
    EXPECT_FALSE(shown("history.debtSummary"));
    EXPECT_EQ(monthTotal(), total);
    EXPECT_EQ(costsButton()->text(), "Chưa tính (ngoài hoá đơn): 4 mục • " + money(265000) + "  ›");
}

TEST_F(HistoryTest, SearchMatchesNamesWithoutMarksDatesAndNumbers)
{
    open();
    const QString total = monthTotal();
    struct Case {
        QString query;
        Ids rows;
        int houseRows;
        int costsOutside;
    };
    const Case cases[] = {
        {"nha dau", {"A", "C"}, 0, 2},
        {"hung thinh", {"C"}, 1, 2},
        {"21/10", {"B", "A"}, 0, 0},
        {"PC-20261012", {"D"}, 0, 1},
        {"  14:05 ", {"B"}, 0, 0}, // blanks around the query are trimmed
        {"xyz", {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        search(c.query);
        EXPECT_EQ(listedIds(), c.rows);
        EXPECT_EQ(history->houseLines().size(), static_cast<size_t>(c.houseRows));
        EXPECT_TRUE(costsButton()->text().startsWith(
            QString("Chưa tính (ngoài hoá đơn): %1 mục").arg(c.costsOutside)));
        EXPECT_EQ(monthTotal(), total);
    }
    EXPECT_EQ(labelText("history.empty"), "Không thấy hoá đơn nào khớp bộ lọc / từ khoá.");
    EXPECT_TRUE(shown("history.empty"));
    EXPECT_FALSE(shown("history.table"));

    // "Huỷ" empties the query and lists the whole month again.
    auto* bar = ui_test::named<SearchBar>(history, "history.search");
    ui_test::tap(bar->cancelButton());
    EXPECT_EQ(bar->text(), "");
    EXPECT_EQ(listedIds(), (Ids{"B", "A", "D", "C"}));
}

// The list shrinking under the query moves it in code: only a person's own scroll ends the typing.
TEST_F(HistoryTest, TypingASearchWhileScrolledDownKeepsTheKeyboard)
{
    open();
    auto* bar = ui_test::named<SearchBar>(history, "history.search");
    QScrollBar* scroll = table()->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 0);
    scroll->setValue(scroll->maximum()); // the list as left at its end
    ui_test::settle();
    ui_test::type(bar->field(), "hung thinh");
    EXPECT_EQ(bar->text(), "hung thinh");
    EXPECT_TRUE(bar->field()->hasFocus());
    EXPECT_EQ(listedIds(), Ids{"C"});
}

TEST_F(HistoryTest, OldestFirstReversesDaysAndTheInvoicesInsideThem)
{
    open();
    tapSegment("history.sort", 1);
    EXPECT_TRUE(history->sortAscending());
    EXPECT_EQ(listedIds(), (Ids{"C", "D", "A", "B"}));
    EXPECT_EQ(headerText(0, "history.dayTitle"), "Thứ Hai, 05/10/2026");
    tapSegment("history.sort", 0);
    EXPECT_FALSE(history->sortAscending());
    EXPECT_EQ(listedIds(), (Ids{"B", "A", "D", "C"}));
}

TEST_F(HistoryTest, MonthPagingCrossesTheYearBoundary)
{
    Json doc = fx::document();
    doc["invoices"].push_back(
        fx::invoice("J", makeLocalDate(2027, 1, 2, 6, 0), 100000, Json::array(), fx::paid("ck")));
    storeDocument(doc);
    open();
    struct Step {
        const char* button;
        QString title;
        Ids rows;
    };
    const Step steps[] = {
        {"Sau ›", "Tháng 11/2026 ▾", {"F"}},   {"Sau ›", "Tháng 12/2026 ▾", {}},
        {"Sau ›", "Tháng 01/2027 ▾", {"J"}},   {"‹ Trước", "Tháng 12/2026 ▾", {}},
        {"‹ Trước", "Tháng 11/2026 ▾", {"F"}}, {"‹ Trước", "Tháng 10/2026 ▾", {"B", "A", "D", "C"}},
        {"‹ Trước", "Tháng 09/2026 ▾", {"E"}},
    };
    for (const Step& s : steps) {
        ASSERT_TRUE(ui_test::tapButton(history, s.button));
        EXPECT_EQ(labelText("history.monthTitle"), s.title);
        EXPECT_EQ(listedIds(), s.rows) << s.title.toStdString();
    }
    EXPECT_EQ(history->monthStart(), makeLocalDate(2026, 9, 1));
}

TEST_F(HistoryTest, MonthWithoutInvoicesAndEmptyStoreHaveTheirOwnTexts)
{
    open();
    ASSERT_TRUE(ui_test::tapButton(history, "‹ Trước"));
    ASSERT_TRUE(ui_test::tapButton(history, "‹ Trước")); // August: nothing
    EXPECT_EQ(labelText("history.empty"), "Không thấy hoá đơn nào khớp bộ lọc / từ khoá.");
    EXPECT_TRUE(shown("history.empty"));
    EXPECT_FALSE(shown("history.table"));

    ASSERT_TRUE(BVStore::replaceStoreWithSyncData(std::string(R"({"invoices":[]})")));
    EXPECT_EQ(labelText("history.empty"), "Chưa có hoá đơn nào.\nSang tab Kavoli để tạo hoá đơn đầu tiên.");
    EXPECT_EQ(monthTotal(), "Tổng tháng: " + money(0) + " • 0 hoá đơn");
    EXPECT_FALSE(shown("history.debtSummary"));
    EXPECT_EQ(costsButton()->text(), "Chưa tính (ngoài hoá đơn): 0 mục • " + money(0) + "  ›");
    EXPECT_TRUE(shown("history.chuaTinh"));
}

TEST_F(HistoryTest, StoreWritesAndSyncReplacementsReloadTheScreen)
{
    open();
    ASSERT_TRUE(BVStore::upsertInvoice(
        fx::invoice("N", makeLocalDate(2026, 10, 30, 18, 0), 100000, Json::array(), fx::owed())));
    EXPECT_EQ(monthTotal(), "Tổng tháng: " + money(7000000) + " • 5 hoá đơn");
    EXPECT_EQ(listedIds().front(), "N");

    Json doc = fx::document();
    doc["invoices"] = Json::array({fx::invoiceA()});
    ASSERT_TRUE(BVStore::replaceStoreWithSyncData(dumpJson(doc)));
    EXPECT_EQ(listedIds(), (Ids{"A"}));
    EXPECT_FALSE(shown("history.debtSummary"));
}

TEST_F(HistoryTest, DebtSummaryShowsUnderAllOnlyWhenSomethingIsOwed)
{
    Json doc = fx::document();
    doc["invoices"] = Json::array({fx::invoiceA(), fx::invoiceD()});
    storeDocument(doc);
    open();
    EXPECT_FALSE(shown("history.debtSummary"));
    tapSegment("history.filter", 1);
    EXPECT_TRUE(shown("history.debtSummary"));
    EXPECT_EQ(labelText("history.debtSummary"), "Tổng còn nợ: " + money(0) + " • 0 hoá đơn nợ");
    // Only a house owed on a paid invoice: shown under "Tất cả", with the house count.
    doc["invoices"] = Json::array({fx::invoiceA(), fx::invoiceC()});
    tapSegment("history.filter", 0);
    ASSERT_TRUE(BVStore::replaceStoreWithSyncData(dumpJson(doc)));
    EXPECT_TRUE(shown("history.debtSummary"));
    EXPECT_EQ(labelText("history.debtSummary"),
              "Tổng còn nợ: " + money(800000) + " • 0 hoá đơn nợ • 1 nhà còn nợ");
}

TEST_F(HistoryTest, CostsOutsideButtonIsRedOnlyWithLinesAndPushesTheList)
{
    open();
    auto* button = costsButton();
    ASSERT_NE(button, nullptr);
    auto titleColor = [&] { return button->palette().color(QPalette::ButtonText); };
    EXPECT_EQ(titleColor(), BVRed().resolved());
    search("21/10");
    EXPECT_EQ(button->text(), "Chưa tính (ngoài hoá đơn): 0 mục • " + money(0) + "  ›");
    EXPECT_EQ(titleColor(), BVSubInk().resolved());
    ui_test::tap(ui_test::named<SearchBar>(history, "history.search")->cancelButton());
    EXPECT_EQ(titleColor(), BVRed().resolved());
    ui_test::tap(button);
    auto* list = dynamic_cast<BVChuaTinhVC*>(nav->topViewController());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->title(), "Chưa tính (ngoài hoá đơn)");
    EXPECT_EQ(list->lines(), history->chuaTinhLines());
    EXPECT_EQ(list->lines().size(), 4u);
}

TEST_F(HistoryTest, RowsOpenTheirInvoiceAndHouseRowsLookTheirInvoiceUp)
{
    open();
    ui_test::tapRow(table(), {0, 1});
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]["id"], "A");
    ui_test::tapRow(table(), {3, 0}); // Hưng Thịnh on C
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], fx::invoiceC());

    // C leaves the data file behind the screen's back: its house row opens nothing.
    Json doc = fx::document();
    doc["invoices"] = Json::array({fx::invoiceA()});
    storeDocument(doc);
    ui_test::tapRow(table(), {3, 0});
    EXPECT_EQ(opened.size(), 2u);
}

} // namespace

namespace {

class EmptyHistoryTest : public HistoryScreenTest {};

// First run: the controls keep their natural heights at the top, in their order, and the empty text
// stands in the middle of the screen where the hidden list would be.
TEST_F(EmptyHistoryTest, ControlsKeepTheirHeightsAtTheTopAndTheEmptyTextIsCentred)
{
    open();
    ASSERT_FALSE(shown("history.table"));
    ASSERT_TRUE(shown("history.empty"));
    const char* order[] = {"history.search", "history.filter", "history.monthTitle", "history.monthTotal",
                           "history.sort", "history.chuaTinh"};
    int previousBottom = 0;
    for (const char* name : order) {
        SCOPED_TRACE(name);
        QWidget* w = ui_test::named<QWidget>(history, name);
        ASSERT_NE(w, nullptr);
        const QRect r(w->mapTo(history, QPoint(0, 0)), w->size());
        EXPECT_GE(r.top(), previousBottom);
        EXPECT_LE(r.height(), 60) << "stretched to " << r.height();
        previousBottom = r.bottom();
    }
    EXPECT_LT(previousBottom, history->height() / 2);
    QWidget* empty = ui_test::named<QWidget>(history, "history.empty");
    const QRect text(empty->mapTo(history, QPoint(0, 0)), empty->size());
    EXPECT_NEAR(text.center().y(), history->height() / 2, 2);
    EXPECT_GT(text.top(), previousBottom) << "the text stays clear of the controls";
    // The costs-outside button still takes its tap.
    ASSERT_TRUE(ui_test::tap(costsButton()));
    EXPECT_EQ(nav->viewControllers().size(), 2u);
}

} // namespace
