// Tonnage of revenue receipts and the tare ("Bì") checks.
#include "bv_core.h"

#include <cmath>

// Converts typed or stored weights to tonnes and checks gross and tare pairs. Typed text with a
// dot or comma is read as tonnes, so "12,5" gives 12.5, while a plain weighing code is kilograms,
// so "12T500" gives 12500 kg and the same 12.5.
double bv_revenue_tons_from_input(const char* text)
{
    if (text == nullptr) return 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '.' || *p == ',') return bv_parse_number(text);
    }
    int64_t kg = 0;
    if (bv_parse_weight_code(text, &kg, nullptr, nullptr)) return static_cast<double>(kg) / 1000.0;
    return bv_parse_number(text);
}

double bv_revenue_tons_from_stored(double tons)
{
    // Older receipts kept kilograms in the same field.
    if (tons >= 2000.0 && tons == std::floor(tons)) return tons / 1000.0;
    // 25000 has become 25 above, while 1999 and 2000.5 come back unchanged.
    return tons;
}

int bv_revenue_tons_is_whole_kg(double tons)
{
    // Written as a negation so that NaN is refused along with zero and negatives.
    if (!(tons > 0)) return 0;
    const double kg = tons * 1000.0;
    // The tolerance absorbs binary rounding of the product; 1.2345 t is 1234.5 kg and fails.
    return std::fabs(kg - std::floor(kg + 0.5)) < 0.01 ? 1 : 0;
}

int bv_bi_net_kg(const char* gross_code, const char* tare_code, int64_t* out_net_kg)
{
    int64_t gross = 0;
    int64_t tare = 0;
    if (!bv_parse_weight_code(gross_code ? gross_code : "", &gross, nullptr, nullptr)) return 0;
    if (!bv_parse_weight_code(tare_code ? tare_code : "", &tare, nullptr, nullptr)) return 0;
    // The net is therefore at least 1 kg, and out_net_kg stays untouched on failure.
    if (tare <= 0 || tare >= gross) return 0;
    if (out_net_kg) *out_net_kg = gross - tare;
    return 1;
}

int bv_bi_standalone_valid(int has_gross, int has_tare, int64_t gross_kg, int64_t tare_kg)
{
    if (has_gross && has_tare) return tare_kg > 0 && tare_kg < gross_kg ? 1 : 0;
    if (has_gross) return gross_kg > 0 ? 1 : 0;
    if (has_tare) return tare_kg > 0 ? 1 : 0;
    return 0;
}

int bv_bi_is_pending(int first, int second)
{
    return first && second ? 0 : 1;
}
