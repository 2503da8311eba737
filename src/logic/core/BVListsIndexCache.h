#pragma once
// The cache of an index made from the store's two record lists (the history's, the revenue's):
// made again only when the store hands out new lists, made on the worker that parsed a changed
// file, and let go of before a write so that the write can take the parse over instead of
// copying it. Index is constructed from (const Json& invoices, const Json& revenues).

#include "BVStore.h"
#include "BVStoreDocument.h"

#include <memory>
#include <mutex>
#include <utility>

template <class Index> class BVListsIndexCache {
public:
    BVListsIndexCache()
    {
        bvstore::registerDerivedCache(
            {[this]() -> std::shared_ptr<const void> {
                 const std::lock_guard lock(mutex_);
                 cached_.invoices.reset();
                 cached_.revenues.reset();
                 return std::exchange(cached_.index, nullptr);
             },
             [this](const std::shared_ptr<const Json>& document) {
                 Cached made{bvstore::listOf(document, bvstore::kInvoicesKey),
                             bvstore::listOf(document, bvstore::kRevenuesKey), nullptr};
                 made.index = std::make_shared<const Index>(*made.invoices, *made.revenues);
                 const std::lock_guard lock(mutex_);
                 std::swap(cached_, made); // the old index goes with made, on this worker
             }});
    }

    // The index of the lists as the data file holds them now. It keeps those lists alive.
    std::shared_ptr<const Index> ofStore()
    {
        std::shared_ptr<const Json> invoices = BVStore::invoicesView();
        std::shared_ptr<const Json> revenues = BVStore::revenuesView();
        bvstore::awaitPreparedCaches(); // the index of a new parse may be in the making on a worker
        const std::lock_guard lock(mutex_);
        Cached& c = cached_;
        if (!c.index || c.invoices != invoices || c.revenues != revenues) {
            // The old lists go now, not after the new index is built, and are freed off the main thread.
            bvstore::releaseOffMainThread(std::make_shared<Cached>(std::exchange(c, {})));
            auto index = std::make_shared<const Index>(*invoices, *revenues);
            c = {std::move(invoices), std::move(revenues), std::move(index)};
        }
        // The caller's copy of the index must keep the lists alive too: share ownership with them.
        auto holder = std::make_shared<Cached>(c);
        return std::shared_ptr<const Index>(holder, holder->index.get());
    }

private:
    // It holds the lists it points into, so equal list pointers mean the same lists.
    struct Cached {
        std::shared_ptr<const Json> invoices;
        std::shared_ptr<const Json> revenues;
        std::shared_ptr<const Index> index;
    };
    std::mutex mutex_;
    Cached cached_;
};

// The one cache of Index. Its user makes it at start-up (a namespace-scope initialiser), so that it
// outlives a worker still making an index when the program ends.
template <class Index> BVListsIndexCache<Index>& listsIndexCacheOf()
{
    static BVListsIndexCache<Index> instance;
    return instance;
}
