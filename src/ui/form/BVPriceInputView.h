#pragma once
// The one control every price is typed in: a caption, a decimal field, the four unit segments
// ("Nghìn", "Chục", "Trăm", "Triệu") and a hint line with the amount in đồng. The owner keeps the
// typed number and the unit; the hint shows the amount the store makes of them, so it is what is
// stored. Setters in code never call onChange.

#include "SegmentedControl.h"
#include "TextField.h"

#include <QWidget>

#include <functional>

class QLabel;

class BVPriceInputView : public QWidget {
    Q_OBJECT
  public:
    // The unit starts at the settings' default price unit.
    BVPriceInputView(const QString& caption, const QString& placeholder, QWidget* parent = nullptr);

    TextField* field() const { return field_; }
    SegmentedControl* unitSeg() const { return unitSeg_; }
    QLabel* captionLabel() const { return captionLabel_; }
    QLabel* hintLabel() const { return hintLabel_; }

    void setCaptionText(const QString& caption);

    // The labour rate's scale: each unit worth a tenth of its plain value.
    bool shiftedUnits() const { return shiftedUnits_; }
    void setShiftedUnits(bool shifted);

    // A price its owner keeps only above 0 (the invoice's sale price, the settings' defaults): the
    // hint shows 0 đ for any other.
    bool onlyAboveZero() const { return onlyAboveZero_; }
    void setOnlyAboveZero(bool onlyAboveZero);

    // The typed number (0 for an empty or unreadable field).
    double typedValue() const;
    // Shows the number with a decimal comma, an empty field for 0.
    void setTypedValue(double value);

    int unit() const;
    // A unit outside 0..3 selects 0 ("Nghìn").
    void setUnit(int unit);

    // The amount in đồng the store keeps for a typed number in the current unit and scale (0 for
    // an amount no money text can show).
    double resolvedDongForTyped(double typed) const;
    void refreshHint();

    // Every edit the user makes; runs after the hint is refreshed.
    std::function<void()> onChange;

    // The look the form's fields share (the rows use it too).
    static TextField::Look fieldLook();
    // A text field of the form's look (42 high, 16-point text); the caller adds its "Xong" bar.
    static TextField* makeField(const QString& placeholder, KeyboardKind keyboard);

  private:
    void changed();

    QLabel* captionLabel_;
    TextField* field_;
    SegmentedControl* unitSeg_;
    QLabel* hintLabel_;
    bool shiftedUnits_ = false;
    bool onlyAboveZero_ = false;
};
