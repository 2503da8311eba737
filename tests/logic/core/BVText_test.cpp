/*
 * Checks the string wrappers for money, quantity and weighing-hint text by comparing whole UTF-8
 * strings. The formatting tests run once per entry of kKernelLocales, so output that follows the
 * decimal comma of the process locale fails; the unit titles are checked once, without a locale.
 */
#include "BVText.h"
#include "bv_locale_fixture.h"

#include <gtest/gtest.h>

namespace {

class TextHelpers : public ProcessLocaleTest {};

TEST_P(TextHelpers, MoneyAndQuantityWrappers)
{
    EXPECT_EQ(BVMoneyStr(1234567), "1.234.567 đ (1Tr234k)");
    EXPECT_EQ(BVMoneyStr(-1e30), "-9.223.372.036.854.775.808 đ (-9223372036854Tr775k)");
    EXPECT_EQ(BVFullStr(1234567), "1.234.567 đ");
    // A half rounds away from zero, so -0.5 becomes -1 and not 0.
    EXPECT_EQ(BVFullStr(-0.5), "-1 đ");
    EXPECT_EQ(BVQtyStr(10.684), "10,684");
    EXPECT_EQ(BVQtyStr(12.0), "12");
}

TEST_P(TextHelpers, WeightHintAndFlag)
{
    const struct {
        const char* text;
        const char* hint;
        bool ok;
    } cases[] = {
        {"6545", "= 6 tấn 545 kg (6,545 tấn)", true},
        {"850", "= 850 kg (0,85 tấn)", true},
        {"12T000", "= 12 tấn 0 kg (12 tấn)", true},
        {"0", "= 0 kg (0 tấn)", true},
        {"2000000000", "= 2000000 tấn 0 kg (2000000 tấn)", true},
        {"6,5", "Mã chưa đúng — chỉ gồm số và chữ T, vd: 6545", false},
        {"T", "Mã chưa đúng — chỉ gồm số và chữ T, vd: 6545", false},
        {"", "Vd: 6545 = 6 tấn 545 kg", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts as the opposite of the expected flag, so a call that leaves it alone fails.
        bool ok = !c.ok;
        EXPECT_EQ(BVWeightParseText(c.text, &ok), c.hint);
        EXPECT_EQ(ok, c.ok) << "the flag is written in every case";
        EXPECT_EQ(BVWeightParseText(c.text), c.hint);
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, TextHelpers, ::testing::ValuesIn(kKernelLocales), localeName);

// A plain TEST may share this suite name, because the parameterised one is registered as
// Locales/TextHelpers.
TEST(TextHelpers, PriceUnitTitlesInUnitOrder)
{
    EXPECT_EQ(BVPriceUnitNames(), (std::vector<std::string>{"Nghìn", "Chục", "Trăm", "Triệu"}));
}

} // namespace
