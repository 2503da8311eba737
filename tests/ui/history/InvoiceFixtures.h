#pragma once
// Computed invoices for the card tests and the benchmark: every row shape, and long invoices.

#include "Json.h"

namespace fixtures {

// 15/03/2024 09:30 in Asia/Ho_Chi_Minh (the tests' time zone): invoice number PC-20240315-0930.
inline constexpr double kInvoiceTs = 1710469800;

// Every row shape: Jumbo rows with and without code and jumbo bags, small bags, labour by tonnes
// (with and without code) and by bags, simple rows with and without a note, an excluded "can"
// section, an empty and a malformed section, a sale by tonnes and a note.
inline Json everyShapeInvoice()
{
    return Json::parse(R"({
      "id": "5F0C7A2E-1111-4A4B-9C9D-0123456789AB", "ts": 1710469800, "moneyUnit": 0,
      "sections": {
        "muncua": [
          {"name": "Xưởng Bà Tư", "bagType": 0, "weightCode": "10684", "weightKg": 10684, "tons": 10.684,
           "jumboBags": 12, "bags": 0, "priceT": 1, "priceUnit": 3, "price": 1000000, "amount": 10684000,
           "payment": {"status": "paid", "method": "ck"}},
          {"name": "", "bagType": 0, "weightCode": "", "weightKg": 999, "tons": 0.999, "jumboBags": 0,
           "priceT": 1, "priceUnit": 3, "price": 1000000, "amount": 999000,
           "payment": {"status": "debt", "method": null}},
          {"name": "Nhà Dầu Tiếng", "bagType": 1, "weightCode": "", "bags": 150, "jumboBags": 0,
           "priceT": 12.5, "priceUnit": 0, "price": 12500, "amount": 1875000,
           "payment": {"status": "paid", "method": "cash"}}
        ],
        "congboc": [
          {"note": "Bốc xưởng", "basis": 0, "qtyCode": "10684", "qty": 10.684, "rateT": 550, "priceUnit": 0,
           "rateScale": 2, "rate": 55000, "amount": 587620},
          {"note": "", "basis": 0, "qtyCode": "", "qty": 2.5, "rate": 40000, "amount": 100000},
          {"note": "Bốc bao", "basis": 1, "qtyCode": "999", "qty": 150, "rate": 1500, "amount": 225000}
        ],
        "congcau": [], "congdaymay": [], "suachua": [],
        "anuong": [{"note": "Cơm trưa", "qty": 2, "priceT": 45, "priceUnit": 0, "price": 45000, "amount": 90000}],
        "xangdau": [{"note": "", "qty": 1, "price": 1500000, "amount": 1500000}],
        "chipduong": [], "khac": "không phải danh sách",
        "can": [{"note": "Cân xe", "qty": 1, "price": 50000, "amount": 50000}],
        "laimay": []
      },
      "includeInTotal": {"can": false},
      "subtotals": {"muncua": 13558000, "congboc": 912620, "congcau": 0, "congdaymay": 0, "suachua": 0,
                    "anuong": 90000, "xangdau": 1500000, "chipduong": 0, "khac": 0, "can": 50000, "laimay": 0},
      "excludedTotal": 50000, "totalTons": 11.683, "totalBags": 150, "totalJumboBags": 12,
      "jumboBagPerHouse": true, "total": 16060620, "rounded": false,
      "saleEnabled": true, "saleBasis": 0, "salePriceT": 1.5, "salePriceUnit": 3, "saleQtyCode": "",
      "salePrice": 1500000, "saleQtyTons": 11.683, "revenue": 17524500, "profit": 1463880,
      "payment": {"status": "paid", "method": "ck"},
      "note": "Giao cho anh Sáu ở Bến Cát"
    })");
}

// An invoice of rows loading houses, each a Jumbo row with its code, and no sale.
inline Json longInvoice(int rows)
{
    Json muncua = Json::array();
    for (int i = 0; i < rows; ++i) {
        const int kg = 9000 + i;
        muncua.push_back({{"name", "Xưởng Bình Dương số " + std::to_string(i + 1)},
                          {"bagType", 0},
                          {"weightCode", std::to_string(kg)},
                          {"weightKg", kg},
                          {"jumboBags", 10},
                          {"price", 950000},
                          {"amount", kg * 950.0},
                          {"payment", {{"status", i % 3 == 0 ? "debt" : "paid"}, {"method", "ck"}}}});
    }
    return Json{{"id", "long"},
                {"ts", kInvoiceTs},
                {"sections", {{"muncua", muncua}}},
                {"subtotals", {{"muncua", 1.0e9}}},
                {"excludedTotal", 0},
                {"totalTons", 0},
                {"totalBags", 0},
                {"totalJumboBags", 0},
                {"jumboBagPerHouse", true},
                {"total", 1.0e9},
                {"rounded", false},
                {"saleEnabled", false},
                {"payment", {{"status", "debt"}, {"method", nullptr}}},
                {"note", "Hoá đơn dài"}};
}

} // namespace fixtures
