/*
 * Matches receipts and invoices against a query that is folded once and then looked for as a
 * substring in folded fields. Receipts are tested on their own texts and times first and then
 * through the index on their linked invoice, while invoices go to the history search with the note
 * added.
 */
#include "BVRevenueSearch.h"

#include "BVStore.h"
#include "Dates.h"
#include "Text.h"

namespace {

// The needle must already be folded, since only the stored value is folded here. A value that is
// not text never matches.
bool textContains(const Json& obj, std::string_view key, const std::string& foldedNeedle)
{
    const Json* value = valueForKey(obj, key);
    return value && value->is_string() &&
           foldText(value->get_ref<const std::string&>()).find(foldedNeedle) != std::string::npos;
}

bool houseNamesContain(const Json& invoice, const std::string& foldedNeedle)
{
    const Json* sections = valueForKey(invoice, "sections");
    const Json* rows = sections ? valueForKey(*sections, "muncua") : nullptr;
    if (!rows || !rows->is_array()) return false;
    for (const Json& row : *rows) {
        if (textContains(row, "name", foldedNeedle)) return true;
    }
    return false;
}

} // namespace

BVRevenueSearch::BVRevenueSearch(const std::string& query) : needle_(foldText(query)), invoiceSearch_(query)
{
}

bool BVRevenueSearch::matchesRecord(const Json& record, const BVRevenueIndex& index) const
{
    if (needle_.empty()) return true;
    if (textContains(record, "note", needle_) || textContains(record, "houseName", needle_)) return true;
    // Dates are digits and separators, which folding leaves as they are; every "dd/MM" text stands
    // inside the "dd/MM/yyyy" one.
    const double ts = numberForKey(record, "ts");
    // The short year needs its own pattern: "05/03/26" is not a substring of "05/03/2026".
    for (const char* pattern : {"dd/MM/yyyy", "dd/MM/yy", "HH:mm"}) {
        if (formatDate(ts, pattern).find(needle_) != std::string::npos) return true;
    }
    const std::optional<std::string> link = stringForKey(record, "linkedInvoiceId");
    // Uses the last stored invoice of that id, as the list does. A link to an id that is not
    // stored ends as no match.
    const Json* invoice = link ? index.mappedInvoiceWithId(*link) : nullptr;
    if (invoice == nullptr) return false;
    if (foldText(BVStore::invoiceNumberForDate(numberForKey(*invoice, "ts"))).find(needle_) !=
        std::string::npos)
        return true;
    return houseNamesContain(*invoice, needle_);
}

bool BVRevenueSearch::matchesInvoice(const Json& invoice) const
{
    if (needle_.empty()) return true;
    // The history search was given the query as typed, whereas the note is compared with the
    // folded needle.
    return invoiceSearch_.matchesInvoice(invoice) || textContains(invoice, "note", needle_);
}
