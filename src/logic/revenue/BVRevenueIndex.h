#pragma once
// What the revenue list and the reports look up across the whole store, made once per version of
// the stored lists: the history's date index (dates, and invoices by id, the first of an id
// winning), the invoice map of the revenue list (the last invoice of an id winning), the ids that
// receipts link, and the latest date of any record.

#include "BVHistoryIndex.h"
#include "Json.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

class BVRevenueIndex {
  public:
    // Points into invoices and revenues, which must outlive the index.
    BVRevenueIndex(const Json& invoices, const Json& revenues);
    // The index of the store's lists as the data file holds them now; keeps the lists alive.
    static std::shared_ptr<const BVRevenueIndex> ofStore();

    const BVHistoryIndex& dates() const { return dates_; }
    // The invoice map's value for the invoice's "id": the last stored invoice with that id. An
    // invoice without an "id" stands for itself.
    bool isMapValue(const Json& invoice) const;
    // The last stored invoice whose "id" is the text id, or null.
    const Json* mappedInvoiceWithId(const std::string& id) const;
    // True when a receipt (of any date) links the invoice's "id".
    bool isLinked(const Json& invoice) const;
    // The latest "ts" of any stored receipt or invoice; 0 without records.
    double latestDate() const { return latestDate_; }

  private:
    BVHistoryIndex dates_;
    std::unordered_map<std::string, const Json*> lastByTextId_;
    std::unordered_map<std::string, const Json*> lastByOtherId_; // non-text ids, by their encoding
    std::unordered_set<std::string> linkedIds_;
    double latestDate_ = 0;
};
