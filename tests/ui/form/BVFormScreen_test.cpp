// The invoice form as the user finds and types it: a fresh form, the blocks and their order, new-row
// defaults, the live totals of a loading house, excluded sections and the rounding.
#include "BVFormFixture.h"

#include "BVDateSheetVC.h"
#include "BVDrive.h"
#include "BVTheme.h"
#include "Dates.h"
#include "NotificationCenter.h"

namespace {

using Form = FormTest;

// The expected texts are built from the form's own selectedDate(), not from a second clock
// reading, so the test cannot fail because a minute ticked over between opening and checking.
TEST_F(Form, FreshFormShowsOneEmptyLoadingHouseAndTheDefaults)
{
    BVFormVC& f = open();
    EXPECT_EQ(f.title(), "Kavoli");
    EXPECT_FALSE(f.editingId().has_value());
    EXPECT_EQ(text("form.soPhieu"), "Số phiếu " + QString::fromStdString(BVStore::invoiceNumberForDate(f.selectedDate())));
    EXPECT_EQ(w<QPushButton>("form.timePill")->text(), QString::fromStdString(formatDate(f.selectedDate(), "HH:mm")));
    EXPECT_EQ(w<QPushButton>("form.datePill")->text(), QString::fromStdString(formatDate(f.selectedDate(), "dd/MM/yy")));

    // This has to stop the test on failure, because the next line dereferences house(), which
    // needs a row to exist.
    ASSERT_EQ(f.rowsOfSection("muncua").size(), 1u);
    EXPECT_TRUE(house()->biBlock()->isVisibleTo(house())) << "a new row offers the tare block";
    for (const std::string& key : BVStore::sectionKeys()) {
        const QString name = QString::fromStdString(key);
        SCOPED_TRACE(key);
        EXPECT_EQ(f.rowsOfSection(key).size(), key == "muncua" ? 1u : 0u);
        // The placeholder and the summary row are opposites: a section with a row hides its
        // placeholder and shows its summary line, an empty one does the reverse. Only muncua
        // starts with a row, so the two conditions are mirrored.
        EXPECT_EQ(hidden("form.empty." + name), key == "muncua");
        EXPECT_EQ(hidden("form.summaryRow." + name), key != "muncua");
        EXPECT_EQ(text("form.subtotal." + name), money(0));
        EXPECT_TRUE(w<Switch>("form.include." + name)->isOn());
        EXPECT_EQ(text("form.includeNote." + name), "");
    }
    EXPECT_EQ(text("form.empty.can"), "Chưa có dòng nào — bấm + để thêm");
    EXPECT_EQ(text("form.muncuaSummaryQty"), "Chưa có số liệu");
    EXPECT_FALSE(w<Switch>("form.jumboBags")->isOn());

    // Sale on by tonnes at 10 Trăm a tonne, nothing sold yet.
    EXPECT_TRUE(w<Switch>("form.saleSwitch")->isOn());
    EXPECT_FALSE(hidden("form.saleInputs"));
    EXPECT_EQ(w<SegmentedControl>("form.saleBasis")->selectedIndex(), 0);
    EXPECT_FALSE(hidden("form.saleQtyTon"));
    EXPECT_TRUE(hidden("form.saleQtyBag"));
    EXPECT_EQ(w<BVPriceInputView>("form.salePrice")->field()->text(), "10");
    // Unit 2 multiplies by 100,000, so 10 stands for 1,000,000 đ a tonne, the figure the revenue
    // checks further down rely on.
    EXPECT_EQ(w<BVPriceInputView>("form.salePrice")->unit(), 2);
    EXPECT_EQ(w<TextField>("form.saleQtyCode")->text(), "");
    EXPECT_EQ(text("form.saleQtyParse"), "Vd: 10684 = 10 tấn 684 kg");
    EXPECT_EQ(text("form.saleTotals"), "");

    EXPECT_EQ(text("form.totalValue"), money(0));
    EXPECT_EQ(text("form.summaryTotal"), money(0));
    // The result block is visible even though nothing is sold, because the switch is on and a
    // price is filled in. Clearing the price hides it, as the sale switch test shows.
    EXPECT_FALSE(hidden("form.saleResult"));
    EXPECT_EQ(text("form.totalSub"), "Lãi " + money(0));
    EXPECT_TRUE(hidden("form.excludedMemo"));

    EXPECT_EQ(w<SegmentedControl>("form.payStatus")->selectedIndex(), 0);
    EXPECT_EQ(w<SegmentedControl>("form.payMethod")->selectedIndex(), 0);
    EXPECT_FALSE(hidden("form.payMethodRow"));
    EXPECT_EQ(w<TextField>("form.note")->text(), "");
    // Filling in defaults and the first row must not count as user edits.
    EXPECT_FALSE(f.hasUnsavedEdits());
}

TEST_F(Form, StartsFromTheSettingsDefaults)
{
    // The settings are stored before open(), since the test checks what a form takes over when it
    // is opened.
    BVStore::setDefaultSaleEnabled(false);
    BVStore::setDefaultInclude(false, "anuong");
    BVStore::setDefaultPaymentPaid(false);
    BVStore::setDefaultSalePriceT(12);
    BVStore::setDefaultSalePriceUnit(3);
    open();
    EXPECT_FALSE(w<Switch>("form.saleSwitch")->isOn());
    EXPECT_TRUE(hidden("form.saleInputs"));
    EXPECT_TRUE(hidden("form.saleResult"));
    // Price and unit are filled in although the sale inputs are hidden, so switching the sale on
    // later finds them ready.
    EXPECT_EQ(w<BVPriceInputView>("form.salePrice")->field()->text(), "12");
    EXPECT_EQ(w<BVPriceInputView>("form.salePrice")->unit(), 3);
    EXPECT_FALSE(w<Switch>("form.include.anuong")->isOn());
    // xangdau was not touched in the settings and acts as the control: turning off one section's
    // default must leave the others on.
    EXPECT_TRUE(w<Switch>("form.include.xangdau")->isOn());
    EXPECT_EQ(w<SegmentedControl>("form.payStatus")->selectedIndex(), 1);
    EXPECT_TRUE(hidden("form.payMethodRow"));
    EXPECT_FALSE(form().hasUnsavedEdits());
}

TEST_F(Form, SectionBlocksInOrderWithTheirChipsAndAddButtons)
{
    open();
    // Indexed by position in sectionKeys(), so the list needs at least one entry for each key, in
    // the same order.
    const char* chips[] = {"02", "03", "04", "05", "06", "07", "08", "09", "10", "11", "12"};
    // Starts below zero so that a first block placed at y 0 still passes the strict comparison.
    int previousTop = -1;
    const auto keys = BVStore::sectionKeys();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(keys[i]);
        QWidget* block = w<QWidget>("form.section." + QString::fromStdString(keys[i]));
        // y() is relative to the parent widget, so this order check means something only while the
        // blocks share one parent.
        EXPECT_GT(block->y(), previousTop);
        previousTop = block->y();
        EXPECT_EQ(ui_test::named<QLabel>(block, "form.chipNumber")->text(), chips[i]);
        const QString title = QString::fromStdString(BVStore::titleForSection(keys[i]));
        EXPECT_EQ(ui_test::named<QLabel>(block, "form.headerTitle")->text(), title.toUpper());
        EXPECT_EQ(w<QPushButton>("form.add." + QString::fromStdString(keys[i]))->accessibleName(), "Thêm dòng " + title);
    }
    QWidget* summary = w<QWidget>("form.summary");
    // After the loop previousTop holds the top of the last section, so this places the summary
    // below all of them.
    EXPECT_GT(summary->y(), previousTop);
    EXPECT_EQ(ui_test::named<QLabel>(summary, "form.chipNumber")->text(), "11");
    EXPECT_EQ(ui_test::named<QLabel>(w<QWidget>("form.meta"), "form.headerTitle")->text(), "THÔNG TIN CHUYẾN");
    // The search is limited to the trip information block, so null here means that this block has
    // no add button, whatever the other blocks contain.
    EXPECT_EQ(ui_test::named<QPushButton>(w<QWidget>("form.meta"), "form.add.muncua"), nullptr);

    // The Jumbo-bag switch sits between the loading-house header and the block's hairline.
    QWidget* muncua = w<QWidget>("form.section.muncua");
    QWidget* jumbo = w<QWidget>("form.jumboBags");
    QWidget* include = w<QWidget>("form.include.muncua");
    // Both origins are converted to the coordinates of the muncua block first. Their own y()
    // values could belong to different parents and would not be comparable.
    EXPECT_LT(jumbo->mapTo(muncua, QPoint()).y(), include->mapTo(muncua, QPoint()).y());
}

TEST_F(Form, NewRowsStartWithTheirSectionsDefaults)
{
    // 150 with unit 1 means 150 × 10,000 = 1,500,000 đ, the amount expected for congdaymay below.
    BVStore::setDefaultDayMayPriceT(150);
    BVStore::setDefaultDayMayPriceUnit(1);
    open();
    struct Case {
        const char* key;
        const char* placeholder;
        const char* price;
        int unit;
        double amount;
    };
    // A new row is priced for a quantity of one: can gives 30 × 1,000 = 30,000 đ. Where the price
    // is an empty string the amount is 0 and the unit in the table is a filler that is not
    // checked.
    const Case cases[] = {
        {"can", "Tên / ghi chú (vd: Cân xe)", "30", 0, 30000},
        {"congdaymay", "Tên / ghi chú (vd: Đẩy máy lên xe)", "150", 1, 1500000},
        {"congcau", "Tên / ghi chú (vd: Cẩu lên xe)", "", 0, 0},
        {"khac", "Tên chi phí (tự ghi — vd: Thuê xe)", "", 0, 0},
        {"laimay", "Tên / ghi chú (vd: Lái máy ca đêm)", "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The rows pile up in the same form from one pass to the next, which is why the total
        // after the loop is the sum of the two priced rows.
        tapAdd(c.key);
        BVSimpleRowView* row = simple(c.key);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->noteField()->placeholderText(), c.placeholder);
        EXPECT_EQ(row->priceInput()->field()->text(), c.price);
        // True only for a non-empty string, so rows without a default price skip the unit check.
        if (*c.price) {
            EXPECT_EQ(row->priceInput()->unit(), c.unit);
        }
        EXPECT_EQ(row->amountLabel()->text(), money(c.amount));
        EXPECT_TRUE(hidden("form.empty." + QString(c.key)));
        EXPECT_FALSE(hidden("form.summaryRow." + QString(c.key)));
        EXPECT_EQ(text("form.summaryValue." + QString(c.key)), money(c.amount));
    }
    EXPECT_EQ(text("form.totalValue"), money(30000 + 1500000));
    EXPECT_TRUE(form().hasUnsavedEdits());
}

TEST_F(Form, LoadingHouseIsPricedOnEveryLabelAndSellsItsTonnesByItself)
{
    BVFormVC& f = open();
    fillHouse(house(), "", "10684", "250");
    const QString amount = money(2671000);
    // One amount is spelled out in full to pin the format of money(). The other checks call
    // money() on the expected side too and would not notice a change in its output.
    EXPECT_EQ(amount, "2.671.000 đ (2Tr671k)");
    // 10,684 kg is 10.684 tonnes, and 250 means 250,000 đ a tonne, giving 2,671,000 đ. Row,
    // subtotal, summary and total must agree because nothing else is on the form and rounding is
    // not switched on.
    EXPECT_EQ(house()->amountLabel()->text(), amount);
    EXPECT_EQ(text("form.subtotal.muncua"), amount);
    EXPECT_EQ(colour("form.subtotal.muncua"), BVGoldText().resolved());
    EXPECT_EQ(text("form.summaryValue.muncua"), amount);
    EXPECT_EQ(text("form.muncuaSummaryMoney"), amount);
    EXPECT_EQ(text("form.muncuaSummaryQty"), "Jumbo 10,684 tấn");
    EXPECT_EQ(text("form.summaryTotal"), amount);
    EXPECT_EQ(text("form.totalValue"), amount);

    // Nobody typed here: the sale quantity is copied from the trip's weight for as long as the
    // user leaves the field alone.
    EXPECT_EQ(w<TextField>("form.saleQtyCode")->text(), "10684");
    EXPECT_EQ(text("form.saleQtyParse"), "= 10 tấn 684 kg (10,684 tấn)");
    EXPECT_EQ(colour("form.saleQtyParse"), BVGreen().resolved());
    EXPECT_EQ(text("form.saleTotals"), "Tổng chuyến: 10,684 tấn");

    // Revenue and profit as the store computes the same invoice: 10.684 t at 1,000,000 đ.
    const Json invoice = computed(f.draftInvoice());
    EXPECT_EQ(invoice["saleQtyCode"], "10684");
    EXPECT_DOUBLE_EQ(BVStore::num(invoice, "revenue"), 10684000);
    EXPECT_DOUBLE_EQ(BVStore::num(invoice, "profit"), 10684000 - 2671000);
    EXPECT_EQ(text("form.saleRevenue"), money(10684000));
    EXPECT_EQ(text("form.saleProfit"), money(8013000));
    EXPECT_EQ(colour("form.saleProfit"), BVGreen().resolved());
    EXPECT_EQ(text("form.totalSub"), "Lãi " + money(8013000));

    // A dearer load turns the profit red.
    ui_test::type(house()->priceInput()->field(), "0");
    // Typing appends, so the added 0 turns 250 into 2500 and the cost becomes ten times as large.
    // Revenue stays at 10,684,000 đ, which leaves a loss of 16,026,000 đ.
    EXPECT_EQ(text("form.totalValue"), money(26710000));
    EXPECT_EQ(text("form.saleProfit"), money(10684000 - 26710000));
    EXPECT_EQ(colour("form.saleProfit"), BVRed().resolved());
}

TEST_F(Form, TypedSaleQuantitiesNoLongerFollowTheTrip)
{
    open();
    fillHouse(house(), "", "6545", "250");
    EXPECT_EQ(w<TextField>("form.saleQtyCode")->text(), "6545");
    typeInto("form.saleQtyCode", "0");
    // The keystroke is appended to the copied 6545. From here on the field belongs to the user and
    // stops following the trip.
    EXPECT_EQ(w<TextField>("form.saleQtyCode")->text(), "65450");
    row_test::retype(w<TextField>("form.saleQtyCode"), "");
    ui_test::type(house()->weightField(), "1");
    // The weight has just changed to 65451, which would have refilled a field that still followed
    // the trip.
    EXPECT_EQ(w<TextField>("form.saleQtyCode")->text(), "") << "emptied by the user, it stays empty";
    EXPECT_EQ(text("form.saleQtyParse"), "Vd: 6545 = 6 tấn 545 kg");
    // An empty code sells the whole trip.
    EXPECT_EQ(text("form.saleRevenue"), money(65451000));
}

TEST_F(Form, SaleBySmallBagsCountsTheBagsShown)
{
    BVFormVC& f = open();
    row_test::tapSegment(house()->bagSeg(), 1);
    ui_test::type(house()->bagsField(), "120");
    ui_test::type(house()->priceInput()->field(), "15");
    // Selling by bags is a separate choice from buying by bags. It swaps the tonne field for the
    // bag field, and that field takes its count from the trip.
    tapSegment("form.saleBasis", 1);
    EXPECT_TRUE(hidden("form.saleQtyTon"));
    EXPECT_FALSE(hidden("form.saleQtyBag"));
    EXPECT_EQ(w<TextField>("form.saleQtyBags")->text(), "120");
    EXPECT_EQ(text("form.saleTotals"), "Tổng chuyến: 120 bao");
    row_test::retype(w<BVPriceInputView>("form.salePrice")->field(), "20");
    // The price still carries unit 2 from the defaults, which would make 20 mean 2,000,000 đ. Unit
    // 0 makes it 20,000 đ a bag.
    row_test::tapSegment(w<BVPriceInputView>("form.salePrice")->unitSeg(), 0);
    EXPECT_EQ(text("form.saleRevenue"), money(120 * 20000));
    // The cost is 120 bags × 15,000 đ = 1,800,000 đ, so 2,400,000 đ of revenue leaves 600,000 đ.
    EXPECT_EQ(text("form.saleProfit"), money(120 * 20000 - 1800000));
    ui_test::type(house()->bagsField(), "0");
    // The appended 0 turns 120 bags into 1200, and the sale count follows because it has not been
    // typed over.
    EXPECT_EQ(w<TextField>("form.saleQtyBags")->text(), "1200");
    EXPECT_EQ(computed(f.draftInvoice())["saleQtyBags"], 1200.0);
    EXPECT_EQ(text("form.saleRevenue"), money(1200 * 20000));
}

TEST_F(Form, SaleSwitchOffHidesTheSaleAndShowsTheTripUnderTheTotal)
{
    BVFormVC& f = open();
    fillHouse(house(), "", "10684", "250");
    tapSwitch("form.saleSwitch");
    EXPECT_TRUE(hidden("form.saleInputs"));
    EXPECT_TRUE(hidden("form.saleResult"));
    // With no sale to report, the line under the total falls back from the profit to the trip's
    // quantity.
    EXPECT_EQ(text("form.totalSub"), "10,684 tấn");
    // The typed price still goes into the invoice; the switch says not to compute the sale.
    const Json invoice = computed(f.draftInvoice());
    EXPECT_EQ(invoice["saleEnabled"], false);
    EXPECT_TRUE(invoice.contains("saleBasis"));
    // The sale fields are kept in the draft, so a zero revenue must come from the switch and not
    // from missing input.
    EXPECT_EQ(invoice["revenue"], 0);

    // Switched on with no price, the sale is not shown either.
    tapSwitch("form.saleSwitch");
    row_test::retype(w<BVPriceInputView>("form.salePrice")->field(), "");
    EXPECT_TRUE(hidden("form.saleResult"));
    EXPECT_EQ(text("form.totalSub"), "10,684 tấn");
}

TEST_F(Form, ExcludedSectionsLeaveTheTotalAndShowAsNotCounted)
{
    struct Case {
        const char* key;
        double amount;
    };
    // can stands for an ordinary section; muncua is tested as well because its own summary line
    // also has to carry the not-counted mark.
    const Case cases[] = {{"can", 30000}, {"muncua", 2671000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Each pass opens the form anew, otherwise the house and the can row of the first pass
        // would be counted again in the second.
        open();
        const QString key = c.key;
        fillHouse(house(), "", "10684", "250");
        tapAdd("can");
        tapSwitch("form.include." + key);
        // What remains is the other section alone: 2,671,000 đ when can is excluded, 30,000 đ when
        // muncua is.
        const double counted = 2671000 + 30000 - c.amount;
        const QString notCounted = money(c.amount) + " (không tính)";
        EXPECT_EQ(text("form.subtotal." + key), notCounted);
        EXPECT_EQ(colour("form.subtotal." + key), BVSubInk().resolved());
        EXPECT_EQ(text("form.includeNote." + key), "Không tính vào tổng tiền");
        const QString title = QString::fromStdString(BVStore::titleForSection(c.key));
        EXPECT_EQ(text("form.summaryTitle." + key), title + " (không tính)");
        EXPECT_EQ(colour("form.summaryTitle." + key), BVSubInk().resolved());
        // In the summary the mark sits on the title, so the value keeps the bare amount, unlike
        // the subtotal in the section's header.
        EXPECT_EQ(text("form.summaryValue." + key), money(c.amount));
        EXPECT_FALSE(hidden("form.excludedMemo"));
        EXPECT_EQ(text("form.excludedMemoValue"), money(c.amount));
        EXPECT_EQ(text("form.totalValue"), money(counted));
        if (key == "muncua") {
            EXPECT_EQ(text("form.muncuaSummaryMoney"), notCounted);
        }

        // Switching back on must undo each mark and bring the total back to 2,701,000 đ, without
        // the rows being entered again.
        tapSwitch("form.include." + key);
        EXPECT_EQ(text("form.subtotal." + key), money(c.amount));
        EXPECT_EQ(text("form.includeNote." + key), "");
        EXPECT_EQ(text("form.summaryTitle." + key), title);
        EXPECT_TRUE(hidden("form.excludedMemo"));
        EXPECT_EQ(text("form.totalValue"), money(2671000 + 30000));
    }
}

TEST_F(Form, RoundingOnRoundsTheTotalAndSaysSo)
{
    BVStore::setRoundTotal(true);
    struct Case {
        bool saleOn;
        QString sub;
    };
    // 1234 kg at 250,000 đ a tonne: 308,500 đ, rounded half away from zero.
    const Case cases[] = {
        {true, "Lãi " + money(1234000 - 309000) + "  •  (đã làm tròn)"},
        {false, "(đã làm tròn tới nghìn)"},
    };
    for (const Case& c : cases) {
        open();
        fillHouse(house(), "", "1234", "250");
        if (!c.saleOn) tapSwitch("form.saleSwitch");
        // Row amount and subtotal keep the exact 308,500 đ; only the total is rounded. The half is
        // chosen on purpose, since rounding half to even would give 308,000 đ.
        EXPECT_EQ(house()->amountLabel()->text(), money(308500));
        EXPECT_EQ(text("form.subtotal.muncua"), money(308500));
        EXPECT_EQ(text("form.totalValue"), money(309000));
        EXPECT_EQ(text("form.summaryTotal"), money(309000));
        EXPECT_EQ(text("form.totalSub"), c.sub);
    }
}

TEST_F(Form, ComingIntoViewFollowsANewRoundingSettingWithoutBecomingEdited)
{
    BVFormVC& f = open();
    fillHouse(house(), "", "1234", "250");
    ui_test::tapDone(&f); // the keyboard's bar covers the save button
    ui_test::tap(w<QPushButton>("form.save"));
    closeSavedAlert();
    // Loading the saved copy sets a clean starting point whose totals were computed with rounding
    // off.
    f.loadInvoiceForEditing(BVStore::loadInvoices()[0]);
    EXPECT_EQ(text("form.totalValue"), money(308500));
    BVStore::setRoundTotal(true);
    // Changing the setting does not by itself refresh the open form in this test; coming into view
    // is the step that recomputes the totals.
    f.notifyWillAppear();
    EXPECT_EQ(text("form.totalValue"), money(309000));
    EXPECT_FALSE(f.hasUnsavedEdits()) << "only computed totals changed";
}

TEST_F(Form, PaymentAndNoteMakeTheFormEditedWithoutRecomputing)
{
    BVFormVC& f = open();
    tapSegment("form.payStatus", 1);
    EXPECT_TRUE(hidden("form.payMethodRow"));
    EXPECT_TRUE(f.hasUnsavedEdits());
    tapSegment("form.payStatus", 0);
    EXPECT_FALSE(hidden("form.payMethodRow"));
    // The edited state depends on the values and not on whether a control was touched, so going
    // back to the starting choice clears it.
    EXPECT_FALSE(f.hasUnsavedEdits()) << "changed back, clean again";
    tapSegment("form.payMethod", 1);
    EXPECT_TRUE(f.hasUnsavedEdits());
    // The method is put back first, so that the edited state checked next can only come from the
    // note.
    tapSegment("form.payMethod", 0);
    typeInto("form.note", "Xe 29C");
    EXPECT_TRUE(f.hasUnsavedEdits());
    EXPECT_EQ(f.draftInvoice()["note"], "Xe 29C");
}

TEST_F(Form, DateSheetChangesThePillsAndTheInvoiceNumber)
{
    BVFormVC& f = open();
    ui_test::tap(w<QPushButton>("form.timePill"));
    ASSERT_NE(top(), nullptr);
    ASSERT_EQ(top()->kind(), Presentation::Kind::Screen);
    auto* sheet = qobject_cast<BVDateSheetVC*>(top()->screen());
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(sheet->picker(), nullptr);
    // The casts drop any fraction, so the picker only has to match the form's date in whole units.
    EXPECT_EQ(static_cast<long long>(sheet->picker()->date()), static_cast<long long>(f.selectedDate()));

    const double picked = makeLocalDate(2024, 3, 9, 7, 5);
    // The date is set on the sheet's picker and reaches the form through the done button, so the
    // checks below cover that hand-over too.
    sheet->picker()->setDate(picked);
    ASSERT_TRUE(ui_test::tap(ui_test::named<QWidget>(sheet, "dateSheet.done")));
    ui_test::settle();
    EXPECT_EQ(f.selectedDate(), picked);
    EXPECT_EQ(w<QPushButton>("form.timePill")->text(), "07:05");
    EXPECT_EQ(w<QPushButton>("form.datePill")->text(), "09/03/24");
    // The number is built from the picked date and time: 2024-03-09 07:05 becomes 20240309-0705.
    EXPECT_EQ(text("form.soPhieu"), "Số phiếu PC-20240309-0705");
    EXPECT_TRUE(f.hasUnsavedEdits());
    EXPECT_EQ(f.draftInvoice()["ts"], picked);
}

TEST_F(Form, RemovingTheLastRowOfASectionEmptiesIt)
{
    open();
    fillHouse(house(), "", "10684", "250");
    ui_test::tap(house()->deleteButton());
    ui_test::settle();
    EXPECT_TRUE(form().rowsOfSection("muncua").empty());
    EXPECT_FALSE(hidden("form.empty.muncua"));
    EXPECT_TRUE(hidden("form.summaryRow.muncua"));
    EXPECT_TRUE(hidden("form.muncuaSummary"));
    EXPECT_EQ(text("form.subtotal.muncua"), money(0));
    EXPECT_EQ(text("form.totalValue"), money(0));
    // The quantity was copied from the house, not typed, so it empties along with the row.
    EXPECT_EQ(w<TextField>("form.saleQtyCode")->text(), "");
}

TEST_F(Form, CraneQuantityFollowsTheJumboBagsUntilTyped)
{
    open();
    tapSwitch("form.jumboBags");
    EXPECT_TRUE(house()->jumboBagsBlock()->isVisibleTo(house()));
    ui_test::type(house()->jumboBagsField(), "20");
    tapAdd("congcau");
    // The first crane row takes the 20 jumbo bags as its quantity at the moment it is added.
    EXPECT_EQ(simple("congcau")->qtyField()->text(), "20");
    EXPECT_EQ(text("form.muncuaSummaryQty"), "Jumbo: 20 bao");

    // A second crane row fills nothing new; the first keeps its count.
    tapAdd("congcau");
    EXPECT_EQ(simple("congcau", 1)->qtyField()->text(), "1");

    // Off and on again refills a first row that went back to 1.
    row_test::retype(simple("congcau")->qtyField(), "1");
    // A quantity of 1 is treated as still at its default, which is what lets the next switch-on
    // fill in 20 again.
    tapSwitch("form.jumboBags");
    // With the switch off the bag count drops out of the summary, and no weight was entered that
    // could take its place.
    EXPECT_EQ(text("form.muncuaSummaryQty"), "Chưa có số liệu");
    tapSwitch("form.jumboBags");
    EXPECT_EQ(simple("congcau")->qtyField()->text(), "20");

    // A typed count above 1 is never overwritten.
    row_test::retype(simple("congcau")->qtyField(), "7");
    tapSwitch("form.jumboBags");
    tapSwitch("form.jumboBags");
    EXPECT_EQ(simple("congcau")->qtyField()->text(), "7");
}

TEST_F(Form, DriveDocumentShowsAToastAndLeavesTheInputAlone)
{
    BVFormVC& f = open();
    typeInto("form.note", "đang gõ");
    // The notification is posted directly, so the test needs no sync to run and checks only the
    // form's reaction.
    NotificationCenter::shared().post(BVDriveDidPullRemoteNotification);
    EXPECT_EQ(Presenter::shared().currentToast(), "Đã đồng bộ dữ liệu mới nhất từ Google Drive");
    // The toast must not come with a reload of the form, which would wipe a note that is still
    // being typed.
    EXPECT_EQ(w<TextField>("form.note")->text(), "đang gõ");
    EXPECT_TRUE(f.hasUnsavedEdits());
    // The test's own loop is moved forward, so the toast expires without any real waiting; an
    // empty string then means none is showing.
    loop().advance(3);
    ui_test::settle();
    EXPECT_EQ(Presenter::shared().currentToast(), "");
}

} // namespace
