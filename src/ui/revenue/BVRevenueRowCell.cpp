/*
 * Shows one row of a list that mixes sale receipts with invoices still waiting for a receipt. The
 * constructor sets up the title, house and amounts labels once; showEntry() then picks the layout
 * for the entry and refills them. Both layouts set all three labels, so a cell used again keeps
 * nothing of its previous entry.
 */
#include "BVRevenueRowCell.h"

#include "BVRevenueMonth.h"
#include "BVStore.h"
#include "BVText.h"
#include "BVTheme.h"
#include "BVViews.h"
#include "Dates.h"
#include "Fonts.h"
#include "QtText.h"
#include "RichLabel.h"

#include <QBoxLayout>
#include <QLabel>

namespace {
const QString kSeparator = QStringLiteral("  •  ");
} // namespace

BVRevenueRowCell::BVRevenueRowCell(QWidget* parent) : TableCell(Style::Subtitle, parent)
{
    setObjectName("rev");
    setDisclosureIndicator(true);
    setBackground(BVSheet());

    QLabel* title = textLabel();
    title->setObjectName("rev.title");
    title->setWordWrap(false);
    title->setFont(Fonts::bold(15.5));
    Appearance::bind(title, QPalette::WindowText, BVInk());

    // The house line sits between the title and the amounts, in the cell's own column of labels.
    house_ = BVLabel("", false, BVSubInk(), 13.5);
    house_->setObjectName("rev.house");
    // Position 1 puts the house line right after the title; the amounts label moves down.
    if (auto* column = qobject_cast<QBoxLayout*>(title->parentWidget()->layout())) {
        house_->setParent(title->parentWidget());
        column->insertWidget(1, house_);
    }

    RichLabel* amounts = detailLabel();
    amounts->setObjectName("rev.amounts");
    amounts->setWordWrap(true);
}

// A null result from invoiceOfEntry() means the entry is itself a receipt.
void BVRevenueRowCell::showEntry(const Json& entry)
{
    if (const Json* invoice = invoiceOfEntry(entry))
        showUnlinkedInvoice(*invoice);
    else
        showReceipt(entry);
}

void BVRevenueRowCell::showReceipt(const Json& receipt)
{
    const QString time = qs(formatDate(numberForKey(receipt, "ts"), "HH:mm"));
    titleLabel()->setText(QString("%1 — %2 tấn").arg(time, qs(BVQtyStr(numberForKey(receipt, "tonsSold")))));
    const std::optional<std::string> house = stringForKey(receipt, "houseName");
    house_->setText(house ? qs(*house) : QString());
    // A missing name and an empty one both hide the line, and a hidden label takes no room in the
    // layout.
    house_->setVisible(house && !house->empty());

    const double profit = numberForKey(receipt, "profit");
    // Two runs let the profit carry its own colour and weight; 0 counts as green.
    amountsLabel()->setRuns(
        {{"Thu: " + qs(BVMoneyStr(numberForKey(receipt, "revenue"))) + kSeparator, BVSubInk(),
          Fonts::monospacedDigits(13.5)},
         {"Lãi: " + qs(BVMoneyStr(profit)), profit >= 0 ? BVGreen() : BVRed(), Fonts::bold(13.5)}});
}

// The title's invoice number is worked out from the timestamp, not read from the record.
void BVRevenueRowCell::showUnlinkedInvoice(const Json& invoice)
{
    const double ts = numberForKey(invoice, "ts");
    titleLabel()->setText(
        QString("%1 — %2").arg(qs(formatDate(ts, "HH:mm")), qs(BVStore::invoiceNumberForDate(ts))));
    house_->clear();
    house_->hide();
    amountsLabel()->setRuns({{"Hoá đơn: " + qs(BVMoneyStr(numberForKey(invoice, "total"))) + kSeparator,
                              BVSubInk(), Fonts::monospacedDigits(13.5)},
                             {"Chưa có phiếu thu — chạm để tích chi", BVGoldText(), Fonts::bold(13.5)}});
}
