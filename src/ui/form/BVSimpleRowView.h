#pragma once
// The row of the nine simple cost sections: a note, a quantity (empty counts as 1) and a unit
// price. Its record: "note", "qty", "priceT", "priceUnit", always all four.

#include "BVRowView.h"

class BVSimpleRowView : public BVRowView {
    Q_OBJECT
public:
    explicit BVSimpleRowView(const QString& notePlaceholder = QStringLiteral("Ghi chú"), QWidget* parent = nullptr);

    TextField* noteField() const { return noteField_; }
    TextField* qtyField() const { return qtyField_; }
    BVPriceInputView* priceInput() const { return priceInput_; }

    Json rawDictionary() const override;
    // Fires no onChange.
    void loadFromDictionary(const Json& record) override;

    // A new row's price (the unit first, then the number); fires no onChange.
    void applyDefaultPriceTyped(double typed, int unit);
    // The "qty" rawDictionary() would write.
    double currentQuantity() const;
    // Shows the quantity, then calls onChange: the form fills it in for the user.
    void applyQuantity(double quantity);

private:
    TextField* noteField_;
    TextField* qtyField_;
    BVPriceInputView* priceInput_;
};
