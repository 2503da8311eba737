#include "Fonts.h"

#include <QGuiApplication>
#include <QScreen>

namespace Fonts {

QFont system(double points, QFont::Weight weight)
{
    QFont f("Noto Sans");
    f.setStyleHint(QFont::SansSerif);
    // Phone points are device-independent pixels; Qt's points follow the screen's logical DPI.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    f.setPointSizeF(points * 72.0 / dpi);
    f.setWeight(weight);
    return f;
}

QFont bold(double points)
{
    return system(points, QFont::Bold);
}

QFont monospacedDigits(double points, QFont::Weight weight)
{
    QFont f = system(points, weight);
    f.setFixedPitch(false);
    f.setStyleStrategy(QFont::PreferDefault);
    return f;
}

} // namespace Fonts
