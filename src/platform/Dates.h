#pragma once
// Local-time helpers on the process time zone (TZ). A date is seconds since 1970 as a double.

#include <optional>
#include <string>
#include <string_view>

struct DateParts {
    int year = 1970, month = 1, day = 1; // month 1..12
    int hour = 0, minute = 0, second = 0;
    int weekday = 0; // 0 Sunday .. 6 Saturday
};

// The main run loop's clock: the system clock in the app, the virtual clock under a ManualRunLoop.
double nowSeconds();
// The system clock, whatever loop is installed.
double systemNowSeconds();
DateParts localParts(double ts);
// Local time of the given parts; out-of-range parts normalise (month 13 is January next year).
double makeLocalDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// The number of days of a month (1..12) in the Gregorian calendar.
int daysInMonth(int year, int month);

double startOfDay(double ts);
double startOfMonth(double ts);
double startOfYear(double ts);
double addDays(double ts, int days);     // same wall-clock time, n calendar days later
double addMonths(double ts, int months); // day clamped to the target month's length

// Formats with the patterns the app uses: "dd/MM/yyyy", "dd/MM/yy", "dd/MM", "HH:mm",
// "yyyyMMdd-HHmm", "MM/yyyy", "yyyyMMdd-HHmmss", and "EEEE" (Vietnamese weekday name)
// alone or inside a pattern. Seconds are floored.
std::string formatDate(double ts, std::string_view pattern);
// Reads a day typed "d/M/yyyy": one or two digits for the day and the month, four for the year,
// nothing else around them, and a real calendar day (no 31/02). nullopt otherwise.
std::optional<DateParts> parseDayMonthYear(std::string_view text);
// The weekday's name in the locale vi_VN ("EEEE"), weekday 0 Sunday .. 6 Saturday.
std::string vietnameseWeekday(int weekday);
// The heading of a day in the grouped lists: "EEEE, dd/MM/yyyy", its first character upper-cased.
std::string weekdayDateHeading(double ts);
