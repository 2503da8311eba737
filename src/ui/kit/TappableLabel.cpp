#include "TappableLabel.h"

#include <QMouseEvent>
#include <QPainter>

TappableLabel::TappableLabel(const QString& text, QWidget* parent) : QWidget(parent), text_(text)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TappableLabel::setText(const QString& text)
{
    if (text == text_) return;
    text_ = text;
    updateGeometry();
    update();
}

void TappableLabel::setTextColor(const DynamicColor& color)
{
    color_ = color;
    update();
}

QString TappableLabel::shownText() const
{
    return fontMetrics().elidedText(text_, Qt::ElideRight, width());
}

QSize TappableLabel::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(text_), fontMetrics().height()};
}

QSize TappableLabel::minimumSizeHint() const
{
    return {0, fontMetrics().height()};
}

void TappableLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(color_.resolved());
    p.setFont(font());
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

void TappableLabel::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void TappableLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // Only the primary button taps.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap) onTap();
}
