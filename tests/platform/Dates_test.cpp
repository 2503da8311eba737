/*
 * Pins the local calendar arithmetic and formatting of times held as seconds since 1970, and the
 * parsing of typed day/month/year text. The fixture sets the process's time zone to Vietnam before
 * each of its cases and restores it afterwards, so the expected values do not depend on the
 * machine. Many expectations are themselves built with makeLocalDate, which the first case ties to
 * absolute numbers. The parsing case uses no zone and stands outside the fixture.
 */
#include "Dates.h"
#include "TestEnvironment.h"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {
// Runs with the time zone a case names and puts the process's back afterwards.
class DatesTest : public KavoliTest {
protected:
    // Empty when TZ was not set at all, in which case TearDown removes the variable instead of
    // setting it to an empty string.
    std::optional<std::string> savedTz;
    void SetUp() override
    {
        KavoliTest::SetUp();
        if (const char* tz = std::getenv("TZ")) savedTz = tz;
        useTz("Asia/Ho_Chi_Minh");
    }
    void TearDown() override
    {
        if (savedTz) setenv("TZ", savedTz->c_str(), 1);
        else unsetenv("TZ");
        // Makes the C library reread TZ now, so that later tests do not run with a cached Vietnam
        // zone.
        tzset();
        KavoliTest::TearDown();
    }
    // Changes only the variable and does not call tzset, so the date functions have to notice the
    // new zone themselves.
    static void useTz(const char* tz) { setenv("TZ", tz, 1); }
};
} // namespace

TEST_F(DatesTest, VietnamWasUtcPlusEightIn1970AndPlusSevenLater)
{
    // Midnight at UTC+8 comes eight hours before the epoch, so a valid result can be negative.
    EXPECT_EQ(makeLocalDate(1970, 1, 1), -8 * 3600);
    EXPECT_EQ(makeLocalDate(2024, 3, 15, 9, 30), 1710469800); // 02:30 UTC
    EXPECT_EQ(formatDate(0, "dd/MM/yyyy HH:mm"), "01/01/1970 08:00");
    EXPECT_EQ(formatDate(1710469800, "dd/MM/yyyy HH:mm"), "15/03/2024 09:30");
}

TEST_F(DatesTest, FollowsATimeZoneChangeOfTheProcess)
{
    const double ts = 1710469800; // 09:30 in Vietnam
    EXPECT_EQ(formatDate(ts, "HH:mm"), "09:30");
    useTz("UTC");
    EXPECT_EQ(formatDate(ts, "HH:mm"), "02:30");
    // 02:30 is 9000 seconds into the UTC day, and 1710469800 - 9000 = 1710460800. The Vietnamese
    // day would start at another instant.
    EXPECT_EQ(startOfDay(ts), 1710460800);
    useTz("America/New_York");
    // New York is on summer time, UTC-4, by mid-March, so 02:30 UTC falls on the previous evening.
    EXPECT_EQ(formatDate(ts, "dd/MM HH:mm"), "14/03 22:30");
}

TEST_F(DatesTest, Patterns)
{
    const double ts = makeLocalDate(2024, 3, 5, 7, 8, 9) + 0.99; // a Tuesday
    const std::pair<const char*, const char*> cases[] = {
        {"dd/MM/yyyy", "05/03/2024"},
        {"dd/MM/yy", "05/03/24"},
        {"dd/MM", "05/03"},
        {"HH:mm", "07:08"},
        {"yyyyMMdd-HHmm", "20240305-0708"},
        {"yyyyMMdd-HHmmss", "20240305-070809"}, // seconds floored, not rounded to 10
        {"MM/yyyy", "03/2024"},
        {"EEEE", "Thứ Ba"},
        {"EEEE, dd/MM/yyyy", "Thứ Ba, 05/03/2024"},
        {"", ""},
    };
    for (const auto& [pattern, text] : cases) EXPECT_EQ(formatDate(ts, pattern), text) << pattern;
}

TEST_F(DatesTest, WeekdayNamesAreTheLocales)
{
    const char* names[] = {"Chủ Nhật", "Thứ Hai", "Thứ Ba", "Thứ Tư", "Thứ Năm", "Thứ Sáu", "Thứ Bảy"};
    // Index 0 is Sunday, so the week has to start from one: 3 March 2024.
    const double sunday = makeLocalDate(2024, 3, 3, 12);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(vietnameseWeekday(i), names[i]);
        EXPECT_EQ(formatDate(addDays(sunday, i), "EEEE"), names[i]);
        EXPECT_EQ(localParts(addDays(sunday, i)).weekday, i);
    }
    // Indexes outside 0 to 6 wrap in both directions; a bare % 7 would leave -1 negative and read
    // before the table.
    EXPECT_EQ(vietnameseWeekday(-1), names[6]);
    EXPECT_EQ(vietnameseWeekday(7), names[0]);
}

TEST_F(DatesTest, DayHeadingStartsWithACapital)
{
    EXPECT_EQ(weekdayDateHeading(makeLocalDate(2026, 10, 21, 15)), "Thứ Tư, 21/10/2026");
    EXPECT_EQ(weekdayDateHeading(makeLocalDate(2026, 5, 3)), "Chủ Nhật, 03/05/2026");
}

TEST_F(DatesTest, StartsOfDayMonthAndYear)
{
    // Half a second before midnight: rounding up instead of flooring would give 20 July.
    const double ts = makeLocalDate(2024, 7, 19, 23, 59, 59) + 0.5;
    EXPECT_EQ(startOfDay(ts), makeLocalDate(2024, 7, 19));
    EXPECT_EQ(startOfMonth(ts), makeLocalDate(2024, 7, 1));
    EXPECT_EQ(startOfYear(ts), makeLocalDate(2024, 1, 1));
    // The first hours of a day are still that day, although UTC is on the day before.
    const double early = makeLocalDate(2024, 7, 19, 1);
    EXPECT_EQ(startOfDay(early), makeLocalDate(2024, 7, 19));
}

TEST_F(DatesTest, AddingDaysAndMonths)
{
    struct Case {
        int y, m, d, months, ey, em, ed;
    };
    // A day the target month lacks becomes that month's last day: 31 January 2024 plus one month
    // is 29 February, not 2 March. Going back 17 months from May 2024 crosses two year boundaries
    // and ends in December 2022.
    const Case monthCases[] = {
        {2024, 1, 31, 1, 2024, 2, 29}, {2023, 1, 31, 1, 2023, 2, 28}, {2024, 3, 31, -1, 2024, 2, 29},
        {2024, 12, 15, 1, 2025, 1, 15}, {2024, 1, 15, -1, 2023, 12, 15}, {2024, 5, 10, -17, 2022, 12, 10},
        {2024, 5, 31, 12, 2025, 5, 31},
    };
    for (const auto& c : monthCases) {
        SCOPED_TRACE(std::to_string(c.y) + "-" + std::to_string(c.m) + "-" + std::to_string(c.d) + " + " +
                     std::to_string(c.months));
        // The 14:05 checks that the time of day survives the shift.
        double r = addMonths(makeLocalDate(c.y, c.m, c.d, 14, 5), c.months);
        EXPECT_EQ(r, makeLocalDate(c.ey, c.em, c.ed, 14, 5));
    }
    // A quarter second is exact in binary, so the fraction can be compared for equality.
    const double ts = makeLocalDate(2024, 2, 28, 10) + 0.25;
    EXPECT_EQ(addDays(ts, 1), makeLocalDate(2024, 2, 29, 10) + 0.25);
    EXPECT_EQ(addDays(ts, 2), makeLocalDate(2024, 3, 1, 10) + 0.25);
    // 28 days back reach 31 January, and 31 more reach 31 December.
    EXPECT_EQ(addDays(ts, -59), makeLocalDate(2023, 12, 31, 10) + 0.25);
}

TEST_F(DatesTest, AddingDaysKeepsTheWallClockAcrossAZoneChange)
{
    // 1975-06-13: Vietnam moved from UTC+8 to UTC+7, so that calendar day lasted 25 hours.
    const double before = makeLocalDate(1975, 6, 12, 9);
    const double after = addDays(before, 2);
    EXPECT_EQ(formatDate(after, "dd/MM/yyyy HH:mm"), "14/06/1975 09:00");
    // Adding a flat 48 hours would give 08:00 on the 14th; keeping 09:00 takes the extra hour.
    EXPECT_EQ(after - before, 2 * 86400 + 3600);
}

TEST_F(DatesTest, OutOfRangePartsNormalise)
{
    // Month 13 rolls into the next January, day 0 is the last day of the month before, and hour 24
    // is the next midnight.
    EXPECT_EQ(makeLocalDate(2024, 13, 1), makeLocalDate(2025, 1, 1));
    EXPECT_EQ(makeLocalDate(2024, 3, 0), makeLocalDate(2024, 2, 29));
    EXPECT_EQ(makeLocalDate(2024, 1, 1, 24), makeLocalDate(2024, 1, 2));
}

TEST_F(DatesTest, NowFollowsTheMainLoopClock)
{
    loop().setNow(1000);
    EXPECT_EQ(nowSeconds(), 1000);
    loop().advance(30);
    EXPECT_EQ(nowSeconds(), 1030);
    // The system clock ignores the loop's set time; 1.6e9 lies in September 2020, far above the
    // 1030 just set.
    EXPECT_GT(systemNowSeconds(), 1.6e9);
}

TEST(DayMonthYear, ReadsOnlyRealDaysInItsOneShape)
{
    struct Case {
        const char* text;
        int day, month, year; // 0: refused
    };
    // Day and month take one or two digits, the year exactly four, with nothing before or after.
    // Impossible days are refused, not rolled over as makeLocalDate does: 31/02/2026 gives no
    // result, while 29/02/2028 passes because 2028 is a leap year.
    const Case cases[] = {
        {"30/10/2026", 30, 10, 2026}, {"5/1/2026", 5, 1, 2026},  {"05/01/2026", 5, 1, 2026},
        {"29/02/2028", 29, 2, 2028},  {"31/12/1999", 31, 12, 1999},
        {"31/02/2026", 0, 0, 0},      {"29/02/2026", 0, 0, 0},   {"30/10/26", 0, 0, 0},
        {"0/10/2026", 0, 0, 0},       {"12/13/2026", 0, 0, 0},   {"12/0/2026", 0, 0, 0},
        {"005/10/2026", 0, 0, 0},     {"30/10/20266", 0, 0, 0},  {" 30/10/2026", 0, 0, 0},
        {"30/10/2026 ", 0, 0, 0},     {"30-10-2026", 0, 0, 0},   {"30/10/2026/1", 0, 0, 0},
        {"", 0, 0, 0},                {"ab/cd/efgh", 0, 0, 0},   {"30//2026", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parts = parseDayMonthYear(c.text);
        if (c.day == 0) {
            EXPECT_FALSE(parts.has_value());
            // Moves on before the checks below, which would read an empty result.
            continue;
        }
        ASSERT_TRUE(parts.has_value());
        EXPECT_EQ(parts->day, c.day);
        EXPECT_EQ(parts->month, c.month);
        EXPECT_EQ(parts->year, c.year);
    }
}
