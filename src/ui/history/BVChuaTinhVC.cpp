#include "BVChuaTinhVC.h"

#include "BVHistoryList.h"
#include "BVHistoryListDetail.h"
#include "BVHistoryMonth.h"
#include "BVStore.h"
#include "BVText.h"
#include "BVTheme.h"
#include "BVViews.h"
#include "Dates.h"
#include "Fonts.h"
#include "QtText.h"
#include "RichLabel.h"

#include <QLabel>
#include <QVBoxLayout>

BVChuaTinhVC::BVChuaTinhVC(TableView::Style style, QWidget* parent) : ViewController(parent), style_(style)
{
    setTitle("Chưa tính (ngoài hoá đơn)");
}

void BVChuaTinhVC::viewDidLoad()
{
    setObjectName("chuaTinh");
    setAutoFillBackground(true);
    Appearance::bind(this, QPalette::Window, BVBG());
    daySections_ = groupByDay(lines_);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    table_ = new TableView(style_, this);
    table_->setObjectName("chuaTinh.table");
    table_->setBackground(BVBG());
    table_->setSource(this);
    if (!lines_.empty()) {
        auto* header = new QWidget();
        header->setObjectName("chuaTinh.header");
        header->setAttribute(Qt::WA_TranslucentBackground);
        header->setFixedHeight(80);
        auto* col = new QVBoxLayout(header);
        col->setContentsMargins(16, 12, 16, 12);
        QLabel* total = BVMoneyLabel(QString("Tổng chưa tính:\n%1 • %2 mục")
                                         .arg(qs(BVMoneyStr(sumOfLineAmounts(lines_))))
                                         .arg(lines_.size()),
                                     true, BVRed(), 17);
        total->setObjectName("chuaTinh.total");
        total->setAlignment(Qt::AlignCenter);
        col->addWidget(total);
        table_->setTableHeaderView(header);
    }
    root->addWidget(table_);
    table_->reloadData();
}

int BVChuaTinhVC::numberOfSections()
{
    return daySections_.empty() ? 1 : static_cast<int>(daySections_.size());
}

int BVChuaTinhVC::numberOfRows(int section)
{
    if (daySections_.empty()) return 1;
    return section >= 0 && section < static_cast<int>(daySections_.size())
               ? static_cast<int>(daySections_[section].items.size())
               : 0;
}

QWidget* BVChuaTinhVC::headerForSection(int section)
{
    if (daySections_.empty()) return nullptr;
    const DaySection& day = daySections_[section];
    auto* header = new QWidget();
    header->setObjectName("chuaTinh.dayHeader");
    header->setAttribute(Qt::WA_TranslucentBackground);
    auto* col = new QVBoxLayout(header);
    col->setContentsMargins(16, 14, 16, 6);
    QLabel* title = BVLabel(
        QString("%1 • Tổng: %2").arg(BVHistoryDayTitle(day.day), qs(BVMoneyStr(sumOfLineAmounts(day.items)))),
        false, BVSubInk(), 13);
    title->setObjectName("chuaTinh.dayTitle");
    col->addWidget(title);
    return header;
}

TableCell* BVChuaTinhVC::cellForRow(const IndexPath& index)
{
    auto* cell = new TableCell(TableCell::Style::Subtitle);
    cell->setObjectName("chuatinh");
    cell->setBackground(BVSheet());
    cell->textLabel()->setWordWrap(true);
    if (daySections_.empty()) {
        cell->detailLabel()->hide();
        cell->textLabel()->setText("Không có mục chưa tính nào trong khoảng đang xem.");
        cell->textLabel()->setFont(Fonts::system(14.5));
        Appearance::bind(cell->textLabel(), QPalette::WindowText, BVSubInk());
        return cell;
    }
    const Json& line = daySections_.at(index.section).items.at(index.row);
    cell->setDisclosureIndicator(true);
    cell->textLabel()->setText(QString("%1 — %2").arg(qs(stringForKey(line, "sectionTitle").value_or("")),
                                                      qs(BVMoneyStr(numberForKey(line, "amount")))));
    cell->textLabel()->setFont(Fonts::system(15));
    Appearance::bind(cell->textLabel(), QPalette::WindowText, BVInk());
    QString detail = QString("%1 • %2").arg(qs(formatDate(numberForKey(line, "ts"), "HH:mm")),
                                            qs(stringForKey(line, "invoiceNumber").value_or("")));
    if (auto house = stringForKey(line, "houseName"); house && !house->empty()) detail += " • " + qs(*house);
    cell->detailLabel()->setRuns({{detail, BVSubInk(), Fonts::monospacedDigits(13.5)}});
    return cell;
}

void BVChuaTinhVC::didSelectRow(const IndexPath& index)
{
    if (daySections_.empty()) return;
    const Json& line = daySections_.at(index.section).items.at(index.row);
    const Json invoice = BVStore::invoiceWithId(stringForKey(line, "invoiceId").value_or(""));
    if (invoice.is_object()) BVOpenInvoiceDetail(this, invoice);
}
