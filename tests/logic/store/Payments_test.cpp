// Payments of invoices and loading houses, owed houses, house debt lines and invoice debts.

#include "BVStore.h"
#include "StoreCalcFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class PaymentsTest : public StoreCalcFixture {};

const Json kDebt = {{"status", "debt"}, {"method", nullptr}};
const Json kCk = {{"status", "paid"}, {"method", "ck"}};
const Json kCash = {{"status", "paid"}, {"method", "cash"}};

TEST_F(PaymentsTest, BuiltPaymentsHaveOnlyTheTwoShapes)
{
    struct Case {
        int status, method;
        Json expected;
    };
    const std::vector<Case> cases = {
        {1, 0, kDebt}, {1, 1, kDebt}, {0, 0, kCk}, {0, 1, kCash}, {2, 5, kCk}, {-1, 1, kCash},
    };
    for (const auto& c : cases) {
        const Json payment = BVStore::paymentDictionaryWithStatus(c.status, c.method);
        EXPECT_EQ(payment, c.expected) << c.status << "," << c.method;
        // An owed payment carries "method" as an explicit null, not as a missing key.
        if (c.status == 1) {
            EXPECT_TRUE(payment.contains("method"));
        }
    }
    EXPECT_EQ(BVStore::paymentDictionaryWithStatus(1, 0).dump(), R"({"method":null,"status":"debt"})");
}

TEST_F(PaymentsTest, StoredPaymentsAreReadTolerantly)
{
    struct Case {
        const char* name;
        Json payment; // null: no "payment" key
        Json effective;
    };
    const std::vector<Case> cases = {
        {"missing", Json(), kCk},
        {"debt with a method", {{"status", "debt"}, {"method", "cash"}}, kDebt},
        {"paid without method", {{"status", "paid"}}, kCk},
        {"paid in cash", {{"status", "paid"}, {"method", "cash"}}, kCash},
        {"debt in capitals", {{"status", "DEBT"}}, kCk},
        {"debt with a trailing blank", {{"status", "debt "}, {"method", "cash"}}, kCash},
        {"cash in capitals", {{"status", "paid"}, {"method", "CASH"}}, kCk},
        {"status not a text", {{"status", 1}, {"method", "cash"}}, kCash},
        {"method not a text", {{"status", "paid"}, {"method", 1}}, kCk},
        {"unknown status", {{"status", "later"}, {"method", "cash"}}, kCash},
        {"payment as a text", "debt", kCk},
        {"payment as an array", Json::array({"debt"}), kCk},
    };
    for (const auto& c : cases) {
        Json invoice = {{"id", "A"}};
        Json row = {{"name", "Nhà A"}};
        if (!c.payment.is_null()) {
            invoice["payment"] = c.payment;
            row["payment"] = c.payment;
        }
        const bool debt = c.effective == kDebt;
        EXPECT_EQ(BVStore::effectivePaymentOfInvoice(invoice), c.effective) << c.name;
        EXPECT_EQ(BVStore::effectivePaymentOfMuncuaRow(row), c.effective) << c.name;
        EXPECT_EQ(BVStore::isDebtInvoice(invoice), debt) << c.name;
        EXPECT_EQ(BVStore::muncuaRowIsDebt(row), debt) << c.name;
        const auto method = BVStore::paymentMethodOfInvoice(invoice);
        if (debt) {
            EXPECT_FALSE(method.has_value()) << c.name;
        } else {
            EXPECT_EQ(method, c.effective["method"].get<std::string>()) << c.name;
        }
        const Json stored = BVStore::storedPaymentOfInvoice(invoice);
        if (c.payment.is_object()) {
            EXPECT_EQ(stored, c.payment) << c.name;
        } else {
            EXPECT_TRUE(stored.is_null()) << c.name;
        }
    }
}

// An owed row without a name and with small bags, a paid row, an owed row named A, with a text
// before them that still counts for the row index.
Json mixedHousesInvoice(const Json& invoicePayment)
{
    return {{"id", "INV-1"},
            {"ts", 1700000000.0},
            {"total", 9000000.0},
            {"payment", invoicePayment},
            {"sections",
             {{"muncua", Json::array({"not a row",
                                      {{"name", ""}, {"bagType", 1}, {"amount", 1800000.0}, {"payment", kDebt}},
                                      {{"name", "B"}, {"amount", 500000.0}, {"payment", kCash}},
                                      {{"name", "A"}, {"bagType", 0}, {"amount", 2671000.0}, {"payment", kDebt}}})}}}};
}

TEST_F(PaymentsTest, UnpaidHousesCountEveryElementForTheirIndex)
{
    const Json houses = BVStore::unpaidHousesOfInvoice(mixedHousesInvoice(kCk));
    const Json expected = Json::array({{{"rowIndex", 1}, {"name", "Bao nhỏ"}, {"amount", 1800000.0}},
                                       {{"rowIndex", 3}, {"name", "A"}, {"amount", 2671000.0}}});
    EXPECT_EQ(houses, expected);
    EXPECT_TRUE(houses[0]["rowIndex"].is_number_integer());
    // The invoice's own payment is not looked at.
    EXPECT_EQ(BVStore::unpaidHousesOfInvoice(mixedHousesInvoice(kDebt)), expected);
}

TEST_F(PaymentsTest, UnpaidHouseNamesFallBackToTheBagType)
{
    struct Case {
        Json row;
        Json name;
        double amount;
    };
    const std::vector<Case> cases = {
        {{{"payment", kDebt}}, "Bao Jumbo", 0},
        {{{"payment", kDebt}, {"bagType", 0.7}, {"amount", "12"}}, "Bao Jumbo", 12},
        {{{"payment", kDebt}, {"bagType", -1}}, "Bao nhỏ", 0},
        {{{"payment", kDebt}, {"name", 5}, {"bagType", "1"}}, "Bao nhỏ", 0},
        {{{"payment", kDebt}, {"name", " Ánh "}}, " Ánh ", 0},
    };
    for (const auto& c : cases) {
        const Json invoice = {{"sections", {{"muncua", Json::array({c.row})}}}};
        const Json houses = BVStore::unpaidHousesOfInvoice(invoice);
        ASSERT_EQ(houses.size(), 1u) << c.row.dump();
        EXPECT_EQ(houses[0]["name"], c.name) << c.row.dump();
        EXPECT_EQ(houses[0]["amount"], c.amount) << c.row.dump();
    }
}

TEST_F(PaymentsTest, InvoicesWithoutLoadingHouseRowsOweNoHouse)
{
    for (const Json& invoice : {Json::object(), Json{{"sections", "x"}}, Json{{"sections", {{"muncua", {{"a", 1}}}}}},
                                Json{{"sections", {{"muncua", Json::array()}}}}, Json::array()}) {
        EXPECT_EQ(BVStore::unpaidHousesOfInvoice(invoice), Json::array()) << invoice.dump();
        EXPECT_EQ(BVStore::houseDebtLinesOfInvoice(invoice), Json::array()) << invoice.dump();
    }
}

TEST_F(PaymentsTest, HouseDebtLinesNameTheirPaidInvoice)
{
    const Json invoice = mixedHousesInvoice(kCash);
    const Json lines = BVStore::houseDebtLinesOfInvoice(invoice);
    ASSERT_EQ(lines.size(), 2u);
    const std::string number = BVStore::invoiceNumberForDate(1700000000.0);
    for (const Json& line : lines) {
        EXPECT_EQ(line["invoiceId"], "INV-1");
        EXPECT_EQ(line["invoiceNumber"], number);
        EXPECT_EQ(line["ts"], 1700000000.0);
    }
    EXPECT_EQ(lines[0]["rowIndex"], 1);
    EXPECT_EQ(lines[1]["name"], "A");

    Json withoutId = invoice;
    withoutId.erase("id");
    withoutId.erase("ts");
    const Json anonymous = BVStore::houseDebtLinesOfInvoice(withoutId);
    ASSERT_EQ(anonymous.size(), 2u);
    EXPECT_EQ(anonymous[0]["invoiceId"], "");
    EXPECT_EQ(anonymous[0]["ts"], 0.0);
    EXPECT_EQ(anonymous[0]["invoiceNumber"], BVStore::invoiceNumberForDate(0.0));
}

TEST_F(PaymentsTest, AnOwedInvoiceOwesItsWholeTotalAndHasNoHouseLines)
{
    const Json owed = mixedHousesInvoice(kDebt);
    EXPECT_EQ(BVStore::houseDebtLinesOfInvoice(owed), Json::array());
    EXPECT_EQ(BVStore::debtOfInvoice(owed), 9000000.0);
}

TEST_F(PaymentsTest, DebtOfAnInvoice)
{
    struct Case {
        const char* name;
        Json invoice;
        double debt;
    };
    const std::vector<Case> cases = {
        {"paid invoice owes its owed houses", mixedHousesInvoice(kCk), 1800000.0 + 2671000.0},
        {"paid invoice without houses", {{"total", 5000.0}}, 0},
        {"owed invoice without a total", {{"payment", kDebt}}, 0},
        {"owed invoice with a text total", {{"payment", kDebt}, {"total", "1234.5"}}, 1234.5},
        {"non-object house elements count as paid", {{"sections", {{"muncua", Json::array({1, "x", nullptr})}}}}, 0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(BVStore::debtOfInvoice(c.invoice), c.debt) << c.name;
}

TEST_F(PaymentsTest, DefaultPaymentComesFromTheSettings)
{
    struct Case {
        bool paid;
        int method;
        Json expected;
    };
    const std::vector<Case> cases = {
        {true, 0, kCk}, {true, 1, kCash}, {false, 0, kDebt}, {false, 1, kDebt},
    };
    EXPECT_EQ(BVStore::defaultPaymentDictionary(), kCk); // registered defaults: paid, bank transfer
    for (const auto& c : cases) {
        BVStore::setDefaultPaymentPaid(c.paid);
        BVStore::setDefaultPaymentMethod(c.method);
        EXPECT_EQ(BVStore::defaultPaymentDictionary(), c.expected) << c.paid << "," << c.method;
    }
}

} // namespace
