#pragma once
// One tare-history row: the time and house with the invoice or "Bì riêng" badge, the weighings,
// then the net weight or the mark of the weighing still awaited.

#include "Appearance.h"
#include "TableView.h"

struct BVBiRow;
class QLabel;

class BVBiRowCell : public TableCell {
    Q_OBJECT
  public:
    explicit BVBiRowCell(QWidget* parent = nullptr);

    // Shows a row's texts; an empty badge and whichever of net and pending is not used hide.
    void configure(const BVBiRow& row);

    QLabel* titleLabel() const { return titleLabel_; }
    QLabel* badgeLabel() const { return badgeLabel_; }
    QLabel* detailTextLabel() const { return detailLabel_; }
    QLabel* netLabel() const { return netLabel_; }
    QLabel* pendingLabel() const { return pendingLabel_; }

    // A label of the system font at size, bold or regular, in color, wrapping over any number of lines.
    static QLabel* biLabelWithSize(double size, bool bold, const DynamicColor& color);

  private:
    QLabel* titleLabel_;
    QLabel* badgeLabel_;
    QLabel* detailLabel_;
    QLabel* netLabel_;
    QLabel* pendingLabel_;
};
