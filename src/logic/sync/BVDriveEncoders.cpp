/*
 * Puts bytes, text and dates into the forms that sign-in and Drive requests carry, and checks or
 * escapes values bound for an address or a query. Random bytes and hashes pass through the one
 * base64url routine, and form bodies are built on the percent-encoder. Apart from the replaceable
 * random source and a constant lookup table, nothing is kept between calls.
 */
#include "BVDriveEncoders.h"

#include "Crypto.h"
#include "Uuid.h"

#include <array>
#include <cmath>
#include <ctime>

std::string BVBase64URL(std::string_view bytes)
{
    std::string text = base64Encode(bytes);
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Padding only fills up the last group of four: 16 bytes encode to 24 characters ending in
        // "==", and 22 remain.
        if (c == '=') continue;
        out += c == '+' ? '-' : c == '/' ? '_' : c;
    }
    return out;
}

namespace {

std::function<std::optional<std::string>(std::size_t)>& randomSource()
{
    static std::function<std::optional<std::string>(std::size_t)> source;
    return source;
}

} // namespace

void BVSetRandomSourceForTesting(std::function<std::optional<std::string>(std::size_t)> source)
{
    randomSource() = std::move(source);
}

std::optional<std::string> BVRandomBase64URL(std::size_t n)
{
    auto bytes = randomSource() ? randomSource()(n) : secureRandomBytes(n);
    // A source that returns too few or too many bytes counts as failed, so a caller gets the full
    // length or nothing.
    if (!bytes || bytes->size() != n) return std::nullopt;
    return BVBase64URL(*bytes);
}

std::string BVRandomLabel(std::size_t n)
{
    if (auto random = BVRandomBase64URL(n)) return *random;
    // Only has to differ from the others: the hexadecimal digits of a new UUID stand in.
    std::string uuid;
    for (char c : makeUuid())
        if (c != '-') uuid += c;
    // The length of n bytes in unpadded base64: n = 12 gives 50 / 3 = 16, n = 16 gives 66 / 3 =
    // 22. The 32 digits of a UUID cover n up to 24.
    return uuid.substr(0, (n * 4 + 2) / 3);
}

std::string BVSHA256Base64URL(std::string_view text)
{
    return BVBase64URL(sha256(text));
}

std::string BVURLEncode(std::string_view text)
{
    static const std::array<bool, 256> unreserved = [] {
        std::array<bool, 256> set{};
        for (int c = 0; c < 256; ++c)
            set[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '.' || c == '_' || c == '~';
        return set;
    }();
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // Where char is signed, a byte from 0x80 up would index the table with a negative number.
        // "é" in UTF-8 is C3 A9 and becomes "%C3%A9".
        const auto c = static_cast<unsigned char>(ch);
        if (unreserved[c]) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string BVFormBody(const std::vector<std::pair<std::string, std::string>>& params)
{
    std::string body;
    for (const auto& [key, value] : params) {
        // Even an empty key and value add "=", so the body is empty only before the first pair.
        if (!body.empty()) body += '&';
        body += BVURLEncode(key) + "=" + BVURLEncode(value);
    }
    return body;
}

namespace {

bool digits(std::string_view s, std::size_t at, std::size_t count, int& value)
{
    if (at + count > s.size()) return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        value = value * 10 + (s[i] - '0');
    }
    return true;
}

} // namespace

std::optional<double> BVParseISO8601(const std::optional<std::string>& text)
{
    if (!text) return std::nullopt;
    std::string_view s = *text;
    int year, month, day, hour, minute, second;
    // The length test must stay ahead of s[4] and the later direct reads; digits checks its own
    // bounds.
    if (!digits(s, 0, 4, year) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, month) || s[7] != '-' ||
        !digits(s, 8, 2, day) || (s[10] != 'T' && s[10] != 't') || !digits(s, 11, 2, hour) || s[13] != ':' ||
        !digits(s, 14, 2, minute) || s[16] != ':' || !digits(s, 17, 2, second))
        return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    std::size_t at = 19;
    double fraction = 0;
    if (at < s.size() && s[at] == '.') {
        ++at;
        double scale = 0.1;
        const std::size_t start = at;
        while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
            // ".25" adds 2 * 0.1 and then 5 * 0.01.
            fraction += (s[at] - '0') * scale;
            scale /= 10;
            ++at;
        }
        if (at == start) return std::nullopt;
    }
    if (at >= s.size()) return std::nullopt; // the zone is required
    int offset = 0;
    if (s[at] == 'Z' || s[at] == 'z') {
        ++at;
    } else if (s[at] == '+' || s[at] == '-') {
        int oh, om;
        if (!digits(s, at + 1, 2, oh) || at + 3 >= s.size() || s[at + 3] != ':' || !digits(s, at + 4, 2, om) ||
            oh > 23 || om > 59)
            return std::nullopt;
        // Seconds east of UTC: "+07:00" gives 25200, which is subtracted at the end, so 07:00
        // there becomes 00:00 UTC.
        offset = (oh * 60 + om) * 60 * (s[at] == '-' ? -1 : 1);
        at += 6;
    } else {
        return std::nullopt;
    }
    if (at != s.size()) return std::nullopt;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // timegm reads the fields as UTC and writes them back normalized: 31 February 2023 returns as
    // 3 March, so the changed day gives it away.
    const std::time_t utc = timegm(&tm);
    if (tm.tm_mday != day) return std::nullopt; // 31 February and the like
    return static_cast<double>(utc) - offset + fraction;
}

bool BVIsDriveId(std::string_view id)
{
    // The loop would accept an empty id, and the address would then name the whole files
    // collection.
    if (id.empty()) return false;
    for (char c : id) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

std::string BVDriveQueryLiteral(std::string_view value)
{
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (c == '\\' || c == '\'') out += '\\';
        out += c;
    }
    return out;
}
