#include "BVFormBuilders.h"

#include "BVPriceInputView.h"
#include "BVTheme.h"
#include "BVViews.h"
#include "ButtonTitle.h"
#include "Fonts.h"
#include "SegmentedControl.h"
#include "Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

class Chip : public QWidget {
  public:
    explicit Chip(const QString& number)
    {
        setObjectName("form.chip");
        setFixedSize(27, 22);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        QLabel* label = BVLabel(number, true, BVGold(), 12);
        label->setObjectName("form.chipNumber");
        label->setFont(Fonts::monospacedDigits(12, QFont::Bold));
        label->setWordWrap(false);
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }

  protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(BVNavy().resolved());
        p.drawRoundedRect(rect(), 4, 4);
    }
};

class DoubleRule : public QWidget {
  public:
    DoubleRule(const DynamicColor& color, double height) : color_(color)
    {
        setObjectName("form.doubleRule");
        setFixedHeight(qRound(height));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

  protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QColor c = color_.resolved();
        p.fillRect(QRectF(0, 2, width(), 2), c);
        p.fillRect(QRectF(0, 6, width(), 0.75), c);
    }

  private:
    DynamicColor color_;
};

QString cssColor(const QColor& c)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

} // namespace

QWidget* BVNumberChip(const QString& number)
{
    return new Chip(number);
}

QLabel* BVFormCaption(const QString& text)
{
    QLabel* caption = BVLabel(text, true, BVSubInk(), 11.5);
    caption->setWordWrap(false); // a few words; a wrapping label is measured again on every relayout
    return caption;
}

QPushButton* BVAddRowButton(const QString& title)
{
    auto* button = new QPushButton();
    button->setFixedSize(34, 34);
    button->setFlat(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet("QPushButton { border: none; background: transparent; }");
    button->setIconSize(QSize(22, 22));
    button->setAccessibleName(QStringLiteral("Thêm dòng %1").arg(title));
    Appearance::follow(button, [button] {
        button->setIcon(QIcon(Symbols::pixmap("plus.circle.fill", 22, BVGold().resolved())));
    });
    return button;
}

QWidget* BVNumberedHeader(const QString& number, const QString& title, QWidget* trailing,
                          QPushButton* addButton)
{
    auto* header = new QWidget();
    header->setObjectName("form.header");
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(9);
    row->addWidget(BVNumberChip(number), 0, Qt::AlignVCenter);
    QLabel* titleLabel = BVLabel(title.toUpper(), true, BVNavyText(), 14.5);
    titleLabel->setObjectName("form.headerTitle");
    row->addWidget(titleLabel, trailing ? 0 : 1, Qt::AlignVCenter);
    if (trailing) row->addWidget(trailing, 1, Qt::AlignVCenter);
    if (addButton) row->addWidget(addButton, 0, Qt::AlignVCenter);
    return header;
}

QWidget* BVSectionBlockWithHeader(QWidget* header, QVBoxLayout** inner)
{
    auto* block = new QWidget();
    auto* stack = new QVBoxLayout(block);
    stack->setContentsMargins(16, 14, 16, 14);
    stack->setSpacing(10);
    if (header) stack->addWidget(header);
    stack->addWidget(BVHairlineView());
    if (inner) *inner = stack;
    return block;
}

QWidget* BVSummaryRow(const QString& title, QLabel* value, QLabel** titleOut)
{
    auto* line = new QWidget();
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    QLabel* titleLabel = BVLabel(title, false, BVInk(), 13.5);
    row->addWidget(titleLabel, 0, Qt::AlignVCenter);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(value, 1, Qt::AlignVCenter);
    if (titleOut) *titleOut = titleLabel;
    return line;
}

QWidget* BVDoubleRule(const DynamicColor& color, double height)
{
    return new DoubleRule(color, height);
}

void BVStyleSegment(SegmentedControl* segments, double fontSize, int height)
{
    segments->setLook(BVSegmentLook(fontSize));
    segments->setFixedHeight(height);
}

QPushButton* BVFilledButton(const QString& title, const DynamicColor& fill, const DynamicColor& titleColor,
                            const QFont& font, int radius, int padV, int padH, const DynamicColor& border)
{
    auto* button = new QPushButton(buttonTitle(title));
    button->setFont(font);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    Appearance::follow(button, [=] {
        const QString edge = border.isValid()
                                 ? QStringLiteral("0.5px solid %1").arg(cssColor(border.resolved()))
                                 : QStringLiteral("none");
        button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: %3; "
                                             "border-radius: %4px; padding: %5px %6px; }")
                                  .arg(cssColor(fill.resolved()), cssColor(titleColor.resolved()), edge)
                                  .arg(radius)
                                  .arg(padV)
                                  .arg(padH));
    });
    return button;
}

void BVSetLabelText(QLabel* label, const QString& text)
{
    if (label->text() != text) label->setText(text);
}

void BVSetLabelColor(QLabel* label, const DynamicColor& color)
{
    if (label->palette().color(QPalette::WindowText) != color.resolved())
        Appearance::bind(label, QPalette::WindowText, color);
}

void BVSelectPaymentSegments(SegmentedControl* status, SegmentedControl* method, const Json& payment)
{
    status->setSelectedIndex(stringForKey(payment, "status") == "debt" ? 1 : 0);
    method->setSelectedIndex(stringForKey(payment, "method") == "cash" ? 1 : 0);
}
