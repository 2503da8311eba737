/*
 * Groups entries by local day in one pass; the const overload copies its list and hands it to the
 * moving one.
 */
#include "BVDaySection.h"

#include "Dates.h"

#include <unordered_map>

std::vector<DaySection> groupByDay(const Json& entries)
{
    return groupByDay(Json(entries));
}

std::vector<DaySection> groupByDay(Json&& entries)
{
    std::vector<DaySection> sections;
    if (!entries.is_array()) return sections;
    std::unordered_map<double, std::size_t> indexOfDay;
    for (Json& entry : entries) {
        const double day = startOfDay(numberForKey(entry, "ts"));
        // try_emplace records the index the new section will get, so a day that returns later
        // still finds its section.
        auto [it, added] = indexOfDay.try_emplace(day, sections.size());
        if (added) sections.push_back(DaySection{day, Json::array()});
        sections[it->second].items.push_back(std::move(entry));
    }
    return sections;
}
