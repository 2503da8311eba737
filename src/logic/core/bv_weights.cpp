// Weighing codes, typed numbers, price units and the amounts built on them.
#include "bv_core.h"

#include <charconv>
#include <cmath>

namespace {

constexpr int64_t kMaxWeightKg = 2000000000;

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// What the C library's decimal conversion skips before a number (isspace of the POSIX locale).
bool isLeadingSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

} // namespace

int bv_parse_weight_code(const char* text, int64_t* out_kg, int64_t* out_tons, int64_t* out_kg_rem)
{
    if (text == nullptr) return 0;
    int64_t value = 0;
    int digits = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        const char c = *p;
        if (isBlank(c) || c == 'T' || c == 't') continue;
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
        ++digits;
        // Checked after every digit, so value stays far inside the 64-bit range.
        if (value > kMaxWeightKg) return 0;
    }
    if (digits == 0) return 0;
    if (out_kg) *out_kg = value;
    if (out_tons) *out_tons = value / 1000;
    if (out_kg_rem) *out_kg_rem = value % 1000;
    return 1;
}

double bv_parse_number(const char* text)
{
    if (text == nullptr) return 0;
    char copy[64];
    size_t n = 0;
    for (const char* p = text; *p != '\0' && n < sizeof copy - 1; ++p) {
        if (isBlank(*p)) continue;
        copy[n++] = *p == ',' ? '.' : *p;
    }
    const char* first = copy;
    const char* last = copy + n;
    while (first != last && isLeadingSpace(*first))
        ++first;
    // from_chars reads the POSIX decimal form in every locale but takes no "+" of its own.
    if (first != last && *first == '+') {
        ++first;
        if (first != last && *first == '-') return 0;
    }
    double value = 0;
    // A general-format parse never accepts hexadecimal; infinity, not-a-number and values out of
    // range are refused below so they can never reach an amount or the stored document.
    const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    (void)ptr;
    if (ec != std::errc() || !std::isfinite(value)) return 0;
    return value;
}

double bv_price_unit_multiplier(int unit)
{
    switch (static_cast<unsigned>(unit)) {
    case 1:
        return 10000.0;
    case 2:
        return 100000.0;
    case 3:
        return 1000000.0;
    default:
        return 1000.0;
    }
}

double bv_price_to_dong(int unit, double price)
{
    return price * bv_price_unit_multiplier(unit);
}

double bv_price_unit_multiplier_shifted(int unit)
{
    return bv_price_unit_multiplier(unit) / 10.0;
}

double bv_price_to_dong_shifted(int unit, double price)
{
    return price * bv_price_unit_multiplier_shifted(unit);
}

double bv_money_to_dong(int already_dong, double value)
{
    return already_dong ? value : value * 1000.0;
}

double bv_amount_qty_price(int already_dong, double qty, double price)
{
    return qty * bv_money_to_dong(already_dong, price);
}

double bv_amount_bags(int already_dong, double bags, double price)
{
    return bv_amount_qty_price(already_dong, bags, price);
}

namespace {

// The tonnes of a weighing code times a price already in đồng; an invalid code gives 0 and 0 kg.
double tonsAmount(const char* code, int64_t* out_kg, double price_dong)
{
    int64_t kg = 0;
    if (!bv_parse_weight_code(code, &kg, nullptr, nullptr)) {
        if (out_kg) *out_kg = 0;
        return 0;
    }
    if (out_kg) *out_kg = kg;
    return (static_cast<double>(kg) / 1000.0) * price_dong;
}

} // namespace

double bv_amount_tons_from_code(const char* code, int already_dong, int64_t* out_kg, double price)
{
    return tonsAmount(code, out_kg, bv_money_to_dong(already_dong, price));
}

double bv_amount_qty_price_pu(int unit, double qty, double price)
{
    return qty * bv_price_to_dong(unit, price);
}

double bv_amount_bags_pu(int unit, double bags, double price)
{
    return bv_amount_qty_price_pu(unit, bags, price);
}

double bv_amount_tons_from_code_pu(const char* code, int unit, int64_t* out_kg, double price)
{
    return tonsAmount(code, out_kg, bv_price_to_dong(unit, price));
}

double bv_amount_qty_price_pu_shifted(int unit, double qty, double price)
{
    return qty * bv_price_to_dong_shifted(unit, price);
}

double bv_amount_bags_shifted(int unit, double bags, double price)
{
    return bv_amount_qty_price_pu_shifted(unit, bags, price);
}

double bv_amount_tons_from_code_shifted(const char* code, int unit, int64_t* out_kg, double price)
{
    return tonsAmount(code, out_kg, bv_price_to_dong_shifted(unit, price));
}
