/*
 * Sorts the stored invoices and receipts by date once, then answers date ranges by binary search
 * and ids by hash lookup. The constructor fills both lists through datedRecords; slice cuts a
 * range out of either, and the public range methods hand back pointers to its records. The records
 * themselves are not copied, so results are valid only while the lists behind the index live.
 */
#include "BVHistoryIndex.h"

#include "BVStore.h"
#include "BVListsIndexCache.h"
#include "BVStoreDocument.h"

#include <algorithm>
#include <utility>

BVHistoryIndex::BVHistoryIndex(const Json& invoices, const Json& revenues)
    : hasAnyInvoices_(invoices.is_array() && !invoices.empty()), invoices_(datedRecords(invoices)),
      receipts_(datedRecords(revenues))
{
    if (!invoices.is_array()) return;
    invoiceById_.reserve(invoices.size());
    for (const Json& invoice : invoices) { // stored order: the first of an id wins
        if (auto id = stringForKey(invoice, "id")) invoiceById_.try_emplace(std::move(*id), &invoice);
    }
}

std::vector<BVHistoryIndex::Dated> BVHistoryIndex::datedRecords(const Json& list)
{
    std::vector<Dated> dated;
    if (!list.is_array()) return dated;
    dated.reserve(list.size());
    std::size_t position = 0;
    for (const Json& record : list) {
        if (record.is_object()) dated.push_back({numberForKey(record, "ts"), position, &record});
        // Counted for skipped records too, so position remains the index in the stored list.
        ++position;
    }
    std::stable_sort(dated.begin(), dated.end(), [](const Dated& a, const Dated& b) { return a.ts < b.ts; });
    return dated;
}

std::vector<BVHistoryIndex::Dated> BVHistoryIndex::slice(const std::vector<Dated>& dated, double start,
                                                         double end, bool storedOrder)
{
    // Both searches find the first date not below their bound, which makes the range half-open:
    // with dates 10, 20, 20, 30, the range from 20 to 30 holds the two 20s. The second search
    // starts at first, so an end before start gives an empty slice.
    auto first = std::lower_bound(dated.begin(), dated.end(), start,
                                  [](const Dated& d, double ts) { return d.ts < ts; });
    auto last =
        std::lower_bound(first, dated.end(), end, [](const Dated& d, double ts) { return d.ts < ts; });
    std::vector<Dated> slice(first, last);
    if (storedOrder) {
        // Positions are unique, so a plain sort restores the stored order exactly.
        std::sort(slice.begin(), slice.end(),
                  [](const Dated& a, const Dated& b) { return a.position < b.position; });
    }
    return slice;
}

std::vector<const Json*> BVHistoryIndex::between(const std::vector<Dated>& dated, double start, double end,
                                                 bool storedOrder)
{
    const std::vector<Dated> dates = slice(dated, start, end, storedOrder);
    std::vector<const Json*> records;
    records.reserve(dates.size());
    for (const Dated& d : dates)
        records.push_back(d.record);
    return records;
}

std::vector<const Json*> BVHistoryIndex::invoicesBetween(double start, double end) const
{
    return between(invoices_, start, end, false);
}

std::vector<const Json*> BVHistoryIndex::receiptsBetween(double start, double end) const
{
    return between(receipts_, start, end, true);
}

std::vector<std::pair<double, const Json*>> BVHistoryIndex::datedReceiptsBetween(double start,
                                                                                 double end) const
{
    const std::vector<Dated> dates = slice(receipts_, start, end, true);
    std::vector<std::pair<double, const Json*>> receipts;
    receipts.reserve(dates.size());
    for (const Dated& d : dates)
        receipts.emplace_back(d.ts, d.record);
    return receipts;
}

const Json* BVHistoryIndex::invoiceWithId(const std::string& id) const
{
    auto it = invoiceById_.find(id);
    return it == invoiceById_.end() ? nullptr : it->second;
}

namespace {
// The comma expression runs the call while this file's statics are initialised, ahead of need, and
// the bool exists only to make that happen.
[[maybe_unused]] const bool historyIndexCacheMade = (listsIndexCacheOf<BVHistoryIndex>(), true);
} // namespace

std::shared_ptr<const BVHistoryIndex> BVHistoryIndex::ofStore() { return listsIndexCacheOf<BVHistoryIndex>().ofStore(); }
