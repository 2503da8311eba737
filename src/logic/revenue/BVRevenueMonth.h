#pragma once
// What the revenue list shows for one calendar month: the receipts, and the invoices no receipt
// links, grouped by day, with the month title, the totals text and the empty-state text. Built
// afresh on every reload from the stored records (through their index, made again whenever the
// stored lists change).

#include "BVDaySection.h"
#include "BVRevenueIndex.h"
#include "Json.h"

#include <optional>
#include <string>
#include <vector>

struct BVRevenueRequest {
    double monthStart = 0;           // day 1 of the shown month at 00:00, local time
    std::optional<double> filterDay; // any time of the filtered day
    std::string query;               // the search text; blanks at either end are ignored
    bool sortAscending = false;      // false: newest first
};

struct BVRevenueMonth {
    // The listed entries in list order: receipts as stored, and {"__invoice": invoice, "ts": its
    // "ts" or 0} for each invoice of the month that no receipt links.
    Json entries = Json::array();
    // The same entries by day, days in the request's direction.
    std::vector<DaySection> sections;
    std::string monthTitle; // "Tháng MM/yyyy"
    std::string totalsText;
    std::string emptyText; // shown instead of the list when sections is empty
    int unlinkedCount = 0;
    bool filteredMode = false; // a query or a day filter
    // The figures of the totals text.
    double revenue = 0;
    double cost = 0;
    double profit = 0;
    double excluded = 0;
};

// An entry that stands for an invoice without receipt, and the invoice it holds (null otherwise).
bool isUnlinkedInvoiceEntry(const Json& entry);
const Json* invoiceOfEntry(const Json& entry);

// The receipt matches the query by its note, its selling house, its date ("dd/MM/yyyy",
// "dd/MM/yy", "dd/MM", "HH:mm"), or its linked invoice's number or loading houses; blind to case
// and diacritics; an empty query matches everything.
bool revenueRecordMatchesSearch(const Json& record, const std::string& query, const BVRevenueIndex& index);
// The invoice matches by its number, its note, its date or its loading houses.
bool revenueInvoiceMatchesSearch(const Json& invoice, const std::string& query);

BVRevenueMonth buildRevenueMonth(const BVRevenueIndex& index, const BVRevenueRequest& request);
// From the store as the data file holds it now.
BVRevenueMonth loadRevenueMonth(const BVRevenueRequest& request);
