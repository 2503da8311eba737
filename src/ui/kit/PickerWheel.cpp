#include "PickerWheel.h"

#include "Fonts.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {
// A press that moves less than this is a tap, not a drag.
constexpr double TapSlop = 6;
} // namespace

PickerWheel::PickerWheel(const QStringList& items, QWidget* parent) : QWidget(parent), items_(items)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setCursor(Qt::OpenHandCursor);
}

void PickerWheel::setItems(const QStringList& items)
{
    items_ = items;
    selected_ = std::clamp(selected_, 0, std::max(0, count() - 1));
    update();
}

void PickerWheel::setSelectedIndex(int index)
{
    selected_ = std::clamp(index, 0, std::max(0, count() - 1));
    dragOffset_ = 0;
    update();
}

QRect PickerWheel::itemRect(int index) const
{
    if (index < 0 || index >= count()) return {};
    const double centreY = height() / 2.0 + (index - selected_) * RowHeight - dragOffset_;
    const QRect r(0, qRound(centreY - RowHeight / 2.0), width(), RowHeight);
    return r.intersects(rect()) ? r : QRect();
}

QSize PickerWheel::sizeHint() const
{
    const QFontMetrics fm(Fonts::system(20));
    int w = 40;
    for (const QString& t : items_) w = std::max(w, fm.horizontalAdvance(t) + 16);
    return QSize(w, RowHeight * 5);
}

void PickerWheel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const DynamicColor ink(QColor(26, 31, 41), QColor(237, 241, 247));
    const double half = height() / 2.0;
    for (int i = 0; i < count(); ++i) {
        const QRect r = itemRect(i);
        if (r.isEmpty()) continue;
        // Items fade and shrink towards the rims, as on a drum seen from the front.
        const double distance = std::min(1.0, std::abs(r.center().y() - half) / half);
        QColor c = ink.resolved();
        c.setAlphaF(1.0 - 0.7 * distance);
        p.setPen(c);
        p.setFont(Fonts::system(20 - 3 * distance));
        p.drawText(r.adjusted(4, 0, -4, 0), Qt::AlignCenter, items_[i]);
    }
}

void PickerWheel::mousePressEvent(QMouseEvent* event)
{
    pressed_ = true;
    dragged_ = false;
    pressY_ = event->position().y();
}

void PickerWheel::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressed_) return;
    const double dy = event->position().y() - pressY_;
    if (std::abs(dy) > TapSlop) dragged_ = true;
    if (!dragged_) return;
    // Dragging down brings earlier items into the band.
    const double lowest = -selected_ * double(RowHeight);
    const double highest = (count() - 1 - selected_) * double(RowHeight);
    dragOffset_ = std::clamp(-dy, lowest, highest);
    update();
}

void PickerWheel::mouseReleaseEvent(QMouseEvent* event)
{
    if (!pressed_) return;
    pressed_ = false;
    if (dragged_) {
        const int target = selected_ + static_cast<int>(std::lround(dragOffset_ / RowHeight));
        dragOffset_ = 0;
        chooseByUser(target);
        update();
        return;
    }
    for (int i = 0; i < count(); ++i) {
        if (itemRect(i).contains(event->position().toPoint())) {
            chooseByUser(i);
            return;
        }
    }
}

void PickerWheel::wheelEvent(QWheelEvent* event)
{
    const int steps = event->angleDelta().y() / 120;
    if (steps != 0) chooseByUser(selected_ - steps);
    event->accept();
}

void PickerWheel::chooseByUser(int index)
{
    if (!isEnabled() || count() == 0) return;
    index = std::clamp(index, 0, count() - 1);
    if (index == selected_) return;
    selected_ = index;
    update();
    if (onChange) onChange();
}
