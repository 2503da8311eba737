#include "BVInvoicePickerVC.h"

#include "BVTheme.h"
#include "Fonts.h"
#include "NavigationController.h"
#include "QtText.h"
#include "RichLabel.h"
#include "Symbols.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// A subtitle cell with the checkmark of the current choice at its trailing end.
class PickerCell : public TableCell {
  public:
    PickerCell() : TableCell(Style::Subtitle)
    {
        // Room for the checkmark.
        layout()->setContentsMargins(0, 0, 40, 0);
    }
    void setChecked(bool checked)
    {
        checked_ = checked;
        setProperty("checked", checked); // read back by the tests
        update();
    }

  protected:
    void paintEvent(QPaintEvent* event) override
    {
        TableCell::paintEvent(event);
        if (!checked_) return;
        QPainter p(this);
        const QPixmap mark = Symbols::pixmap("checkmark", 18, BVNavyText().resolved());
        p.drawPixmap(width() - 16 - 18, (height() - 18) / 2, mark);
    }

  private:
    bool checked_ = false;
};

} // namespace

BVInvoicePickerVC::BVInvoicePickerVC(QWidget* parent) : ViewController(parent) {}

void BVInvoicePickerVC::viewDidLoad()
{
    setTitle("Chọn chuyến bốc");
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    table_ = new TableView(TableView::Style::InsetGrouped);
    table_->setObjectName("picker.table");
    table_->setBackground(BVBG());
    table_->setSource(this);
    root->addWidget(table_);
    invoices_ = BVReceiptInvoiceChoices::load();
    table_->reloadData();
}

int BVInvoicePickerVC::numberOfRows(int)
{
    return static_cast<int>(invoices_.count()) + 1;
}

TableCell* BVInvoicePickerVC::cellForRow(const IndexPath& index)
{
    auto* cell = new PickerCell();
    cell->setObjectName("picker.row");
    cell->setBackground(BVSheet());
    cell->textLabel()->setFont(Fonts::bold(15.5));
    Appearance::bind(cell->textLabel(), QPalette::WindowText, BVInk());
    Appearance::bind(cell->detailLabel(), QPalette::WindowText, BVSubInk());
    if (index.row == 0) {
        cell->textLabel()->setText("Không chọn (nhập chi tay)");
        cell->detailLabel()->setText("Tự nhập tổng chi phí cho phiếu thu này");
        cell->setChecked(!currentInvoiceId_);
        return cell;
    }
    const Json& invoice = invoices_.at(static_cast<std::size_t>(index.row - 1));
    cell->textLabel()->setText(qs(BVReceiptInvoiceChoices::title(invoice)));
    cell->detailLabel()->setText(qs(BVReceiptInvoiceChoices::detail(invoice)));
    cell->setChecked(stringForKey(invoice, "id").value_or("") == currentInvoiceId_.value_or(""));
    return cell;
}

void BVInvoicePickerVC::didSelectRow(const IndexPath& index)
{
    if (index.row < 0 || index.row > static_cast<int>(invoices_.count())) return;
    const Json choice = index.row == 0 ? Json() : invoices_.at(static_cast<std::size_t>(index.row - 1));
    if (onPick) onPick(choice);
    if (NavigationController* nav = navigationController()) nav->pop();
}
