#include "BVTheme.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

struct PaletteCase {
    const char* name;
    std::function<DynamicColor()> color;
    double light[4]; // r, g, b, a
    double dark[4];
};

void expectColor(const QColor& c, const double (&want)[4], const char* name, const char* style)
{
    SCOPED_TRACE(std::string(name) + " " + style);
    EXPECT_NEAR(c.redF(), want[0], 0.002);
    EXPECT_NEAR(c.greenF(), want[1], 0.002);
    EXPECT_NEAR(c.blueF(), want[2], 0.002);
    EXPECT_NEAR(c.alphaF(), want[3], 0.002);
}

TEST(BVTheme, EveryPaletteColourResolvesToItsPairInEachStyle)
{
    const PaletteCase cases[] = {
        {"BVBG", BVBG, {0.925, 0.937, 0.953, 1}, {0.063, 0.075, 0.094, 1}},
        {"BVSheet", BVSheet, {1, 1, 1, 1}, {0.11, 0.122, 0.149, 1}},
        {"BVInk", BVInk, {0.1, 0.12, 0.16, 1}, {0.93, 0.945, 0.968, 1}},
        {"BVSubInk", BVSubInk, {0.42, 0.47, 0.55, 1}, {0.604, 0.655, 0.737, 1}},
        {"BVNavy", BVNavy, {0.055, 0.227, 0.365, 1}, {0.055, 0.227, 0.365, 1}},
        {"BVNavyText", BVNavyText, {0.055, 0.227, 0.365, 1}, {0.56, 0.757, 0.94, 1}},
        {"BVGold", BVGold, {0.941, 0.659, 0.11, 1}, {0.941, 0.659, 0.11, 1}},
        {"BVGoldText", BVGoldText, {0.604, 0.384, 0, 1}, {0.941, 0.659, 0.11, 1}},
        {"BVGreen", BVGreen, {0.07, 0.47, 0.25, 1}, {0.35, 0.85, 0.55, 1}},
        {"BVRed", BVRed, {0.8, 0.2, 0.2, 1}, {1, 0.45, 0.45, 1}},
        {"BVInputBG", BVInputBG, {1, 1, 1, 1}, {0.149, 0.165, 0.2, 1}},
        {"BVRowBG", BVRowBG, {0.968, 0.976, 0.988, 1}, {0.141, 0.149, 0.18, 1}},
        {"BVFieldBG", BVFieldBG, {0.968, 0.976, 0.988, 1}, {0.141, 0.149, 0.18, 1}},
        {"BVHairline", BVHairline, {0.85, 0.85, 0.85, 1}, {0.42, 0.45, 0.52, 1}},
        {"BVHairlineBorder", BVHairlineBorder, {0.62, 0.62, 0.62, 0.55}, {0.62, 0.62, 0.62, 0.55}},
    };
    for (const auto& c : cases) {
        const DynamicColor color = c.color();
        expectColor(color.resolve(InterfaceStyle::Light), c.light, c.name, "light");
        expectColor(color.resolve(InterfaceStyle::Unspecified), c.light, c.name, "unspecified");
        expectColor(color.resolve(InterfaceStyle::Dark), c.dark, c.name, "dark");
    }
}

TEST(BVTheme, DerivedColoursAreExactlyTheirSources)
{
    EXPECT_EQ(BVNavyText().resolve(InterfaceStyle::Light), BVNavy().resolve(InterfaceStyle::Light));
    EXPECT_EQ(BVGoldText().resolve(InterfaceStyle::Dark), BVGold().resolve(InterfaceStyle::Dark));
    for (auto style : {InterfaceStyle::Light, InterfaceStyle::Dark})
        EXPECT_EQ(BVFieldBG().resolve(style), BVRowBG().resolve(style));
}

TEST(BVTheme, ResolvedFollowsTheAppStyle)
{
    Appearance::shared().setStyleOverride(InterfaceStyle::Dark);
    EXPECT_EQ(BVBG().resolved(), BVRGB(0.063, 0.075, 0.094));
    Appearance::shared().setStyleOverride(InterfaceStyle::Light);
    EXPECT_EQ(BVBG().resolved(), BVRGB(0.925, 0.937, 0.953));
}

TEST(BVTheme, RgbIsOpaque)
{
    const QColor c = BVRGB(0.5, 0.25, 1.0);
    EXPECT_EQ(c.alphaF(), 1.0f);
    EXPECT_NEAR(c.greenF(), 0.25, 0.001);
}

} // namespace
