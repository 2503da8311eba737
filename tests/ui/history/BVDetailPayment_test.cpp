// The detail screen's payment card and payment changes: as a whole and per house, always applied to
// the invoice as stored now; a deleted invoice and a failed write.
#include "BVDetailFixture.h"

#include "Files.h"
#include "NotificationCenter.h"

using namespace detail_fixture;

namespace {

// Checks what the payment card shows and what a payment change writes. Tests open a stored
// invoice, tap a button, answer its sheet or alert, and compare the stored record, the screen's
// own copy and the visible texts. Some edit or delete the record between opening and tapping, so
// the screen holds an outdated copy when the change is made. Others cancel the change or make the
// write fail, and expect the record to stay as it was. The last test compares the card's mask with
// its size.
struct CardCase {
    const char* name;
    Json houses;
    Json payment;
    const char* pill;
    std::vector<std::string> buttons; // the payment card's buttons, before the four of the screen
};

TEST_F(DetailTest, PaymentCardShowsTheStateAndTheOwedHouses)
{
    // These follow the card's buttons in every case. The fixture lists buttons from top to bottom,
    // so the comparison checks their order on the screen too.
    const std::vector<std::string> screen = {"Chia sẻ PDF", "Sửa hoá đơn", "Xuất file khác (Ảnh / Excel)",
                                             "Xoá hoá đơn"};
    // The pill comes from the invoice's own payment, while each owed house gets a button of its
    // own. Amounts follow from the fixture: bagType 0 is 10.5 t at 1 million, or 10.500.000 đ;
    // bagType 1 is 100 bags at 15 thousand, or 1.500.000 đ. A row of bagType 1 without a name is
    // labelled "Bao nhỏ".
    const CardCase cases[] = {
        {"paid by transfer, houses paid",
         Json::array({house("A", 0, paid("ck"))}),
         paid("ck"),
         "ĐÃ TRẢ — CK",
         {"Chuyển lại thành còn nợ"}},
        {"paid in cash, two houses owed",
         Json::array({house("Xưởng Tư", 0, owed()), house("B", 0, paid("ck")), house("Nhà Sáu", 1, owed())}),
         paid("cash"),
         "ĐÃ TRẢ — Tiền mặt",
         {"Chuyển lại thành còn nợ", "Xưởng Tư — 10.500.000 đ (10Tr500k) — Đánh dấu đã trả",
          "Nhà Sáu — 1.500.000 đ (1Tr500k) — Đánh dấu đã trả"}},
        {"owed with an owed house without a name",
         Json::array({house("", 1, owed())}),
         owed(),
         "CÒN NỢ",
         {"Đánh dấu đã trả", "Bao nhỏ — 1.500.000 đ (1Tr500k) — Đánh dấu đã trả"}},
        {"missing payment reads paid by transfer",
         Json::array(),
         Json(),
         "ĐÃ TRẢ — CK",
         {"Chuyển lại thành còn nợ"}},
        {"a method other than cash reads CK",
         Json::array(),
         Json{{"status", "paid"}, {"method", "bank"}},
         "ĐÃ TRẢ — CK",
         {"Chuyển lại thành còn nợ"}},
    };
    for (const CardCase& c : cases) {
        SCOPED_TRACE(c.name);
        open(invoice(c.name, c.houses, c.payment));
        EXPECT_EQ(pillText(), c.pill);
        std::vector<std::string> expected = c.buttons;
        expected.insert(expected.end(), screen.begin(), screen.end());
        EXPECT_EQ(buttons(), expected);
    }
}

// One change from start to end: the button to tap, the full text of the presentation it opens, the
// action chosen there, and then the payment stored and the pill shown.
struct WholeCase {
    const char* name;
    Json payment;
    QString button;
    std::string sheet;
    QString choice;
    Json storedPayment;
    const char* pill;
};

TEST_F(DetailTest, WholeInvoicePaymentChangesAndLeavesTheHousesOwed)
{
    const std::string paySheet = "Đánh dấu đã trả | Chọn phương thức thanh toán (mặc định: Chuyển khoản) | "
                                 "Chuyển khoản (CK), Tiền mặt, Huỷ";
    const std::string debtAlert =
        "Chuyển lại thành còn nợ? | Hoá đơn sẽ được tính là chưa thanh toán. | Huỷ, Chuyển thành còn nợ";
    const WholeCase cases[] = {
        {"by transfer", owed(), "Đánh dấu đã trả", paySheet, "Chuyển khoản (CK)", paid("ck"), "ĐÃ TRẢ — CK"},
        {"in cash", owed(), "Đánh dấu đã trả", paySheet, "Tiền mặt", paid("cash"), "ĐÃ TRẢ — Tiền mặt"},
        {"back to owed", paid("cash"), "Chuyển lại thành còn nợ", debtAlert, "Chuyển thành còn nợ", owed(),
         "CÒN NỢ"},
    };
    for (const WholeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The house stays owed in every case, including the one where the invoice starts out paid,
        // so a change that spilled over to the houses would show.
        const Json inv = invoice(c.name, Json::array({house("A", 0, owed())}), c.payment);
        open(inv);
        ASSERT_TRUE(tap(c.button));
        EXPECT_EQ(shown(), c.sheet);
        ASSERT_TRUE(answer(c.choice));
        ui_test::settle();
        // Built from the opened invoice by replacing a single key. Comparing whole documents then
        // catches any other field that was touched.
        Json expected = inv;
        expected["payment"] = c.storedPayment;
        EXPECT_EQ(stored(c.name), expected) << "only the payment changes, nothing is recomputed";
        EXPECT_EQ(detail->invoice(), expected);
        EXPECT_EQ(pillText(), c.pill);
        // The house's button is still there after the invoice as a whole was marked.
        EXPECT_TRUE(hasButton("A — 10.500.000 đ (10Tr500k) — Đánh dấu đã trả"));
    }
}

TEST_F(DetailTest, CancellingAPaymentChangeWritesNothing)
{
    open(invoice("inv", Json::array(), owed()));
    int writes = 0;
    // Added after open(), so the store write made there is not counted. The callback refers to a
    // local variable, which is why the observer is removed before the test ends.
    NotificationCenter::shared().addObserver(this, BVStoreDidChangeNotification,
                                             [&](const std::string&) { ++writes; });
    ASSERT_TRUE(tap("Đánh dấu đã trả"));
    ASSERT_TRUE(answer("Huỷ"));
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(pillText(), "CÒN NỢ");
    NotificationCenter::shared().removeObserver(this);
}

TEST_F(DetailTest, MarkingOneHousePaidKeepsTheOthersOwed)
{
    Json inv = invoice("inv", Json::array({house("Xưởng Tư", 0, owed()), house("B", 1, owed())}), paid("ck"));
    // An older record may hold a row that is not an object; row indexes count it.
    auto& rows = inv["sections"]["muncua"];
    // Inserted at index 1, after the totals were computed, which moves house B from index 1 to
    // index 2. Code that numbered only the valid rows would write B's payment into the text row.
    rows.insert(rows.begin() + 1, "không phải dòng");
    open(inv);
    ASSERT_TRUE(tap("Xưởng Tư — 10.500.000 đ (10Tr500k) — Đánh dấu đã trả"));
    EXPECT_EQ(shown(), "Xưởng Tư đã trả bằng? | Chọn phương thức thanh toán (mặc định: Chuyển khoản) | "
                       "Chuyển khoản (CK), Tiền mặt, Huỷ");
    ASSERT_TRUE(answer("Tiền mặt"));
    ui_test::settle();

    // Only row 0 may differ; the text row and house B must come back exactly as they were.
    Json expected = inv;
    expected["sections"]["muncua"][0]["payment"] = paid("cash");
    EXPECT_EQ(stored("inv"), expected) << "the text between the rows keeps its place";
    EXPECT_FALSE(hasButton("Xưởng Tư — 10.500.000 đ (10Tr500k) — Đánh dấu đã trả"));
    EXPECT_TRUE(hasButton("B — 1.500.000 đ (1Tr500k) — Đánh dấu đã trả"));
    // The invoice's own payment is separate from the houses', so paying a house leaves the pill
    // alone.
    EXPECT_EQ(pillText(), "ĐÃ TRẢ — CK");

    // The last house, by transfer: the section goes.
    ASSERT_TRUE(tap("B — 1.500.000 đ (1Tr500k) — Đánh dấu đã trả"));
    ASSERT_TRUE(answer("Chuyển khoản (CK)"));
    ui_test::settle();
    // Index 2, because the text row counts.
    EXPECT_EQ(stored("inv")["sections"]["muncua"][2]["payment"], paid("ck"));
    EXPECT_EQ(BVStore::unpaidHousesOfInvoice(detail->invoice()), Json::array());
    // The invoice is paid and no house is owed, so neither kind of mark-as-paid button may remain.
    for (const std::string& title : buttons())
        EXPECT_EQ(title.find("Đánh dấu đã trả"), std::string::npos) << title;
}

// One payment change as the user makes it: the button, then the answer to its sheet or alert.
struct PaymentAction {
    // Also used as the invoice's id, so it must differ between the cases of a table.
    const char* name;
    QString button;
    QString choice;
};

// A change made elsewhere after the screen opened (the form saved an edit, a sync pulled a newer
// document) must survive the payment change.

TEST_F(DetailTest, PaymentChangesKeepEditsStoredSinceTheScreenOpened)
{
    const PaymentAction cases[] = {
        {"whole invoice", "Đánh dấu đã trả", "Tiền mặt"},
        {"one house", "A — 10.500.000 đ (10Tr500k) — Đánh dấu đã trả", "Tiền mặt"},
    };
    for (const PaymentAction& c : cases) {
        SCOPED_TRACE(c.name);
        const Json opened =
            invoice(c.name, Json::array({house("A", 0, owed()), house("B", 0, owed())}), owed());
        open(opened);
        // This edit goes straight to the store while the screen still holds the opened version. It
        // changes the note and pays house B, neither of which the tapped button concerns.
        Json edited = opened;
        edited["note"] = "Sửa ở máy khác";
        edited["sections"]["muncua"][1]["payment"] = paid("ck");
        BVStore::recomputeInvoice(edited);
        ASSERT_TRUE(BVStore::upsertInvoice(edited));

        ASSERT_TRUE(tap(c.button));
        ASSERT_TRUE(answer(c.choice));
        ui_test::settle();

        const Json now = stored(c.name);
        // Had the screen written its own copy back, the note would again be the fixture's "Giao
        // sáng" and house B would be owed.
        EXPECT_EQ(now["note"], "Sửa ở máy khác");
        EXPECT_EQ(now["sections"]["muncua"][1]["payment"], paid("ck"));
        // The change updates the record instead of adding another. The count holds in the second
        // round because each round deletes its invoice.
        EXPECT_EQ(BVStore::loadInvoices().size(), 1u);
        EXPECT_EQ(detail->invoice(), now) << "the screen shows the record as stored";
        BVStore::deleteInvoiceWithId(c.name);
    }
}

// The houses were reordered, removed or paid elsewhere after the screen opened: the tapped house is
// no longer the owed row at that place, so no other house is marked and the screen shows the record.
TEST_F(DetailTest, AHousePaymentNeverMarksAnotherHouseAfterAnEditMovedTheRows)
{
    struct Case {
        const char* name;
        Json storedHouses; // the rows as edited elsewhere
    };
    // The screen opens with A at row 0 and B at row 1, both owed. In the first two cases row 0 is
    // now B, with the same weight and amount as A, so going by the index alone would mark B. In
    // the third, A is in place but no longer owed.
    const Case cases[] = {
        {"swapped", Json::array({house("B", 0, owed()), house("A", 0, owed())})},
        {"removed", Json::array({house("B", 0, owed())})},
        {"already paid", Json::array({house("A", 0, paid("ck")), house("B", 0, owed())})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(invoice(c.name, Json::array({house("A", 0, owed()), house("B", 0, owed())}), paid("ck")));
        const Json edited = invoice(c.name, c.storedHouses, paid("ck"));
        ASSERT_TRUE(BVStore::upsertInvoice(edited));

        // The button still carries the old row, as the store changed after the screen was built.
        ASSERT_TRUE(tap("A — 10.500.000 đ (10Tr500k) — Đánh dấu đã trả"));
        ASSERT_TRUE(answer("Tiền mặt"));
        ui_test::settle();
        // The full comparison covers every row, so it shows that neither house was marked.
        EXPECT_EQ(stored(c.name), edited) << "nothing is written";
        EXPECT_EQ(detail->invoice(), edited) << "the screen shows the record as stored";
        // The mismatch is handled without an alert; the refreshed screen is the only sign.
        EXPECT_EQ(Presenter::shared().top(), nullptr);
        BVStore::deleteInvoiceWithId(c.name);
    }
}

TEST_F(DetailTest, ChangingThePaymentOfADeletedInvoiceSaysSoAndCloses)
{
    const PaymentAction cases[] = {
        {"mark paid", "Đánh dấu đã trả", "Chuyển khoản (CK)"},
        {"house paid", "A — 10.500.000 đ (10Tr500k) — Đánh dấu đã trả", "Tiền mặt"},
        {"back to owed", "Chuyển lại thành còn nợ", "Chuyển thành còn nợ"},
    };
    for (const PaymentAction& c : cases) {
        SCOPED_TRACE(c.name);
        // The button back to owed exists only on a paid invoice, so that case must start paid
        // while the others start owed.
        const bool paidFirst = c.button == "Chuyển lại thành còn nợ";
        open(invoice(c.name, Json::array({house("A", 0, owed())}), paidFirst ? paid("ck") : owed()));
        // Deleted behind the open screen, whose buttons stay and can still be tapped.
        ASSERT_TRUE(BVStore::deleteInvoiceWithId(c.name));

        ASSERT_TRUE(tap(c.button));
        ASSERT_TRUE(answer(c.choice));
        EXPECT_EQ(shown(), "Không tìm thấy hoá đơn | Hoá đơn này đã bị xoá. | OK");
        EXPECT_EQ(BVStore::loadInvoices(), Json::array()) << "the deleted invoice is not written back";
        // The screen waits for the alert's answer; it closes only after OK, which leaves the root
        // alone on the stack.
        EXPECT_TRUE(onScreen());
        ASSERT_TRUE(answer("OK"));
        ui_test::settle();
        EXPECT_FALSE(onScreen());
        EXPECT_EQ(nav->viewControllers().size(), 1u);
    }
}

TEST_F(DetailTest, AFailedPaymentWriteSaysWhyAndShowsWhatIsStored)
{
    const PaymentAction cases[] = {
        {"mark paid", "Đánh dấu đã trả", "Tiền mặt"},
        {"house paid", "A — 10.500.000 đ (10Tr500k) — Đánh dấu đã trả", "Chuyển khoản (CK)"},
    };
    for (const PaymentAction& c : cases) {
        SCOPED_TRACE(c.name);
        const Json inv = invoice(c.name, Json::array({house("A", 0, owed())}), owed());
        open(inv);
        // Switched on after open() has stored the invoice and off again before the checks, so the
        // only write that fails is the payment change.
        setWriteFailureForTesting(0);
        ASSERT_TRUE(tap(c.button));
        ASSERT_TRUE(answer(c.choice));
        setWriteFailureForTesting(std::nullopt);
        ui_test::settle();

        // The alert's expected text is built from this error, so an empty one would let an alert
        // without a reason pass.
        ASSERT_FALSE(BVStore::lastWriteError().empty());
        EXPECT_EQ(shown(), "Chưa lưu được thay đổi | Không ghi được dữ liệu vào máy: " +
                               BVStore::lastWriteError() + " | OK");
        EXPECT_EQ(stored(c.name), inv);
        // The screen must drop the change it tried to make: its copy, the pill and the house's
        // button all still say owed.
        EXPECT_EQ(detail->invoice(), inv);
        EXPECT_EQ(pillText(), "CÒN NỢ");
        EXPECT_TRUE(hasButton("A — 10.500.000 đ (10Tr500k) — Đánh dấu đã trả"));
        ASSERT_TRUE(answer("OK"));
        EXPECT_TRUE(onScreen());
        // Removes the record so that the next case starts from an empty store.
        BVStore::deleteInvoiceWithId(c.name);
    }
}

} // namespace

namespace {

// The card is made again after a payment change; its rounded shape must follow its real size.
TEST_F(DetailTest, TheCardKeepsItsWholeShapeAfterAPaymentChange)
{
    open(invoice("inv", Json::array({house("A", 0, owed())}), owed()));
    // Looks the card up by name on each call, because the widget found before the change may no
    // longer exist afterwards. It returns the card's size next to the size of its mask's bounding
    // rectangle.
    auto cardShape = [this] {
        auto* card = ui_test::named<QWidget>(detail, "detail.billCard");
        return card ? std::make_pair(card->size(), card->mask().boundingRect().size())
                    : std::make_pair(QSize(), QSize(-1, -1));
    };
    const auto before = cardShape();
    // A missing card gives a width of -1 and fails here, as does one that has not been laid out.
    EXPECT_GT(before.first.width(), 300);
    // Rounding removes only the corners, so the mask still reaches all four edges and its bounding
    // rectangle equals the card. A mask made for a smaller size would cut off part of the content.
    EXPECT_EQ(before.second, before.first);

    ASSERT_TRUE(tap("Đánh dấu đã trả"));
    ASSERT_TRUE(answer("Tiền mặt"));
    ui_test::settle();
    const auto after = cardShape();
    // Only the width must stay the same; the height may change with the new payment state, and the
    // mask has to follow it.
    EXPECT_EQ(after.first.width(), before.first.width());
    EXPECT_EQ(after.second, after.first) << "the rounded mask covers the whole card";
}

} // namespace
