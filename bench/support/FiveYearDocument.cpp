// Deterministic generator of the five-year benchmark document.
#include "FiveYearDocument.h"

#include "Dates.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// SplitMix64: tiny and the same everywhere, unlike the standard distributions.
class Sequence {
public:
    explicit Sequence(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }

private:
    std::uint64_t state_;
};

const std::array<const char*, 11> kSections = {"muncua", "congboc", "congcau", "congdaymay", "suachua", "anuong",
                                                 "xangdau", "chipduong", "khac", "can", "laimay"};
const std::array<const char*, 12> kHouseStems = {"Nhà Ánh", "Hải Ánh", "Xưởng Minh", "Cô Lan", "Anh Tư", "Bà Sáu",
                                                 "Xưởng Phát", "Chú Bảy", "Nhà Dầu", "Tấn Lộc", "Hòa Bình", "Phú Quý"};
const std::array<const char*, 6> kNotes = {"Tiền dầu", "Cơm trưa", "Vá lốp", "Phí cầu đường", "Trạm cân", "Bồi dưỡng"};

std::string uuidFrom(Sequence& seq)
{
    char text[40];
    const auto a = seq.next(), b = seq.next();
    std::snprintf(text, sizeof text, "%08X-%04X-4%03X-A%03X-%012llX", unsigned(a >> 32), unsigned((a >> 16) & 0xFFFF),
                  unsigned(a & 0xFFF), unsigned((b >> 48) & 0xFFF), static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFull));
    return text;
}

std::string houseName(int index)
{
    return std::string(kHouseStems[index % kHouseStems.size()]) + " " + std::to_string(index / kHouseStems.size() + 1);
}

Json payment(Sequence& seq)
{
    const int pick = seq.below(10);
    if (pick == 0) return {{"status", "debt"}, {"method", nullptr}};
    return {{"status", "paid"}, {"method", pick < 7 ? "ck" : "cash"}};
}

double unitMultiplier(int unit) { return std::pow(10.0, 3 + unit); }

Json invoiceWith(Sequence& seq, double ts, int loadingHouses, int otherRows)
{
    Json sections = Json::object();
    Json subtotals = Json::object();
    for (const char* key : kSections) sections[key] = Json::array();
    double totalTons = 0, totalJumbo = 0, total = 0;

    for (int i = 0; i < loadingHouses; ++i) {
        const long long kg = seq.between(4000, 16000);
        const double priceT = seq.between(3, 9) * 10.0; // ×10,000 đ per tonne
        const double price = priceT * unitMultiplier(1);
        const double tons = double(kg) / 1000.0;
        const double jumbo = seq.between(4, 20);
        sections["muncua"].push_back({{"name", houseName(seq.below(200))}, {"bagType", 0},
                                      {"weightCode", std::to_string(kg)}, {"bags", 0.0}, {"jumboBags", jumbo},
                                      {"priceT", priceT}, {"priceUnit", 1}, {"payment", payment(seq)},
                                      {"price", price}, {"weightKg", kg}, {"tons", tons}, {"amount", tons * price}});
        totalTons += tons;
        totalJumbo += jumbo;
    }
    for (int i = 0; i < otherRows; ++i) {
        const char* key = kSections[1 + (i % 10)];
        if (std::string(key) == "congboc") {
            const long long kg = seq.between(4000, 16000);
            const double rateT = seq.between(5, 15) * 10.0;
            const double rate = rateT * unitMultiplier(0) / 10.0; // the shifted scale
            const double tons = double(kg) / 1000.0;
            sections[key].push_back({{"note", "Bốc xếp"}, {"basis", 0}, {"qtyCode", std::to_string(kg)}, {"qty", tons},
                                     {"rateT", rateT}, {"priceUnit", 0}, {"rateScale", 2}, {"rate", rate},
                                     {"amount", tons * rate}});
        } else {
            const double qty = seq.between(1, 3);
            const double priceT = seq.between(20, 500);
            const double price = priceT * unitMultiplier(0);
            sections[key].push_back({{"note", kNotes[seq.below(kNotes.size())]}, {"qty", qty}, {"priceT", priceT},
                                     {"priceUnit", 0}, {"price", price}, {"amount", qty * price}});
        }
    }
    for (const char* key : kSections) {
        double sum = 0;
        for (const auto& row : sections[key]) sum += row["amount"].get<double>();
        subtotals[key] = sum;
        total += sum;
    }
    const double salePrice = 1000000.0;
    const double revenue = totalTons * salePrice;
    return {{"id", uuidFrom(seq)},
            {"ts", ts},
            {"moneyUnit", 0},
            {"sections", sections},
            {"includeInTotal", {{"muncua", true}, {"congboc", true}, {"anuong", true}, {"xangdau", true}}},
            {"saleEnabled", true},
            {"saleBasis", 0},
            {"salePriceT", 10.0},
            {"salePriceUnit", 2},
            {"saleQtyCode", ""},
            {"payment", payment(seq)},
            {"note", seq.below(4) == 0 ? "Giao trước 10 giờ" : ""},
            {"jumboBagPerHouse", true},
            {"subtotals", subtotals},
            {"excludedTotal", 0.0},
            {"totalTons", totalTons},
            {"totalBags", 0.0},
            {"totalJumboBags", totalJumbo},
            {"total", total},
            {"rounded", false},
            {"salePrice", salePrice},
            {"saleQtyTons", totalTons},
            {"revenue", revenue},
            {"profit", revenue - total}};
}

Json receiptFor(Sequence& seq, const Json& invoice)
{
    Json lines = Json::array();
    for (const auto& [key, value] : invoice["subtotals"].items()) {
        if (std::fabs(value.get<double>()) >= 0.5) {
            lines.push_back({{"sectionKey", key}, {"sectionTitle", key}, {"amount", value}, {"included", true}});
        }
    }
    const double tons = invoice["totalTons"].get<double>();
    const double chi = invoice["total"].get<double>();
    const bool photo = seq.below(3) == 0;
    Json receipt = {{"id", uuidFrom(seq)},
                    {"ts", invoice["ts"].get<double>() + 3600},
                    {"tonsSold", tons},
                    {"salePriceT", 10.0},
                    {"salePriceUnit", 2},
                    {"linkedInvoiceId", invoice["id"]},
                    {"chiLines", lines},
                    {"chiManualT", 0.0},
                    {"chiManualUnit", 0},
                    {"houseName", houseName(seq.below(40))},
                    {"note", ""},
                    {"imageFile", photo ? Json(uuidFrom(seq) + ".jpg") : Json()},
                    {"salePrice", 1000000.0},
                    {"revenue", tons * 1000000.0},
                    {"chi", chi},
                    {"profit", tons * 1000000.0 - chi}};
    if (photo && seq.below(2) == 0) receipt["imageDriveId"] = uuidFrom(seq);
    return receipt;
}

} // namespace

Json makeFiveYearDocument(const FiveYearDocumentOptions& options)
{
    Sequence seq(options.seed);
    const double start = makeLocalDate(2026 - options.spanYears, 1, 1, 6, 0);
    const double span = makeLocalDate(2026, 1, 1) - start;

    Json invoices = Json::array();
    for (int i = 0; i < options.invoices; ++i) {
        const double ts = start + span * i / options.invoices + seq.below(3600);
        invoices.push_back(invoiceWith(seq, ts, 3, 8));
    }
    Json revenues = Json::array();
    for (int i = 0; i < options.receipts && !invoices.empty(); ++i) {
        revenues.push_back(receiptFor(seq, invoices[i % invoices.size()]));
    }
    Json houses = Json::array();
    Json sellHouses = Json::array();
    for (int i = 0; i < options.savedHouses; ++i) {
        houses.push_back({{"name", houseName(i)}, {"priceT", seq.between(3, 9) * 10.0}, {"priceUnit", 1}});
        if (i < 40) sellHouses.push_back({{"name", houseName(i)}, {"priceT", 10.0}, {"priceUnit", 2}});
    }
    Json tare = Json::array();
    for (int i = 0; i < options.tareEntries; ++i) {
        const long long gross = seq.between(20000, 40000);
        const long long empty = seq.between(8000, 12000);
        tare.push_back({{"biId", uuidFrom(seq)},
                        {"ts", start + span * i / options.tareEntries},
                        {"houseName", houseName(seq.below(200))},
                        {"standalone", true},
                        {"grossCode", std::to_string(gross)},
                        {"grossTons", gross / 1000.0},
                        {"tareCode", std::to_string(empty)},
                        {"tareTons", empty / 1000.0},
                        {"netTons", (gross - empty) / 1000.0}});
    }
    Json account = {{"bv_default_price_unit", 0}, {"bv_round_total", true}, {"bv_def_payment_paid", true},
                    {"bv_def_payment_method", 0}, {"bv_def_sale_enabled", true}, {"bv_def_sale_price_t", 10.0},
                    {"bv_def_sale_price_unit", 2}, {"bv_def_daymay_price_t", 100.0}, {"bv_def_daymay_price_unit", 0}};
    for (const char* key : kSections) account[std::string("bv_def_include_") + key] = true;

    return {{"version", 2},        {"invoices", invoices},     {"revenues", revenues},
            {"savedHouses", houses}, {"savedSellHouses", sellHouses}, {"biHistory", tare},
            {"settingsByUser", {{"owner", account}}}};
}
