#include "PickerView.h"

#include "Fonts.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

class PickerViewWheel : public QWidget {
  public:
    PickerViewWheel(PickerView* picker, QStringList titles)
        : QWidget(picker), picker_(picker), titles_(std::move(titles))
    {
        setObjectName("kit.picker.wheel");
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::OpenHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

    const QStringList& titles() const { return titles_; }
    int selected() const { return selected_; }
    void select(int row)
    {
        selected_ = titles_.isEmpty() ? 0 : std::clamp(row, 0, static_cast<int>(titles_.size()) - 1);
        dragOffset_ = 0;
        update();
    }

    QRect rowRect(int row) const
    {
        const int centreTop = height() / 2 - PickerView::RowHeight / 2;
        const int top = centreTop + (row - selected_) * PickerView::RowHeight + qRound(dragOffset_);
        return QRect(0, top, width(), PickerView::RowHeight);
    }

  protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const PickerView::Look& look = picker_->look();
        const QRect band(2, height() / 2 - PickerView::RowHeight / 2, width() - 4, PickerView::RowHeight);
        QPainterPath bandPath;
        bandPath.addRoundedRect(QRectF(band), 8, 8);
        p.fillPath(bandPath, look.band.resolved());
        p.setFont(look.font);
        const QColor text = look.text.resolved();
        const double half = height() / 2.0;
        for (int row = 0; row < titles_.size(); ++row) {
            const QRect r = rowRect(row);
            if (r.bottom() < 0 || r.top() > height()) continue;
            // Rows fade toward the wheel's edges, as on a drum seen from the front.
            const double distance = std::fabs(r.center().y() - half) / std::max(1.0, half);
            QColor c = text;
            c.setAlphaF(std::clamp(1.0 - distance * 0.75, 0.2, 1.0));
            p.setPen(c);
            p.drawText(r, Qt::AlignCenter, titles_[row]);
        }
    }

    void wheelEvent(QWheelEvent* event) override
    {
        const int steps = event->angleDelta().y() / 120;
        if (steps != 0) turnTo(selected_ - steps);
        event->accept();
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Up)
            turnTo(selected_ - 1);
        else if (event->key() == Qt::Key_Down)
            turnTo(selected_ + 1);
        else
            QWidget::keyPressEvent(event);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        pressY_ = event->position().y();
        dragging_ = false;
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        const double dy = event->position().y() - pressY_;
        if (!dragging_ && std::fabs(dy) < 4) return;
        dragging_ = true;
        dragOffset_ = dy;
        update();
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (dragging_) {
            const int steps = static_cast<int>(std::lround(dragOffset_ / PickerView::RowHeight));
            dragOffset_ = 0;
            dragging_ = false;
            turnTo(selected_ - steps);
            return;
        }
        const QPoint at = event->position().toPoint();
        for (int row = 0; row < titles_.size(); ++row) {
            if (rowRect(row).contains(at)) {
                turnTo(row);
                return;
            }
        }
    }

  private:
    void turnTo(int row)
    {
        const int before = selected_;
        select(row);
        if (selected_ != before) picker_->userSelected(this, selected_);
    }

    PickerView* picker_;
    QStringList titles_;
    int selected_ = 0;
    double pressY_ = 0;
    double dragOffset_ = 0;
    bool dragging_ = false;
};

PickerView::PickerView(QWidget* parent) : QWidget(parent)
{
    setObjectName("kit.picker");
    look_.font = Fonts::system(21);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(4);
    setMinimumHeight(216);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PickerView::setComponents(const std::vector<QStringList>& components)
{
    for (PickerViewWheel* w : wheels_)
        w->deleteLater();
    wheels_.clear();
    for (const QStringList& titles : components) {
        auto* w = new PickerViewWheel(this, titles);
        layout()->addWidget(w);
        wheels_.push_back(w);
    }
}

int PickerView::numberOfRows(int component) const
{
    return component >= 0 && component < numberOfComponents() ? wheels_[component]->titles().size() : 0;
}

QString PickerView::titleFor(int component, int row) const
{
    return component >= 0 && component < numberOfComponents() ? wheels_[component]->titles().value(row)
                                                              : QString();
}

int PickerView::selectedRow(int component) const
{
    return component >= 0 && component < numberOfComponents() ? wheels_[component]->selected() : -1;
}

void PickerView::selectRow(int row, int component)
{
    if (component >= 0 && component < numberOfComponents()) wheels_[component]->select(row);
}

QWidget* PickerView::wheel(int component) const
{
    return component >= 0 && component < numberOfComponents() ? wheels_[component] : nullptr;
}

QRect PickerView::rowRect(int component, int row) const
{
    return component >= 0 && component < numberOfComponents() ? wheels_[component]->rowRect(row) : QRect();
}

void PickerView::setLook(const Look& look)
{
    look_ = look;
    for (PickerViewWheel* w : wheels_)
        w->update();
}

void PickerView::userSelected(PickerViewWheel* wheel, int row)
{
    const auto it = std::find(wheels_.begin(), wheels_.end(), wheel);
    if (it != wheels_.end() && onSelect) onSelect(static_cast<int>(it - wheels_.begin()), row);
}
