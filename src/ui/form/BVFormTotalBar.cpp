#include "BVFormTotalBar.h"

#include "BVFormBuilders.h"
#include "BVTheme.h"
#include "BVViews.h"
#include "Fonts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr double kTotalPoints = 21;
constexpr double kMinimumScale = 0.55;

// Shrinks its font, down to the minimum scale, so that the amount fits on one line.
class ShrinkingLabel : public QObject {
public:
    explicit ShrinkingLabel(QLabel* label) : QObject(label), label_(label) { label->installEventFilter(this); }

    void fit()
    {
        const int available = label_->width();
        if (available <= 0) return;
        double points = kTotalPoints;
        QFont font = Fonts::monospacedDigits(points, QFont::Bold);
        while (points > kTotalPoints * kMinimumScale &&
               QFontMetrics(font).horizontalAdvance(label_->text()) > available) {
            points -= 0.5;
            font = Fonts::monospacedDigits(points, QFont::Bold);
        }
        if (label_->font() != font) label_->setFont(font);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // A new text arrives as a repaint; a new width as a resize.
        if (event->type() == QEvent::Resize || event->type() == QEvent::Paint) fit();
        return false;
    }

private:
    QLabel* label_;
};

} // namespace

BVFormTotalBar::BVFormTotalBar(QWidget* parent) : QWidget(parent)
{
    setObjectName("form.totalBar");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 10);
    row->setSpacing(12);

    auto* column = new QVBoxLayout();
    column->setSpacing(1);
    column->addWidget(BVLabel("TỔNG TIỀN", true, BVGold(), 11.5));
    totalValue_ = BVMoneyLabel("0 đ", true, DynamicColor(Qt::white), kTotalPoints);
    totalValue_->setObjectName("form.totalValue");
    totalValue_->setWordWrap(false);
    totalValue_->setMinimumWidth(1);
    totalValue_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    new ShrinkingLabel(totalValue_);
    column->addWidget(totalValue_);
    totalSub_ = BVLabel(QString(), false, DynamicColor(QColor(255, 255, 255, qRound(0.85 * 255))), 12.5);
    totalSub_->setObjectName("form.totalSub");
    column->addWidget(totalSub_);
    row->addLayout(column, 1);

    save_ = BVFilledButton("Lưu hoá đơn", BVGold(), BVNavy(), Fonts::bold(15.5), 12, 12, 14);
    save_->setObjectName("form.save");
    row->addWidget(save_, 0, Qt::AlignVCenter);
}

void BVFormTotalBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // A dark material stands in for the phone's blur; the navy veil lies over it.
    p.fillRect(rect(), QColor(28, 28, 30));
    QColor navy = BVNavy().resolved();
    navy.setAlphaF(0.88);
    p.fillRect(rect(), navy);
}
