/*
 * Builds one month of the history from the date index. A single walk over the month's invoices
 * adds up the month total, collects the listed rows and house debts, and remembers which invoices
 * match the query. The receipts' excluded cost lines come after it, since they are picked by those
 * remembered ids. The results hold copies of the records, so they stay usable after the index is
 * gone.
 */
#include "BVHistoryMonth.h"

#include "BVHistoryIndex.h"
#include "BVHistorySearch.h"
#include "BVStore.h"
#include "Dates.h"
#include "bv_core.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_set>

namespace {

// The calendar month [start, end) that holds monthStart, in local time.
struct MonthSpan {
    double start = 0;
    double end = 0;
    explicit MonthSpan(double monthStart)
    {
        // Only the year and month are kept, so a time anywhere in the month gives the same span.
        // In December the end asks for month 13, so makeLocalDate has to carry that into January
        // of the next year.
        const DateParts p = localParts(monthStart);
        start = makeLocalDate(p.year, p.month, 1);
        end = makeLocalDate(p.year, p.month + 1, 1);
    }
    bool contains(double ts) const { return ts >= start && ts < end; }
};

} // namespace

double sumOfLineAmounts(const Json& lines)
{
    double sum = 0;
    if (!lines.is_array()) return sum;
    for (const Json& line : lines)
        sum += numberForKey(line, "amount");
    return sum;
}

bool dateInMonth(double ts, double monthStart)
{
    return MonthSpan(monthStart).contains(ts);
}

namespace {

Json receiptLinesOfMonth(const BVHistoryIndex& index, const MonthSpan& month, bool queryEmpty,
                         const std::unordered_set<std::string>& searchedIds)
{
    Json lines = Json::array();
    for (const Json* receipt : index.receiptsBetween(month.start, month.end)) {
        const std::optional<std::string> link = stringForKey(*receipt, "linkedInvoiceId");
        // During a search a receipt counts only through its link to a matching invoice, so
        // unlinked receipts drop out. With an empty query the ids are not looked at.
        if (!queryEmpty && !(link && searchedIds.count(*link))) continue;
        const Json* chiLines = valueForKey(*receipt, "chiLines");
        if (!chiLines || !chiLines->is_array()) continue;
        // Stays empty when the receipt has no link or the linked invoice is not in the index; the
        // lines are still listed.
        std::string invoiceNumber;
        if (link) {
            if (const Json* inv = index.invoiceWithId(*link))
                invoiceNumber = BVStore::invoiceNumberForDate(numberForKey(*inv, "ts"));
        }
        const Json* ts = valueForKey(*receipt, "ts");
        const Json lineTs = ts && ts->is_number() ? *ts : Json(0);
        for (const Json& chi : *chiLines) {
            // A missing "included" reads as false, so such a line counts as kept outside the
            // total.
            if (!chi.is_object() || truthForKey(chi, "included", false)) continue;
            const double amount = numberForKey(chi, "amount");
            // Drops amounts that are less than half a đồng from zero: 0.4 goes, while 0.5 and -3
            // stay.
            if (std::fabs(amount) < 0.5) continue;
            lines.push_back(Json{{"invoiceId", link.value_or("")},
                                 {"ts", lineTs},
                                 {"invoiceNumber", invoiceNumber},
                                 {"houseName", ""},
                                 {"sectionTitle", stringForKey(chi, "sectionTitle").value_or("Chi phí")},
                                 {"amount", amount}});
        }
    }
    return lines;
}

} // namespace

Json receiptExcludedLines(const Json& revenues, const Json& invoices, double monthStart, bool queryEmpty,
                          const std::vector<std::string>& searchedIds)
{
    const BVHistoryIndex index(invoices, revenues);
    return receiptLinesOfMonth(index, MonthSpan(monthStart), queryEmpty,
                               std::unordered_set<std::string>(searchedIds.begin(), searchedIds.end()));
}

BVHistoryMonth buildHistoryMonth(const Json& invoices, const Json& revenues, const BVHistoryRequest& request)
{
    return buildHistoryMonth(BVHistoryIndex(invoices, revenues), request);
}

BVHistoryMonth buildHistoryMonth(const BVHistoryIndex& index, const BVHistoryRequest& request)
{
    BVHistoryMonth out;
    out.hasAnyInvoices = index.hasAnyInvoices();
    const MonthSpan month(request.monthStart);
    const bool queryEmpty = request.query.empty();
    const BVHistorySearch search(request.query);

    // Only the month's invoices are ever shown; every later pass walks this order.
    std::vector<const Json*> sorted = index.invoicesBetween(month.start, month.end);
    if (!request.sortAscending) {
        // The index gives ascending dates. A stable sort with a strict comparison keeps invoices
        // of equal date in stored order, which reversing the list would turn round.
        std::stable_sort(sorted.begin(), sorted.end(), [](const Json* a, const Json* b) {
            return numberForKey(*a, "ts") > numberForKey(*b, "ts");
        });
    }

    Json rows = Json::array();
    std::vector<double> rowTotals;
    std::vector<int> rowStatuses;
    Json invoiceLines = Json::array();
    std::unordered_set<std::string> searchedIds;
    for (const Json* entry : sorted) {
        const Json& inv = *entry;
        const double total = numberForKey(inv, "total");
        // Added before the query and the filter are applied, so the month figures cover every
        // invoice of the month.
        out.monthTotal += total;
        ++out.monthCount;

        const bool matches = search.matchesInvoice(inv);
        if (matches) {
            // These depend on the query but not on the payment filter: a matching paid invoice
            // still gives its excluded costs and its id when only owed ones are listed.
            BVStore::appendExcludedSectionLinesOfInvoice(inv, invoiceLines);
            if (auto id = stringForKey(inv, "id")) searchedIds.insert(std::move(*id));
        }
        const bool debt = BVStore::isDebtInvoice(inv);
        const bool filteredOut = (request.filter == BVPaymentFilter::Owed && !debt) ||
                                 (request.filter == BVPaymentFilter::Paid && debt);
        if (matches && !filteredOut) {
            rows.push_back(inv);
            // rowTotals and rowStatuses run parallel to rows, with status 1 for an owed invoice.
            // Add to them together, because the sum below pairs them by index.
            rowTotals.push_back(total);
            rowStatuses.push_back(debt ? 1 : 0);
        }
        if (request.filter != BVPaymentFilter::Paid) {
            // House lines are matched one by one on their own text, so an invoice that does not
            // match the query, or is not listed, can still contribute some.
            for (const Json& line : BVStore::houseDebtLinesOfInvoice(inv)) {
                if (search.matchesHouseLine(line)) out.houseLines.push_back(line);
            }
        }
    }

    // Sums the listed rows with status 1: totals 500, 300, 200 with statuses 1, 0, 1 give 700 and
    // a count of 2. Under the paid filter no such row is listed.
    out.owedSum = bv_sum_totals_filtered(rowTotals.data(), rowStatuses.data(),
                                         static_cast<int>(rowTotals.size()), 1, &out.owedCount);
    out.houseSum = sumOfLineAmounts(out.houseLines);
    out.houseCount = static_cast<int>(out.houseLines.size());
    // The owed filter shows the summary even when nothing is owed, while the unfiltered list shows
    // it only when there is a debt to report.
    switch (request.filter) {
    case BVPaymentFilter::Owed:
        out.debtSummaryShown = true;
        break;
    case BVPaymentFilter::All:
        out.debtSummaryShown = out.owedCount > 0 || out.houseCount > 0;
        break;
    case BVPaymentFilter::Paid:
        out.debtSummaryShown = false;
        break;
    }

    // Has to follow the loop, which fills searchedIds; run earlier, a search would find no receipt
    // lines.
    const Json receiptLines = receiptLinesOfMonth(index, month, queryEmpty, searchedIds);
    out.chuaTinhLines = BVStore::dedupedExcludedLinesFromInvoiceLines(invoiceLines, receiptLines);
    // Summed after the merge of both lists, so the figure matches the lines shown.
    out.chuaTinhSum = sumOfLineAmounts(out.chuaTinhLines);

    // Rows are already in the request's order, so their days come out in it too.
    out.sections = groupByDay(std::move(rows));
    return out;
}

BVHistoryMonth loadHistoryMonth(const BVHistoryRequest& request)
{
    // Held here so the index, and the pointers taken from it, last through the build.
    const std::shared_ptr<const BVHistoryIndex> index = BVHistoryIndex::ofStore();
    return buildHistoryMonth(*index, request);
}

BVMonthYearRange monthYearRange(const Json& invoices, double monthStart, double now)
{
    BVMonthYearRange range;
    const DateParts shown = localParts(monthStart);
    range.shownMonth = shown.month;
    range.shownYear = shown.year;
    const int currentYear = localParts(now).year;
    int earliest = currentYear;
    if (invoices.is_array()) {
        for (const Json& inv : invoices) {
            if (inv.is_object()) earliest = std::min(earliest, localParts(numberForKey(inv, "ts")).year);
        }
    }
    // If this year is 2025, the oldest invoice is from 2022 and the shown year is 2027, the wheel
    // runs from 2022 to 2027; showing 2024 instead would end it at 2026.
    range.startYear = std::min({earliest, range.shownYear, currentYear});
    range.endYear = std::max(currentYear + 1, range.shownYear);
    return range;
}
