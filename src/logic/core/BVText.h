#pragma once
// The kernel's texts as std::string for the screens: money, plain money, quantities, the four
// price-unit titles and the hint under a weighing-code field. Screens convert these with one Qt
// helper; no screen keeps a second copy of them.

#include <string>
#include <vector>

// bv_format_money in a 128-byte buffer: "1.234.567 đ (1Tr234k)".
std::string BVMoneyStr(double amount);
// bv_format_full in a 96-byte buffer: "1.234.567 đ".
std::string BVFullStr(double amount);
// bv_format_qty in a 64-byte buffer: "10,684", "12".
std::string BVQtyStr(double qty);
// "Nghìn", "Chục", "Trăm", "Triệu" in price-unit order 0..3.
std::vector<std::string> BVPriceUnitNames();
// The name of a stored unit: 1 "Chục", 2 "Trăm", 3 "Triệu", any other "Nghìn".
std::string BVPriceUnitName(long long unit);
// The hint under a weighing-code field; *ok (when given) is set to whether the code reads,
// false for an empty text.
std::string BVWeightParseText(const std::string& text, bool* ok = nullptr);

// The credit line at the foot of every exported invoice (card, image, PDF and workbook).
inline constexpr char BVDocumentCreditLine[] = "Lập bằng ứng dụng Kavoli";
