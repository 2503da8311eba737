#pragma once
// The invoice card's print palette: fixed colours, the same in the light and the dark style, so the
// card looks alike on screen, in an image and on paper.

#include "Appearance.h"

DynamicColor BVBillInk();    // ordinary text and amounts
DynamicColor BVBillSubInk(); // time, line details, summary labels, excluded values, sale line, footer
DynamicColor BVBillGold();   // section subtotals, the loading-house totals line
DynamicColor BVBillRed();    // owed marks, excluded sections, a loss
DynamicColor BVBillGreen();  // paid marks, a profit of zero or more
DynamicColor BVBillHair();   // hairline separators
