#pragma once
// The detail screen's button looks.

#include "Appearance.h"

#include <QString>

class StyledButton;

// A filled button: the fill, the title colour, bold 16, insets 13 and 10, medium corners, 50 high.
StyledButton* detailButton(const QString& title, const DynamicColor& fill, const DynamicColor& titleColor);
// A bordered button of the same insets, corners, font and height, its title in titleColor.
StyledButton* detailBorderedButton(const QString& title, const DynamicColor& titleColor);
