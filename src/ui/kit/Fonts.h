#pragma once
// The system font (Noto Sans) at sizes given in phone points, where one point is one window pixel.

#include <QFont>

namespace Fonts {

QFont system(double points, QFont::Weight weight = QFont::Normal);
QFont bold(double points);
// Digits of equal width, for amounts that line up (Noto Sans's default figures are tabular).
QFont monospacedDigits(double points, QFont::Weight weight = QFont::Normal);

} // namespace Fonts
