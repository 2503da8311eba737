#pragma once
// Invoices for the workbook tests, as the form writes them (computed by the store in the tests),
// and the cells a spreadsheet user should see.

#include "BVStore.h"
#include "BVXlsxPackage.h"
#include "Json.h"
#include "ReaderChecks.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace workbook {

// 15/03/2024 09:30 in Asia/Ho_Chi_Minh (the tests' time zone).
inline constexpr double kTs = 1710469800;

// Every row shape: Jumbo rows with and without name and code, small bags with and without a
// payment, labour by tonnes and by bags, simple rows with and without a note and one whose amount
// has a fraction, an excluded section with rows and one without; a sale by tonnes; paid in cash;
// a note with characters XML escapes. With rounding on the total becomes 6,750,000.
inline Json everyShapeInvoice()
{
    return Json::parse(R"({
      "id": "7A1B", "ts": 1710469800, "moneyUnit": 0,
      "sections": {
        "muncua": [
          {"name": "Xưởng Bà Tư", "bagType": 0, "weightCode": "10684", "jumboBags": 12, "bags": 0,
           "priceT": 250, "priceUnit": 0, "payment": {"status": "paid", "method": "ck"}},
          {"name": "", "bagType": 0, "weightCode": "", "priceT": 1, "priceUnit": 3,
           "payment": {"status": "debt", "method": "cash"}},
          {"name": "", "bagType": 1, "bags": 120, "priceT": 15, "priceUnit": 0,
           "payment": {"status": "paid", "method": "cash"}},
          {"name": "Nhà Dầu", "bagType": 1, "bags": 10, "priceT": 12.5, "priceUnit": 0}
        ],
        "congboc": [
          {"note": "Bốc xưởng", "basis": 0, "qtyCode": "10684", "qty": 0, "rateT": 550, "priceUnit": 0,
           "rateScale": 2},
          {"note": "", "basis": 1, "qtyCode": "", "qty": 150, "rateT": 15, "priceUnit": 0, "rateScale": 2}
        ],
        "congcau": [], "congdaymay": [], "suachua": [],
        "anuong": [{"note": "Cơm trưa", "qty": 2, "priceT": 45.5, "priceUnit": 0}],
        "xangdau": [{"note": "", "qty": 1.25, "priceT": 1, "priceUnit": 3}],
        "chipduong": [{"note": "Phí bến", "qty": 1, "priceT": 0.3337, "priceUnit": 0}],
        "khac": [],
        "can": [{"note": "Cân xe", "qty": 1, "priceT": 50, "priceUnit": 0}],
        "laimay": []
      },
      "includeInTotal": {"can": false, "suachua": false},
      "saleEnabled": true, "saleBasis": 0, "salePriceT": 1.5, "salePriceUnit": 3, "saleQtyCode": "",
      "payment": {"status": "paid", "method": "cash"},
      "note": "Giao anh Sáu & <Bến Cát> \"gấp\" 'nhé'"
    })");
}

// One expected cell of a row; an empty text is a cell that is not written.
struct Want {
    std::string text;
    int style = kXlsxStylePlain;
};
inline Want P(std::string t)
{
    return {std::move(t), kXlsxStylePlain};
}
inline Want B(std::string t)
{
    return {std::move(t), kXlsxStyleBold};
}
inline const Want none{};
using WantRow = std::vector<Want>;

// Rows 1 to 4: title, time, number and the column headings.
inline std::vector<WantRow> headRows(const std::string& time, const std::string& number)
{
    return {
        {{"Hoá đơn công việc — app Kavoli", kXlsxStyleTitle}},
        {B("Ngày giờ"), P(time)},
        {B("Số phiếu"), P(number)},
        {B("Mục"), B("Tên / ghi chú"), B("Số lượng"), B("Đơn giá (đ)"), B("Thành tiền (đ)"),
         B("Thanh toán (nhà)"), B("Phương thức (nhà)")},
    };
}

inline const std::vector<WantRow> kFooter = {{P("Lập bằng ứng dụng Kavoli")}};

inline std::vector<WantRow> joined(std::vector<std::vector<WantRow>> parts)
{
    std::vector<WantRow> rows;
    for (auto& part : parts)
        rows.insert(rows.end(), part.begin(), part.end());
    return rows;
}

// Compares what openpyxl read with the expected rows, cell by cell: every written cell is a text
// with its style, nothing else is written, and the columns have the invoice sheet's widths.
inline void expectInvoiceCells(const Json& read, const std::vector<WantRow>& rows)
{
    ASSERT_FALSE(read.contains("error")) << read.value("error", "");
    EXPECT_EQ(read["sheets"], Json::array({"HoaDon"}));
    EXPECT_EQ(read["widths"],
              (Json{{"A", 24}, {"B", 30}, {"C", 16}, {"D", 18}, {"E", 20}, {"F", 16}, {"G", 20}}));
    EXPECT_EQ(read["maxRow"], rows.size());
    std::size_t written = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            const Want& want = rows[r][c];
            if (want.text.empty()) continue;
            ++written;
            const std::string ref = std::string(1, static_cast<char>('A' + c)) + std::to_string(r + 1);
            if (!read["cells"].contains(ref)) {
                ADD_FAILURE() << ref << " missing, wanted " << want.text;
                continue;
            }
            const Json& got = read["cells"][ref];
            EXPECT_EQ(got["value"], want.text) << ref;
            EXPECT_EQ(got["type"], "s") << ref;
            EXPECT_EQ(got["bold"], want.style != kXlsxStylePlain) << ref;
            EXPECT_EQ(got["size"], want.style == kXlsxStyleTitle ? 16 : 14) << ref;
        }
    }
    EXPECT_EQ(read["cells"].size(), written) << read["cells"].dump();
}

} // namespace workbook
