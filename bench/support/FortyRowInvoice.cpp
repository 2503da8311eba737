#include "FortyRowInvoice.h"

#include "BVStore.h"

#include <string>

Json fortyRowDraft()
{
    Json muncua = Json::array(), congboc = Json::array(), anuong = Json::array(), xangdau = Json::array();
    for (int i = 0; i < 16; ++i) {
        const bool jumbo = i % 2 == 0;
        muncua.push_back({{"name", "Xưởng Bình Dương số " + std::to_string(i + 1)},
                          {"bagType", jumbo ? 0 : 1},
                          {"weightCode", jumbo ? std::to_string(9000 + i) : ""},
                          {"bags", jumbo ? 0 : 120},
                          {"jumboBags", jumbo ? 10 : 0},
                          {"priceT", jumbo ? 950 : 12.5},
                          {"priceUnit", 0},
                          {"payment", {{"status", i % 3 == 0 ? "debt" : "paid"}, {"method", "cash"}}}});
    }
    for (int i = 0; i < 8; ++i)
        congboc.push_back({{"note", "Bốc lượt " + std::to_string(i + 1)},
                           {"basis", i % 2},
                           {"qtyCode", i % 2 ? "" : "10684"},
                           {"qty", i % 2 ? 150 : 0},
                           {"rateT", 550},
                           {"priceUnit", 0},
                           {"rateScale", 2}});
    for (int i = 0; i < 8; ++i) {
        anuong.push_back({{"note", "Cơm trưa"}, {"qty", 2}, {"priceT", 45}, {"priceUnit", 0}});
        xangdau.push_back({{"note", "Đổ dầu"}, {"qty", 1}, {"priceT", 15}, {"priceUnit", 2}});
    }
    return {
        {"id", "BENCH"},
        {"ts", 1717200000.0},
        {"sections", {{"muncua", muncua}, {"congboc", congboc}, {"anuong", anuong}, {"xangdau", xangdau}}},
        {"includeInTotal", {{"anuong", false}}},
        {"saleEnabled", true},
        {"saleBasis", 0},
        {"salePriceT", 10},
        {"salePriceUnit", 2},
        {"payment", {{"status", "paid"}, {"method", "ck"}}},
        {"note", "Giao cho anh Sáu ở Bến Cát"}};
}

Json fortyRowInvoice()
{
    Json invoice = fortyRowDraft();
    BVStore::recomputeInvoice(invoice);
    return invoice;
}
