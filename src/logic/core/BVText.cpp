// String wrappers over the kernel's formatters and the weighing-code hint.
#include "BVText.h"

#include "bv_core.h"

// Kernel texts are formatted into a stack buffer and returned as std::string, so callers handle no
// buffers and a longer text arrives cut to fit. The weight hint prints its tonnes through BVQtyStr
// and so shares the decimal comma of the quantities.
std::string BVMoneyStr(double amount)
{
    char buf[128];
    bv_format_money(buf, sizeof buf, amount);
    return buf;
}

std::string BVFullStr(double amount)
{
    char buf[96];
    bv_format_full(buf, sizeof buf, amount);
    return buf;
}

std::string BVQtyStr(double qty)
{
    char buf[64];
    bv_format_qty(buf, sizeof buf, qty);
    return buf;
}

std::vector<std::string> BVPriceUnitNames()
{
    return {"Nghìn", "Chục", "Trăm", "Triệu"};
}

std::string BVPriceUnitName(long long unit)
{
    const std::vector<std::string> names = BVPriceUnitNames();
    // The range is checked before the cast, so a negative unit cannot become a huge index.
    return unit >= 1 && unit <= 3 ? names[static_cast<size_t>(unit)] : names[0];
}

std::string BVWeightParseText(const std::string& text, bool* ok)
{
    if (ok) *ok = false;
    if (text.empty()) return "Vd: 6545 = 6 tấn 545 kg";
    int64_t kg = 0, tons = 0, rem = 0;
    // c_str() stops at an embedded NUL, exactly as the kernel reads a C text.
    const bool parsed = bv_parse_weight_code(text.c_str(), &kg, &tons, &rem) == 1;
    if (ok) *ok = parsed;
    if (!parsed) return "Mã chưa đúng — chỉ gồm số và chữ T, vd: 6545";
    const std::string inTons = BVQtyStr(static_cast<double>(kg) / 1000.0);
    // 6545 gives "= 6 tấn 545 kg (6,545 tấn)"; 545 has no whole tonne and gives "= 545 kg (0,545
    // tấn)" below.
    if (tons >= 1)
        return "= " + std::to_string(tons) + " tấn " + std::to_string(rem) + " kg (" + inTons + " tấn)";
    return "= " + std::to_string(kg) + " kg (" + inTons + " tấn)";
}
