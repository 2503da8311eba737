#include "SegmentedControl.h"

#include "Fonts.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

SegmentedControl::SegmentedControl(const QStringList& titles, QWidget* parent) : QWidget(parent), titles_(titles)
{
    look_.font = Fonts::system(13);
    look_.selectedFont = Fonts::bold(13);
    setMinimumHeight(32);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SegmentedControl::setSelectedIndex(int index)
{
    selected_ = index >= 0 && index < count() ? index : NoSegment;
    update();
}

void SegmentedControl::setLook(const Look& look)
{
    look_ = look;
    update();
}

QRect SegmentedControl::segmentRect(int index) const
{
    if (count() == 0) return {};
    const int w = width() / count();
    return QRect(index * w, 0, index == count() - 1 ? width() - index * w : w, height());
}

QSize SegmentedControl::sizeHint() const
{
    const QFontMetrics fm(look_.selectedFont);
    int w = 0;
    for (const QString& t : titles_) w = qMax(w, fm.horizontalAdvance(t) + 20);
    return QSize(qMax(1, w * count()), qMax(32, minimumHeight()));
}

void SegmentedControl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath bg;
    bg.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(bg, look_.background.resolved());
    for (int i = 0; i < count(); ++i) {
        const QRect r = segmentRect(i);
        const bool on = i == selected_;
        if (on) {
            QPainterPath seg;
            seg.addRoundedRect(QRectF(r).adjusted(2, 2, -2, -2), 7, 7);
            p.fillPath(seg, look_.selectedTint.resolved());
        } else if (i > 0 && i - 1 != selected_) {
            p.setPen(QColor(128, 128, 128, 80));
            p.drawLine(r.left(), r.top() + 8, r.left(), r.bottom() - 8);
        }
        p.setPen((on ? look_.selectedText : look_.text).resolved());
        p.setFont(on ? look_.selectedFont : look_.font);
        p.drawText(r.adjusted(4, 0, -4, 0), Qt::AlignCenter | Qt::TextWordWrap, titles_[i]);
    }
}

void SegmentedControl::mouseReleaseEvent(QMouseEvent* event)
{
    if (!isEnabled() || event->button() != Qt::LeftButton) return; // only the primary button taps
    for (int i = 0; i < count(); ++i) {
        if (!segmentRect(i).contains(event->position().toPoint())) continue;
        if (i == selected_) return; // tapping the chosen segment changes nothing
        selected_ = i;
        update();
        if (onChange) onChange();
        return;
    }
}
