// Money and quantity texts: grouped digits, full, compact, standard and spreadsheet money, quantities.
#include "bv_core.h"
#include "bv_kernel_text.h"

#include <charconv>

using namespace bv_kernel;

namespace {

// Grouped digits of v ("1.234.567") at out, no NUL; at most 26 bytes.
size_t putGrouped(char* out, uint64_t v)
{
    char digits[20];
    const size_t n = putDigits(digits, v);
    size_t len = 0;
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out[len++] = '.';
        out[len++] = digits[i];
    }
    return len;
}

// "[-]grouped" followed by the unit suffix; at most 27 + suffix bytes, no NUL.
size_t putFullWithSuffix(char* out, double amount, const char* suffix, size_t suffixLen)
{
    const int64_t v = wholeDong(amount);
    char* p = out;
    if (v < 0) *p++ = '-';
    p += putGrouped(p, magnitude(v));
    p = put(p, suffix, suffixLen);
    return static_cast<size_t>(p - out);
}

constexpr char kDongSuffix[] = " \xC4\x91";         // " đ"
constexpr char kExcelDongSuffix[] = "\xE2\x82\xAB"; // "₫"
constexpr char kDong[] = "\xC4\x91";                // "đ"

// Compact text of a magnitude, no NUL; at most 2 × 20 + 6 bytes.
size_t putCompactMagnitude(char* out, uint64_t v)
{
    char* p = out;
    if (v <= 999) {
        p += putDigits(p, v);
        p = put(p, kDong, 2);
    } else if (v < 1000000) {
        const uint64_t k = v / 1000, u = v % 1000;
        p += putDigits(p, k);
        *p++ = 'k';
        if (u > 0 && k < 100) p += putDigits(p, u);
    } else {
        const uint64_t m = v / 1000000, k = (v % 1000000) / 1000, u = v % 1000;
        p += putDigits(p, m);
        p = put(p, "Tr", 2);
        if (k > 0) {
            p += putDigits(p, k);
            *p++ = 'k';
            if (k < 100 && u > 0) p += putDigits(p, u);
        } else if (u > 0) {
            p += putDigits(p, u);
        }
    }
    return static_cast<size_t>(p - out);
}

size_t putCompact(char* out, double amount)
{
    const int64_t v = wholeDong(amount);
    char* p = out;
    if (v < 0) *p++ = '-';
    p += putCompactMagnitude(p, magnitude(v));
    return static_cast<size_t>(p - out);
}

} // namespace

void bv_group_digits(uint64_t value, char* buf, size_t size)
{
    char text[32];
    copyCut(buf, size, text, putGrouped(text, value));
}

void bv_format_full(char* buf, size_t size, double amount)
{
    if (size == 0) return;
    char text[40];
    copyCut(buf, size, text, putFullWithSuffix(text, amount, kDongSuffix, sizeof kDongSuffix - 1));
}

void bv_format_excel_money(char* buf, size_t size, double amount)
{
    if (size == 0) return;
    char text[40];
    copyCut(buf, size, text, putFullWithSuffix(text, amount, kExcelDongSuffix, sizeof kExcelDongSuffix - 1));
}

void bv_format_compact(char* buf, size_t size, double amount)
{
    if (size == 0) return;
    char text[48];
    copyCut(buf, size, text, putCompact(text, amount));
}

void bv_format_money(char* buf, size_t size, double amount)
{
    if (size == 0) return;
    char text[128];
    char* p = text;
    p += putFullWithSuffix(p, amount, kDongSuffix, sizeof kDongSuffix - 1);
    p = put(p, " (", 2);
    p += putCompact(p, amount);
    *p++ = ')';
    copyCut(buf, size, text, static_cast<size_t>(p - text));
}

void bv_format_qty(char* buf, size_t size, double qty)
{
    if (size == 0) return;
    // to_chars prints the C form in every locale; a double with three decimals needs at most
    // 309 + 1 + 3 digits and a sign.
    char text[320];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, qty, std::chars_format::fixed, 3);
    size_t len = ec == std::errc() ? static_cast<size_t>(end - text) : 0;
    bool hasPoint = false;
    for (size_t i = 0; i < len; ++i)
        hasPoint = hasPoint || text[i] == '.';
    if (hasPoint) {
        while (len > 0 && text[len - 1] == '0')
            --len;
        if (len > 0 && text[len - 1] == '.') --len;
    }
    for (size_t i = 0; i < len; ++i) {
        if (text[i] == '.') text[i] = ',';
    }
    // A tiny negative value or a negative zero prints "-0"; a quantity of nothing has no sign.
    if (len == 2 && text[0] == '-' && text[1] == '0') {
        copyCut(buf, size, "0", 1);
        return;
    }
    copyCut(buf, size, text, len);
}
