#include "BVReportCard.h"

#include "BVOnePagePdf.h"
#include "BVText.h"
#include "BuildSettings.h"
#include "Fonts.h"
#include "QtText.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// A plain filled bar: the gold rule and the hairlines.
class RuleView : public QWidget {
  public:
    RuleView(const QColor& color, double height) : color_(color), height_(height)
    {
        setFixedHeight(static_cast<int>(std::ceil(height)));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

  protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(QRectF(0, 0, width(), height_), color_);
    }

  private:
    QColor color_;
    double height_;
};

// A row of the card: the left text wrapping in the width the value leaves, the free width between
// them, and the value hugging its text at the trailing edge; both at the top. Measured and placed
// by hand, so that its height for a width is exactly what it lays out at that width.
// A card label that measures itself cheaply: a long report has thousands of them, and a wrapping
// label's own size hint lays its text out several times over. Its text and font are set once.
class ReportLabel : public QLabel {
  public:
    explicit ReportLabel(const QString& text) : QLabel(text) {}
    QSize sizeHint() const override { return {naturalWidth(), lineHeight()}; }
    QSize minimumSizeHint() const override { return {wordWrap() ? 0 : naturalWidth(), lineHeight()}; }
    // A text that fits on one line at width is one line high; only a longer one is wrapped.
    int heightForWidth(int width) const override
    {
        if (!wordWrap() || naturalWidth() <= width) return lineHeight();
        return QLabel::heightForWidth(width);
    }

  private:
    int naturalWidth() const
    {
        if (natural_ < 0)
            natural_ = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + 1;
        return natural_;
    }
    int lineHeight() const { return static_cast<int>(std::ceil(QFontMetricsF(font()).height())); }

    mutable int natural_ = -1;
};

class ReportRow : public QWidget {
  public:
    ReportRow(QLabel* left, QLabel* right) : left_(left), right_(right)
    {
        left_->setParent(this);
        right_->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        return std::max(left_->heightForWidth(leftWidth(width)), right_->sizeHint().height());
    }
    QSize sizeHint() const override
    {
        const int width = left_->sizeHint().width() + right_->sizeHint().width();
        return {width, heightForWidth(width)};
    }
    QSize minimumSizeHint() const override
    {
        return {right_->sizeHint().width(), right_->sizeHint().height()};
    }

  protected:
    void resizeEvent(QResizeEvent*) override
    {
        const int rightWidth = right_->sizeHint().width();
        const int leftHeight = left_->heightForWidth(leftWidth(width()));
        left_->setGeometry(0, 0, leftWidth(width()), leftHeight);
        right_->setGeometry(width() - rightWidth, 0, rightWidth, right_->sizeHint().height());
    }

  private:
    int leftWidth(int width) const { return std::max(1, width - right_->sizeHint().width()); }

    QLabel* left_;
    QLabel* right_;
};

QString money(double amount)
{
    return qs(BVMoneyStr(amount));
}

QString qty(double tons)
{
    return qs(BVQtyStr(tons));
}

QString text(const Json& obj, const char* key)
{
    return qs(stringForKey(obj, key).value_or(""));
}

// The elements of a list under key; a missing key or another kind of value gives none.
const Json& listFor(const Json& obj, const char* key)
{
    static const Json none = Json::array();
    const Json* list = valueForKey(obj, key);
    return list && list->is_array() ? *list : none;
}

QColor profitColor(double amount)
{
    return amount >= 0 ? BVReportCard::RGreen() : BVReportCard::RRed();
}

// Builds the card's items into one vertical stack, block by block.
class CardBuilder {
  public:
    explicit CardBuilder(QVBoxLayout* stack) : stack_(stack) {}

    void add(QWidget* item) { stack_->addWidget(item); }
    void heading(const QString& title) { add(BVReportCard::lbl(title, 13, true, BVReportCard::RNavy())); }
    void hairline() { add(BVReportCard::hairline()); }
    void row(const QString& left, const QString& right, const QColor& color, bool bold, double size)
    {
        add(BVReportCard::rowLeft(left, right, color, bold, size));
    }
    // The two lines of a month slice, in the yearly and the monthly block alike.
    void monthLines(const Json& slice)
    {
        add(BVReportCard::lbl(
            QString("%1 — %2 tấn").arg(text(slice, "monthLabel"), qty(numberForKey(slice, "tons"))), 13.5,
            true, BVReportCard::RInk()));
        add(BVReportCard::lbl(QString("Thu: %1  •  Chi: %2  •  Lãi: %3")
                                  .arg(money(numberForKey(slice, "totalRevenue")),
                                       money(numberForKey(slice, "totalChi")),
                                       money(numberForKey(slice, "totalProfit"))),
                              12.5, false, BVReportCard::RSub()));
    }

  private:
    QVBoxLayout* stack_;
};

void addSummary(CardBuilder& b, const Json& report)
{
    const double profit = numberForKey(report, "totalProfit");
    b.heading("TỔNG KẾT");
    b.row("Tổng thu", money(numberForKey(report, "totalRevenue")), BVReportCard::RInk(), true, 14.5);
    b.row("Tổng chi (đã tính)", money(numberForKey(report, "totalChi")), BVReportCard::RInk(), true, 14.5);
    b.row("TỔNG LÃI", money(profit), profitColor(profit), true, 16);
    b.row("Tổng chi ngoài (không tính vào lãi)", money(numberForKey(report, "totalExcluded")),
          BVReportCard::RRed(), false, 13.5);
    b.hairline();
}

void addYears(CardBuilder& b, const Json& report)
{
    b.heading("CHI TIẾT THEO NĂM");
    for (const Json& year : listFor(report, "yearlyBreakdown")) {
        const QString label = text(year, "yearLabel");
        b.add(BVReportCard::lbl(label, 14, true, BVReportCard::RNavy()));
        for (const Json& month : listFor(year, "months"))
            b.monthLines(month);
        const double profit = numberForKey(year, "totalProfit");
        const double excluded = numberForKey(year, "totalExcluded");
        b.add(BVReportCard::lbl(QString("Tổng kết %1 — %2 tấn").arg(label, qty(numberForKey(year, "tons"))),
                                13.5, true, BVReportCard::RInk()));
        b.add(BVReportCard::lbl(
            QString("Tổng thu: %1  •  Tổng chi: %2  •  Tổng lãi: %3  •  Chưa tính: %4  •  Tổng lãi thực: %5")
                .arg(money(numberForKey(year, "totalRevenue")), money(numberForKey(year, "totalChi")),
                     money(profit), money(excluded), money(profit - excluded)),
            12.5, true, BVReportCard::RInk()));
    }
    b.hairline();
}

void addMonths(CardBuilder& b, const Json& report)
{
    b.heading("CHI TIẾT THEO THÁNG");
    for (const Json& month : listFor(report, "monthlyBreakdown"))
        b.monthLines(month);
    b.hairline();
}

void addReceipts(CardBuilder& b, const Json& report)
{
    b.heading("CHI TIẾT PHIẾU THU");
    const Json& rows = listFor(report, "revenueRows");
    if (rows.empty())
        b.add(BVReportCard::lbl("Không có phiếu thu nào trong kỳ.", 13, false, BVReportCard::RSub()));
    for (const Json& row : rows) {
        b.add(BVReportCard::lbl(
            QString("%1 — %2 tấn").arg(text(row, "dateStr"), qty(numberForKey(row, "tons"))), 13.5, true,
            BVReportCard::RInk()));
        b.add(
            BVReportCard::lbl(QString("Giá: %1/tấn  •  Thu: %2  •  Chi: %3  •  Lãi: %4")
                                  .arg(money(numberForKey(row, "price")), money(numberForKey(row, "revenue")),
                                       money(numberForKey(row, "chi")), money(numberForKey(row, "profit"))),
                              12.5, false, BVReportCard::RSub()));
    }
    b.hairline();
}

void addExcluded(CardBuilder& b, const Json& report, bool receipts)
{
    b.heading("CHI NGOÀI — KHÔNG TÍNH VÀO LÃI");
    // Exactly zero: section totals that cancel out still read as "nothing outside".
    if (numberForKey(report, "totalExcluded") == 0) {
        b.add(BVReportCard::lbl("Không có chi ngoài trong kỳ.", 13, false, BVReportCard::RSub()));
        return;
    }
    for (const Json& section : listFor(report, "excludedBySection"))
        b.row(text(section, "sectionTitle"), money(numberForKey(section, "amount")), BVReportCard::RRed(),
              false, 13.5);
    if (!receipts) return;
    b.add(BVReportCard::lbl("Chi tiết chi ngoài (mỗi khoản một dòng):", 12.5, true, BVReportCard::RSub()));
    for (const Json& row : listFor(report, "excludedRows")) {
        const QString number = text(row, "invoiceNumber");
        const QString left =
            number.isEmpty()
                ? QString("%1 • %2").arg(text(row, "dayStr"), text(row, "sectionTitle"))
                : QString("%1 • %2 • %3").arg(text(row, "dayStr"), number, text(row, "sectionTitle"));
        b.row(left, money(numberForKey(row, "amount")), BVReportCard::RInk(), false, 12.5);
    }
}

void addClosing(CardBuilder& b, const Json& report)
{
    const double profit = numberForKey(report, "totalProfit");
    const double excluded = numberForKey(report, "totalExcluded");
    b.hairline();
    b.heading("TỔNG KẾT LẠI");
    b.row("Tổng thu", money(numberForKey(report, "totalRevenue")), BVReportCard::RInk(), true, 14.5);
    b.row("Tổng chi (đã tính)", money(numberForKey(report, "totalChi")), BVReportCard::RInk(), true, 14.5);
    b.row("Tổng lãi", money(profit), profitColor(profit), true, 14.5);
    b.row("Chưa tính (ngoài hoá đơn)", money(excluded), BVReportCard::RRed(), false, 13.5);
    b.row("Tổng lãi thực", money(profit - excluded), profitColor(profit - excluded), true, 16);
}

void setTextColor(QWidget* w, const QColor& color)
{
    QPalette palette = w->palette();
    palette.setColor(QPalette::WindowText, color);
    w->setPalette(palette);
}

} // namespace

QColor BVReportCard::RInk()
{
    return QColor::fromRgbF(0.10f, 0.11f, 0.14f);
}
QColor BVReportCard::RHair()
{
    return QColor::fromRgbF(0.85f, 0.86f, 0.89f);
}
QColor BVReportCard::RGold()
{
    return QColor::fromRgbF(0.72f, 0.53f, 0.10f);
}
QColor BVReportCard::RNavy()
{
    return QColor::fromRgbF(0.05f, 0.10f, 0.22f);
}
QColor BVReportCard::RSub()
{
    return QColor::fromRgbF(0.42f, 0.45f, 0.52f);
}
QColor BVReportCard::RGreen()
{
    return QColor::fromRgbF(0.05f, 0.45f, 0.20f);
}
QColor BVReportCard::RRed()
{
    return QColor::fromRgbF(0.72f, 0.11f, 0.11f);
}

QLabel* BVReportCard::lbl(const QString& text, double size, bool bold, const QColor& color)
{
    auto* label = new ReportLabel(text);
    label->setObjectName("report.label");
    label->setTextFormat(Qt::PlainText);
    label->setFont(Fonts::system(size, bold ? QFont::Bold : QFont::Normal));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    setTextColor(label, color);
    return label;
}

QWidget* BVReportCard::rowLeft(const QString& left, const QString& right, const QColor& rightColor, bool bold,
                               double size)
{
    QLabel* leftLabel = lbl(left, size, bold, RInk());
    leftLabel->setObjectName("report.rowLeft");
    QLabel* rightLabel = lbl(right, size, bold, rightColor);
    rightLabel->setObjectName("report.rowRight");
    rightLabel->setWordWrap(false);
    rightLabel->setAlignment(Qt::AlignTrailing | Qt::AlignTop);
    auto* row = new ReportRow(leftLabel, rightLabel);
    row->setObjectName("report.row");
    return row;
}

QWidget* BVReportCard::hairline()
{
    auto* rule = new RuleView(RHair(), 1);
    rule->setObjectName("report.hairline");
    return rule;
}

std::unique_ptr<QWidget> BVReportCard::cardViewForReport(const Json& report, int width)
{
    auto card = std::make_unique<QWidget>();
    card->setObjectName("report.card");
    card->setAutoFillBackground(true);
    QPalette palette = card->palette();
    palette.setColor(QPalette::Window, Qt::white);
    card->setPalette(palette);
    card->setGeometry(0, 0, width, 10);

    auto* stack = new QVBoxLayout(card.get());
    stack->setContentsMargins(30, 30, 30, 26);
    stack->setSpacing(9);
    CardBuilder b(stack);

    const bool monthly = truthForKey(report, "showMonthlyBreakdown", false);
    const bool yearly = truthForKey(report, "showYearlyBreakdown", false);
    const bool receipts = truthForKey(report, "showReceiptDetail", true);
    const bool breakdowns = monthly || yearly;

    b.add(lbl("KAVOLI — THU & LÃI", 11.5, true, RGold()));
    b.add(lbl(text(report, "title"), 21, true, RNavy()));
    b.add(lbl(QString("Kỳ báo cáo: %1").arg(text(report, "period")), 13, false, RSub()));
    auto* goldRule = new RuleView(RGold(), 2.5);
    goldRule->setObjectName("report.goldRule");
    b.add(goldRule);
    if (!breakdowns) addSummary(b, report);
    if (yearly) addYears(b, report);
    if (monthly) addMonths(b, report);
    if (receipts) addReceipts(b, report);
    addExcluded(b, report, receipts);
    if (breakdowns) addClosing(b, report);
    b.hairline();
    QLabel* credit = lbl(QString::fromUtf8(kAuthorCredit), 11, true, RSub());
    credit->setObjectName("report.credit");
    credit->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    b.add(credit);

    // The wrapping labels decide the height, so it is asked for at the card's width.
    card->ensurePolished();
    const int height = std::max(stack->totalHeightForWidth(width), stack->totalMinimumSize().height());
    card->setGeometry(0, 0, width, height);
    // A hidden widget hears of its new size only when drawn; lay it out now.
    stack->invalidate();
    stack->activate();
    return card;
}

std::optional<std::string> BVReportCard::pdfDataForReport(const Json& report)
{
    const std::unique_ptr<QWidget> card = cardViewForReport(report, pdfWidth);
    const QSizeF page(pdfWidth, std::max(card->height(), pdfMinHeight));
    return BVOnePagePdf(page, [&card](QPainter& painter) {
        card->render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    });
}
