#include "BVExcludedReportVC.h"

#include "BVText.h"
#include "BVTheme.h"
#include "BVViews.h"
#include "Fonts.h"
#include "QtText.h"
#include "RichLabel.h"

#include <QLabel>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

constexpr int kHeaderHeight = 92;

// A label that shows its text on at most two lines, the second cut with an ellipsis when more
// would be needed; it lays the text out again at every width.
class TwoLineLabel : public QLabel {
  public:
    TwoLineLabel(const QString& text, const QFont& font) : full_(text)
    {
        setFont(font);
        setTextFormat(Qt::PlainText);
        setAlignment(Qt::AlignCenter);
    }
    QString fullText() const { return full_; }

  protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        setText(cut(width()));
    }

  private:
    QString cut(int width) const
    {
        QStringList lines;
        for (const QString& paragraph : full_.split('\n')) {
            QTextLayout layout(paragraph, font());
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(width);
                lines << paragraph.mid(line.textStart(), line.textLength());
            }
            layout.endLayout();
        }
        if (lines.size() <= 2) return lines.join('\n');
        const QString second =
            fontMetrics().elidedText(lines[1].trimmed() + QChar(0x2026), Qt::ElideRight, width);
        return lines[0].trimmed() + '\n' + second;
    }

    QString full_;
};

QString money(const Json& obj, const char* key)
{
    return qs(BVMoneyStr(numberForKey(obj, key)));
}

QString reportText(const Json& obj, const char* key)
{
    return qs(stringForKey(obj, key).value_or(""));
}

} // namespace

BVExcludedReportVC::BVExcludedReportVC(TableView::Style style, QWidget* parent)
    : ViewController(parent), style_(style)
{
    setTitle("Báo cáo chi ngoài");
}

void BVExcludedReportVC::viewDidLoad()
{
    setObjectName("excludedReport");
    setAutoFillBackground(true);
    Appearance::bind(this, QPalette::Window, BVBG());

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    table_ = new TableView(style_, this);
    table_->setObjectName("excludedReport.table");
    table_->setBackground(BVBG());
    table_->setSource(this);

    auto* header = new QWidget();
    header->setObjectName("excludedReport.header");
    header->setAttribute(Qt::WA_TranslucentBackground);
    header->setFixedHeight(kHeaderHeight);
    auto* col = new QVBoxLayout(header);
    col->setContentsMargins(16, 14, 16, 14);
    // The look of BVMoneyLabel (bold, red, 17), cut to two lines.
    auto* total = new TwoLineLabel(
        QString("Tổng chi ngoài %1:\n%2").arg(reportText(report_, "period"), money(report_, "totalExcluded")),
        Fonts::monospacedDigits(17, QFont::Bold));
    Appearance::bind(total, QPalette::WindowText, BVRed());
    total->setObjectName("excludedReport.total");
    col->addWidget(total);
    table_->setTableHeaderView(header);

    root->addWidget(table_);
    table_->reloadData();
}

const Json& BVExcludedReportVC::rowsForSection(int section) const
{
    static const Json none = Json::array();
    const Json* rows = valueForKey(report_, section == 0 ? "excludedBySection" : "excludedRows");
    return rows && rows->is_array() ? *rows : none;
}

QString BVExcludedReportVC::titleForHeaderInSection(int section) const
{
    if (section == 0) return "Theo mục chi";
    return QString("Chi ngoài (mỗi khoản một dòng) — %1").arg(money(report_, "totalExcluded"));
}

int BVExcludedReportVC::numberOfRows(int section)
{
    const int count = static_cast<int>(rowsForSection(section).size());
    return count > 0 ? count : 1; // the placeholder row
}

QWidget* BVExcludedReportVC::headerForSection(int section)
{
    auto* header = new QWidget();
    header->setObjectName("excludedReport.sectionHeader");
    header->setAttribute(Qt::WA_TranslucentBackground);
    auto* col = new QVBoxLayout(header);
    col->setContentsMargins(16, 14, 16, 6);
    QLabel* title = BVLabel(titleForHeaderInSection(section), false, BVSubInk(), 13);
    title->setObjectName("excludedReport.sectionTitle");
    col->addWidget(title);
    return header;
}

TableCell* BVExcludedReportVC::cellForRow(const IndexPath& index)
{
    auto* cell = new TableCell(TableCell::Style::Subtitle);
    cell->setObjectName("xr");
    cell->setBackground(BVSheet());
    cell->textLabel()->setWordWrap(true);
    const Json& rows = rowsForSection(index.section);
    QString line;
    QString detail;
    QFont lineFont = Fonts::system(15);
    QFont detailFont = Fonts::system(14);
    DynamicColor lineColor = BVInk();
    if (rows.empty()) {
        line = "Không có khoản nào";
        lineFont = Fonts::system(14.5);
        lineColor = BVSubInk();
    } else if (index.section == 0) {
        const Json& total = rows.at(index.row);
        line = reportText(total, "sectionTitle");
        lineFont = Fonts::bold(15);
        detail = money(total, "amount");
        detailFont = Fonts::bold(14);
    } else {
        const Json& row = rows.at(index.row);
        line = QString("%1 — %2").arg(reportText(row, "sectionTitle"), money(row, "amount"));
        const QString number = reportText(row, "invoiceNumber");
        detail = number.isEmpty() ? reportText(row, "dayStr")
                                  : QString("%1 • %2").arg(reportText(row, "dayStr"), number);
    }
    cell->textLabel()->setText(line);
    cell->textLabel()->setFont(lineFont);
    Appearance::bind(cell->textLabel(), QPalette::WindowText, lineColor);
    cell->detailLabel()->setRuns({{detail, BVSubInk(), detailFont}});
    cell->detailLabel()->setVisible(!detail.isEmpty());
    return cell;
}
