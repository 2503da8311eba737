/*
 * Draws one tare entry: a title with a badge beside it, a detail line, and below them either the
 * net line or a pending mark. The constructor puts its own five labels into the column of the base
 * cell, and configure then fills them from a BVBiRow. Labels with no text are hidden, so that they
 * take no room.
 */
#include "BVBiRowCell.h"

#include "BVBiHistory.h"
#include "BVTheme.h"
#include "BVViews.h"
#include "QtText.h"
#include "RichLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Gold text on gold at 16 %, rounded: the badge and the pending mark.
void goldPill(QLabel* label)
{
    // A style sheet holds fixed colour numbers, so it is built again from the resolved colours
    // when the appearance changes.
    Appearance::follow(label, [label] {
        QColor fill = BVGold().resolved();
        fill.setAlphaF(0.16);
        label->setStyleSheet(QString("QLabel { background: rgba(%1, %2, %3, %4); border-radius: 6px; color: %5; }")
                                 .arg(fill.red())
                                 .arg(fill.green())
                                 .arg(fill.blue())
                                 .arg(fill.alphaF())
                                 .arg(BVGoldText().resolved().name()));
    });
}

// Hiding the label, not just emptying it, lets the layout close the gap it would leave.
void setShownText(QLabel* label, const std::string& text)
{
    label->setText(qs(text));
    label->setVisible(!text.empty());
}

} // namespace

QLabel* BVBiRowCell::biLabelWithSize(double size, bool bold, const DynamicColor& color)
{
    return BVLabel(QString(), bold, color, size);
}

BVBiRowCell::BVBiRowCell(QWidget* parent) : TableCell(Style::Default, parent)
{
    setObjectName("biRow");
    setBackground(BVSheet());
    setDisclosureIndicator(true);
    // The cell's own two labels give way to the five of a tare row, in the same place.
    QWidget* labels = textLabel()->parentWidget();
    textLabel()->hide();
    detailLabel()->hide();
    // The cast is not checked: it relies on the base cell keeping its labels in a QVBoxLayout, and
    // must change if that layout does.
    auto* column = static_cast<QVBoxLayout*>(labels->layout());
    column->setContentsMargins(16, 12, 20, 12);
    column->setSpacing(5);

    titleLabel_ = biLabelWithSize(15, true, BVInk());
    titleLabel_->setObjectName("biRow.title");
    badgeLabel_ = biLabelWithSize(12, true, BVGoldText());
    badgeLabel_->setObjectName("biRow.badge");
    badgeLabel_->setAlignment(Qt::AlignCenter);
    badgeLabel_->setWordWrap(false);
    // The badge keeps the size of its text on one line, while the title takes the remaining width
    // and may wrap.
    badgeLabel_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    goldPill(badgeLabel_);
    auto* top = new QHBoxLayout();
    top->setSpacing(8);
    top->addWidget(titleLabel_, 1, Qt::AlignTop);
    top->addWidget(badgeLabel_, 0, Qt::AlignTop);
    column->addLayout(top);

    detailLabel_ = biLabelWithSize(13.5, false, BVSubInk());
    detailLabel_->setObjectName("biRow.detail");
    column->addWidget(detailLabel_);
    netLabel_ = biLabelWithSize(14.5, true, BVNavyText());
    netLabel_->setObjectName("biRow.net");
    column->addWidget(netLabel_);
    pendingLabel_ = biLabelWithSize(13, true, BVGoldText());
    pendingLabel_->setObjectName("biRow.pending");
    goldPill(pendingLabel_);
    // Aligned left so that the gold background is as wide as the text, not the whole row.
    column->addWidget(pendingLabel_, 0, Qt::AlignLeft);
}

// Sets or hides each label on every call, so a cell can be filled again without traces of the row
// before. A row with net shows that line and never the pending mark; one without net shows
// pending, if it has text.
void BVBiRowCell::configure(const BVBiRow& row)
{
    titleLabel_->setText(qs(row.title));
    setShownText(badgeLabel_, row.badge);
    setShownText(detailLabel_, row.detail);
    if (row.net) {
        setShownText(netLabel_, *row.net);
        pendingLabel_->hide();
    } else {
        netLabel_->hide();
        setShownText(pendingLabel_, row.pending);
    }
}
