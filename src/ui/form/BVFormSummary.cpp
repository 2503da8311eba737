// The lower blocks of the invoice form's card: the summary with the sale inputs, one line per
// section, the excluded line, the total, revenue and profit; the payment controls; the note; and
// the form's text fields.
#include "BVFormBuilders.h"
#include "BVFormVC.h"
#include "BVPriceInputView.h"
#include "BVStore.h"
#include "BVTheme.h"
#include "BVViews.h"
#include "DoneBar.h"
#include "Fonts.h"
#include "QtText.h"
#include "SegmentedControl.h"
#include "Switch.h"
#include "TextField.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {

QWidget* column(int spacing, std::initializer_list<QWidget*> items)
{
    auto* block = new QWidget();
    auto* stack = new QVBoxLayout(block);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(spacing);
    for (QWidget* item : items)
        stack->addWidget(item);
    return block;
}

} // namespace

QWidget* BVFormVC::summaryBlock()
{
    QVBoxLayout* stack = nullptr;
    QWidget* block = BVSectionBlockWithHeader(BVNumberedHeader("11", "Tổng kết", nullptr, nullptr), &stack);
    block->setObjectName("form.summary");
    stack->addWidget(BVFormCaption("DOANH THU / LÃI CỦA CHUYẾN"));

    saleSwitch_ = new Switch();
    saleSwitch_->setObjectName("form.saleSwitch");
    saleSwitch_->setOnTint(BVGold());
    saleSwitch_->setOn(BVStore::defaultSaleEnabled());
    saleSwitch_->onChange = [this] { saleSwitchChanged(); };
    auto* switchRow = new QHBoxLayout();
    switchRow->setSpacing(9);
    switchRow->addWidget(saleSwitch_, 0, Qt::AlignVCenter);
    switchRow->addWidget(BVLabel("Tính doanh thu / lãi cho chuyến này", false, BVInk(), 13.5), 1,
                         Qt::AlignVCenter);
    stack->addLayout(switchRow);

    stack->addWidget(saleInputs());
    refreshSaleBlocks();
    stack->addWidget(BVHairlineView());
    stack->addWidget(summaryLines());
    stack->addWidget(BVHairlineView());
    addPaymentControls(stack);
    return block;
}

QWidget* BVFormVC::saleInputs()
{
    saleTotalsLabel_ = BVLabel(QString(), false, BVSubInk(), 12.5);
    saleTotalsLabel_->setObjectName("form.saleTotals");

    saleBasisSeg_ = new SegmentedControl({"Theo tấn (Jumbo)", "Theo bao (nhỏ)"});
    saleBasisSeg_->setObjectName("form.saleBasis");
    BVStyleSegment(saleBasisSeg_, 13.5, 38);
    saleBasisSeg_->setSelectedIndex(0);
    saleBasisSeg_->onChange = [this] { saleBasisChanged(); };

    saleQtyCodeField_ = formFieldWithPlaceholder("Mã khối lượng — vd: 10684", KeyboardKind::NumberPad);
    saleQtyCodeField_->setObjectName("form.saleQtyCode");
    saleQtyCodeField_->onEditingChanged = [this] { saleQtyCodeEditedAction(); };
    saleQtyParseLabel_ = BVLabel("Vd: 10684 = 10 tấn 684 kg", false, BVSubInk(), 12.5);
    saleQtyParseLabel_->setObjectName("form.saleQtyParse");
    saleQtyTonBlock_ = column(4, {BVFormCaption("TRỌNG LƯỢNG BÁN"), saleQtyCodeField_, saleQtyParseLabel_});
    saleQtyTonBlock_->setObjectName("form.saleQtyTon");

    saleQtyBagsField_ = formFieldWithPlaceholder("Vd: 364", KeyboardKind::DecimalPad);
    saleQtyBagsField_->setObjectName("form.saleQtyBags");
    saleQtyBagsField_->onEditingChanged = [this] { saleQtyBagsEditedAction(); };
    saleQtyBagBlock_ = column(4, {BVFormCaption("SỐ BAO BÁN"), saleQtyBagsField_});
    saleQtyBagBlock_->setObjectName("form.saleQtyBag");

    salePriceInput_ = new BVPriceInputView("ĐƠN GIÁ BÁN", "Để trống nếu không bán");
    salePriceInput_->setObjectName("form.salePrice");
    salePriceInput_->setOnlyAboveZero(true); // a sale price of 0 or less sells nothing
    salePriceInput_->onChange = [form = QPointer<BVFormVC>(this)] {
        if (form) form->recompute();
    };
    salePriceInput_->setUnit(BVStore::defaultSalePriceUnit());
    salePriceInput_->setTypedValue(BVStore::defaultSalePriceT());

    saleInputsStack_ =
        column(10, {saleTotalsLabel_, saleBasisSeg_, saleQtyTonBlock_, saleQtyBagBlock_, salePriceInput_});
    saleInputsStack_->setObjectName("form.saleInputs");
    return saleInputsStack_;
}

QWidget* BVFormVC::summaryLines()
{
    auto* lines = new QWidget();
    auto* stack = new QVBoxLayout(lines);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(7);
    for (const std::string& key : BVStore::sectionKeys()) {
        const QString name = qs(key);
        QLabel* value = BVMoneyLabel("0 đ", true, BVInk(), 14);
        value->setObjectName("form.summaryValue." + name);
        QLabel* title = nullptr;
        QWidget* line = BVSummaryRow(qs(BVStore::titleForSection(key)), value, &title);
        line->setObjectName("form.summaryRow." + name);
        title->setObjectName("form.summaryTitle." + name);
        summaryRowViews_[key] = line;
        summaryValueLabels_[key] = value;
        summaryTitleLabels_[key] = title;
        stack->addWidget(line);
    }

    excludedMemoValue_ = BVMoneyLabel("0 đ", false, BVSubInk(), 13.5);
    excludedMemoValue_->setFont(Fonts::monospacedDigits(13.5));
    excludedMemoValue_->setObjectName("form.excludedMemoValue");
    excludedMemoRow_ = BVSummaryRow("Đã ghi — không tính vào hoá đơn", excludedMemoValue_);
    excludedMemoRow_->setObjectName("form.excludedMemo");
    stack->addWidget(excludedMemoRow_);

    stack->addWidget(BVDoubleRule(BVNavyText(), 6.75));

    summaryTotalValue_ = BVMoneyLabel("0 đ", true, BVNavyText(), 19);
    summaryTotalValue_->setObjectName("form.summaryTotal");
    QLabel* totalTitle = nullptr;
    stack->addWidget(BVSummaryRow("TỔNG TIỀN", summaryTotalValue_, &totalTitle));
    totalTitle->setFont(Fonts::bold(15));
    Appearance::bind(totalTitle, QPalette::WindowText, BVNavyText());

    saleRevenueValue_ = BVMoneyLabel("0 đ", true, BVInk(), 14);
    saleRevenueValue_->setObjectName("form.saleRevenue");
    saleProfitValue_ = BVMoneyLabel("0 đ", true, BVGreen(), 14.5);
    saleProfitValue_->setObjectName("form.saleProfit");
    QWidget* revenueLine = BVSummaryRow("Doanh thu", saleRevenueValue_);
    QLabel* profitTitle = nullptr;
    QWidget* profitLine = BVSummaryRow("Lãi", saleProfitValue_, &profitTitle);
    profitTitle->setFont(Fonts::bold(13.5));
    saleResultRow_ = column(7, {revenueLine, profitLine});
    saleResultRow_->setObjectName("form.saleResult");
    stack->addWidget(saleResultRow_);
    return lines;
}

void BVFormVC::addPaymentControls(QVBoxLayout* block)
{
    block->addWidget(BVFormCaption("THANH TOÁN"));
    payStatusSeg_ = new SegmentedControl({"Đã trả", "Còn nợ"});
    payStatusSeg_->setObjectName("form.payStatus");
    BVStyleSegment(payStatusSeg_, 14.5);
    payStatusSeg_->onChange = [this] { paymentStatusChanged(); };
    block->addWidget(payStatusSeg_);

    payMethodSeg_ = new SegmentedControl({"CK (chuyển khoản)", "Tiền mặt"});
    payMethodSeg_->setObjectName("form.payMethod");
    BVStyleSegment(payMethodSeg_, 14);
    payMethodRow_ = column(7, {BVFormCaption("PHƯƠNG THỨC THANH TOÁN"), payMethodSeg_});
    payMethodRow_->setObjectName("form.payMethodRow");
    block->addWidget(payMethodRow_);
}

QWidget* BVFormVC::noteBlock()
{
    QLabel* heading = BVLabel("GHI CHÚ", true, BVNavyText(), 14.5);
    QVBoxLayout* stack = nullptr;
    QWidget* block = BVSectionBlockWithHeader(heading, &stack);
    block->setObjectName("form.noteBlock");
    noteField_ = formFieldWithPlaceholder("Ghi chú thêm cho chuyến này (tuỳ chọn)…", KeyboardKind::Default);
    noteField_->setObjectName("form.note");
    stack->addWidget(noteField_);
    return block;
}

TextField* BVFormVC::formFieldWithPlaceholder(const QString& placeholder, KeyboardKind keyboard)
{
    TextField* field = BVPriceInputView::makeField(placeholder, keyboard);
    // The bar's "Xong" ends the editing itself.
    field->setInputAccessory(BVDoneToolbar());
    return field;
}

void BVFormVC::refreshPaymentMethodVisibility()
{
    payMethodRow_->setHidden(payStatusSeg_->selectedIndex() == 1);
}
