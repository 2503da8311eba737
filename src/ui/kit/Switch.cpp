#include "Switch.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

Switch::Switch(QWidget* parent) : QWidget(parent)
{
    setFixedSize(51, 31);
    setCursor(Qt::PointingHandCursor);
}

void Switch::setOn(bool on)
{
    on_ = on;
    update();
}

void Switch::setOnTint(const DynamicColor& tint)
{
    onTint_ = tint;
    update();
}

void Switch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, height() / 2.0);
    p.fillPath(track, on_ ? onTint_.resolved() : QColor(120, 120, 128, 90));
    const double d = height() - 4;
    const double x = on_ ? width() - d - 2 : 2;
    p.setBrush(isEnabled() ? Qt::white : QColor(230, 230, 230));
    p.setPen(QColor(0, 0, 0, 30));
    p.drawEllipse(QRectF(x, 2, d, d));
}

void Switch::mouseReleaseEvent(QMouseEvent* event)
{
    // Only the primary button taps.
    if (!isEnabled() || event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    on_ = !on_;
    update();
    if (onChange) onChange();
}
