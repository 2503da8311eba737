// The settings screen's house rows, card headers, theme segments and tare count.
#include "BVSettingsTexts.h"

#include <gtest/gtest.h>

namespace {

TEST(SettingsTexts, HouseRowsReadWhatTheyCan)
{
    // Each field falls back by itself: a price that is text shows as 0, unit 7 or a missing unit
    // shows as unit 0 (Nghìn), and a name that is a number leaves the text before the bullet
    // empty. Markup in a name is expected back unescaped.
    const struct {
        Json house;
        const char* text;
    } cases[] = {
        {Json{{"name", "Nhà A"}, {"priceT", 12.5}, {"priceUnit", 1}}, "Nhà A  •  12,5 Chục/tấn"},
        {Json{{"name", "Nhà anh Tư"}, {"priceT", 850}, {"priceUnit", 0}}, "Nhà anh Tư  •  850 Nghìn/tấn"},
        {Json{{"name", "B"}, {"priceT", 3}, {"priceUnit", 3}}, "B  •  3 Triệu/tấn"},
        {Json{{"name", "C"}, {"priceT", 1}, {"priceUnit", 2}}, "C  •  1 Trăm/tấn"},
        {Json{{"name", "D"}, {"priceT", "x"}, {"priceUnit", 7}}, "D  •  0 Nghìn/tấn"},
        {Json{{"name", 5}}, "  •  0 Nghìn/tấn"},
        {Json{{"name", "<b>A</b>"}, {"priceT", 1}}, "<b>A</b>  •  1 Nghìn/tấn"},
    };
    for (const auto& c : cases) EXPECT_EQ(BVSavedHouseRowText(c.house), c.text) << c.house;
}

TEST(SettingsTexts, HeadersCountAndShowTheOpenState)
{
    EXPECT_EQ(BVSavedHouseHeader(false, 0, false), "NHÀ BỐC ĐÃ LƯU (0) ▸");
    EXPECT_EQ(BVSavedHouseHeader(false, 3, true), "NHÀ BỐC ĐÃ LƯU (3) ▾");
    EXPECT_EQ(BVSavedHouseHeader(true, 40, false), "NHÀ BÁN ĐÃ LƯU (40) ▸");
    EXPECT_EQ(BVBiCountText(2000), "Đã ghi 2000 mục Bì.");
}

TEST(SettingsTexts, ThemeSegmentsAndModes)
{
    // Modes 1 and 2 have segments of their own; 0 and the out-of-range values -1 and 3 share
    // segment 2.
    const struct {
        int mode, segment;
    } cases[] = {{1, 0}, {2, 1}, {0, 2}, {-1, 2}, {3, 2}};
    for (const auto& c : cases) EXPECT_EQ(BVThemeSegmentForMode(c.mode), c.segment) << c.mode;
    // The way back is not a full inverse: mode 3 gives segment 2, which gives mode 0.
    EXPECT_EQ(BVThemeModeForSegment(0), 1);
    EXPECT_EQ(BVThemeModeForSegment(1), 2);
    EXPECT_EQ(BVThemeModeForSegment(2), 0);
}

} // namespace
