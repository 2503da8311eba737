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
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

namespace {
// A stretch of wall-clock time, in seconds as if in UTC, over which the zone's offset is the same:
// dates inside it need no conversion by the C library. Forgotten whenever the zone is read again.
struct ZoneSpan {
    bool known = false;
    long long wallFrom = 0, wallTo = 0;
    long offset = 0;
};

ZoneSpan& knownSpan()
{
    thread_local ZoneSpan span;
    return span;
}

// The zone is read again only when TZ changes (tests switch it) and, for the system's zone file,
// at most once a second: re-reading it on every conversion cost a file check each time.
void refreshZoneIfChanged()
{
    struct Seen {
        bool known = false;
        bool tzSet = false;
        std::string tz;
        time_t nextCheck = 0;
    };
    thread_local Seen seen;
    const char* tz = std::getenv("TZ");
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    const bool sameTz = seen.known && seen.tzSet == (tz != nullptr) && (tz == nullptr || seen.tz == tz);
    if (sameTz && now.tv_sec < seen.nextCheck) return;
    tzset();
    knownSpan() = ZoneSpan{};
    seen.known = true;
    seen.tzSet = tz != nullptr;
    seen.tz = tz ? tz : "";
    seen.nextCheck = now.tv_sec + 1;
}

std::tm localTm(double ts)
{
    if (!std::isfinite(ts)) ts = 0;
    const double limit = 1e15; // far beyond any date the app shows, well inside time_t
    time_t t = static_cast<time_t>(std::floor(std::clamp(ts, -limit, limit)));
    refreshZoneIfChanged();
    std::tm out{};
    if (!localtime_r(&t, &out)) out = std::tm{};
    return out;
}

// Days from 1970-01-01 to the first of a month of the proleptic Gregorian calendar.
long long daysToMonthStart(long long year, int month)
{
    year -= month <= 2;
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const long long yearOfEra = year - era * 400;
    const long long dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5;
    return era * 146097 + yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear - 719468;
}

std::optional<long> utcOffsetAt(time_t t)
{
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return std::nullopt;
    return tm.tm_gmtoff;
}

// The instant of a local wall-clock time when the zone's offset is the same for a day on either
// side (no change of offset can make the time missing or twice); nothing near such a change.
std::optional<double> localDateAwayFromOffsetChanges(long long year, int month, int day, int hour, int minute,
                                                     int second)
{
    constexpr long long kLimitYears = 100000; // keeps the arithmetic far inside time_t
    year += (month - 1) >= 0 ? (month - 1) / 12 : -((12 - month) / 12);
    month = ((month - 1) % 12 + 12) % 12 + 1;
    if (year < -kLimitYears || year > kLimitYears) return std::nullopt;
    const long long wall =
        (daysToMonthStart(year, month) + day - 1) * 86400LL + hour * 3600LL + minute * 60LL + second;
    ZoneSpan& span = knownSpan();
    if (span.known && wall >= span.wallFrom && wall <= span.wallTo)
        return static_cast<double>(wall - span.offset);
    const auto guess = utcOffsetAt(static_cast<time_t>(wall));
    if (!guess) return std::nullopt;
    const auto offset = utcOffsetAt(static_cast<time_t>(wall - *guess));
    if (!offset) return std::nullopt;
    const time_t t = static_cast<time_t>(wall - *offset);
    if (utcOffsetAt(t) != offset || utcOffsetAt(t - 86400) != offset || utcOffsetAt(t + 86400) != offset)
        return std::nullopt;
    span = ZoneSpan{true, t - 86400 + *offset, t + 86400 + *offset, *offset};
    return static_cast<double>(t);
}

double fraction(double ts)
{
    return std::isfinite(ts) ? ts - std::floor(ts) : 0;
}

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
    return month == 2 && leap ? 29 : days[static_cast<std::size_t>(month - 1)];
}

double makeLocalDate(int year, int month, int day, int hour, int minute, int second)
{
    refreshZoneIfChanged();
    if (auto t = localDateAwayFromOffsetChanges(year, month, day, hour, minute, second)) return *t;
    // Near a change of offset the C library settles missing and repeated times.
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return static_cast<double>(mktime(&tm));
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
    long long index = static_cast<long long>(p.year) * 12 + (p.month - 1) + months;
    long long year = index >= 0 ? index / 12 : -((-index + 11) / 12);
    int month = static_cast<int>(index - year * 12) + 1;
    int day = std::min(p.day, daysInMonth(static_cast<int>(year), month));
    return makeLocalDate(static_cast<int>(year), month, day, p.hour, p.minute, p.second) + fraction(ts);
}

std::optional<DateParts> parseDayMonthYear(std::string_view text)
{
    // One field of digits, at most maxDigits long, ended by the separator or the text's end.
    std::size_t at = 0;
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
        if (U_FAILURE(status) || days == nullptr) return out;
        for (int32_t i = 1; i < count && i <= 7; ++i)
            days[i].toUTF8String(out[static_cast<std::size_t>(i - 1)]);
        return out;
    }();
    return names[static_cast<std::size_t>(((weekday % 7) + 7) % 7)];
}

std::string weekdayDateHeading(double ts)
{
    return upperCaseFirstCharacter(formatDate(ts, "EEEE, dd/MM/yyyy"));
}

std::string formatDate(double ts, std::string_view pattern)
{
    const DateParts p = localParts(ts);
    std::string out;
    std::size_t i = 0;
    while (i < pattern.size()) {
        char c = pattern[i];
        std::size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c)
            ++run;
        switch (c) {
        case 'y':
            if (run == 2)
                appendPadded(out, p.year % 100, 2);
            else
                appendPadded(out, p.year, run);
            break;
        case 'M':
            appendPadded(out, p.month, run);
            break;
        case 'd':
            appendPadded(out, p.day, run);
            break;
        case 'H':
            appendPadded(out, p.hour, run);
            break;
        case 'm':
            appendPadded(out, p.minute, run);
            break;
        case 's':
            appendPadded(out, p.second, run);
            break;
        case 'E':
            if (run >= 4)
                out += vietnameseWeekday(p.weekday);
            else
                out.append(run, c);
            break;
        default:
            out.append(run, c);
            break;
        }
        i += run;
    }
    return out;
}
