/*
 * Fills rounded rectangles, for callers with a painter of their own and for a widget's whole area.
 */
#include "BVRoundedFill.h"

#include <QPainter>

QPainterPath BVFillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& fill)
{
    // The hint stays set after the return, so later drawing with the same painter is antialiased
    // too.
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, fill);
    return path;
}

BVRoundedFill::BVRoundedFill(const DynamicColor& fill, double radius, QWidget* parent)
    : QWidget(parent), fill_(fill), radius_(radius)
{
    Appearance::follow(this, [this] { update(); });
}

void BVRoundedFill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    BVFillRounded(p, QRectF(rect()), radius_, fill_.resolved());
}
