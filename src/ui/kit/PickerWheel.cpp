#include "PickerWheel.h"

#include "Fonts.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {
// A press that moves less than this is a tap, not a drag.
constexpr double TapSlop = 6;

QFont shrunk(QFont font, double factor)
{
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    else if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, qRound(font.pixelSize() * factor)));
    return font;
}
} // namespace

PickerWheel::PickerWheel(const QStringList& items, QWidget* parent) : QWidget(parent), items_(items)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setCursor(Qt::OpenHandCursor);
    setFocusPolicy(Qt::StrongFocus); // so the arrow keys reach it
}

QFont PickerWheel::defaultFont()
{
    return Fonts::system(20);
}

void PickerWheel::setLook(const Look& look)
{
    look_ = look;
    updateGeometry();
    update();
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
    const QFontMetrics fm(look_.font);
    int w = 40;
    for (const QString& t : items_) w = std::max(w, fm.horizontalAdvance(t) + 16);
    return QSize(w, RowHeight * 5);
}

void PickerWheel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double half = height() / 2.0;
    QPainterPath band;
    band.addRoundedRect(QRectF(2, half - RowHeight / 2.0, width() - 4, RowHeight), 8, 8);
    p.fillPath(band, look_.band.resolved());
    const QColor ink = look_.text.resolved();
    for (int i = 0; i < count(); ++i) {
        const QRect r = itemRect(i);
        if (r.isEmpty()) continue;
        // Items fade and shrink towards the rims, as on a drum seen from the front.
        const double distance = std::min(1.0, std::abs(r.center().y() - half) / std::max(1.0, half));
        QColor c = ink;
        c.setAlphaF(ink.alphaF() * (1.0 - 0.7 * distance));
        p.setPen(c);
        p.setFont(shrunk(look_.font, 1.0 - 0.15 * distance));
        p.drawText(r.adjusted(4, 0, -4, 0), Qt::AlignCenter, items_[i]);
    }
}

void PickerWheel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Up)
        chooseByUser(selected_ - 1);
    else if (event->key() == Qt::Key_Down)
        chooseByUser(selected_ + 1);
    else
        QWidget::keyPressEvent(event);
}

void PickerWheel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return; // only the primary button taps and drags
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
    if (!pressed_ || event->button() != Qt::LeftButton) return;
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
