// The receipt form as it opens (new, from an invoice, edited, read-only), the tonnage and the live
// summary, and the cost card: linking through the picker, re-picking, unlinking and the ticks.
#include "ReceiptFormFixture.h"

#include "BVDateSheetVC.h"
#include "BVInvoicePickerVC.h"
#include "Dates.h"
#include "TableView.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

using ReceiptForm = ReceiptFormTest;

// In UTC this is 22:13:20 on 14 November, so the dates and times expected below hold with the
// local zone at UTC+7.
const double kInvoiceTs = 1700000000; // 15/11/2023 05:13

// A trip with three costs, of which the 200,000 of "laimay" is kept out of the total: 5,000,000 +
// 300,000 = 5,300,000. A section without an entry in "includeInTotal" counts as included. The name
// under "muncua" is the one the invoice button shows.
Json tripInvoice(const std::string& id = "INV", double ts = kInvoiceTs)
{
    return {{"id", id},
            {"ts", ts},
            {"total", 5300000.0},
            {"subtotals", {{"muncua", 5000000.0}, {"anuong", 300000.0}, {"laimay", 200000.0}}},
            {"includeInTotal", {{"laimay", false}}},
            {"sections", {{"muncua", {{{"name", "Nhà Ánh"}}}}}}};
}

// Two stored lines: one ticked by a tap, one unticked.
Json receiptLines()
{
    // The two forms of "included" are deliberate: a tap writes the number 1 or 0, while lines
    // built by the form hold true or false. Json does not treat 1 and true as equal, so the tests
    // can tell them apart. Only the 123 counts towards the cost.
    return {{{"sectionKey", "anuong"}, {"sectionTitle", "Ăn uống"}, {"amount", 123.0}, {"included", 1}},
            {{"sectionKey", "khac"}, {"sectionTitle", "Khác"}, {"amount", 50.0}, {"included", false}}};
}

// The stored receipt without the keys the store computes.
Json storedAsWritten()
{
    const Json revenues = BVStore::loadRevenues();
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value. The
    // next line then keeps an empty list from being indexed.
    EXPECT_EQ(revenues.size(), 1u);
    if (revenues.empty()) return Json();
    Json record = revenues[0];
    for (const char* key : {"salePrice", "revenue", "chi", "profit"})
        record.erase(key);
    return record;
}

TEST_F(ReceiptForm, ANewReceiptStartsEmptyWithTheDefaults)
{
    // Set before the form opens, which takes its starting values from them. The sale price has a
    // unit of its own (1), apart from the general price unit (3) that the manual cost starts with.
    BVStore::setDefaultSalePriceT(85);
    BVStore::setDefaultSalePriceUnit(1);
    BVStore::setDefaultPriceUnit(3);
    loop().setNow(kInvoiceTs);
    BVRevenueFormVC& f = open();
    EXPECT_EQ(f.title(), "Phiếu thu mới");
    EXPECT_EQ(nav->navigationBar()->titleText(), "Phiếu thu mới");
    EXPECT_NE(ui_test::buttonTitled(&f, "Lưu phiếu thu"), nullptr);
    // A receipt that was never stored has nothing to delete, so the button is not there at all
    // rather than hidden.
    EXPECT_EQ(ui_test::named<QWidget>(&f, "receipt.delete"), nullptr);
    EXPECT_EQ(text("receipt.tonsHint"), "Vd: 6545 = 6 tấn 545 kg");
    EXPECT_EQ(text("receipt.revenue"), "Doanh thu: " + money(0));
    EXPECT_EQ(text("receipt.sumProfit"), money(0));
    // A profit of exactly 0 is green; red is for a loss.
    EXPECT_EQ(colour("receipt.sumProfit"), BVGreen().resolved());
    EXPECT_EQ(w<QAbstractButton>("receipt.timePill")->text(), "  05:13");
    EXPECT_EQ(w<QAbstractButton>("receipt.datePill")->text(), "  15/11/2023");
    EXPECT_EQ(w<QAbstractButton>("receipt.invoiceButton")->text(), "Không chọn — nhập chi tay  ›");
    EXPECT_TRUE(shown("receipt.manual"));
    EXPECT_FALSE(shown("receipt.checklist"));
    EXPECT_EQ(priceField()->text(), "85");
    EXPECT_EQ(w<BVPriceInputView>("receipt.price")->unit(), 1);
    EXPECT_EQ(w<BVPriceInputView>("receipt.chiManual")->unit(), 3);
    EXPECT_EQ(manualField()->text(), "");
    EXPECT_FALSE(shown("receipt.photo"));
    EXPECT_EQ(text("receipt.photoNote"), "Ảnh được nén, lưu trên máy và tự sao lưu lên Google Drive.");
}

TEST_F(ReceiptForm, TypingTheTonnageShowsItsHintAndTheFigures)
{
    open();
    typeInto("receipt.tons", "11315");
    EXPECT_EQ(text("receipt.tonsHint"), "= 11 tấn 315 kg (11,315 tấn)");
    EXPECT_EQ(colour("receipt.tonsHint"), BVSubInk().resolved());
    // 11.315 t at the default 10 "Trăm" a tonne.
    EXPECT_EQ(text("receipt.revenue"), "Doanh thu: " + money(11315000));
    tapOn(manualField());
    // 12000 in thousands is 12.000.000 đ, more than the revenue of 11.315.000 đ, so the profit is
    // -685.000 đ and turns red.
    ui_test::type(manualField(), "12000");
    EXPECT_EQ(text("receipt.sumChi"), money(12000000));
    EXPECT_EQ(text("receipt.sumProfit"), money(-685000));
    EXPECT_EQ(colour("receipt.sumProfit"), BVRed().resolved());

    // Typing adds to the field, which now holds "11315x". One wrong character makes the whole code
    // unreadable, and the hint changes to a red warning.
    ui_test::type(w<TextField>("receipt.tons"), "x");
    EXPECT_EQ(text("receipt.tonsHint"), "Mã chưa đúng — chỉ gồm số và chữ T, vd: 6545");
    EXPECT_EQ(colour("receipt.tonsHint"), BVRed().resolved());
}

TEST_F(ReceiptForm, APresetInvoiceLinksTheReceiptWithItsDateAndLines)
{
    // The invoice is stored before the form opens, because the form is given only its id and looks
    // it up.
    ASSERT_TRUE(BVStore::saveInvoices(Json::array({tripInvoice()})));
    BVRevenueFormVC& f = open(Json(), false, "INV");
    // A preset invoice also sets the receipt's date. Picking an invoice later, on an open form,
    // leaves the date alone.
    EXPECT_EQ(f.selectedDate(), kInvoiceTs);
    EXPECT_EQ(w<QAbstractButton>("receipt.datePill")->text(), "  15/11/2023");
    EXPECT_EQ(w<QAbstractButton>("receipt.invoiceButton")->text(),
              QString::fromStdString(BVStore::invoiceNumberForDate(kInvoiceTs)) + " — Nhà Ánh  ›");
    EXPECT_TRUE(shown("receipt.checklist"));
    EXPECT_FALSE(shown("receipt.manual"));
    // All three costs get a row, the one kept out of the total included, so that the user can
    // still tick it.
    EXPECT_EQ(form->findChildren<QWidget*>("receipt.checklistRow").size(), 3);
    // The kept-out section starts unticked.
    EXPECT_EQ(text("receipt.chiTotal"), "Tổng chi (đã tính): " + money(5300000));

    // A preset that the store no longer has leaves the receipt unlinked.
    open(Json(), false, "GONE");
    EXPECT_TRUE(shown("receipt.manual"));
    EXPECT_EQ(w<QAbstractButton>("receipt.invoiceButton")->text(), "Không chọn — nhập chi tay  ›");
}

TEST_F(ReceiptForm, AStoredReceiptIsShownForEditing)
{
    // This record is handed to the form without being stored, so whatever the store holds at the
    // end was written by this save.
    const Json record = {{"id", "R1"},
                         {"ts", kInvoiceTs},
                         {"tonsSold", 11.3155},
                         {"salePriceT", 850},
                         {"salePriceUnit", 0},
                         {"linkedInvoiceId", nullptr},
                         {"chiLines", Json::array()},
                         {"chiManualT", 4},
                         {"chiManualUnit", 3},
                         {"imageFile", nullptr},
                         {"note", " giữ nguyên "},
                         {"houseName", "Nhà B"}};
    BVRevenueFormVC& f = open(record);
    EXPECT_EQ(f.title(), "Sửa phiếu thu");
    EXPECT_NE(ui_test::buttonTitled(&f, "Lưu thay đổi"), nullptr);
    EXPECT_NE(ui_test::buttonTitled(&f, "Xoá phiếu thu này"), nullptr);
    // The field shows three decimals, whole kilograms, so 11.3155 is rounded to 11.316.
    EXPECT_EQ(w<TextField>("receipt.tons")->text(), "11.316");
    EXPECT_EQ(text("receipt.tonsHint"), "= 11,316 tấn");
    EXPECT_EQ(priceField()->text(), "850");
    EXPECT_EQ(manualField()->text(), "4");
    EXPECT_EQ(w<BVPriceInputView>("receipt.chiManual")->unit(), 3);
    EXPECT_EQ(w<TextField>("receipt.note")->text(), " giữ nguyên ");
    EXPECT_EQ(w<TextField>("receipt.house")->text(), "Nhà B");

    // Saved unchanged, it writes the same record under the same id.
    save();
    answer("Bỏ qua"); // the house is not a saved selling house
    EXPECT_FALSE(formOpen());
    Json expected = record;
    // The tonnage is read back from the field, so even an untouched save stores the rounded
    // 11.316. The rest of the record must come back unchanged, the spaces around the note
    // included.
    expected["tonsSold"] = 11.316;
    expected["salePriceT"] = 850.0;
    expected["chiManualT"] = 4.0;
    EXPECT_EQ(storedAsWritten(), expected);
}

TEST_F(ReceiptForm, TheDateSheetSetsTheReceiptsDateAndTime)
{
    BVRevenueFormVC& f = open();
    tapNamed("receipt.datePill");
    ASSERT_NE(top(), nullptr);
    // The sheet is presented over the form rather than pushed, so it is found through the top
    // presentation.
    auto* sheet = qobject_cast<BVDateSheetVC*>(top()->screen());
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(sheet->picker(), nullptr);
    EXPECT_EQ(sheet->sheetTitle(), "Ngày giờ");
    // Compared in whole seconds, so that a fraction of a second on either side does not matter.
    EXPECT_EQ(static_cast<long long>(sheet->picker()->date()), static_cast<long long>(f.selectedDate()));
    const double picked = makeLocalDate(2024, 3, 9, 7, 5);
    sheet->picker()->setDate(picked);
    ASSERT_TRUE(ui_test::tapButton(sheet, "Xong"));
    ui_test::settle();
    EXPECT_EQ(f.selectedDate(), picked);
    EXPECT_EQ(w<QAbstractButton>("receipt.timePill")->text(), "  07:05");
    EXPECT_EQ(w<QAbstractButton>("receipt.datePill")->text(), "  09/03/2024");

    // Cancelling changes nothing.
    tapNamed("receipt.timePill");
    ASSERT_NE(top(), nullptr);
    // A day later than the date in use, so a "Huỷ" that took the picker's value would show in the
    // next check.
    qobject_cast<BVDateSheetVC*>(top()->screen())->picker()->setDate(picked + 86400);
    ASSERT_TRUE(ui_test::tapButton(top()->screen(), "Huỷ"));
    ui_test::settle();
    EXPECT_EQ(f.selectedDate(), picked);
    typeInto("receipt.tons", "5000");
    save();
    EXPECT_EQ(BVStore::loadRevenues()[0]["ts"], picked);
}

TEST_F(ReceiptForm, ReadOnlyDimsTheContentTakesNoTouchesAndStillScrolls)
{
    const Json record = {{"id", "R1"}, {"ts", kInvoiceTs}, {"tonsSold", 2.0}, {"note", "x"}};
    ASSERT_TRUE(BVStore::upsertRevenue(record));
    // Taken before the form opens, so the last check covers opening, the touch checks and
    // scrolling.
    const std::string before = BVStore::syncFileData();
    BVRevenueFormVC& f = open(record, true);
    EXPECT_EQ(f.title(), "Phiếu thu (chỉ xem)");
    auto* content = w("receipt.content");
    auto* dim = qobject_cast<QGraphicsOpacityEffect*>(content->graphicsEffect());
    ASSERT_NE(dim, nullptr);
    EXPECT_DOUBLE_EQ(dim->opacity(), 0.92);

    // A press on a control lands on the scroll view under the content, not on the control.
    for (const char* name : {"receipt.tons", "receipt.timePill", "receipt.invoiceButton", "receipt.pickPhoto",
                             "receipt.save", "receipt.delete"}) {
        SCOPED_TRACE(name);
        QWidget* control = w(name);
        // The control has to be scrolled into view first, otherwise the point worked out below
        // could lie outside the visible part and the check would pass for the wrong reason.
        w<QScrollArea>("receipt.scroll")->ensureWidgetVisible(control);
        ui_test::settle();
        const QPoint at = control->mapTo(nav.get(), control->rect().center());
        // Gives the widget a press at that point would reach. It must be neither the control nor
        // one of its children.
        QWidget* receiver = nav->childAt(at);
        ASSERT_NE(receiver, nullptr);
        EXPECT_NE(receiver, control);
        EXPECT_FALSE(control->isAncestorOf(receiver));
        // With no focus policy the control cannot be reached by the Tab key either, which blocking
        // the mouse alone would not ensure.
        EXPECT_EQ(control->focusPolicy(), Qt::NoFocus);
    }
    EXPECT_EQ(top(), nullptr);

    // The wheel still moves the receipt, through whatever is under the pointer.
    QScrollBar* bar = w<QScrollArea>("receipt.scroll")->verticalScrollBar();
    bar->setValue(0);
    // The content must be taller than the view, or the wheel could move nothing and the scroll
    // check would be worthless.
    ASSERT_GT(bar->maximum(), 0);
    const QPoint at(195, 400);
    ASSERT_TRUE(ui_test::wheel(nav.get(), -2, at));
    EXPECT_GT(bar->value(), 0);
    EXPECT_EQ(BVStore::syncFileData(), before);
}

class ReceiptCostCard : public ReceiptFormTest {
  protected:
    // The picker is pushed onto the navigation stack, so it is the top controller and not a
    // presentation. The result can be null, as EXPECT does not stop the caller; callers check it
    // before use.
    BVInvoicePickerVC* openPicker()
    {
        tapNamed("receipt.invoiceButton");
        auto* picker = qobject_cast<BVInvoicePickerVC*>(nav->topViewController());
        EXPECT_NE(picker, nullptr);
        return picker;
    }
    // Taps the picker's row (0: by hand; n: the nth newest invoice).
    void pickRow(int row)
    {
        BVInvoicePickerVC* picker = openPicker();
        ASSERT_NE(picker, nullptr);
        TableCell* cell = picker->tableView()->cellAt({0, row});
        ASSERT_NE(cell, nullptr);
        ui_test::tap(cell);
        ui_test::settle();
        // Picking a row must lead straight back to the form. A failed ASSERT here leaves only this
        // helper, and the test that called it goes on.
        ASSERT_TRUE(formOpen());
    }
    QList<QWidget*> rows() { return form->findChildren<QWidget*>("receipt.checklistRow"); }
    // The tap lands near the left edge at half height. The rows are looked up again on each call,
    // since a new pick builds new lines.
    void tapRow(int i) { tapOn(rows().at(i), QPoint(40, rows().at(i)->height() / 2)); }
};

TEST_F(ReceiptCostCard, LinkingTickingRepickingAndUnlinkingAndTheRecordOfEach)
{
    // The older invoice is stored first, so row 1 being "INV" shows that the picker sorts by date
    // and does not follow the stored order.
    ASSERT_TRUE(BVStore::saveInvoices({tripInvoice("OLD", kInvoiceTs - 86400), tripInvoice()}));
    // An hour after the newer invoice, so the form's date differs from both invoices and a pick
    // that changed it would be noticed.
    loop().setNow(kInvoiceTs + 3600);
    BVRevenueFormVC& f = open();
    typeInto("receipt.tons", "10000");
    // A manual cost typed before linking. It must drop out of the sum while the invoice is linked
    // and still be stored at the end.
    ui_test::type(manualField(), "7");
    const double date = f.selectedDate();

    pickRow(1); // the newest invoice
    EXPECT_EQ(f.selectedDate(), date) << "a pick never moves the date";
    EXPECT_TRUE(shown("receipt.checklist"));
    ASSERT_EQ(rows().size(), 3);
    EXPECT_EQ(text("receipt.sumChi"), money(5300000));

    tapRow(0); // Mùn cưa off
    // The rows follow the sections: 5,300,000 less the 5,000,000 of row 0 leaves 300,000, and
    // ticking row 2 adds 200,000.
    EXPECT_EQ(text("receipt.sumChi"), money(300000));
    tapRow(2); // Lái máy on
    EXPECT_EQ(text("receipt.sumChi"), money(500000));
    EXPECT_EQ(f.draft().chiLines[0]["included"], 0);
    EXPECT_EQ(f.draft().chiLines[2]["included"], 1);

    // The same invoice again: the lines are built afresh.
    pickRow(1);
    // The booleans are back in place of the tapped 0 and 1, with the values the invoice gives: the
    // first section in, "laimay" out.
    EXPECT_EQ(f.draft().chiLines[0]["included"], true);
    EXPECT_EQ(f.draft().chiLines[2]["included"], false);

    tapNamed("receipt.selectAll");
    EXPECT_EQ(text("receipt.sumChi"), money(5500000));
    tapNamed("receipt.selectNone");
    EXPECT_EQ(text("receipt.sumChi"), money(0));
    // After "none", this single tap ticks the 300,000 line, which is the whole cost stored below.
    tapRow(1);
    save();
    ASSERT_FALSE(formOpen());
    Json record = storedAsWritten();
    EXPECT_EQ(record["linkedInvoiceId"], "INV");
    EXPECT_EQ(record["chiManualT"], 7.0) << "kept while linked";
    ASSERT_EQ(record["chiLines"].size(), 3u);
    // "Select none" wrote a boolean false here, while the tapped line below holds the number 1.
    EXPECT_EQ(record["chiLines"][0], (Json{{"sectionKey", "muncua"},
                                           {"sectionTitle", "Mùn cưa"},
                                           {"amount", 5000000.0},
                                           {"included", false}}));
    EXPECT_EQ(record["chiLines"][1]["included"], 1);
    // "chi" is worked out by the store and removed by storedAsWritten(), so it is read from the
    // full record.
    EXPECT_EQ(BVStore::loadRevenues()[0]["chi"], 300000.0);
}

TEST_F(ReceiptCostCard, UnlinkingGoesBackToTheTypedTotal)
{
    ASSERT_TRUE(BVStore::saveInvoices(Json::array({tripInvoice()})));
    // The receipt's own lines add up to 123 while the invoice's would give 5,300,000, so the sum
    // shows at once which of the two the form uses.
    const Json record = {{"id", "R1"},
                         {"ts", 5.0},
                         {"tonsSold", 2.0},
                         {"linkedInvoiceId", "INV"},
                         {"chiLines", receiptLines()},
                         {"chiManualT", 3},
                         {"chiManualUnit", 3}};
    open(record);
    EXPECT_EQ(text("receipt.sumChi"), money(123)) << "stored lines as saved, not rebuilt";
    BVInvoicePickerVC* picker = openPicker();
    ASSERT_NE(picker, nullptr);
    // Row 0 is the choice to enter the cost by hand. It removes the link and brings back the
    // receipt's typed total, 3 in millions.
    ui_test::tap(picker->tableView()->cellAt({0, 0}));
    ui_test::settle();
    ASSERT_TRUE(formOpen());
    EXPECT_TRUE(shown("receipt.manual"));
    EXPECT_EQ(manualField()->text(), "3");
    EXPECT_EQ(text("receipt.sumChi"), money(3000000));
    save();
    const Json stored = storedAsWritten();
    // Both the link and the lines must be cleared in the store; old lines left behind would no
    // longer belong to any invoice.
    EXPECT_EQ(stored["linkedInvoiceId"], nullptr);
    EXPECT_EQ(stored["chiLines"], Json::array());
}

TEST_F(ReceiptCostCard, ALinkedInvoiceTheStoreNoLongerHasKeepsItsLines)
{
    // No invoice is stored at this point, so the rows and the sum can come only from the lines
    // saved in the receipt.
    open({{"id", "R1"}, {"tonsSold", 2.0}, {"linkedInvoiceId", "GONE"}, {"chiLines", receiptLines()}});
    EXPECT_EQ(w<QAbstractButton>("receipt.invoiceButton")->text(),
              "Chuyến đã lưu (không còn trong lịch sử)  ›");
    EXPECT_EQ(rows().size(), 2);
    EXPECT_EQ(text("receipt.chiTotal"), "Tổng chi (đã tính): " + money(123));

    // An invoice without cost lines says so.
    ASSERT_TRUE(BVStore::saveInvoices({{{"id", "EMPTY"}, {"ts", 1.0}}}));
    // Here the invoice does exist but has no subtotals, and the receipt has no lines either, so
    // the card shows a text in place of an empty list.
    open({{"id", "R2"}, {"tonsSold", 2.0}, {"linkedInvoiceId", "EMPTY"}});
    EXPECT_TRUE(shown("receipt.noLines"));
    EXPECT_EQ(text("receipt.noLines"), "Chuyến này không có mục chi phí nào.");
}

} // namespace
