#include "BVExportOptionsVC.h"

#include "BVTheme.h"
#include "BVViews.h"
#include "Fonts.h"
#include "StyledButton.h"
#include "Switch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kCardWidth = 320;
constexpr int kSideMargin = 24;

StyledButton* filledButton(const QString& title, const DynamicColor& fill, double size)
{
    auto* button = new StyledButton(title, StyledButton::Look::Filled);
    button->setFill(fill);
    button->setTitleColor(QColor(255, 255, 255));
    button->setCornerRadius(8);
    button->setFont(Fonts::bold(size));
    button->setFixedHeight(44);
    return button;
}

} // namespace

BVExportOptionsVC::BVExportOptionsVC(QWidget* parent) : ViewController(parent)
{
    setObjectName("exportOptions");
    setTitle("Tuỳ chọn xuất báo cáo");
}

void BVExportOptionsVC::paintEvent(QPaintEvent*)
{
    // The dim over the screen below; a tap on it does nothing.
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 128));
}

QHBoxLayout* BVExportOptionsVC::toggleRowWithLabel(const QString& text, Switch* sw)
{
    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    QLabel* label = BVLabel(text, false, BVInk(), 15);
    label->setObjectName("exportOptions.rowLabel");
    row->addWidget(label, 1, Qt::AlignVCenter);
    row->addWidget(sw, 0, Qt::AlignVCenter);
    return row;
}

void BVExportOptionsVC::viewDidLoad()
{
    // On a window narrower than the card and its margins, the margins hold and the card narrows.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(kSideMargin, 0, kSideMargin, 0);
    outer->addStretch(1);
    auto* centre = new QHBoxLayout();
    centre->addStretch(1);
    QWidget* card = BVCardView();
    card->setObjectName("exportOptions.card");
    BVSetCardCornerRadius(card, 14);
    card->setMaximumWidth(kCardWidth);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    centre->addWidget(card, 100);
    centre->addStretch(1);
    outer->addLayout(centre);
    outer->addStretch(1);

    auto* stack = new QVBoxLayout(card);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(14);
    QLabel* title = BVLabel("Tuỳ chọn xuất báo cáo", true, BVNavyText(), 17);
    title->setObjectName("exportOptions.title");
    stack->addWidget(title);

    monthlySwitch_ = new Switch();
    monthlySwitch_->setObjectName("exportOptions.monthly");
    monthlySwitch_->setOn(true);
    stack->addLayout(toggleRowWithLabel("Chi tiết theo tháng", monthlySwitch_));
    if (!isYearScope_) {
        yearlySwitch_ = new Switch();
        yearlySwitch_->setObjectName("exportOptions.yearly");
        stack->addLayout(toggleRowWithLabel("Chi tiết theo năm", yearlySwitch_));
    }
    receiptsSwitch_ = new Switch();
    receiptsSwitch_->setObjectName("exportOptions.receipts");
    stack->addLayout(toggleRowWithLabel("Chi tiết phiếu thu", receiptsSwitch_));

    StyledButton* full = filledButton("Đầy đủ", BVGold(), 15);
    full->setObjectName("exportOptions.full");
    StyledButton* exportButton = filledButton("Xuất báo cáo", BVNavy(), 16);
    exportButton->setObjectName("exportOptions.export");
    auto* cancel = new QPushButton("Huỷ");
    cancel->setObjectName("exportOptions.cancel");
    cancel->setFlat(true);
    cancel->setFont(Fonts::system(15));
    cancel->setCursor(Qt::PointingHandCursor);
    // The default tint of a plain system button.
    Appearance::bind(cancel, QPalette::ButtonText, DynamicColor(QColor(0, 122, 255), QColor(10, 132, 255)));
    stack->addWidget(full);
    stack->addWidget(exportButton);
    stack->addWidget(cancel);

    connect(full, &QAbstractButton::clicked, this, [this] { onPresetFull(); });
    connect(exportButton, &QAbstractButton::clicked, this, [this] { onExport(); });
    connect(cancel, &QAbstractButton::clicked, this, [this] { onCancel(); });
}

void BVExportOptionsVC::onPresetFull()
{
    monthlySwitch_->setOn(true);
    if (yearlySwitch_) yearlySwitch_->setOn(true);
    receiptsSwitch_->setOn(true);
}

void BVExportOptionsVC::onExport()
{
    const bool monthly = monthlySwitch_->isOn();
    const bool yearly = yearlySwitch_ && yearlySwitch_->isOn();
    const bool receipts = receiptsSwitch_->isOn();
    // Copied first: closing hands the dialog to deferred deletion, and onDone may open the next sheet.
    const auto done = onDone;
    dismiss();
    if (done) done(monthly, yearly, receipts);
}

void BVExportOptionsVC::onCancel()
{
    dismiss();
}
