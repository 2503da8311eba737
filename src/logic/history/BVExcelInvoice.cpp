// The invoice workbook: one sheet listing the invoice's header, cost rows, subtotals, total,
// payment, sale and note, written by the shared workbook package.
#include "BVExcel.h"

#include "BVStore.h"
#include "BVText.h"
#include "Dates.h"

#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr std::string_view kSheetName = "HoaDon";
// One letter for each of the seven widths below. Only the table heading row and the muncua rows
// reach F and G; the other rows stop at five cells.
constexpr std::string_view kColumnLetters = "ABCDEFG";
constexpr double kColumnWidths[] = {24, 30, 16, 18, 20, 16, 20};

XlsxCell text(std::string s)
{
    return XlsxCell::text(std::move(s));
}
XlsxCell heading(std::string s)
{
    return XlsxCell::text(std::move(s), kXlsxStyleBold);
}
XlsxCell title(std::string s)
{
    return XlsxCell::text(std::move(s), kXlsxStyleTitle);
}
XlsxCell money(double amount)
{
    return XlsxCell::money(amount);
}
XlsxCell moneyHeading(double amount)
{
    return XlsxCell::money(amount, kXlsxStyleBold);
}
XlsxCell blank()
{
    return XlsxCell::blank();
}

// A label and a value in the first two columns, the other three of the five blank.
XlsxRow pairRow(XlsxCell label, XlsxCell value)
{
    return {std::move(label), std::move(value), blank(), blank(), blank()};
}
// A label in column A and an amount in column E.
XlsxRow amountRow(XlsxCell label, XlsxCell amount)
{
    return {std::move(label), blank(), blank(), blank(), std::move(amount)};
}

// A name or note when it is a non-empty text, else the fallback.
std::string textOr(const Json& row, std::string_view key, std::string_view fallback)
{
    // An empty stored text is treated like a missing one, so the name cell gets the fallback
    // instead of standing blank.
    std::optional<std::string> value = stringForKey(row, key);
    if (value && !value->empty()) return std::move(*value);
    return std::string(fallback);
}

// The method of an effective payment in words; none while owed.
std::string methodText(const Json& payment, bool owed)
{
    // The caller decides owed, and a debt gives an empty text whatever method is stored. Otherwise
    // a method other than "cash", a missing one included, reads as a bank transfer.
    if (owed) return {};
    return stringForKey(payment, "method") == "cash" ? "Tiền mặt" : "Chuyển khoản (CK)";
}

XlsxRow muncuaRow(const std::string& sectionTitle, const Json& row)
{
    // A missing bagType reads 0 and so counts as jumbo. The choice also picks the field and unit
    // of the quantity and the name used when none is stored: "tons" in tấn for jumbo, "bags" in
    // bao for the rest.
    const bool jumbo = numberForKey(row, "bagType") == 0;
    const std::string quantity =
        jumbo ? BVQtyStr(numberForKey(row, "tons")) + " tấn" : BVQtyStr(numberForKey(row, "bags")) + " bao";
    const Json payment = BVStore::effectivePaymentOfMuncuaRow(row);
    const bool owed = BVStore::muncuaRowIsDebt(row);
    return {text(sectionTitle),
            text(textOr(row, "name", jumbo ? "Bao Jumbo" : "Bao nhỏ")),
            text(quantity),
            money(numberForKey(row, "price")),
            money(numberForKey(row, "amount")),
            text(owed ? "Còn nợ" : "Đã trả"),
            text(methodText(payment, owed))};
}

XlsxRow congbocRow(const std::string& sectionTitle, const Json& row)
{
    // Basis 0, which a missing basis reads as, means the quantity is in tonnes; other values mean
    // bags. The rate beside it is per that same unit.
    const std::string unit = numberForKey(row, "basis") == 0 ? " tấn" : " bao";
    return {text(sectionTitle), text(textOr(row, "note", "Công bốc")),
            text(BVQtyStr(numberForKey(row, "qty")) + unit), money(numberForKey(row, "rate")),
            money(numberForKey(row, "amount"))};
}

XlsxRow simpleRow(const std::string& sectionTitle, const Json& row)
{
    // These rows carry no unit, and one without a note repeats the section title in column B.
    return {text(sectionTitle), text(textOr(row, "note", sectionTitle)),
            text(BVQtyStr(numberForKey(row, "qty"))), money(numberForKey(row, "price")),
            money(numberForKey(row, "amount"))};
}

void appendSections(std::vector<XlsxRow>& rows, const Json& invoice)
{
    const Json* sections = valueForKey(invoice, "sections");
    const Json* subtotals = valueForKey(invoice, "subtotals");
    // The order comes from the store's key list, not from the invoice, so a section stored under a
    // key outside that list is not written.
    for (const std::string& key : BVStore::sectionKeys()) {
        const Json* list = sections != nullptr ? valueForKey(*sections, key) : nullptr;
        // A missing, malformed or empty section is skipped whole, so it leaves no subtotal line
        // either.
        if (list == nullptr || !list->is_array() || list->empty()) continue;
        const std::string sectionTitle = BVStore::titleForSection(key);
        for (const Json& row : *list) {
            // A stored invoice holds only object rows; anything else has nothing to show.
            if (!row.is_object()) continue;
            // Two sections have layouts of their own: muncua adds the payment columns, and congboc
            // chooses a unit by its basis. The remaining keys share the simple row.
            if (key == "muncua")
                rows.push_back(muncuaRow(sectionTitle, row));
            else if (key == "congboc")
                rows.push_back(congbocRow(sectionTitle, row));
            else
                rows.push_back(simpleRow(sectionTitle, row));
        }
        // The subtotal is the stored figure, not a sum of the rows above, so a missing one prints
        // 0 even when rows were listed.
        const double subtotal = subtotals != nullptr ? numberForKey(*subtotals, key) : 0;
        rows.push_back(amountRow(heading("Cộng " + sectionTitle), moneyHeading(subtotal)));
        // A section kept out of the invoice total still lists its rows and subtotal; this extra
        // line tells the reader why the total does not include them.
        if (!BVStore::invoice(invoice, key))
            rows.push_back(amountRow(text(sectionTitle + " — Không tính vào tổng tiền"), blank()));
    }
}

} // namespace

XlsxSheet BVExcel::invoiceSheet(const Json& invoice)
{
    XlsxSheet sheet{std::string(kSheetName),
                    std::string(kColumnLetters),
                    std::vector<double>(std::begin(kColumnWidths), std::end(kColumnWidths)),
                    {}};
    // The steps below append through this reference, and the order of the calls is the order of
    // the rows in the sheet.
    std::vector<XlsxRow>& rows = sheet.rows;

    // Both the printed date and the invoice number are made from this one value, so they agree
    // with each other.
    const double ts = numberForKey(invoice, "ts");
    rows.push_back({title("Hoá đơn công việc — app Kavoli"), blank(), blank(), blank(), blank()});
    rows.push_back(pairRow(heading("Ngày giờ"), text(formatDate(ts, "dd/MM/yyyy HH:mm"))));
    rows.push_back(pairRow(heading("Số phiếu"), text(BVStore::invoiceNumberForDate(ts))));
    rows.push_back({heading("Mục"), heading("Tên / ghi chú"), heading("Số lượng"), heading("Đơn giá (đ)"),
                    heading("Thành tiền (đ)"), heading("Thanh toán (nhà)"), heading("Phương thức (nhà)")});

    appendSections(rows, invoice);

    // The stored total is printed as it is. The rounded flag changes only the label, and the words
    // below are made from the same number as the figure.
    const double total = numberForKey(invoice, "total");
    const bool rounded = truthForKey(invoice, "rounded", false);
    rows.push_back(
        amountRow(heading(rounded ? "TỔNG TIỀN (đã làm tròn)" : "TỔNG TIỀN"), moneyHeading(total)));
    rows.push_back(pairRow(heading("Bằng chữ"), heading(BVAmountWordsStr(total))));

    const Json payment = BVStore::effectivePaymentOfInvoice(invoice);
    const bool owed = BVStore::isDebtInvoice(invoice);
    rows.push_back(pairRow(heading("Trạng thái thanh toán"), text(owed ? "CÒN NỢ" : "ĐÃ TRẢ")));
    // While the invoice is owed, this row stays with an empty value, because methodText returns no
    // text for a debt.
    rows.push_back(pairRow(heading("Phương thức thanh toán"), text(methodText(payment, owed))));

    const double excludedTotal = numberForKey(invoice, "excludedTotal");
    // A zero, missing or negative excluded total gives no row.
    if (excludedTotal > 0)
        rows.push_back(amountRow(heading("Đã ghi — không tính vào hoá đơn"), moneyHeading(excludedTotal)));

    // The hasKey test matters because a missing saleBasis would read 0, the value that means per
    // tonne below, and the sheet would show a sale basis that was never stored.
    const bool saleShown = BVStore::saleEnabledForInvoice(invoice) && hasKey(invoice, "saleBasis") &&
                           numberForKey(invoice, "salePriceT") > 0;
    if (saleShown) {
        const bool byTonnes = numberForKey(invoice, "saleBasis") == 0;
        // The sale price goes in column D, under the unit price heading, while revenue and profit
        // go in column E with the amounts.
        rows.push_back({heading("Đơn giá bán"), text(byTonnes ? "Mỗi tấn" : "Mỗi bao"), blank(),
                        moneyHeading(numberForKey(invoice, "salePrice")), blank()});
        rows.push_back(amountRow(heading("Doanh thu"), moneyHeading(numberForKey(invoice, "revenue"))));
        rows.push_back(amountRow(heading("Lãi"), moneyHeading(numberForKey(invoice, "profit"))));
    }

    const std::optional<std::string> note = stringForKey(invoice, "note");
    if (note && !note->empty()) rows.push_back(pairRow(heading("Ghi chú"), text(*note)));

    rows.push_back({text(BVDocumentCreditLine), blank(), blank(), blank(), blank()});
    return sheet;
}

std::string BVExcel::xlsxDataForInvoice(const Json& invoice)
{
    return xlsxPackageData(invoiceSheet(invoice));
}
