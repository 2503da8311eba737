/*
 * Converts between seconds since the epoch and local calendar fields, and does calendar
 * arithmetic, parsing and formatting on top. The day, month and year functions split a time with
 * localParts, change the fields and rebuild it with makeLocalDate, so they follow the local clock
 * even where a day is not 24 hours long. Fractions of a second are lost in the split; addDays and
 * addMonths add them back.
 */
#include "Dates.h"

#include "RunLoop.h"
#include "Text.h"

#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <limits>

namespace {
// The process may change TZ between calls (tests do); tzset re-reads it.
std::tm localTm(double ts)
{
    // Converting a NaN or an infinity to time_t is undefined, so these become the epoch.
    if (!std::isfinite(ts)) ts = 0;
    const double limit = 1e15; // far beyond any date the app shows, well inside time_t
    // Rounds down, not towards zero: -0.5 belongs to second -1, which matches fraction below.
    time_t t = static_cast<time_t>(std::floor(std::clamp(ts, -limit, limit)));
    tzset();
    std::tm out{};
    if (!localtime_r(&t, &out)) out = std::tm{};
    return out;
}

double fraction(double ts)
{
    // Never negative for a finite time: -0.25 gives 0.75, which added to the floor of -1 restores
    // the value.
    return std::isfinite(ts) ? ts - std::floor(ts) : 0;
}

// width counts digits without the sign, so -5 at width 3 gives "-005". Longer numbers are not cut.
void appendPadded(std::string& out, long long value, std::size_t width)
{
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (value < 0) out += '-';
    if (digits.size() < width) out.append(width - digits.size(), '0');
    out += digits;
}
} // namespace

double systemNowSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double nowSeconds()
{
    return RunLoop::main().now();
}

DateParts localParts(double ts)
{
    std::tm tm = localTm(ts);
    DateParts p;
    p.year = tm.tm_year + 1900;
    p.month = tm.tm_mon + 1;
    p.day = tm.tm_mday;
    p.hour = tm.tm_hour;
    p.minute = tm.tm_min;
    p.second = tm.tm_sec;
    p.weekday = tm.tm_wday;
    return p;
}

int daysInMonth(int year, int month)
{
    static constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // month must be 1 to 12, as it indexes the table. 2000 is a leap year, 1900 is not.
    return month == 2 && leap ? 29 : days[static_cast<std::size_t>(month - 1)];
}

double makeLocalDate(int year, int month, int day, int hour, int minute, int second)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // Lets mktime work out whether summer time applies on that date. It also carries fields beyond
    // their range into the next unit, which addDays relies on: 31 January plus 1 is passed as day
    // 32 and becomes 1 February.
    tm.tm_isdst = -1;
    return static_cast<double>(mktime(&tm)); // mktime reads TZ itself, as if by tzset
}

double startOfDay(double ts)
{
    DateParts p = localParts(ts);
    return makeLocalDate(p.year, p.month, p.day);
}

double startOfMonth(double ts)
{
    DateParts p = localParts(ts);
    return makeLocalDate(p.year, p.month, 1);
}

double startOfYear(double ts)
{
    DateParts p = localParts(ts);
    return makeLocalDate(p.year, 1, 1);
}

double addDays(double ts, int days)
{
    DateParts p = localParts(ts);
    return makeLocalDate(p.year, p.month, p.day + days, p.hour, p.minute, p.second) + fraction(ts);
}

double addMonths(double ts, int months)
{
    DateParts p = localParts(ts);
    // Counts months from year 0, so that carrying over years is one division. 31 January 2024 plus
    // 1 gives 24289, hence year 2024 and month 2.
    long long index = static_cast<long long>(p.year) * 12 + (p.month - 1) + months;
    // Rounds down for negative indexes too, since plain division would round towards zero: -1
    // gives year -1 and month 12.
    long long year = index >= 0 ? index / 12 : -((-index + 11) / 12);
    int month = static_cast<int>(index - year * 12) + 1;
    // Without this limit mktime would carry 31 February into March. Here it becomes the 29th in
    // 2024, so going a month forward and back may not return to the same day.
    int day = std::min(p.day, daysInMonth(static_cast<int>(year), month));
    return makeLocalDate(static_cast<int>(year), month, day, p.hour, p.minute, p.second) + fraction(ts);
}

std::optional<DateParts> parseDayMonthYear(std::string_view text)
{
    // One field of digits, at most maxDigits long, ended by the separator or the text's end.
    std::size_t at = 0;
    // Each call continues at the shared position, so the fields must be read in the order day,
    // month, year. The digit limit also keeps value from overflowing.
    auto field = [&](std::size_t minDigits, std::size_t maxDigits, bool last) -> std::optional<int> {
        int value = 0;
        std::size_t digits = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            if (++digits > maxDigits) return std::nullopt;
            value = value * 10 + (text[at] - '0');
            ++at;
        }
        if (digits < minDigits) return std::nullopt;
        if (last) return at == text.size() ? std::optional<int>(value) : std::nullopt;
        if (at >= text.size() || text[at] != '/') return std::nullopt;
        ++at;
        return value;
    };
    const auto day = field(1, 2, false);
    if (!day) return std::nullopt;
    const auto month = field(1, 2, false);
    if (!month) return std::nullopt;
    const auto year = field(4, 4, true);
    // The month is checked before daysInMonth uses it as an index. "5/3/2024" passes, "29/2/2023"
    // and "5/3/24" do not.
    if (!year || *month < 1 || *month > 12 || *day < 1 || *day > daysInMonth(*year, *month)) return std::nullopt;
    DateParts parts;
    parts.year = *year;
    parts.month = *month;
    parts.day = *day;
    return parts;
}

std::string vietnameseWeekday(int weekday)
{
    // The locale's own names, read once: ICU numbers the days from 1 (Sunday).
    static const std::array<std::string, 7> names = [] {
        std::array<std::string, 7> out;
        UErrorCode status = U_ZERO_ERROR;
        const icu::DateFormatSymbols symbols(icu::Locale("vi", "VN"), status);
        int32_t count = 0;
        const icu::UnicodeString* days =
            symbols.getWeekdays(count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::WIDE);
        // If ICU fails, the seven names stay empty for the life of the process.
        if (U_FAILURE(status) || days == nullptr) return out;
        for (int32_t i = 1; i < count && i <= 7; ++i) days[i].toUTF8String(out[static_cast<std::size_t>(i - 1)]);
        return out;
    }();
    // Brings any number into 0 to 6, negative ones too: -1 gives 6, Saturday. 0 is Sunday, as in
    // tm_wday.
    return names[static_cast<std::size_t>(((weekday % 7) + 7) % 7)];
}

std::string weekdayDateHeading(double ts)
{
    return upperCaseFirstCharacter(formatDate(ts, "EEEE, dd/MM/yyyy"));
}

// Reads the pattern as runs of one repeated character, the run length being the minimum number of
// digits: "dd/MM/yyyy" gives "05/03/2024". Months are always numbers, so "MMM" gives "003". There
// is no quoting, so a field letter can't be used as plain text.
std::string formatDate(double ts, std::string_view pattern)
{
    const DateParts p = localParts(ts);
    std::string out;
    std::size_t i = 0;
    while (i < pattern.size()) {
        char c = pattern[i];
        std::size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c) ++run;
        switch (c) {
        case 'y':
            // Only exactly two letters shorten the year (2024 becomes "24"); any other count
            // writes it whole.
            if (run == 2) appendPadded(out, p.year % 100, 2);
            else appendPadded(out, p.year, run);
            break;
        case 'M': appendPadded(out, p.month, run); break;
        case 'd': appendPadded(out, p.day, run); break;
        case 'H': appendPadded(out, p.hour, run); break;
        case 'm': appendPadded(out, p.minute, run); break;
        case 's': appendPadded(out, p.second, run); break;
        case 'E':
            // Fewer than four letters are copied out as they stand, since only the full weekday
            // name is supported.
            if (run >= 4) out += vietnameseWeekday(p.weekday);
            else out.append(run, c);
            break;
        default: out.append(run, c); break;
        }
        i += run;
    }
    return out;
}
