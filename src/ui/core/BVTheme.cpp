/*
 * Builds a palette colour anew on each call, as a light and dark pair or as one colour for both
 * styles. Some colours are taken from others, so a change to navy, gold or the row background also
 * reaches the navy text in the light style, the gold text in the dark one, and the field
 * background.
 */
#include "BVTheme.h"

QColor BVRGB(double red, double green, double blue)
{
    return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue), 1.0f);
}

DynamicColor BVDynamic(const QColor& light, const QColor& dark)
{
    return DynamicColor(light, dark);
}

DynamicColor BVBG()
{
    return BVDynamic(BVRGB(0.925, 0.937, 0.953), BVRGB(0.063, 0.075, 0.094));
}

DynamicColor BVSheet()
{
    return BVDynamic(QColor(Qt::white), BVRGB(0.11, 0.122, 0.149));
}

DynamicColor BVInk()
{
    return BVDynamic(BVRGB(0.1, 0.12, 0.16), BVRGB(0.93, 0.945, 0.968));
}

DynamicColor BVSubInk()
{
    return BVDynamic(BVRGB(0.42, 0.47, 0.55), BVRGB(0.604, 0.655, 0.737));
}

DynamicColor BVNavy()
{
    return DynamicColor(BVRGB(0.055, 0.227, 0.365));
}

DynamicColor BVNavyText()
{
    return BVDynamic(BVNavy().resolve(InterfaceStyle::Light), BVRGB(0.56, 0.757, 0.94));
}

DynamicColor BVGold()
{
    return DynamicColor(BVRGB(0.941, 0.659, 0.11));
}

DynamicColor BVGoldText()
{
    return BVDynamic(BVRGB(0.604, 0.384, 0), BVGold().resolve(InterfaceStyle::Dark));
}

DynamicColor BVGreen()
{
    return BVDynamic(BVRGB(0.07, 0.47, 0.25), BVRGB(0.35, 0.85, 0.55));
}

DynamicColor BVRed()
{
    return BVDynamic(BVRGB(0.8, 0.2, 0.2), BVRGB(1, 0.45, 0.45));
}

DynamicColor BVInputBG()
{
    return BVDynamic(QColor(Qt::white), BVRGB(0.149, 0.165, 0.2));
}

DynamicColor BVRowBG()
{
    return BVDynamic(BVRGB(0.968, 0.976, 0.988), BVRGB(0.141, 0.149, 0.18));
}

DynamicColor BVFieldBG()
{
    return BVRowBG();
}

DynamicColor BVHairline()
{
    return BVDynamic(BVRGB(0.85, 0.85, 0.85), BVRGB(0.42, 0.45, 0.52));
}

DynamicColor BVHairlineBorder()
{
    // Grey at 55% opacity, so what lies beneath shows through; it bypasses BVRGB, which fixes the
    // opacity at 1.
    return DynamicColor(QColor::fromRgbF(0.62f, 0.62f, 0.62f, 0.55f));
}
