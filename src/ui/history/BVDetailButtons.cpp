#include "BVDetailButtons.h"

#include "Fonts.h"
#include "StyledButton.h"

namespace {
constexpr int kButtonHeight = 50;
constexpr double kMediumCorners = 8;
const QMargins kInsets(10, 13, 10, 13);

StyledButton* make(const QString& title, StyledButton::Look look, const DynamicColor& titleColor)
{
    auto* button = new StyledButton(title, look);
    button->setTitleColor(titleColor);
    button->setInsets(kInsets);
    button->setCornerRadius(kMediumCorners);
    button->setFont(Fonts::bold(16));
    button->setFixedHeight(kButtonHeight);
    return button;
}
} // namespace

StyledButton* detailButton(const QString& title, const DynamicColor& fill, const DynamicColor& titleColor)
{
    StyledButton* button = make(title, StyledButton::Look::Filled, titleColor);
    button->setFill(fill);
    return button;
}

StyledButton* detailBorderedButton(const QString& title, const DynamicColor& titleColor)
{
    return make(title, StyledButton::Look::Bordered, titleColor);
}
