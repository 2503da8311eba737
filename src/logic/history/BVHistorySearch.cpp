/*
 * Decides whether an invoice or a house debt line fits a search text. The constructor folds the
 * text once; the match methods fold the names and numbers of a record before a plain substring
 * search, so both sides must go through the same foldText. The free functions at the end build a
 * matcher for a single record, which folds the query anew at each call.
 */
#include "BVHistorySearch.h"

#include "BVStore.h"
#include "Dates.h"
#include "Text.h"

namespace {

bool containsFolded(std::string_view haystack, const std::string& foldedNeedle)
{
    return foldText(haystack).find(foldedNeedle) != std::string::npos;
}

bool textContains(const Json& obj, std::string_view key, const std::string& foldedNeedle)
{
    const Json* value = valueForKey(obj, key);
    // A missing key or a value of another type counts as no match. The type test has to stand
    // before get_ref, which cannot give a string reference to a number or an object.
    return value && value->is_string() && containsFolded(value->get_ref<const std::string&>(), foldedNeedle);
}

} // namespace

BVHistorySearch::BVHistorySearch(const std::string& query) : needle_(foldText(query)) {}

bool BVHistorySearch::matchesInvoice(const Json& invoice) const
{
    if (needle_.empty()) return true;
    const double ts = numberForKey(invoice, "ts");
    if (containsFolded(BVStore::invoiceNumberForDate(ts), needle_)) return true;
    // Dates are digits and separators, which folding leaves as they are; every "dd/MM" text
    // stands inside the "dd/MM/yyyy" one.
    for (const char* pattern : {"dd/MM/yyyy", "dd/MM/yy", "HH:mm"}) {
        if (formatDate(ts, pattern).find(needle_) != std::string::npos) return true;
    }
    const Json* sections = valueForKey(invoice, "sections");
    if (!sections) return false;
    const Json* rows = valueForKey(*sections, "muncua");
    if (!rows || !rows->is_array()) return false;
    for (const Json& row : *rows) {
        if (textContains(row, "name", needle_)) return true;
    }
    return false;
}

bool BVHistorySearch::matchesHouseLine(const Json& line) const
{
    if (needle_.empty()) return true;
    return textContains(line, "name", needle_) || textContains(line, "invoiceNumber", needle_);
}

bool invoiceMatchesSearch(const Json& invoice, const std::string& query)
{
    return BVHistorySearch(query).matchesInvoice(invoice);
}

bool houseLineMatchesSearch(const Json& line, const std::string& query)
{
    return BVHistorySearch(query).matchesHouseLine(line);
}
