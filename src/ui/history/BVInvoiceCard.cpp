/*
 * Builds an invoice as a white, fixed-width widget tree, read top to bottom from the invoice's
 * JSON. cardForInvoice walks the sections in the store's key order and hands each row to the adder
 * for its kind, which composes a detail text and ends in addItemToStack. The sections it shows are
 * remembered as SectionBlock values and repeated in the recap above the total. Money is printed as
 * stored and not multiplied out again here; the tons and bags under the loading houses may be
 * counted from the rows.
 */
#include "BVInvoiceCard.h"

#include "BVBillPalette.h"
#include "BVPaymentLabel.h"
#include "BVStore.h"
#include "BVText.h"
#include "BVTheme.h"
#include "BVViews.h"
#include "Dates.h"
#include "Fonts.h"
#include "QtText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// A plain view painted as a filled rounded rectangle, optionally bordered; the card's bands,
// badge and rules.
class FillView : public QWidget {
  public:
    // Takes plain colours, already resolved by the caller, so a view keeps its look when the
    // interface style changes. Without a border width no outline is drawn.
    FillView(const QColor& fill, double radius, const QColor& border = QColor(), double borderWidth = 0)
        : fill_(fill), border_(border), radius_(radius), borderWidth_(borderWidth)
    {
    }
    // Paints only the top height points, for rules thinner than a layout point.
    void setPaintedHeight(double height) { paintedHeight_ = height; }

  protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QRectF r = QRectF(rect());
        // A painted height of 0 means the full widget.
        if (paintedHeight_ > 0) r.setHeight(paintedHeight_);
        // The stroke is centred on the path; moving in by half its width keeps it inside, 0.5 for
        // the badge's border of 1.
        const double inset = borderWidth_ / 2;
        r.adjust(inset, inset, -inset, -inset);
        QPainterPath path;
        path.addRoundedRect(r, radius_, radius_);
        p.fillPath(path, fill_);
        if (borderWidth_ > 0) p.strokePath(path, QPen(border_, borderWidth_));
    }

  private:
    QColor fill_;
    QColor border_;
    double radius_;
    double borderWidth_;
    double paintedHeight_ = 0;
};

// The double rule above the total: a bar 2 high and, 2 below it, a line 0.75 high.
class DoubleRule : public QWidget {
  public:
    DoubleRule()
    {
        setObjectName("BVInvoiceCard.doubleRule");
        setFixedHeight(5); // 4.75 points, rounded up to the layout's whole points
    }

  protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The card's ground is white in either interface style, so the rule takes the light navy
        // too.
        const QColor navy = BVNavy().resolve(InterfaceStyle::Light);
        p.fillRect(QRectF(0, 0, width(), 2), navy);
        p.fillRect(QRectF(0, 4, width(), 0.75), navy);
    }
};

// An invalid colour counts as no choice and becomes the bill's ink.
DynamicColor orInk(const DynamicColor& color)
{
    return color.isValid() ? color : BVBillInk();
}

// Wrapping labels otherwise report a narrow preferred width; a label that "keeps its natural width"
// asks for its whole one-line width. At that width it is one line, so it need not be measured for
// wrapping at every layout pass.
void keepNaturalWidth(QLabel* label)
{
    label->setWordWrap(false);
    // Measured from the font and text the label has now, so both must be set before this call;
    // later changes would not widen it. A text 83 wide gets 84, the spare point keeping the last
    // letter from being cut.
    label->setMinimumWidth(qCeil(label->fontMetrics().horizontalAdvance(label->text())) + 1);
    QSizePolicy policy = label->sizePolicy();
    // Fixed keeps the label from growing, which leaves the rest of the row to its neighbour with
    // stretch 1.
    policy.setHorizontalPolicy(QSizePolicy::Fixed);
    label->setSizePolicy(policy);
}

QHBoxLayout* newRow(int spacing)
{
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

// A missing text and an empty one are treated alike, so a blank name never leaves an item
// untitled.
QString textOr(const Json& row, const char* key, const QString& fallback)
{
    const std::optional<std::string> text = stringForKey(row, key);
    return text && !text->empty() ? qs(*text) : fallback;
}

// Brings its own separator and is empty without a code, so callers can append it unconditionally:
// code "A7" gives " • Mã A7".
QString codeSuffix(const Json& row, const char* key)
{
    const std::optional<std::string> code = stringForKey(row, key);
    return code && !code->empty() ? " • Mã " + qs(*code) : QString();
}

bool isJumbo(const Json& row)
{
    // bagType 0 is jumbo and other numbers are small bags; the rows and the totals below both rely
    // on this one test.
    return numberForKey(row, "bagType") == 0;
}

// A jumbo row is priced by the ton and shows its weight, a small-bag row by the bag and shows its
// count. With weightKg 12500 the jumbo detail starts "Jumbo • 12 tấn 500 kg × " and goes on with
// the price per ton.
void addMuncuaRow(QVBoxLayout* stack, const Json& row, bool jumboBagPerHouse)
{
    const bool jumbo = isJumbo(row);
    const QString name = textOr(row, "name", jumbo ? "Bao Jumbo" : "Bao nhỏ");
    QString detail;
    if (jumbo) {
        detail = "Jumbo • " + BVInvoiceCard::weightTextForKg(numberForKey(row, "weightKg")) + " × " +
                 qs(BVFullStr(numberForKey(row, "price"))) + "/tấn" + codeSuffix(row, "weightCode");
        const double jumboBags = numberForKey(row, "jumboBags");
        // The bag count of a jumbo row is extra information: it needs the invoice's per-house flag
        // and a count above zero.
        if (jumboBagPerHouse && jumboBags > 0) detail += " • " + qs(BVQtyStr(jumboBags)) + " bao";
    } else {
        detail = "Bao nhỏ • " + qs(BVQtyStr(numberForKey(row, "bags"))) + " bao × " +
                 qs(BVFullStr(numberForKey(row, "price"))) + "/bao";
    }
    // Each loading house can be owed or paid on its own, so the mark is decided per row and not
    // from the invoice's payment.
    if (BVStore::muncuaRowIsDebt(row)) {
        BVInvoiceCard::addItemToStack(stack, name, detail, numberForKey(row, "amount"), "CÒN NỢ",
                                      BVBillRed());
    } else {
        // The method is read from the payment the store deems effective for the row, not from the
        // row's own fields.
        const std::optional<std::string> method =
            stringForKey(BVStore::effectivePaymentOfMuncuaRow(row), "method");
        BVInvoiceCard::addItemToStack(stack, name, detail, numberForKey(row, "amount"),
                                      QString("Đã trả (%1)").arg(BVPaidMethodLabel(method)), BVBillGreen());
    }
}

void addCongBocRow(QVBoxLayout* stack, const Json& row)
{
    const QString name = textOr(row, "note", "Công bốc");
    const QString qty = qs(BVQtyStr(numberForKey(row, "qty")));
    const QString rate = qs(BVFullStr(numberForKey(row, "rate")));
    // basis 0 charges by the ton and may carry a quantity code; other values charge by the bag,
    // where no code is shown.
    const QString detail = numberForKey(row, "basis") == 0
                               ? "Theo tấn • " + qty + " tấn × " + rate + "/tấn" + codeSuffix(row, "qtyCode")
                               : "Theo bao • " + qty + " bao × " + rate + "/bao";
    BVInvoiceCard::addItemToStack(stack, name, detail, numberForKey(row, "amount"));
}

void addSimpleRow(QVBoxLayout* stack, const Json& row, const QString& title)
{
    const QString detail =
        "SL " + qs(BVQtyStr(numberForKey(row, "qty"))) + " × " + qs(BVFullStr(numberForKey(row, "price")));
    // The row's note serves as its name, with the section's title standing in when there is none.
    BVInvoiceCard::addItemToStack(stack, textOr(row, "note", title), detail, numberForKey(row, "amount"));
}

// "Tổng mục: ..." under the loading houses; the stored totals, counted again from the rows when
// an invoice carries none.
void addMuncuaTotals(QVBoxLayout* stack, const Json& invoice, const Json& rows)
{
    const bool perHouse = truthForKey(invoice, "jumboBagPerHouse", false);
    double tons = numberForKey(invoice, "totalTons");
    double bags = numberForKey(invoice, "totalBags");
    // Without the per-house flag the jumbo bag count stays 0, which also keeps its part out of the
    // text.
    double jumboBags = perHouse ? numberForKey(invoice, "totalJumboBags") : 0;
    // Recounted only when both totals are 0; stored tons 0 with bags 40 are taken as they are.
    // Jumbo rows of 12500 and 7500 kg and a small-bag row of 30 give 20 tons and 30 bags.
    if (tons == 0 && bags == 0) {
        for (const Json& row : rows) {
            if (isJumbo(row))
                tons += numberForKey(row, "weightKg") / 1000.0;
            else
                bags += numberForKey(row, "bags");
        }
    }
    // Checked apart from the tons, since an invoice can hold those and still lack a jumbo bag
    // total.
    if (perHouse && jumboBags == 0) {
        for (const Json& row : rows)
            if (isJumbo(row)) jumboBags += numberForKey(row, "jumboBags");
    }
    if (tons <= 0 && bags <= 0 && jumboBags <= 0) return;
    QString text = "Tổng mục: ";
    if (tons > 0) text += "Jumbo " + qs(BVQtyStr(tons)) + " tấn";
    // Each part adds a separator just when another stands before it: 20 tons and 30 bags read
    // "Jumbo 20 tấn • Bao nhỏ: 30 bao", while 30 bags alone start without a dot.
    if (bags > 0) text += QString(tons > 0 ? " • " : "") + "Bao nhỏ: " + qs(BVQtyStr(bags)) + " bao";
    if (jumboBags > 0)
        text += QString(tons > 0 || bags > 0 ? " • " : "") + "Jumbo: " + qs(BVQtyStr(jumboBags)) + " bao";
    QLabel* line = BVLabel(text, true, BVBillGold(), 13);
    line->setObjectName("BVInvoiceCard.muncuaTotals");
    stack->addWidget(line);
}

QWidget* logoBadge()
{
    // The app ships no logo image, so the card always shows the gold badge.
    QColor tint = BVGold().resolve(InterfaceStyle::Light);
    // Only the fill is made faint; the border below resolves the gold again at full strength.
    tint.setAlphaF(0.16f);
    auto* badge = new FillView(tint, 9, BVGold().resolve(InterfaceStyle::Light), 1);
    badge->setObjectName("BVInvoiceCard.logoBadge");
    badge->setFixedSize(40, 40);
    auto* layout = new QVBoxLayout(badge);
    layout->setContentsMargins(0, 0, 0, 0);
    QLabel* text = BVLabel("BV", true, BVGold(), 15);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    return badge;
}

QWidget* masthead()
{
    auto* band = new FillView(BVNavy().resolve(InterfaceStyle::Light), 8);
    band->setObjectName("BVInvoiceCard.masthead");
    auto* row = new QHBoxLayout(band);
    row->setContentsMargins(12, 11, 12, 11);
    row->setSpacing(11);
    row->addWidget(logoBadge(), 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout();
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(1);
    titles->addWidget(BVLabel("KAVOLI", true, DynamicColor(QColor(Qt::white)), 18));
    titles->addWidget(BVLabel("Phiếu tính chi phí chuyến hàng", false, BVGold(), 12));
    row->addLayout(titles, 1);
    // Must follow addLayout, because a layout can align only an item it already holds.
    row->setAlignment(titles, Qt::AlignVCenter);
    return band;
}

void addNumberRow(QVBoxLayout* stack, double ts)
{
    QHBoxLayout* row = newRow(10);
    // The number is derived from the invoice's timestamp, the same ts that gives the time beside
    // it.
    QLabel* number = BVMoneyLabel("Số phiếu: " + qs(BVStore::invoiceNumberForDate(ts)), true, BVNavy(), 13);
    number->setObjectName("BVInvoiceCard.number");
    keepNaturalWidth(number);
    QLabel* time = BVLabel(qs(formatDate(ts, "HH:mm") + " — " + formatDate(ts, "dd/MM/yyyy")), false,
                           BVBillSubInk(), 13);
    // Digits of equal width replace the label's font at the same size.
    time->setFont(Fonts::monospacedDigits(13));
    time->setObjectName("BVInvoiceCard.time");
    time->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(number);
    row->addWidget(time, 1);
    stack->addLayout(row);
}

// What the recap needs to repeat a section: the title, subtotal and exclusion already used for its
// heading.
struct SectionBlock {
    QString title;
    double subtotal;
    bool excluded;
};

void addPaymentRow(QVBoxLayout* stack, const Json& invoice)
{
    if (BVStore::isDebtInvoice(invoice))
        BVInvoiceCard::addRowToStack(stack, "Thanh toán", "CÒN NỢ", true, BVBillRed(), BVBillSubInk());
    else
        BVInvoiceCard::addRowToStack(
            stack, "Thanh toán",
            QString("ĐÃ TRẢ (%1)").arg(BVPaidMethodLabel(BVStore::paymentMethodOfInvoice(invoice))), true,
            BVBillGreen(), BVBillSubInk());
}

void addSaleBlock(QVBoxLayout* stack, const Json& invoice)
{
    // The block needs all three: a sale enabled for the invoice, a recorded basis and a salePriceT
    // above zero. Otherwise the card goes on without any sale lines.
    if (!BVStore::saleEnabledForInvoice(invoice) || !hasKey(invoice, "saleBasis") ||
        numberForKey(invoice, "salePriceT") <= 0)
        return;
    // This one choice sets the unit, the key of the sold quantity and the total used in its
    // absence, so the three cannot disagree.
    const bool byTons = numberForKey(invoice, "saleBasis") == 0;
    const QString unit = byTons ? "tấn" : "bao";
    const char* soldKey = byTons ? "saleQtyTons" : "saleQtyBags";
    // Tests for the key and not for a value above zero: a recorded quantity of 0 is shown as 0,
    // and only a missing one falls back to the invoice's total.
    const double sold = hasKey(invoice, soldKey) ? numberForKey(invoice, soldKey)
                                                 : numberForKey(invoice, byTons ? "totalTons" : "totalBags");
    QLabel* line = BVLabel("Đơn giá bán: " + qs(BVFullStr(numberForKey(invoice, "salePrice"))) + "/" + unit +
                               "  •  Đã bán: " + qs(BVQtyStr(sold)) + " " + unit,
                           false, BVBillSubInk(), 13);
    line->setObjectName("BVInvoiceCard.saleLine");
    stack->addWidget(line);
    BVInvoiceCard::addRowToStack(stack, "Doanh thu", qs(BVMoneyStr(numberForKey(invoice, "revenue"))), false);
    const double profit = numberForKey(invoice, "profit");
    // A profit of exactly 0 counts as green; red is for a loss.
    BVInvoiceCard::addRowToStack(stack, "Lãi", qs(BVMoneyStr(profit)), true,
                                 profit >= 0 ? BVBillGreen() : BVBillRed());
}

void addNote(QVBoxLayout* stack, const Json& invoice)
{
    const std::optional<std::string> note = stringForKey(invoice, "note");
    // Leaves before the separator is added, so an invoice without a note gets no stray rule.
    if (!note || note->empty()) return;
    stack->addWidget(BVInvoiceCard::separator());
    stack->addWidget(BVLabel("Ghi chú", true, BVNavy(), 13.5));
    QLabel* text = BVLabel(qs(*note), false, BVBillInk(), 14);
    text->setObjectName("BVInvoiceCard.note");
    stack->addWidget(text);
}

} // namespace

QWidget* BVInvoiceCard::separator()
{
    auto* line = new FillView(BVBillHair().resolve(InterfaceStyle::Light), 0);
    line->setObjectName("BVInvoiceCard.separator");
    // Layouts work in whole points, so the widget takes 1 while just 0.75 of it is painted.
    line->setFixedHeight(1);
    line->setPaintedHeight(0.75);
    return line;
}

void BVInvoiceCard::addRowToStack(QVBoxLayout* stack, const QString& label, const QString& value, bool bold,
                                  const DynamicColor& valueColor, const DynamicColor& labelColor)
{
    QHBoxLayout* row = newRow(12);
    QLabel* l = BVLabel(label, bold, orInk(labelColor), bold ? 15.5 : 14.5);
    // The label holds its one-line width and the value gets the remaining space, right-aligned.
    keepNaturalWidth(l);
    QLabel* v = BVMoneyLabel(value, bold, orInk(valueColor), bold ? 16.5 : 14.5);
    v->setAlignment(Qt::AlignRight | Qt::AlignTop);
    row->addWidget(l, 0, Qt::AlignTop);
    row->addWidget(v, 1, Qt::AlignTop);
    stack->addLayout(row);
}

void BVInvoiceCard::addSectionTitle(const QString& title, double subtotal, bool excluded, QVBoxLayout* stack)
{
    QHBoxLayout* row = newRow(8);
    // Put in capitals before the width is measured, as capitals usually run wider.
    QLabel* t = BVLabel(title.toUpper(), true, BVNavy(), 13.5);
    keepNaturalWidth(t);
    // An excluded section still shows its subtotal, but in the subdued ink and with a red line
    // below saying it is not counted.
    QLabel* s = BVMoneyLabel("Cộng: " + qs(BVMoneyStr(subtotal)), true,
                             excluded ? BVBillSubInk() : BVBillGold(), 13.5);
    s->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(t, 0, Qt::AlignVCenter);
    row->addWidget(s, 1, Qt::AlignVCenter);
    stack->addLayout(row);
    if (excluded) stack->addWidget(BVLabel("Không tính vào tổng tiền", false, BVBillRed(), 12));
}

void BVInvoiceCard::addItemToStack(QVBoxLayout* stack, const QString& name, const QString& detail,
                                   double amount, const QString& mark, const DynamicColor& markColor)
{
    auto* block = new QVBoxLayout();
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(1);
    QHBoxLayout* top = newRow(12);
    top->addWidget(BVLabel(name, false, BVBillInk(), 14.5), 1, Qt::AlignTop);
    QLabel* money = BVMoneyLabel(qs(BVMoneyStr(amount)), true, BVBillInk(), 14.5);
    money->setAlignment(Qt::AlignRight | Qt::AlignTop);
    // Here the right side keeps its width: the amount stays whole on one line and a long name
    // wraps beside it.
    keepNaturalWidth(money);
    top->addWidget(money, 0, Qt::AlignTop);
    block->addLayout(top);
    // Empty detail or mark adds no label, so the item leaves no blank line.
    if (!detail.isEmpty()) block->addWidget(BVLabel(detail, false, BVBillSubInk(), 12.5));
    if (!mark.isEmpty()) block->addWidget(BVLabel(mark, true, orInk(markColor), 12.5));
    stack->addLayout(block);
}

void BVInvoiceCard::addItemToStack(QVBoxLayout* stack, const QString& name, const QString& detail,
                                   double amount)
{
    addItemToStack(stack, name, detail, amount, QString());
}

QString BVInvoiceCard::weightTextForKg(double kg)
{
    // Whole kilograms; clamped first so that no stored value can overflow the conversion.
    const double whole = std::isnan(kg) ? 0.0 : std::trunc(std::clamp(kg, -9.0e15, 9.0e15));
    // Within the clamp a double holds whole numbers exactly and fits 64 bits. NaN was replaced by
    // 0 earlier because clamping would let it through.
    const auto wholeKg = static_cast<int64_t>(whole);
    const int64_t tons = wholeKg / 1000;
    const int64_t rest = wholeKg % 1000;
    // 12500.7 gives "12 tấn 500 kg" and 3000 gives "3 tấn 0 kg". Below one ton, and for negative
    // weights, all of it stays in kilograms: 850 gives "850 kg", -1500 gives "-1500 kg".
    if (tons > 0) return QString("%1 tấn %2 kg").arg(tons).arg(rest);
    return QString("%1 kg").arg(wholeKg);
}

// Returns a widget without a parent, so the caller takes ownership; everything added to its layout
// belongs to it. The width is fixed and the height follows from the content.
QWidget* BVInvoiceCard::cardForInvoice(const Json& invoice, int width)
{
    auto* root = new QWidget();
    root->setObjectName("BVInvoiceCard");
    root->setAutoFillBackground(true);
    QPalette palette = root->palette();
    palette.setColor(QPalette::Window, Qt::white);
    root->setPalette(palette);
    root->setFixedWidth(width);

    auto* stack = new QVBoxLayout(root);
    stack->setContentsMargins(22, 22, 22, 22);
    stack->setSpacing(9);
    stack->addWidget(masthead());
    const double ts = numberForKey(invoice, "ts");
    addNumberRow(stack, ts);

    const Json sections = objectForKey(invoice, "sections");
    const Json subtotals = objectForKey(invoice, "subtotals");
    const bool perHouse = truthForKey(invoice, "jumboBagPerHouse", false);
    std::vector<SectionBlock> shown;
    for (const std::string& key : BVStore::sectionKeys()) {
        const Json rows = arrayForKey(sections, key);
        // A section without rows gets no heading and, as it is not remembered, no recap line
        // either.
        if (rows.empty()) continue;
        // The subtotal is looked up under the same key in a separate object. The store's answer
        // for this section is negated: false there marks it as excluded.
        const SectionBlock block{qs(BVStore::titleForSection(key)), numberForKey(subtotals, key),
                                 !BVStore::invoice(invoice, key)};
        shown.push_back(block);
        stack->addWidget(separator());
        addSectionTitle(block.title, block.subtotal, block.excluded, stack);
        for (const Json& row : rows) {
            if (key == "muncua")
                addMuncuaRow(stack, row, perHouse);
            else if (key == "congboc")
                addCongBocRow(stack, row);
            else
                addSimpleRow(stack, row, block.title);
        }
        // Placed after the row loop so that the quantities close the list of loading houses.
        if (key == "muncua") addMuncuaTotals(stack, invoice, rows);
    }

    stack->addWidget(separator());
    // Repeats the shown sections in the same order. An invoice with no rows skips this but still
    // gets its total and payment lines.
    for (const SectionBlock& block : shown)
        addRowToStack(stack, block.excluded ? block.title + " (không tính)" : block.title,
                      qs(BVMoneyStr(block.subtotal)), false, block.excluded ? BVBillSubInk() : BVBillInk(),
                      BVBillSubInk());
    // Printed from the stored figure, not summed from the excluded blocks above.
    const double excludedTotal = numberForKey(invoice, "excludedTotal");
    if (excludedTotal > 0)
        addRowToStack(stack, "Đã ghi — không tính vào hoá đơn", qs(BVMoneyStr(excludedTotal)), false,
                      BVBillSubInk(), BVBillSubInk());

    stack->addWidget(new DoubleRule());
    // The flag changes the wording alone; the total is printed as stored, with no rounding done
    // here.
    addRowToStack(stack, truthForKey(invoice, "rounded", false) ? "TỔNG TIỀN (đã làm tròn)" : "TỔNG TIỀN",
                  qs(BVMoneyStr(numberForKey(invoice, "total"))), true, BVNavy(), BVNavy());
    addPaymentRow(stack, invoice);
    addSaleBlock(stack, invoice);
    addNote(stack, invoice);

    QLabel* footer = BVLabel(BVDocumentCreditLine, false, BVBillSubInk(), 12);
    footer->setAlignment(Qt::AlignCenter);
    footer->setObjectName("BVInvoiceCard.footer");
    stack->addWidget(footer);
    return root;
}
