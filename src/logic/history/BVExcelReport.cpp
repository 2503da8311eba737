// The report workbook: one sheet of six columns from a report, written by the shared workbook
// package.
#include "BVExcel.h"

#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr std::string_view kSheetName = "BaoCao";
constexpr std::string_view kColumnLetters = "ABCDEF";
constexpr double kColumnWidths[] = {22, 16, 20, 20, 20, 20};
// Taken from the widths, so six widths give rows of six cells. The letters above are a separate
// list and must be changed along with them.
constexpr std::size_t kColumns = std::size(kColumnWidths);

XlsxCell text(std::string s)
{
    return XlsxCell::text(std::move(s));
}
XlsxCell heading(std::string s)
{
    return XlsxCell::text(std::move(s), kXlsxStyleBold);
}
XlsxCell money(double amount)
{
    return XlsxCell::money(amount);
}
XlsxCell boldMoney(double amount)
{
    return XlsxCell::money(amount, kXlsxStyleBold);
}
XlsxCell number(double value)
{
    return XlsxCell::number(value);
}
XlsxCell blank()
{
    return XlsxCell::blank();
}

std::string textOf(const Json& obj, std::string_view key)
{
    return stringForKey(obj, key).value_or("");
}

const Json& listOf(const Json& obj, std::string_view key)
{
    // The fallback is static because the function returns a reference, which must stay valid after
    // the call. A list that is found is returned by reference into obj, so obj has to outlive its
    // use.
    static const Json none = Json::array();
    const Json* list = valueForKey(obj, key);
    return list != nullptr && list->is_array() ? *list : none;
}

// Rows of exactly six cells: shorter ones are padded with blanks before the shared strings are
// collected, so the blank text takes its index where the sheet first meets it.
class Rows {
  public:
    void add(XlsxRow row)
    {
        // resize cuts as well as pads: cells beyond the sixth would be dropped. An empty row
        // becomes six blanks, which is how blankRow works.
        row.resize(kColumns);
        rows_.push_back(std::move(row));
    }
    void blankRow() { add({}); }
    // A label in A and a value in the column at position column (0 is A).
    void labelled(XlsxCell label, std::size_t column, XlsxCell value)
    {
        // The row is made at full width first so that column can be indexed directly. column must
        // be from 1 to 5: 0 would overwrite the label, and 6 or more lies outside the row.
        XlsxRow row(kColumns);
        row[0] = std::move(label);
        row[column] = std::move(value);
        add(std::move(row));
    }
    // Moves the rows out, so it belongs after the last add.
    std::vector<XlsxRow> take() { return std::move(rows_); }

  private:
    std::vector<XlsxRow> rows_;
};

// Only the first heading differs between tables; month rows and receipt rows share the other five
// and must keep their cells in this order.
XlsxRow tableHeadings(std::string first)
{
    return {heading(std::move(first)), heading("Số tấn"),  heading("Giá bán / tấn (đ)"),
            heading("Doanh thu (đ)"),  heading("Chi (đ)"), heading("Lãi (đ)")};
}

XlsxRow monthRow(const Json& slice)
{
    return {text(textOf(slice, "monthLabel")),
            number(numberForKey(slice, "tons")),
            blank(),
            money(numberForKey(slice, "totalRevenue")),
            money(numberForKey(slice, "totalChi")),
            money(numberForKey(slice, "totalProfit"))};
}

void appendSummary(Rows& rows, double revenue, double chi, double profit, double excluded)
{
    rows.add({heading("TỔNG KẾT")});
    // Revenue, costs and profit go to columns D, E and F, the places they have in the tables'
    // headings. The excluded costs share column E with the counted ones.
    rows.labelled(heading("Tổng thu"), 3, boldMoney(revenue));
    rows.add({heading("Bằng chữ"), heading(BVAmountWordsStr(revenue))});
    rows.labelled(heading("Tổng chi (đã tính)"), 4, boldMoney(chi));
    rows.add({heading("Bằng chữ"), heading(BVAmountWordsStr(chi))});
    rows.labelled(heading("Tổng lãi"), 5, boldMoney(profit));
    rows.add({heading("Bằng chữ"), heading(BVAmountWordsStr(profit))});
    rows.labelled(heading("Tổng chi ngoài (không tính vào lãi)"), 4, boldMoney(excluded));
    rows.blankRow();
}

void appendYears(Rows& rows, const Json& years)
{
    rows.add({heading("Chi tiết theo năm")});
    for (const Json& year : years) {
        const std::string label = textOf(year, "yearLabel");
        const double profit = numberForKey(year, "totalProfit");
        const double excluded = numberForKey(year, "totalExcluded");
        rows.add({heading(label)});
        rows.add(tableHeadings("Tháng"));
        for (const Json& month : listOf(year, "months"))
            rows.add(monthRow(month));
        // The year's totals are read from the report, not added up from the month rows above, so
        // the two agree only when the report does.
        rows.add({heading("Tổng kết " + label), number(numberForKey(year, "tons")), blank(),
                  money(numberForKey(year, "totalRevenue")), money(numberForKey(year, "totalChi")),
                  money(profit)});
        rows.labelled(heading("Chưa tính " + label), 4, money(excluded));
        // The year's profit does not yet have the excluded costs taken off: a profit of 10,000,000
        // with 1,500,000 excluded gives 8,500,000 here.
        rows.labelled(heading("Tổng lãi thực " + label), 5, money(profit - excluded));
    }
    rows.blankRow();
}

void appendMonths(Rows& rows, const Json& months)
{
    rows.add({heading("Chi tiết theo tháng")});
    rows.add(tableHeadings("Tháng"));
    for (const Json& month : months)
        rows.add(monthRow(month));
    rows.blankRow();
}

void appendReceipts(Rows& rows, const Json& receipts)
{
    rows.add({heading("CHI TIẾT PHIẾU THU")});
    rows.add(tableHeadings("Ngày giờ"));
    for (const Json& r : receipts) {
        // Unlike month rows, a receipt has its own price, so all six columns are filled.
        rows.add({text(textOf(r, "dateStr")), number(numberForKey(r, "tons")),
                  money(numberForKey(r, "price")), money(numberForKey(r, "revenue")),
                  money(numberForKey(r, "chi")), money(numberForKey(r, "profit"))});
    }
    rows.blankRow();
}

void appendExcludedItems(Rows& rows, const Json& items)
{
    // The table by section ends without a blank row, so this one separates the two. No blank
    // follows the items, because the closing summary and the footer each come with their own.
    rows.blankRow();
    rows.add({heading("CHI NGOÀI CHI TIẾT (mỗi khoản một dòng)")});
    rows.add({heading("Ngày"), heading("Số phiếu"), heading("Mục chi"), heading("Số tiền (đ)")});
    for (const Json& item : items) {
        rows.add({text(textOf(item, "dayStr")), text(textOf(item, "invoiceNumber")),
                  text(textOf(item, "sectionTitle")), money(numberForKey(item, "amount"))});
    }
}

void appendClosing(Rows& rows, double revenue, double chi, double profit, double excluded)
{
    rows.blankRow();
    rows.add({heading("TỔNG KẾT LẠI")});
    // The closing figures stand in one column, D, unlike the opening summary, and add the overall
    // profit less excluded costs, which that summary does not show.
    rows.labelled(heading("Tổng thu"), 3, boldMoney(revenue));
    rows.labelled(heading("Tổng chi (đã tính)"), 3, boldMoney(chi));
    rows.labelled(heading("Tổng lãi"), 3, boldMoney(profit));
    rows.labelled(heading("Chưa tính (ngoài hoá đơn)"), 3, boldMoney(excluded));
    rows.labelled(heading("Tổng lãi thực"), 3, boldMoney(profit - excluded));
}

} // namespace

XlsxSheet BVExcel::monthReportSheet(const Json& report)
{
    // Missing flags leave the breakdowns off and the receipt detail on, so a report without flags
    // gets the opening summary and the receipts.
    const bool monthly = truthForKey(report, "showMonthlyBreakdown", false);
    const bool yearly = truthForKey(report, "showYearlyBreakdown", false);
    const bool breakdowns = monthly || yearly;
    const bool receipts = truthForKey(report, "showReceiptDetail", true);
    const double revenue = numberForKey(report, "totalRevenue");
    const double chi = numberForKey(report, "totalChi");
    const double profit = numberForKey(report, "totalProfit");
    const double excluded = numberForKey(report, "totalExcluded");

    Rows rows;
    // The default title replaces a missing title only; an empty stored one stays empty.
    rows.add({XlsxCell::text(stringForKey(report, "title").value_or("BÁO CÁO THU – LÃI"), kXlsxStyleTitle)});
    rows.add({heading("Kỳ báo cáo"), text(textOf(report, "period"))});
    rows.blankRow();
    // The totals are shown once: here when there is no breakdown, otherwise in the closing summary
    // after the details. Both breakdowns can appear together, years first.
    if (!breakdowns) appendSummary(rows, revenue, chi, profit, excluded);
    if (yearly) appendYears(rows, listOf(report, "yearlyBreakdown"));
    if (monthly) appendMonths(rows, listOf(report, "monthlyBreakdown"));
    if (receipts) appendReceipts(rows, listOf(report, "revenueRows"));

    // This table is written whatever the flags say, and its headings stay even when the report has
    // no excluded costs.
    rows.add({heading("CHI NGOÀI THEO MỤC CHI")});
    rows.add({heading("Mục chi"), heading("Số tiền (đ)")});
    for (const Json& section : listOf(report, "excludedBySection"))
        rows.add({text(textOf(section, "sectionTitle")), money(numberForKey(section, "amount"))});

    // The single excluded costs follow the receipt flag, so a report without receipt detail keeps
    // just the sums by section.
    if (receipts) appendExcludedItems(rows, listOf(report, "excludedRows"));
    if (breakdowns) appendClosing(rows, revenue, chi, profit, excluded);
    rows.blankRow();
    rows.add({text("Được tạo bằng app Kavoli")});

    return XlsxSheet{std::string(kSheetName), std::string(kColumnLetters),
                     std::vector<double>(std::begin(kColumnWidths), std::end(kColumnWidths)), rows.take()};
}

std::string BVExcel::xlsxDataForMonthReport(const Json& report)
{
    return xlsxPackageData(monthReportSheet(report));
}
