#pragma once
// The record lists a document is compared and merged by, each with what tells its records apart,
// and an index of a list's records by content for the records no key tells apart. Used by the
// sync gate (what a replacement would lose) and the merge. Safe on any thread.

#include "Json.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// A record's key in its list; none for a record without a usable key.
using BVKeyOf = std::function<std::optional<std::string>(const Json&)>;

struct BVKeyedList {
    const char* name;
    BVKeyOf keyOf;
};

// invoices and revenues by "id", biHistory by "biId", the two saved-house lists by normalized name.
const std::vector<BVKeyedList>& BVKeyedLists();

// Whether a list holds a record equal to a given one; the index is made on the first question.
class BVContentIndex {
  public:
    // list must outlive the index; anything but an array holds nothing.
    explicit BVContentIndex(const Json& list) : list_(list) {}
    bool holds(const Json& record);

  private:
    const Json& list_;
    bool made_ = false;
    std::unordered_multimap<std::size_t, const Json*> byHash_;
};
