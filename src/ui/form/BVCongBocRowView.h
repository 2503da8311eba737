#pragma once
// The loading-labour row: a note, by tonnes (a weighing code) or by bags (a count), and a rate in
// the shifted scale. Its record always holds "note", "basis", "qtyCode", "qty", "rateT",
// "priceUnit" and "rateScale" (2).

#include "BVRowView.h"

class BVCongBocRowView : public BVRowView {
    Q_OBJECT
public:
    explicit BVCongBocRowView(QWidget* parent = nullptr);

    TextField* noteField() const { return noteField_; }
    SegmentedControl* basisSeg() const { return basisSeg_; }
    TextField* qtyField() const { return qtyField_; }
    QLabel* qtyCaption() const { return qtyCaption_; }
    QLabel* parseLabel() const { return parseLabel_; }
    BVPriceInputView* rateInput() const { return rateInput_; }

    Json rawDictionary() const override;
    // Calls onChange once (the basis is applied).
    void loadFromDictionary(const Json& record) override;

    // Applies the selected basis to captions, placeholder and hint, then calls onChange.
    void basisChanged();
    // By tonnes: the hint under the quantity reads the weighing code.
    void qtyEdited();

private:
    bool byTonnes() const;

    TextField* noteField_;
    SegmentedControl* basisSeg_;
    TextField* qtyField_;
    QLabel* qtyCaption_;
    QLabel* parseLabel_;
    BVPriceInputView* rateInput_;
};
