#pragma once
// The list a receipt is linked to a trip invoice from: "Không chọn (nhập chi tay)" first, then
// every stored invoice, newest first, with a checkmark on the current choice. A tap reports the
// choice through onPick and closes the list; the back button closes it without a choice.

#include "BVReceiptInvoiceChoices.h"
#include "Json.h"
#include "TableView.h"
#include "ViewController.h"

#include <functional>
#include <optional>
#include <string>

class BVInvoicePickerVC : public ViewController, private TableViewSource {
    Q_OBJECT
  public:
    explicit BVInvoicePickerVC(QWidget* parent = nullptr);

    // Gets the chosen invoice, or null for the manual row.
    std::function<void(const Json& invoice)> onPick;
    // The invoice linked now; none when the cost is typed by hand.
    void setCurrentInvoiceId(const std::optional<std::string>& id) { currentInvoiceId_ = id; }

    TableView* tableView() const { return table_; }

  protected:
    void viewDidLoad() override;

  private:
    int numberOfRows(int section) override;
    TableCell* cellForRow(const IndexPath& index) override;
    void didSelectRow(const IndexPath& index) override;

    std::optional<std::string> currentInvoiceId_;
    BVReceiptInvoiceChoices invoices_;
    TableView* table_ = nullptr;
};
