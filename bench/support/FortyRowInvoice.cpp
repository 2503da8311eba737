#include "FortyRowInvoice.h"

#include "BVStore.h"

#include <string>

Json fortyRowDraft()
{
    Json sections = Json::object();
    for (const auto& key : BVStore::sectionKeys())
        sections[key] = Json::array();
    for (int i = 0; i < 10; ++i) {
        const bool jumbo = i % 3 != 2;
        sections["muncua"].push_back(
            {{"name", "Xưởng Bình Dương số " + std::to_string(i + 1)},
             {"bagType", jumbo ? 0 : 1},
             {"weightCode", jumbo ? std::to_string(8000 + 137 * i) : ""},
             {"bags", jumbo ? 0 : 100 + i},
             {"jumboBags", jumbo ? 4 : 0},
             {"priceT", 250.0 + i},
             {"priceUnit", 0},
             {"payment", {{"status", i % 4 == 0 ? "debt" : "paid"}, {"method", "cash"}}}});
    }
    for (int i = 0; i < 6; ++i) {
        sections["congboc"].push_back({{"note", "Bốc lượt " + std::to_string(i + 1)},
                                       {"basis", i % 2},
                                       {"qtyCode", i % 2 == 0 ? "10T684" : ""},
                                       {"qty", i % 2 == 0 ? 0.0 : 120.0},
                                       {"rateT", 150.0},
                                       {"priceUnit", 0},
                                       {"rateScale", 2}});
    }
    const char* simple[] = {"congcau",   "congdaymay", "suachua", "anuong", "xangdau",
                            "chipduong", "khac",       "can",     "laimay"};
    for (int i = 0; i < 24; ++i) {
        sections[simple[i % 9]].push_back({{"note", "Chi " + std::to_string(i)},
                                           {"qty", 1 + i % 3},
                                           {"priceT", 35.5 + i},
                                           {"priceUnit", i % 4}});
    }
    return {{"id", "BENCH"},
            {"ts", 1700000000.0},
            {"moneyUnit", 0},
            {"sections", sections},
            {"includeInTotal", {{"can", false}, {"anuong", true}}},
            {"saleEnabled", true},
            {"saleBasis", 0},
            {"salePriceT", 10.0},
            {"salePriceUnit", 2},
            {"saleQtyCode", ""},
            {"payment", {{"status", "paid"}, {"method", "ck"}}},
            {"note", "Giao cho anh Sáu ở Bến Cát"}};
}

Json fortyRowInvoice()
{
    Json invoice = fortyRowDraft();
    BVStore::recomputeInvoice(invoice);
    return invoice;
}
