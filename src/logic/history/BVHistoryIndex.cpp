#include "BVHistoryIndex.h"

#include "BVStore.h"
#include "BVStoreDocument.h"

#include <algorithm>
#include <mutex>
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
        ++position;
    }
    std::stable_sort(dated.begin(), dated.end(), [](const Dated& a, const Dated& b) { return a.ts < b.ts; });
    return dated;
}

std::vector<const Json*> BVHistoryIndex::between(const std::vector<Dated>& dated, double start, double end,
                                                 bool storedOrder)
{
    auto first = std::lower_bound(dated.begin(), dated.end(), start,
                                  [](const Dated& d, double ts) { return d.ts < ts; });
    auto last =
        std::lower_bound(first, dated.end(), end, [](const Dated& d, double ts) { return d.ts < ts; });
    std::vector<Dated> slice(first, last);
    if (storedOrder) {
        std::sort(slice.begin(), slice.end(),
                  [](const Dated& a, const Dated& b) { return a.position < b.position; });
    }
    std::vector<const Json*> records;
    records.reserve(slice.size());
    for (const Dated& d : slice)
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

const Json* BVHistoryIndex::invoiceWithId(const std::string& id) const
{
    auto it = invoiceById_.find(id);
    return it == invoiceById_.end() ? nullptr : it->second;
}

namespace {

// The index of the store's lists. It holds the lists it points into, so equal list pointers mean
// the same lists.
struct Cached {
    std::shared_ptr<const Json> invoices;
    std::shared_ptr<const Json> revenues;
    std::shared_ptr<const BVHistoryIndex> index;
};

std::mutex& cacheMutex()
{
    static std::mutex instance;
    return instance;
}

Cached& cached()
{
    static Cached instance;
    return instance;
}

// Made on the worker that parsed a changed file; the store asks for the lists back before a write.
[[maybe_unused]] const bool registered = [] {
    // Made now, so that they outlive a worker still making an index when the program ends.
    cacheMutex();
    cached();
    bvstore::registerDerivedCache(
        {[]() -> std::shared_ptr<const void> {
             const std::lock_guard lock(cacheMutex());
             Cached& c = cached();
             c.invoices.reset();
             c.revenues.reset();
             return std::exchange(c.index, nullptr);
         },
         [](const std::shared_ptr<const Json>& document) {
             Cached made{bvstore::listOf(document, bvstore::kInvoicesKey),
                         bvstore::listOf(document, bvstore::kRevenuesKey), nullptr};
             made.index = std::make_shared<const BVHistoryIndex>(*made.invoices, *made.revenues);
             const std::lock_guard lock(cacheMutex());
             std::swap(cached(), made); // the old index goes with made, on this worker
         }});
    return true;
}();

} // namespace

std::shared_ptr<const BVHistoryIndex> BVHistoryIndex::ofStore()
{
    std::shared_ptr<const Json> invoices = BVStore::invoicesView();
    std::shared_ptr<const Json> revenues = BVStore::revenuesView();
    bvstore::awaitPreparedCaches(); // the index of a new parse may be in the making on a worker
    const std::lock_guard lock(cacheMutex());
    Cached& c = cached();
    if (!c.index || c.invoices != invoices || c.revenues != revenues) {
        // The old lists go now, not after the new index is built, and are freed off the main thread.
        bvstore::releaseOffMainThread(std::make_shared<Cached>(std::exchange(c, {})));
        auto index = std::make_shared<const BVHistoryIndex>(*invoices, *revenues);
        c = {std::move(invoices), std::move(revenues), std::move(index)};
    }
    // The caller's copy of the index must keep the lists alive too: share ownership with them.
    auto holder = std::make_shared<Cached>(c);
    return std::shared_ptr<const BVHistoryIndex>(holder, holder->index.get());
}
