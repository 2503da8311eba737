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
    return value && value->is_string() && containsFolded(value->get_ref<const std::string&>(), foldedNeedle);
}

} // namespace

bool invoiceMatchesSearch(const Json& invoice, const std::string& query)
{
    const std::string needle = foldText(query);
    if (needle.empty()) return true;
    const double ts = numberForKey(invoice, "ts");
    if (containsFolded(BVStore::invoiceNumberForDate(ts), needle)) return true;
    for (const char* pattern : {"dd/MM/yyyy", "dd/MM/yy", "dd/MM", "HH:mm"}) {
        if (containsFolded(formatDate(ts, pattern), needle)) return true;
    }
    const Json* sections = valueForKey(invoice, "sections");
    if (!sections) return false;
    const Json* rows = valueForKey(*sections, "muncua");
    if (!rows || !rows->is_array()) return false;
    for (const Json& row : *rows) {
        if (textContains(row, "name", needle)) return true;
    }
    return false;
}

bool houseLineMatchesSearch(const Json& line, const std::string& query)
{
    const std::string needle = foldText(query);
    if (needle.empty()) return true;
    return textContains(line, "name", needle) || textContains(line, "invoiceNumber", needle);
}
