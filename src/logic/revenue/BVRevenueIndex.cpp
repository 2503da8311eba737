#include "BVRevenueIndex.h"

#include "BVStore.h"
#include "BVStoreDocument.h"

#include <algorithm>
#include <mutex>
#include <utility>

BVRevenueIndex::BVRevenueIndex(const Json& invoices, const Json& revenues) : dates_(invoices, revenues)
{
    if (invoices.is_array()) {
        for (const Json& invoice : invoices) { // stored order: the last of an id wins
            if (!invoice.is_object()) continue;
            latestDate_ = std::max(latestDate_, numberForKey(invoice, "ts"));
            const Json* id = valueForKey(invoice, "id");
            if (id == nullptr || id->is_null()) continue;
            if (id->is_string())
                lastByTextId_[id->get<std::string>()] = &invoice;
            else
                lastByOtherId_[id->dump()] = &invoice;
        }
    }
    if (revenues.is_array()) {
        for (const Json& receipt : revenues) {
            if (!receipt.is_object()) continue;
            latestDate_ = std::max(latestDate_, numberForKey(receipt, "ts"));
            if (auto link = stringForKey(receipt, "linkedInvoiceId")) linkedIds_.insert(std::move(*link));
        }
    }
}

bool BVRevenueIndex::isMapValue(const Json& invoice) const
{
    const Json* id = valueForKey(invoice, "id");
    if (id == nullptr || id->is_null()) return true; // keyed by itself
    if (id->is_string()) return mappedInvoiceWithId(id->get_ref<const std::string&>()) == &invoice;
    auto it = lastByOtherId_.find(id->dump());
    return it != lastByOtherId_.end() && it->second == &invoice;
}

const Json* BVRevenueIndex::mappedInvoiceWithId(const std::string& id) const
{
    auto it = lastByTextId_.find(id);
    return it == lastByTextId_.end() ? nullptr : it->second;
}

bool BVRevenueIndex::isLinked(const Json& invoice) const
{
    const Json* id = valueForKey(invoice, "id");
    return id != nullptr && id->is_string() && linkedIds_.count(id->get_ref<const std::string&>()) != 0;
}

namespace {

// As the history's index: made again only when the store hands out new lists, made on the worker
// that parsed a changed file, and let go of before a write.
struct Cached {
    std::shared_ptr<const Json> invoices, revenues;
    std::shared_ptr<const BVRevenueIndex> index;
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
             made.index = std::make_shared<const BVRevenueIndex>(*made.invoices, *made.revenues);
             const std::lock_guard lock(cacheMutex());
             std::swap(cached(), made); // the old index goes with made, on this worker
         }});
    return true;
}();

} // namespace

std::shared_ptr<const BVRevenueIndex> BVRevenueIndex::ofStore()
{
    std::shared_ptr<const Json> invoices = BVStore::invoicesView();
    std::shared_ptr<const Json> revenues = BVStore::revenuesView();
    bvstore::awaitPreparedCaches(); // the index of a new parse may be in the making on a worker
    const std::lock_guard lock(cacheMutex());
    Cached& c = cached();
    if (!c.index || c.invoices != invoices || c.revenues != revenues) {
        // The old lists go now, not after the new index is built, and are freed off the main thread.
        bvstore::releaseOffMainThread(std::make_shared<Cached>(std::exchange(c, {})));
        auto index = std::make_shared<const BVRevenueIndex>(*invoices, *revenues);
        c = {std::move(invoices), std::move(revenues), std::move(index)};
    }
    // The caller's copy keeps the lists alive too.
    auto holder = std::make_shared<Cached>(c);
    return std::shared_ptr<const BVRevenueIndex>(holder, holder->index.get());
}
