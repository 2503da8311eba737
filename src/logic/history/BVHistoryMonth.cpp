#include "BVHistoryMonth.h"

#include "BVHistorySearch.h"
#include "BVStore.h"
#include "Dates.h"
#include "bv_core.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace {

// The calendar month [start, end) that holds monthStart, in local time.
struct MonthSpan {
    double start = 0;
    double end = 0;
    explicit MonthSpan(double monthStart)
    {
        const DateParts p = localParts(monthStart);
        start = makeLocalDate(p.year, p.month, 1);
        end = makeLocalDate(p.year, p.month + 1, 1);
    }
    bool contains(double ts) const { return ts >= start && ts < end; }
};

struct Entry {
    const Json* invoice;
    double ts;
};

double sumOfAmounts(const Json& lines)
{
    double sum = 0;
    for (const Json& line : lines)
        sum += numberForKey(line, "amount");
    return sum;
}

} // namespace

bool dateInMonth(double ts, double monthStart)
{
    return MonthSpan(monthStart).contains(ts);
}

Json receiptExcludedLines(const Json& revenues, const Json& invoices, double monthStart, bool queryEmpty,
                          const std::vector<std::string>& searchedIds)
{
    Json lines = Json::array();
    if (!revenues.is_array()) return lines;
    const MonthSpan month(monthStart);
    const std::unordered_set<std::string> searched(searchedIds.begin(), searchedIds.end());
    std::unordered_map<std::string, const Json*> invoiceById; // first invoice of each id, made on demand
    auto findInvoice = [&](const std::string& id) -> const Json* {
        if (invoiceById.empty() && invoices.is_array()) {
            for (const Json& inv : invoices) {
                if (auto invId = stringForKey(inv, "id")) invoiceById.try_emplace(*invId, &inv);
            }
        }
        auto it = invoiceById.find(id);
        return it == invoiceById.end() ? nullptr : it->second;
    };

    for (const Json& receipt : revenues) {
        if (!receipt.is_object() || !month.contains(numberForKey(receipt, "ts"))) continue;
        const std::optional<std::string> link = stringForKey(receipt, "linkedInvoiceId");
        if (!queryEmpty && !(link && searched.count(*link))) continue;
        std::string invoiceNumber;
        if (link) {
            if (const Json* inv = findInvoice(*link))
                invoiceNumber = BVStore::invoiceNumberForDate(numberForKey(*inv, "ts"));
        }
        const Json* chiLines = valueForKey(receipt, "chiLines");
        if (!chiLines || !chiLines->is_array()) continue;
        const Json* ts = valueForKey(receipt, "ts");
        const Json lineTs = ts && ts->is_number() ? *ts : Json(0);
        for (const Json& chi : *chiLines) {
            if (!chi.is_object() || truthForKey(chi, "included", false)) continue;
            const double amount = numberForKey(chi, "amount");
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

BVHistoryMonth buildHistoryMonth(const Json& invoices, const Json& revenues, const BVHistoryRequest& request)
{
    BVHistoryMonth out;
    const MonthSpan month(request.monthStart);
    const bool queryEmpty = request.query.empty();

    // Sorted once; every later pass walks this order. Only the month's invoices are ever shown.
    std::vector<Entry> sorted;
    if (invoices.is_array()) {
        out.hasAnyInvoices = !invoices.empty();
        for (const Json& inv : invoices) {
            if (!inv.is_object()) continue;
            const double ts = numberForKey(inv, "ts");
            if (month.contains(ts)) sorted.push_back({&inv, ts});
        }
    }
    std::stable_sort(sorted.begin(), sorted.end(), [&](const Entry& a, const Entry& b) {
        return request.sortAscending ? a.ts < b.ts : a.ts > b.ts;
    });

    Json rows = Json::array();
    std::vector<double> rowTotals;
    std::vector<int> rowStatuses;
    Json searched = Json::array();
    std::vector<std::string> searchedIds;
    for (const Entry& e : sorted) {
        const Json& inv = *e.invoice;
        const double total = numberForKey(inv, "total");
        out.monthTotal += total;
        ++out.monthCount;

        const bool matches = invoiceMatchesSearch(inv, request.query);
        if (matches) {
            searched.push_back(inv);
            if (auto id = stringForKey(inv, "id")) searchedIds.push_back(*id);
        }
        const bool debt = BVStore::isDebtInvoice(inv);
        const bool filteredOut = (request.filter == BVPaymentFilter::Owed && !debt) ||
                                 (request.filter == BVPaymentFilter::Paid && debt);
        if (matches && !filteredOut) {
            rows.push_back(inv);
            rowTotals.push_back(total);
            rowStatuses.push_back(debt ? 1 : 0);
        }
        if (request.filter != BVPaymentFilter::Paid) {
            for (const Json& line : BVStore::houseDebtLinesOfInvoice(inv)) {
                if (houseLineMatchesSearch(line, request.query)) out.houseLines.push_back(line);
            }
        }
    }

    out.owedSum = bv_sum_totals_filtered(rowTotals.data(), rowStatuses.data(),
                                         static_cast<int>(rowTotals.size()), 1, &out.owedCount);
    out.houseSum = sumOfAmounts(out.houseLines);
    out.houseCount = static_cast<int>(out.houseLines.size());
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

    const Json invoiceLines = BVStore::excludedSectionLinesOfInvoices(searched);
    const Json receiptLines =
        receiptExcludedLines(revenues, invoices, request.monthStart, queryEmpty, searchedIds);
    out.chuaTinhLines = BVStore::dedupedExcludedLinesFromInvoiceLines(invoiceLines, receiptLines);
    out.chuaTinhSum = sumOfAmounts(out.chuaTinhLines);

    out.sections = groupByDay(rows);
    std::stable_sort(out.sections.begin(), out.sections.end(), [&](const DaySection& a, const DaySection& b) {
        return request.sortAscending ? a.day < b.day : a.day > b.day;
    });
    return out;
}

BVHistoryMonth loadHistoryMonth(const BVHistoryRequest& request)
{
    const std::shared_ptr<const Json> invoices = BVStore::invoicesView();
    const std::shared_ptr<const Json> revenues = BVStore::revenuesView();
    return buildHistoryMonth(*invoices, *revenues, request);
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
    range.startYear = std::min({earliest, range.shownYear, currentYear});
    range.endYear = std::max(currentYear + 1, range.shownYear);
    return range;
}
