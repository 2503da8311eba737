// One cost section's block on the invoice form: header with subtotal and add button, the
// include-in-total switch, the rows, the empty text, and for loading houses the Jumbo-bag switch and
// the totals line.
#include "BVFormBuilders.h"
#include "BVFormVC.h"
#include "BVStore.h"
#include "BVTheme.h"
#include "BVViews.h"
#include "QtText.h"
#include "Switch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QHBoxLayout* switchRow(Switch* control, const QString& text)
{
    auto* row = new QHBoxLayout();
    row->setSpacing(9);
    row->addWidget(control, 0, Qt::AlignVCenter);
    row->addWidget(BVLabel(text, false, BVInk(), 13.5), 0, Qt::AlignVCenter);
    return row;
}

} // namespace

QWidget* BVFormVC::sectionBlockForKey(const std::string& key, const QString& number)
{
    const QString name = qs(key);
    const QString title = qs(BVStore::titleForSection(key));

    QLabel* subtotal = BVMoneyLabel("0 đ", true, BVGoldText(), 14.5);
    subtotal->setObjectName("form.subtotal." + name);
    subtotal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sectionSubtotals_[key] = subtotal;

    QPushButton* add = BVAddRowButton(title);
    add->setObjectName("form.add." + name);
    connect(add, &QPushButton::clicked, this, [this, key] { plusTapped(key); });

    QVBoxLayout* stack = nullptr;
    QWidget* block = BVSectionBlockWithHeader(BVNumberedHeader(number, title, subtotal, add), &stack);
    block->setObjectName("form.section." + name);

    auto* include = new Switch();
    include->setObjectName("form.include." + name);
    include->setOnTint(BVGold());
    include->setOn(BVStore::defaultIncludeForSection(key));
    include->onChange = [this] { includeSwitchChanged(); };
    sectionSwitches_[key] = include;
    QLabel* note = BVLabel(QString(), false, BVSubInk(), 12.5);
    note->setObjectName("form.includeNote." + name);
    note->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sectionSwitchNotes_[key] = note;
    QHBoxLayout* includeRow = switchRow(include, "Tính vào hoá đơn");
    includeRow->addWidget(note, 1, Qt::AlignVCenter);
    stack->addLayout(includeRow);

    auto* rows = new QVBoxLayout();
    rows->setSpacing(10);
    sectionStacks_[key] = rows;
    sectionRows_[key] = {};
    stack->addLayout(rows);

    QLabel* empty = BVLabel("Chưa có dòng nào — bấm + để thêm", false, BVSubInk(), 13);
    empty->setObjectName("form.empty." + name);
    empty->setAlignment(Qt::AlignCenter);
    sectionEmptyLabels_[key] = empty;
    stack->addWidget(empty);

    if (key == "muncua") {
        jumboBagSwitch_ = new Switch();
        jumboBagSwitch_->setObjectName("form.jumboBags");
        jumboBagSwitch_->setOnTint(BVGold());
        jumboBagSwitch_->onChange = [this] { jumboBagSwitchChanged(); };
        QHBoxLayout* jumboRow = switchRow(jumboBagSwitch_, "Số bao theo nhà");
        jumboRow->addStretch(1);
        // Under the header, above the block's hairline.
        stack->insertLayout(1, jumboRow);

        muncuaSummaryRow_ = new QWidget();
        muncuaSummaryRow_->setObjectName("form.muncuaSummary");
        auto* summary = new QVBoxLayout(muncuaSummaryRow_);
        summary->setContentsMargins(0, 0, 0, 0);
        summary->setSpacing(6);
        summary->addWidget(BVHairlineView());
        auto* line = new QHBoxLayout();
        line->setSpacing(10);
        line->addWidget(BVLabel("Tổng mục:", true, BVSubInk(), 13.5), 0, Qt::AlignVCenter);
        muncuaSummaryQtyLabel_ = BVLabel(QString(), true, BVInk(), 13.5);
        muncuaSummaryQtyLabel_->setObjectName("form.muncuaSummaryQty");
        line->addWidget(muncuaSummaryQtyLabel_, 1, Qt::AlignVCenter);
        muncuaSummaryMoneyLabel_ = BVMoneyLabel("0 đ", true, BVGoldText(), 14.5);
        muncuaSummaryMoneyLabel_->setObjectName("form.muncuaSummaryMoney");
        muncuaSummaryMoneyLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(muncuaSummaryMoneyLabel_, 0, Qt::AlignVCenter);
        summary->addLayout(line);
        stack->addWidget(muncuaSummaryRow_);
    }
    return block;
}
