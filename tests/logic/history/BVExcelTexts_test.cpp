/*
 * Checks the two text helpers behind the workbooks, the money format and the amount in words, with
 * the same amounts run through both.
 */
#include "BVExcel.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// The wrappers' buffers must hold the longest texts of any 64-bit amount, uncut.
TEST(ExcelTexts, MoneyAndWords)
{
    // Its negative lies far below the 64-bit range, and the wanted texts are those of the lowest
    // 64-bit integer.
    const double most = std::numeric_limits<double>::max();
    // The amount 1000.5 shows that a half rounds up, to 1.001, in both texts.
    const struct {
        double amount;
        std::string money;
        std::string words;
    } cases[] = {
        {0, "0₫", "Không đồng"},
        {1234567, "1.234.567₫", "Một triệu hai trăm ba mươi bốn nghìn năm trăm sáu mươi bảy đồng"},
        {-1500, "-1.500₫", "Âm một nghìn năm trăm đồng"},
        {1000.5, "1.001₫", "Một nghìn không trăm lẻ một đồng"},
        {-most, "-9.223.372.036.854.775.808₫",
         "Âm chín tỷ tỷ hai trăm hai mươi ba triệu tỷ ba trăm bảy mươi hai nghìn tỷ không trăm ba mươi sáu tỷ "
         "tám trăm năm mươi bốn triệu bảy trăm bảy mươi lăm nghìn tám trăm lẻ tám đồng"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BVExcelMoneyStr(c.amount), c.money) << c.amount;
        EXPECT_EQ(BVAmountWordsStr(c.amount), c.words) << c.amount;
    }
}

} // namespace
