#pragma once
// The app's palette: light and dark pairs resolved whenever they are drawn, so a change of the
// interface style repaints every screen without rebuilding it.

#include "Appearance.h"

#include <QColor>

// An opaque colour of components 0..1.
QColor BVRGB(double red, double green, double blue);
// The dark colour in the dark style, the light one in the light and the unspecified style.
DynamicColor BVDynamic(const QColor& light, const QColor& dark);

DynamicColor BVBG();             // screens and table views
DynamicColor BVSheet();          // cards, sheets, cells, the tab bar
DynamicColor BVInk();            // main text
DynamicColor BVSubInk();         // captions, hints, quiet buttons
DynamicColor BVNavy();           // the same in both styles
DynamicColor BVNavyText();       // headings, button titles, the tab bar tint
DynamicColor BVGold();           // the same in both styles
DynamicColor BVGoldText();       // gold text
DynamicColor BVGreen();          // profit, paid, a code that parses
DynamicColor BVRed();            // losses, debts, a code that does not parse
DynamicColor BVInputBG();        // text fields, date pills, suggestion lists
DynamicColor BVRowBG();          // the form's cost rows
DynamicColor BVFieldBG();        // account fields: exactly BVRowBG
DynamicColor BVHairline();       // hairline separators
DynamicColor BVHairlineBorder(); // 0.5-point borders; the same in both styles
