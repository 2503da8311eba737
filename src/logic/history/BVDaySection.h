#pragma once
// DaySection: the entries of one calendar day in a grouped list (history rows, costs kept outside
// invoice totals).

#include "Json.h"

#include <vector>

struct DaySection {
    double day = 0;             // start of the local day of the entries' "ts"
    Json items = Json::array(); // the entries of that day, in the order of the grouped list
};

// Groups entries (objects with a "ts" in seconds since 1970; missing reads 0) by their local day in
// one pass: sections stand in the order of each day's first entry, entries keep their order.
std::vector<DaySection> groupByDay(const Json& entries);
// The same, moving the entries into the sections instead of copying them.
std::vector<DaySection> groupByDay(Json&& entries);
