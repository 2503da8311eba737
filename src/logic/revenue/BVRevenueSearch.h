#pragma once
// The revenue list's search rules: substring searches blind to case and diacritics ("nha a" finds
// "Nhà A"); an empty query matches everything.

#include "BVHistorySearch.h"
#include "BVRevenueIndex.h"
#include "Json.h"

#include <string>

// A query folded once, to be matched against the many records of a month.
class BVRevenueSearch {
  public:
    explicit BVRevenueSearch(const std::string& query);

    bool empty() const { return needle_.empty(); }
    // A receipt matches by its "note", its "houseName", its "ts" as "dd/MM/yyyy", "dd/MM/yy",
    // "dd/MM" or "HH:mm", or, when it links an invoice of the list's invoice map, by that
    // invoice's number or the name of one of its loading houses.
    bool matchesRecord(const Json& record, const BVRevenueIndex& index) const;
    // An invoice matches as in the history (number, date forms, loading houses) or by its "note".
    bool matchesInvoice(const Json& invoice) const;

  private:
    std::string needle_;
    BVHistorySearch invoiceSearch_;
};
