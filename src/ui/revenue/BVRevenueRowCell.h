#pragma once
// One row of the revenue list: the time with the tonnage or the invoice number, the selling house
// of a receipt, and the amounts line, over the disclosure indicator.

#include "Json.h"
#include "TableView.h"

class QLabel;
class RichLabel;

class BVRevenueRowCell : public TableCell {
    Q_OBJECT
  public:
    explicit BVRevenueRowCell(QWidget* parent = nullptr);

    QLabel* titleLabel() const { return textLabel(); }
    QLabel* houseLabel() const { return house_; }
    RichLabel* amountsLabel() const { return detailLabel(); }

    // Fills the row for a list entry: a receipt, or an invoice that no receipt links yet.
    void showEntry(const Json& entry);

  private:
    void showReceipt(const Json& receipt);
    void showUnlinkedInvoice(const Json& invoice);

    QLabel* house_;
};
