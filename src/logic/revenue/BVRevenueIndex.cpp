/*
 * Reads the stored invoices and receipts once and keeps pointers, linked ids and the latest time,
 * so that later questions are hash lookups instead of scans. The constructor fills everything and
 * the lookups change nothing. ofStore hands out the shared index that the cache holds for the
 * store's lists.
 */
#include "BVRevenueIndex.h"

#include "BVStore.h"
#include "BVListsIndexCache.h"
#include "BVStoreDocument.h"

#include <algorithm>
#include <utility>

BVRevenueIndex::BVRevenueIndex(const Json& invoices, const Json& revenues) : dates_(invoices, revenues)
{
    if (invoices.is_array()) {
        for (const Json& invoice : invoices) { // stored order: the last of an id wins
            if (!invoice.is_object()) continue;
            // Taken before the id check, so that an invoice without an id still counts towards the
            // latest date.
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

// Compares addresses, not contents: the argument must be the stored element itself, since a copy
// of an invoice with an id gives false.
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
// Runs during static initialisation, so the cache is requested at program start and not first by
// ofStore.
[[maybe_unused]] const bool revenueIndexCacheMade = (listsIndexCacheOf<BVRevenueIndex>(), true);
} // namespace

std::shared_ptr<const BVRevenueIndex> BVRevenueIndex::ofStore() { return listsIndexCacheOf<BVRevenueIndex>().ofStore(); }
