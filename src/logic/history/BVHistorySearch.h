#pragma once
// The history's search rules. Every comparison is a substring search blind to case and diacritics
// ("nha dau" finds "Nhà Dầu"); an empty query matches everything.

#include "Json.h"

#include <string>

// A query folded once, to be matched against the many records of a month.
class BVHistorySearch {
  public:
    explicit BVHistorySearch(const std::string& query);

    // An invoice matches by, in order: its invoice number; its "ts" as "dd/MM/yyyy", "dd/MM/yy",
    // "dd/MM" or "HH:mm" in local time (so "21/10" finds the invoices of 21 October); the name of
    // one of its loading-house rows.
    bool matchesInvoice(const Json& invoice) const;
    // A house debt line matches by its "name", else by its "invoiceNumber". Dates are not searched.
    bool matchesHouseLine(const Json& line) const;

  private:
    std::string needle_; // the folded query
};

// The same for a single record.
bool invoiceMatchesSearch(const Json& invoice, const std::string& query);
bool houseLineMatchesSearch(const Json& line, const std::string& query);
