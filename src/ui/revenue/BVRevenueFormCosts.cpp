// The receipt form's cost card: linking an invoice through the picker, the checklist of its cost
// lines with their ticks, and the hand-typed total.
#include "BVRevenueFormVC.h"

#include "BVInvoicePickerVC.h"
#include "BVPriceInputView.h"
#include "BVReceiptCosts.h"
#include "BVRevenueFormParts.h"
#include "BVRoundedFill.h"
#include "BVStore.h"
#include "BVText.h"
#include "BVTheme.h"
#include "BVViews.h"
#include "Fonts.h"
#include "NavigationController.h"
#include "QtText.h"
#include "Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using namespace receipt_ui;

namespace {

// One cost line: a rounded grey row that reports a tap anywhere on it.
class ChecklistRow : public BVRoundedFill {
  public:
    ChecklistRow(QColor fill, std::function<void()> tapped)
        : BVRoundedFill(fill, 10), tapped_(std::move(tapped))
    {
        setObjectName("receipt.checklistRow");
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(48);
    }

  protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (rect().contains(event->position().toPoint()) && tapped_) tapped_();
    }

  private:
    std::function<void()> tapped_;
};

// The invoice button: grey, title bold navy on the left, cut at the tail.
class InvoiceButton : public QPushButton {
  public:
    InvoiceButton()
    {
        setObjectName("receipt.invoiceButton");
        setFixedHeight(50);
        setFont(Fonts::bold(15));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    void setFullTitle(const QString& title)
    {
        full_ = title;
        setText(title);
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        BVFillRounded(p, QRectF(rect()), 8, QColor(118, 118, 128, isDown() ? 60 : 31));
        p.setFont(font());
        p.setPen(BVNavyText().resolved());
        const QRect inner = rect().adjusted(12, 0, -12, 0);
        p.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter,
                   fontMetrics().elidedText(full_, Qt::ElideRight, inner.width()));
    }

  private:
    QString full_;
};

} // namespace

QWidget* BVRevenueFormVC::costCard()
{
    QVBoxLayout* stack = nullptr;
    QWidget* view = card(&stack);
    view->setObjectName("receipt.costCard");
    stack->addWidget(cardTitle("CHI PHÍ CỦA CHUYẾN"));
    stack->addWidget(caption("CHỌN CHUYẾN BỐC ĐỂ TÍNH CHI"));
    auto* button = new InvoiceButton();
    connect(button, &QPushButton::clicked, this, [this] { pickInvoice(); });
    invoiceButton_ = button;
    stack->addWidget(button);

    checklistBox_ = new QWidget();
    checklistBox_->setObjectName("receipt.checklist");
    auto* checklist = new QVBoxLayout(checklistBox_);
    checklist->setContentsMargins(0, 0, 0, 0);
    checklist->setSpacing(10);
    auto* header = new QHBoxLayout();
    header->setSpacing(18);
    QPushButton* all = smallButton("✓ Chọn tất cả", [this] { selectAllLines(); });
    all->setObjectName("receipt.selectAll");
    QPushButton* none = smallButton("✗ Bỏ chọn tất cả", [this] { selectNoLines(); });
    none->setObjectName("receipt.selectNone");
    header->addWidget(all);
    header->addWidget(none);
    header->addStretch(1);
    checklist->addLayout(header);
    checklistRows_ = new QVBoxLayout();
    checklistRows_->setSpacing(8);
    checklist->addLayout(checklistRows_);
    chiTotalLabel_ = BVMoneyLabel("Tổng chi (đã tính): 0 đ", true, BVNavyText(), 15.5);
    chiTotalLabel_->setObjectName("receipt.chiTotal");
    checklist->addWidget(chiTotalLabel_);
    stack->addWidget(checklistBox_);

    manualBox_ = new QWidget();
    manualBox_->setObjectName("receipt.manual");
    auto* manual = new QVBoxLayout(manualBox_);
    manual->setContentsMargins(0, 0, 0, 0);
    manual->setSpacing(8);
    manual->addWidget(caption("Không chọn chuyến — nhập tổng chi phí tay:"));
    chiManualView_ = new BVPriceInputView("TỔNG CHI PHÍ", "VD: 5000");
    chiManualView_->setObjectName("receipt.chiManual");
    chiManualView_->onChange = [this] { refreshSummary(); };
    manual->addWidget(chiManualView_);
    stack->addWidget(manualBox_);
    return view;
}

void BVRevenueFormVC::pickInvoice()
{
    endEditing();
    NavigationController* nav = navigationController();
    if (!nav) return;
    auto* picker = new BVInvoicePickerVC();
    picker->setCurrentInvoiceId(draft_.linkedInvoiceId);
    picker->onPick = [form = QPointer<BVRevenueFormVC>(this)](const Json& invoice) {
        if (!form) return;
        if (invoice.is_object())
            receiptLinkInvoice(form->draft_, invoice, false);
        else
            receiptUnlink(form->draft_);
        form->refreshChiMode();
    };
    nav->push(picker);
}

void BVRevenueFormVC::selectAllLines()
{
    receiptSetAllLines(draft_.chiLines, true);
    rebuildChecklist();
    refreshSummary();
}

void BVRevenueFormVC::selectNoLines()
{
    receiptSetAllLines(draft_.chiLines, false);
    rebuildChecklist();
    refreshSummary();
}

void BVRevenueFormVC::toggleLine(std::size_t index)
{
    if (index >= draft_.chiLines.size()) return;
    receiptToggleLine(draft_.chiLines[index]);
    rebuildChecklist();
    refreshSummary();
}

void BVRevenueFormVC::refreshChiMode()
{
    const bool linked = draft_.linkedInvoiceId.has_value();
    checklistBox_->setVisible(linked);
    manualBox_->setVisible(!linked);
    const Json invoice = linked ? BVStore::invoiceWithId(*draft_.linkedInvoiceId) : Json();
    static_cast<InvoiceButton*>(invoiceButton_)
        ->setFullTitle(qs(receiptInvoiceButtonTitle(draft_.linkedInvoiceId, invoice)));
    rebuildChecklist();
    refreshSummary();
}

void BVRevenueFormVC::rebuildChecklist()
{
    while (QLayoutItem* item = checklistRows_->takeAt(0)) {
        if (QWidget* row = item->widget()) {
            row->hide();
            row->deleteLater();
        }
        delete item;
    }
    if (draft_.linkedInvoiceId && draft_.chiLines.empty()) {
        QLabel* empty = caption("Chuyến này không có mục chi phí nào.");
        empty->setObjectName("receipt.noLines");
        checklistRows_->addWidget(empty);
    }
    for (std::size_t i = 0; i < draft_.chiLines.size(); ++i)
        checklistRows_->addWidget(checklistRowForLine(i));
}

QWidget* BVRevenueFormVC::checklistRowForLine(std::size_t index)
{
    const Json& line = draft_.chiLines[index];
    const bool included = truthForKey(line, "included", false);
    auto* row = new ChecklistRow(pillGrey(), [form = QPointer<BVRevenueFormVC>(this), index] {
        // The rows are rebuilt by the toggle: run it once this tap has been delivered.
        if (form)
            QMetaObject::invokeMethod(
                form,
                [form, index] {
                    if (form) form->toggleLine(index);
                },
                Qt::QueuedConnection);
    });
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 12, 10, 12);
    layout->setSpacing(10);
    auto* box = new SymbolView(included ? "checkmark.square.fill" : "square", 26,
                               included ? BVNavyText() : BVSubInk());
    box->setObjectName("receipt.checkBox");
    box->setFixedSize(26, 26);
    layout->addWidget(box, 0, Qt::AlignVCenter);
    QLabel* title = BVLabel(qs(stringForKey(line, "sectionTitle").value_or("")), true, BVInk(), 15);
    layout->addWidget(title, 1);
    layout->addSpacing(8);
    QLabel* amount = BVMoneyLabel(qs(BVMoneyStr(numberForKey(line, "amount"))), true,
                                  included ? BVNavyText() : BVSubInk(), 14.5);
    amount->setWordWrap(false);
    amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(amount, 0, Qt::AlignVCenter);
    return row;
}
