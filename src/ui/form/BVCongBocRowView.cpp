/*
 * Lays out a labour cost row and turns it into a record and back. One quantity field serves both
 * bases: basisChanged() relabels it for a weighing code or a bag count, and rawDictionary() and
 * loadFromDictionary() choose its key by the selected basis. The basis therefore has to be set
 * before the quantity is filled in.
 */
#include "BVCongBocRowView.h"

#include "BVPriceInputView.h"
#include "BVTheme.h"
#include "BVViews.h"
#include "QtText.h"
#include "SegmentedControl.h"
#include "TextField.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {
const QString WeightPlaceholder = QStringLiteral("Mã khối lượng — vd: 6545");
} // namespace

BVCongBocRowView::BVCongBocRowView(QWidget* parent) : BVRowView(parent)
{
    setObjectName("BVCongBocRowView");
    noteField_ = fieldWithPlaceholder("Ghi chú (vd: Đội bốc A)", KeyboardKind::Default);
    noteField_->setObjectName("row.note");
    stack()->addWidget(headerRowWithTitleField(noteField_));

    basisSeg_ = segmentedWithItems({"Theo tấn", "Theo bao"});
    basisSeg_->setObjectName("row.basis");
    addChangeHandler(basisSeg_, [this] { basisChanged(); });
    stack()->addWidget(basisSeg_);

    auto* qtyBlock = new QWidget();
    auto* qtyColumn = new QVBoxLayout(qtyBlock);
    qtyColumn->setContentsMargins(0, 0, 0, 0);
    qtyColumn->setSpacing(4);
    qtyCaption_ = caption("KHỐI LƯỢNG");
    qtyColumn->addWidget(qtyCaption_);
    qtyField_ = fieldWithPlaceholder(WeightPlaceholder, KeyboardKind::NumberPad);
    qtyField_->setObjectName("row.qty");
    addEditHandler(qtyField_, [this] { qtyEdited(); });
    qtyColumn->addWidget(qtyField_);
    parseLabel_ = makeWeightHint();
    qtyColumn->addWidget(parseLabel_);
    stack()->addWidget(qtyBlock);

    rateInput_ = new BVPriceInputView("CÔNG MỖI TẤN", "Vd: 30");
    rateInput_->setShiftedUnits(true);
    // The guarded pointer makes a late call do nothing once the row is gone.
    rateInput_->onChange = [row = QPointer<BVCongBocRowView>(this)] {
        if (row) row->changed();
    };
    stack()->addWidget(rateInput_);
    stack()->addWidget(amountFooterRow());
    basisChanged(); // no callback can be set yet
}

bool BVCongBocRowView::byTonnes() const
{
    return basisSeg_->selectedIndex() == 0;
}

void BVCongBocRowView::basisChanged()
{
    const bool tonnes = byTonnes();
    qtyCaption_->setText(tonnes ? "KHỐI LƯỢNG" : "SỐ BAO");
    qtyField_->setPlaceholderText(tonnes ? WeightPlaceholder : "Vd: 13");
    qtyField_->setKeyboard(KeyboardKind::NumberPad);
    parseLabel_->setVisible(tonnes);
    rateInput_->setCaptionText(tonnes ? "CÔNG MỖI TẤN" : "CÔNG MỖI BAO");
    changed();
}

void BVCongBocRowView::qtyEdited()
{
    // By bags there is no code to read, and basisChanged() has hidden the hint.
    if (byTonnes()) showWeightHint(parseLabel_, qtyField_->text());
}

Json BVCongBocRowView::rawDictionary() const
{
    const bool tonnes = byTonnes();
    // The quantity key of the basis not in use is still written, but blank: 6545 typed by tonnes
    // gives qtyCode "6545" and qty 0, while 13 typed by bags gives an empty qtyCode and qty 13.
    return Json{{"note", ss(noteField_->text())},
                {"basis", basisSeg_->selectedIndex()},
                {"qtyCode", tonnes ? ss(qtyField_->text()) : std::string()},
                {"qty", tonnes ? Json(0) : Json(numberOf(qtyField_))},
                {"rateT", rateInput_->typedValue()},
                {"priceUnit", rateInput_->unit()},
                {"rateScale", 2}};
}

void BVCongBocRowView::loadFromDictionary(const Json& record)
{
    noteField_->setText(qs(stringForKey(record, "note").value_or("")));
    // Every basis other than 0 is priced by bags.
    basisSeg_->setSelectedIndex(intForKey(record, "basis") == 0 ? 0 : 1);
    basisChanged();
    if (byTonnes()) {
        qtyField_->setText(qs(stringForKey(record, "qtyCode").value_or("")));
        qtyEdited();
    } else {
        setField(qtyField_, numberForKey(record, "qty"));
    }
    // When the older form of the price is applied, the newer keys are not read, so they cannot
    // overwrite it.
    if (applyLegacyPriceFromDict(record, "rate", rateInput_)) return;
    // Without a unit in the record, the rate input keeps the unit and value it already has.
    if (!hasKey(record, "priceUnit")) return;
    rateInput_->setUnit(intForKey(record, "priceUnit"));
    // A rate stored on the plain scale shows ten times larger on the shifted one.
    const double rate = numberForKey(record, "rateT");
    // A rateT of 3 without the scale mark 2 is entered as 30; with the mark, 30 stays 30.
    // rawDictionary() writes the mark each time, so a saved rate is not multiplied again on the
    // next load.
    rateInput_->setTypedValue(intForKey(record, "rateScale") == 2 ? rate : rate * 10);
}
