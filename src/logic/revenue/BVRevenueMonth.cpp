/*
 * Builds the revenue list of one month: it gathers receipts, adds the invoices that no receipt
 * links, works out the totals and their text, and groups the entries by day. Without a filter the
 * totals come from the month report; with a query or day filter they are summed from what passed
 * it. The list and the filtered totals share one pass of selection, so a change to the tests
 * affects both. loadRevenueMonth does the same with the store's current index.
 */
#include "BVRevenueMonth.h"

#include "BVMonthReport.h"
#include "BVReceiptCostLines.h"
#include "BVRevenueSearch.h"
#include "BVStore.h"
#include "BVText.h"
#include "Dates.h"
#include "Text.h"
#include "bv_core.h"

#include <algorithm>

namespace {

constexpr char kFilteredEmptyText[] = "Không thấy phiếu thu / hoá đơn nào khớp bộ lọc / từ khoá.";
constexpr char kMonthEmptyText[] =
    "Chưa có phiếu thu nào trong tháng này.\nHoá đơn tạo ở các tab khác sẽ tự hiện "
    "ở đây để tích chi;\nbấm + để ghi phiếu bán đầu tiên.";

// The list order: by "ts" alone, in the request's direction; equal times keep no set order.
struct ListOrder {
    bool ascending;
    // Strict in both directions, so two equal times are equivalent, as std::stable_sort requires
    // of its comparison.
    bool operator()(double a, double b) const { return ascending ? a < b : a > b; }
    bool operator()(const Json* a, const Json* b) const
    {
        return (*this)(numberForKey(*a, "ts"), numberForKey(*b, "ts"));
    }
    bool operator()(const Json& a, const Json& b) const { return (*this)(&a, &b); }
};

Json unlinkedEntry(const Json& invoice)
{
    // A missing or null time becomes 0, so that the entry has a "ts" at its top level for sorting
    // and grouping.
    const Json* ts = valueForKey(invoice, "ts");
    return Json{{"__invoice", invoice}, {"ts", ts != nullptr && !ts->is_null() ? *ts : Json(0)}};
}

double sumOf(const Json& entries, std::string_view key)
{
    double sum = 0;
    for (const Json& entry : entries)
        sum += numberForKey(entry, key);
    return sum;
}

} // namespace

bool isUnlinkedInvoiceEntry(const Json& entry)
{
    return invoiceOfEntry(entry) != nullptr;
}

const Json* invoiceOfEntry(const Json& entry)
{
    const Json* invoice = valueForKey(entry, "__invoice");
    // A value under "__invoice" that is not an object does not count, so the entry is then treated
    // as a receipt.
    return invoice && invoice->is_object() ? invoice : nullptr;
}

bool revenueRecordMatchesSearch(const Json& record, const std::string& query, const BVRevenueIndex& index)
{
    return BVRevenueSearch(query).matchesRecord(record, index);
}

bool revenueInvoiceMatchesSearch(const Json& invoice, const std::string& query)
{
    return BVRevenueSearch(query).matchesInvoice(invoice);
}

BVRevenueMonth buildRevenueMonth(const BVRevenueIndex& index, const BVRevenueRequest& request)
{
    BVRevenueMonth out;
    const double start = request.monthStart;
    const double end = addMonths(start, 1);
    const std::string query = trimUnicode(request.query);
    // Tested after trimming: a query of blanks alone does not switch to the filtered totals and
    // texts.
    out.filteredMode = !query.empty() || request.filterDay.has_value();
    const BVRevenueSearch search(query);
    const std::optional<double> day =
        request.filterDay ? std::optional<double>(startOfDay(*request.filterDay)) : std::nullopt;
    const auto onFilteredDay = [&](const Json& record) {
        // Both sides are reduced to midnight, so a filter at 14:30 on 5 March matches a record at
        // 08:00 that day. A day outside the shown month matches nothing, because only the month's
        // records are tested.
        return !day || startOfDay(numberForKey(record, "ts")) == *day;
    };
    const ListOrder order{request.sortAscending};
    const BVHistoryIndex& dates = index.dates();

    // The month's receipts that pass the day filter and the search, in list order.
    std::vector<const Json*> receipts = dates.receiptsBetween(start, end);
    std::stable_sort(receipts.begin(), receipts.end(), order);
    std::vector<const Json*> listed;
    for (const Json* receipt : receipts) {
        if (!onFilteredDay(*receipt) || !search.matchesRecord(*receipt, index)) continue;
        listed.push_back(receipt);
        out.entries.push_back(*receipt);
    }

    // The month's invoices of the invoice map that pass the same tests; those that no receipt of
    // any month links are listed.
    std::vector<const Json*> matchingInvoices;
    for (const Json* invoice : dates.invoicesBetween(start, end)) {
        // When several invoices share an id, only the last stored one gets through, so an older
        // duplicate is neither listed nor counted.
        if (!index.isMapValue(*invoice) || !onFilteredDay(*invoice) || !search.matchesInvoice(*invoice))
            continue;
        // Collected before the link test, because the excluded amounts below also need the
        // invoices that are already linked.
        matchingInvoices.push_back(invoice);
        if (index.isLinked(*invoice)) continue;
        out.entries.push_back(unlinkedEntry(*invoice));
        ++out.unlinkedCount;
    }
    // Receipts and invoices were appended as two separate runs and must be merged by time. Without
    // unlinked invoices the receipts are already in order.
    if (out.unlinkedCount > 0) std::stable_sort(out.entries.begin(), out.entries.end(), order);

    out.monthTitle = "Tháng " + BVMonthReport::fmt("MM/yyyy", start);

    std::string text;
    if (!out.filteredMode) {
        // The report covers the whole month and reads the same index as the list, so both rest on
        // the same records.
        const Json report = BVMonthReport::reportForMonthContaining(index, start);
        out.revenue = numberForKey(report, "totalRevenue");
        out.cost = numberForKey(report, "totalChi");
        out.profit = numberForKey(report, "totalProfit");
        out.excluded = numberForKey(report, "totalExcluded");
        text = "Tổng thu: " + BVMoneyStr(out.revenue) + "  •  Tổng chi: " + BVMoneyStr(out.cost) +
               "\nTổng lãi: " + BVMoneyStr(out.profit);
    } else {
        // An invoice entry holds just "__invoice" and "ts" at its top level, so revenue and cost
        // come from the fields of the receipts.
        out.revenue = sumOf(out.entries, "revenue");
        out.cost = sumOf(out.entries, "chi");
        out.profit = bv_profit(out.revenue, out.cost);
        // Matching invoices count their excluded sections whether a receipt links them or not.
        Json invoiceLines = Json::array();
        for (const Json* invoice : matchingInvoices)
            BVStore::appendExcludedSectionLinesOfInvoice(*invoice, invoiceLines);
        Json recordLines = Json::array();
        for (const Json* receipt : listed)
            appendReceiptExcludedRows(dates, *receipt, recordLines);
        // Lines from invoices and from receipts go through the deduplication together. Adding up
        // the two lists directly could count an amount twice when a receipt and its linked invoice
        // both match.
        for (const Json& line : BVStore::dedupedExcludedLinesFromInvoiceLines(invoiceLines, recordLines))
            out.excluded += numberForKey(line, "amount");
        // With both a day and a query set, the text names the day alone, although both filters
        // apply.
        const std::string scope = request.filterDay
                                      ? "ngày " + BVMonthReport::fmt("dd/MM/yyyy", *request.filterDay)
                                      : "kết quả tìm kiếm";
        text = "Đang lọc (" + scope + ") — Thu: " + BVMoneyStr(out.revenue) +
               "  •  Chi: " + BVMoneyStr(out.cost) + "\nLãi: " + BVMoneyStr(out.profit);
    }
    // The excluded amount is subtracted in the text alone; out.profit stays as computed. A profit
    // of 500 with 120 excluded shows 500 and then 380.
    text += "\nChưa tính (ngoài hoá đơn): " + BVMoneyStr(out.excluded) +
            "\nLãi sau khi trừ chưa tính: " + BVMoneyStr(out.profit - out.excluded);
    if (out.unlinkedCount > 0) {
        text += "\nCó " + std::to_string(out.unlinkedCount) +
                " hoá đơn trong kỳ chưa có phiếu thu — chạm vào hoá đơn bên dưới để tích chi phí.";
    }
    out.totalsText = std::move(text);

    out.sections = groupByDay(out.entries);
    // Days are sorted again here, so their direction follows the request whatever order groupByDay
    // returns.
    std::stable_sort(out.sections.begin(), out.sections.end(),
                     [&](const DaySection& a, const DaySection& b) { return order(a.day, b.day); });
    out.emptyText = out.filteredMode ? kFilteredEmptyText : kMonthEmptyText;
    return out;
}

BVRevenueMonth loadRevenueMonth(const BVRevenueRequest& request)
{
    // Held until the build is done, because the build follows raw pointers into the lists that the
    // index keeps alive. The entries are copies.
    const std::shared_ptr<const BVRevenueIndex> index = BVRevenueIndex::ofStore();
    return buildRevenueMonth(*index, request);
}
