#include "BVPriceInputView.h"

#include "BVFormBuilders.h"
#include "BVStore.h"
#include "BVText.h"
#include "BVTheme.h"
#include "BVViews.h"
#include "DoneBar.h"
#include "Fonts.h"
#include "QtText.h"
#include "SegmentedControl.h"
#include "TextField.h"
#include "bv_core.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

BVPriceInputView::BVPriceInputView(const QString& caption, const QString& placeholder, QWidget* parent)
    : QWidget(parent)
{
    setObjectName("BVPriceInputView");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    captionLabel_ = BVFormCaption(caption);
    captionLabel_->setObjectName("priceInput.caption");
    column->addWidget(captionLabel_);

    auto* line = new QHBoxLayout();
    line->setSpacing(8);
    field_ = makeField(placeholder, KeyboardKind::DecimalPad);
    field_->setObjectName("priceInput.field");
    field_->setFont(Fonts::monospacedDigits(16, QFont::Medium));
    // The field takes what the unit segments leave; on narrow rows the segments give way to a
    // minimum first, then the field.
    field_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    field_->setMinimumWidth(60);
    field_->setInputAccessory(BVDoneToolbar());
    line->addWidget(field_, 1, Qt::AlignVCenter);

    QStringList units;
    for (const std::string& name : BVPriceUnitNames())
        units << qs(name);
    unitSeg_ = new SegmentedControl(units);
    unitSeg_->setObjectName("priceInput.unit");
    unitSeg_->setLook(BVSegmentLook(11.5));
    unitSeg_->setFixedHeight(42);
    unitSeg_->setMinimumWidth(148);
    unitSeg_->setMaximumWidth(172);
    unitSeg_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    unitSeg_->setSelectedIndex(0);
    line->addWidget(unitSeg_, 0, Qt::AlignVCenter);
    column->addLayout(line);

    hintLabel_ = BVLabel(QString(), false, BVSubInk(), 12);
    hintLabel_->setFont(Fonts::monospacedDigits(12));
    hintLabel_->setWordWrap(false); // one line; a wrapping label is measured again on every keystroke
    hintLabel_->setSizePolicy(QSizePolicy::Ignored,
                              QSizePolicy::Preferred); // a long text never widens the row
    hintLabel_->setObjectName("priceInput.hint");
    column->addWidget(hintLabel_);

    field_->onEditingChanged = [this] { changed(); };
    unitSeg_->onChange = [this] { changed(); };
    setUnit(BVStore::defaultPriceUnit()); // shows the hint too
}

TextField* BVPriceInputView::makeField(const QString& placeholder, KeyboardKind keyboard)
{
    auto* field = new TextField();
    field->setPlaceholderText(placeholder);
    field->setKeyboard(keyboard);
    field->setLook(fieldLook());
    field->setFont(Fonts::system(16));
    field->setFixedHeight(42);
    return field;
}

TextField::Look BVPriceInputView::fieldLook()
{
    TextField::Look look;
    look.background = BVInputBG();
    look.text = BVInk();
    look.border = BVHairlineBorder();
    look.borderWidth = 0.5;
    look.cornerRadius = 8;
    look.leftPadding = 10;
    look.rightPadding = 6;
    return look;
}

void BVPriceInputView::setCaptionText(const QString& caption)
{
    captionLabel_->setText(caption);
}

void BVPriceInputView::setShiftedUnits(bool shifted)
{
    shiftedUnits_ = shifted;
    refreshHint();
}

void BVPriceInputView::setOnlyAboveZero(bool onlyAboveZero)
{
    onlyAboveZero_ = onlyAboveZero;
    refreshHint();
}

double BVPriceInputView::typedValue() const
{
    return bv_parse_number(field_->text().toUtf8().constData());
}

void BVPriceInputView::setTypedValue(double value)
{
    field_->setText(value == 0 ? QString() : qs(BVQtyStr(value)));
    refreshHint();
}

int BVPriceInputView::unit() const
{
    return unitSeg_->selectedIndex();
}

void BVPriceInputView::setUnit(int unit)
{
    unitSeg_->setSelectedIndex(unit >= 0 && unit <= 3 ? unit : 0);
    refreshHint();
}

double BVPriceInputView::resolvedDongForTyped(double typed) const
{
    return BVStore::priceInDong(unit(), typed, shiftedUnits_, onlyAboveZero_);
}

void BVPriceInputView::refreshHint()
{
    const double typed = typedValue();
    hintLabel_->setText(typed != 0 ? "= " + qs(BVFullStr(resolvedDongForTyped(typed)))
                                   : QStringLiteral("= 0 đ"));
}

void BVPriceInputView::changed()
{
    refreshHint();
    if (onChange) onChange();
}
