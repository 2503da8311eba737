#include "BVRevenueFormParts.h"

#include "BVFormBuilders.h"
#include "BVPriceInputView.h"
#include "BVTheme.h"
#include "BVViews.h"
#include "ButtonTitle.h"
#include "DoneBar.h"
#include "Fonts.h"
#include "StyledButton.h"
#include "Symbols.h"
#include "TextField.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace receipt_ui {

QLabel* cardTitle(const QString& text)
{
    return BVLabel(text, true, BVNavyText(), 15);
}

QLabel* caption(const QString& text)
{
    return BVLabel(text, true, BVSubInk(), 13);
}

TextField* styledField(const QString& placeholder, KeyboardKind keyboard)
{
    TextField* field = BVPriceInputView::makeField(placeholder, keyboard);
    field->setFixedHeight(50);
    field->setInputAccessory(BVDoneToolbar());
    return field;
}

QColor pillGrey()
{
    return Appearance::shared().currentStyle() == InterfaceStyle::Dark ? QColor::fromRgbF(1, 1, 1, 0.16)
                                                                       : BVRGB(0.945, 0.953, 0.969);
}

QPushButton* pillButton(const QString& symbol, std::function<void()> action)
{
    const QColor grey = pillGrey();
    QPushButton* pill =
        BVFilledButton(QString(), DynamicColor(grey, grey), BVNavyText(), Fonts::bold(15.5), 10, 0, 10);
    pill->setFixedHeight(46);
    pill->setIconSize(QSize(16, 16));
    Appearance::follow(
        pill, [pill, symbol] { pill->setIcon(QIcon(Symbols::pixmap(symbol, 16, BVGoldText().resolved()))); });
    QObject::connect(pill, &QPushButton::clicked, pill, [action] { action(); });
    return pill;
}

void setPill(QPushButton* pill, const QString& text)
{
    pill->setText(QStringLiteral("  ") + text);
}

QPushButton* smallButton(const QString& title, std::function<void()> action)
{
    auto* button = new QPushButton(buttonTitle(title));
    button->setFlat(true);
    button->setFont(Fonts::bold(13.5));
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    Appearance::follow(button, [button] {
        button->setStyleSheet(
            QStringLiteral(
                "QPushButton { border: none; background: transparent; padding: 4px 0; color: %1; }")
                .arg(BVNavyText().resolved().name()));
    });
    QObject::connect(button, &QPushButton::clicked, button, [action] { action(); });
    return button;
}

QAbstractButton* borderedButton(const QString& title, std::function<void()> action,
                                const DynamicColor& titleColor)
{
    auto* button = new StyledButton(title, StyledButton::Look::Bordered);
    button->setTitleColor(titleColor.isValid() ? titleColor : BVNavyText());
    button->setInsets(QMargins(4, 9, 4, 9));
    button->setCornerRadius(8);
    button->setFont(Fonts::bold(14));
    button->setFixedHeight(44);
    button->setFocusPolicy(Qt::NoFocus);
    QObject::connect(button, &QAbstractButton::clicked, button, [action] { action(); });
    return button;
}

QWidget* card(QVBoxLayout** stack)
{
    QWidget* view = BVCardView();
    *stack = new QVBoxLayout(view);
    (*stack)->setContentsMargins(14, 14, 14, 14);
    (*stack)->setSpacing(11);
    return view;
}

QWidget* sumRow(const QString& title, QLabel* value)
{
    auto* row = new QWidget();
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(BVLabel(title, true, BVSubInk(), 15.5), 0, Qt::AlignVCenter);
    line->addStretch(1);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(value, 0, Qt::AlignVCenter);
    return row;
}

} // namespace receipt_ui
