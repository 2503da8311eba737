#include "BVSimpleRowView.h"

#include "BVPriceInputView.h"
#include "QtText.h"
#include "TextField.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

BVSimpleRowView::BVSimpleRowView(const QString& notePlaceholder, QWidget* parent) : BVRowView(parent)
{
    setObjectName("BVSimpleRowView");
    noteField_ = fieldWithPlaceholder(notePlaceholder, KeyboardKind::Default);
    noteField_->setObjectName("row.note");
    stack()->addWidget(headerRowWithTitleField(noteField_));

    auto* line = new QHBoxLayout();
    line->setSpacing(10);
    auto* qtyBlock = new QWidget();
    qtyBlock->setFixedWidth(72); // leaves the unit segments their room on a phone-wide row
    auto* qtyColumn = new QVBoxLayout(qtyBlock);
    qtyColumn->setContentsMargins(0, 0, 0, 0);
    qtyColumn->setSpacing(4);
    qtyColumn->addWidget(caption("SỐ LƯỢNG"));
    qtyField_ = fieldWithPlaceholder("1", KeyboardKind::DecimalPad);
    qtyField_->setObjectName("row.qty");
    qtyField_->setText("1");
    qtyColumn->addWidget(qtyField_);
    qtyColumn->addStretch(1);
    line->addWidget(qtyBlock, 0, Qt::AlignTop);

    priceInput_ = new BVPriceInputView("ĐƠN GIÁ", "Vd: 200");
    priceInput_->onChange = [row = QPointer<BVSimpleRowView>(this)] {
        if (row) row->changed();
    };
    line->addWidget(priceInput_, 1, Qt::AlignTop);
    stack()->addLayout(line);
    stack()->addWidget(amountFooterRow());
}

Json BVSimpleRowView::rawDictionary() const
{
    return Json{{"note", ss(noteField_->text())},
                {"qty", currentQuantity()},
                {"priceT", priceInput_->typedValue()},
                {"priceUnit", priceInput_->unit()}};
}

void BVSimpleRowView::loadFromDictionary(const Json& record)
{
    noteField_->setText(qs(stringForKey(record, "note").value_or("")));
    setField(qtyField_, numberForKey(record, "qty"));
    if (qtyField_->text().isEmpty()) qtyField_->setText("1"); // a stored 0 means "not typed"
    if (applyLegacyPriceFromDict(record, "price", priceInput_)) return;
    if (hasKey(record, "priceUnit")) priceInput_->setUnit(intForKey(record, "priceUnit"));
    priceInput_->setTypedValue(numberForKey(record, "priceT"));
}

void BVSimpleRowView::applyDefaultPriceTyped(double typed, int unit)
{
    priceInput_->setUnit(unit);
    priceInput_->setTypedValue(typed);
}

double BVSimpleRowView::currentQuantity() const
{
    return qtyField_->text().isEmpty() ? 1.0 : numberOf(qtyField_);
}

void BVSimpleRowView::applyQuantity(double quantity)
{
    setField(qtyField_, quantity);
    changed();
}
