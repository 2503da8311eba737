// Grouping by day keeps the order in which the days first appear.
#include "BVDaySection.h"
#include "Dates.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

class DaySectionTest : public KavoliTest {};

TEST_F(DaySectionTest, DaysStandInFirstAppearanceOrderAndEntriesKeepTheirOrder)
{
    // The days run 3 May, 1 May, 3 May, 1 May, with times at both edges of 1 May, so entries 1 and
    // 3 form the first section and entries 2 and 4 the second. Sorting the sections by date would
    // put 1 May first and fail.
    const Json lines = Json::array({Json{{"k", 1}, {"ts", makeLocalDate(2026, 5, 3, 9, 0)}},
                                    Json{{"k", 2}, {"ts", makeLocalDate(2026, 5, 1, 23, 59)}},
                                    Json{{"k", 3}, {"ts", makeLocalDate(2026, 5, 3, 0, 0)}},
                                    Json{{"k", 4}, {"ts", makeLocalDate(2026, 5, 1, 0, 0)}}});
    const std::vector<DaySection> sections = groupByDay(lines);
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].day, makeLocalDate(2026, 5, 3));
    EXPECT_EQ(sections[0].items, Json::array({lines[0], lines[2]}));
    EXPECT_EQ(sections[1].day, makeLocalDate(2026, 5, 1));
    EXPECT_EQ(sections[1].items, Json::array({lines[1], lines[3]}));
}

TEST_F(DaySectionTest, LocalMidnightSplitsDaysAndMissingTimesReadZero)
{
    // 17:00 UTC is midnight at UTC+7: the two entries are a second apart but on two days.
    const double midnight = makeLocalDate(2026, 1, 2);
    // The entry at midnight - 1 falls at 23:59:59 on 1 January and gets its own section; the empty
    // object has no ts, reads 0 and lands on the day that holds the epoch.
    const std::vector<DaySection> sections =
        groupByDay(Json::array({Json{{"ts", midnight - 1}}, Json{{"ts", midnight}}, Json::object()}));
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].day, makeLocalDate(2026, 1, 1));
    EXPECT_EQ(sections[1].day, midnight);
    EXPECT_EQ(sections[2].day, startOfDay(0));
    // A value that is not an array gives no sections.
    EXPECT_TRUE(groupByDay(Json("not a list")).empty());
}

} // namespace
