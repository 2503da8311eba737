#include "BVBillPalette.h"

#include "BVTheme.h"

// A DynamicColor made of one colour resolves to it in either style.
DynamicColor BVBillInk()
{
    return DynamicColor(BVRGB(0.10, 0.12, 0.16));
}

DynamicColor BVBillSubInk()
{
    return DynamicColor(BVRGB(0.42, 0.47, 0.55));
}

DynamicColor BVBillGold()
{
    return DynamicColor(BVRGB(0.604, 0.384, 0.0));
}

DynamicColor BVBillRed()
{
    return DynamicColor(BVRGB(0.8, 0.2, 0.2));
}

DynamicColor BVBillGreen()
{
    return DynamicColor(BVRGB(0.07, 0.47, 0.25));
}

DynamicColor BVBillHair()
{
    return DynamicColor(BVRGB(0.85, 0.85, 0.85));
}
