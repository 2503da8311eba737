#include "BVHistoryList.h"

#include "BVHistoryListDetail.h"
#include "BVPaymentLabel.h"
#include "BVStore.h"
#include "BVText.h"
#include "BVTheme.h"
#include "BVViews.h"
#include "BVWriteAccess.h"
#include "BVWriteGate.h"
#include "Dates.h"
#include "Fonts.h"
#include "Presenter.h"
#include "QtText.h"
#include "RichLabel.h"
#include "ViewController.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

const QString kSeparator = QStringLiteral("  •  ");

QWidget* transparentHeader()
{
    auto* header = new QWidget();
    header->setAttribute(Qt::WA_TranslucentBackground);
    return header;
}

TableCell* subtitleCell(const QString& objectName)
{
    auto* cell = new TableCell(TableCell::Style::Subtitle);
    cell->setObjectName(objectName);
    cell->setDisclosureIndicator(true);
    cell->setBackground(BVSheet());
    cell->textLabel()->setWordWrap(true);
    cell->detailLabel()->setWordWrap(true);
    return cell;
}

} // namespace

QString BVHistoryDayTitle(double day)
{
    return qs(weekdayDateHeading(day));
}

BVHistoryList::BVHistoryList(ViewController* screen) : screen_(screen) {}

void BVHistoryList::setContent(std::vector<DaySection> sections, Json houseLines)
{
    sections_ = std::move(sections);
    houseLines_ = houseLines.is_array() ? std::move(houseLines) : Json::array();
}

bool BVHistoryList::isHouseSection(int section) const
{
    return !houseLines_.empty() && section == static_cast<int>(sections_.size());
}

int BVHistoryList::numberOfSections()
{
    return static_cast<int>(sections_.size()) + (houseLines_.empty() ? 0 : 1);
}

int BVHistoryList::numberOfRows(int section)
{
    if (isHouseSection(section)) return static_cast<int>(houseLines_.size());
    if (section < 0 || section >= static_cast<int>(sections_.size())) return 0;
    return static_cast<int>(sections_[section].items.size());
}

QWidget* BVHistoryList::headerForSection(int section)
{
    QWidget* header = transparentHeader();
    auto* col = new QVBoxLayout(header);
    if (isHouseSection(section)) {
        header->setObjectName("history.houseHeader");
        col->setContentsMargins(6, 8, 6, 4);
        col->addWidget(BVLabel("NỢ THEO NHÀ — hoá đơn đã trả, từng nhà chưa trả", true, BVRed(), 14));
        return header;
    }
    header->setObjectName("history.dayHeader");
    const DaySection& day = sections_[section];
    double total = 0;
    for (const Json& inv : day.items)
        total += numberForKey(inv, "total");
    col->setContentsMargins(6, 8, 6, 4);
    col->setSpacing(2);
    QLabel* title = BVLabel(BVHistoryDayTitle(day.day), true, BVNavyText(), 14);
    title->setObjectName("history.dayTitle");
    QLabel* sum = BVMoneyLabel("Tổng ngày: " + qs(BVMoneyStr(total)), true, BVGoldText(), 14);
    sum->setObjectName("history.dayTotal");
    sum->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    col->addWidget(title);
    col->addWidget(sum);
    return header;
}

QString BVHistoryList::houseLeadForInvoice(const Json& invoice)
{
    const Json* sections = valueForKey(invoice, "sections");
    const Json* rows = sections ? valueForKey(*sections, "muncua") : nullptr;
    if (!rows || !rows->is_array() || rows->empty()) return "Hoá đơn";
    const Json& first = (*rows)[0];
    QString lead;
    if (auto name = stringForKey(first, "name"); name && !name->empty()) {
        lead = qs(*name);
    } else {
        const Json* bagType = valueForKey(first, "bagType");
        lead = bagType && numberValue(*bagType) != 0 ? "Bao nhỏ" : "Bao Jumbo";
    }
    if (rows->size() >= 2) lead = QString("%1  +%2 nhà").arg(lead).arg(rows->size() - 1);
    return lead;
}

TableCell* BVHistoryList::houseDebtCell(const Json& line) const
{
    TableCell* cell = subtitleCell("houseDebt");
    cell->textLabel()->setText("NỢ NHÀ: " + qs(stringForKey(line, "name").value_or("")));
    cell->textLabel()->setFont(Fonts::bold(15.5));
    Appearance::bind(cell->textLabel(), QPalette::WindowText, BVRed());
    const double ts = numberForKey(line, "ts");
    const QString detail =
        QString("%1 — Phiếu %2 — %3")
            .arg(qs(formatDate(ts, "dd/MM/yyyy")), qs(stringForKey(line, "invoiceNumber").value_or("")),
                 qs(BVMoneyStr(numberForKey(line, "amount"))));
    cell->detailLabel()->setRuns({{detail, BVSubInk(), Fonts::monospacedDigits(13.5)}});
    return cell;
}

TableCell* BVHistoryList::invoiceCell(const Json& invoice) const
{
    TableCell* cell = subtitleCell("inv3");
    const double ts = numberForKey(invoice, "ts");
    cell->textLabel()->setText(
        QString("%1 — %2").arg(qs(formatDate(ts, "HH:mm")), houseLeadForInvoice(invoice)));
    cell->textLabel()->setFont(Fonts::bold(15.5));
    Appearance::bind(cell->textLabel(), QPalette::WindowText, BVInk());

    QStringList parts{qs(BVStore::invoiceNumberForDate(ts))};
    const double tons = numberForKey(invoice, "totalTons");
    const double bags = numberForKey(invoice, "totalBags");
    if (tons > 0) parts << qs(BVQtyStr(tons)) + " tấn";
    if (bags > 0) parts << qs(BVQtyStr(bags)) + " bao";
    parts << "Tổng: " + qs(BVMoneyStr(numberForKey(invoice, "total")));

    const bool debt = BVStore::isDebtInvoice(invoice);
    QString mark = "CÒN NỢ";
    if (!debt) mark = QString("ĐÃ TRẢ • %1").arg(BVPaidMethodLabel(BVStore::paymentMethodOfInvoice(invoice)));

    const QFont plain = Fonts::monospacedDigits(13.5);
    const QFont strong = Fonts::monospacedDigits(13.5, QFont::Bold);
    // The mark closes the line; the empty run after it keeps the runs as lead, mark and tail.
    cell->detailLabel()->setRuns({{parts.join(kSeparator) + kSeparator, BVSubInk(), plain},
                                  {mark, debt ? BVRed() : BVGreen(), strong},
                                  {QString(), BVSubInk(), plain}});
    return cell;
}

TableCell* BVHistoryList::cellForRow(const IndexPath& index)
{
    if (isHouseSection(index.section)) return houseDebtCell(houseLines_.at(index.row));
    return invoiceCell(sections_.at(index.section).items.at(index.row));
}

void BVHistoryList::didSelectRow(const IndexPath& index)
{
    if (isHouseSection(index.section)) {
        const Json invoice =
            BVStore::invoiceWithId(stringForKey(houseLines_.at(index.row), "invoiceId").value_or(""));
        if (invoice.is_object()) BVOpenInvoiceDetail(screen_, invoice);
        return;
    }
    BVOpenInvoiceDetail(screen_, sections_.at(index.section).items.at(index.row));
}

std::vector<RowAction> BVHistoryList::trailingActions(const IndexPath& index)
{
    if (!BVDeviceMayWrite() || isHouseSection(index.section)) return {};
    const Json invoice = sections_.at(index.section).items.at(index.row);
    return {RowAction{"Xoá", true,
                      [this, invoice](std::function<void(bool)> done) { deleteInvoice(invoice, done); }}};
}

void BVHistoryList::deleteInvoice(const Json& invoice, const std::function<void(bool)>& done)
{
    // An action offered before the role was taken away writes nothing.
    if (!BVMayWriteOrTell(screen_, kBVChangeNotSavedTitle)) {
        if (done) done(false);
        return;
    }
    // A record without a text id matches nothing, so it cannot be deleted by id either.
    const bool written = BVStore::deleteInvoiceWithId(stringForKey(invoice, "id").value_or(""));
    if (!written) {
        Presenter::shared().present(screen_,
                                    Alert("Chưa lưu được thay đổi",
                                          "Không ghi được dữ liệu vào máy: " + qs(BVStore::lastWriteError()))
                                        .addAction("OK"));
    }
    if (done) done(written);
}
