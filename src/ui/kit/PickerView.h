#pragma once
// Wheels side by side, one a component, each a list of row titles with one row selected in the
// middle band, like the phone's picker view. The user turns a wheel with the mouse wheel, the arrow
// keys or a vertical drag, or taps a row above or below the band; each choice fires onSelect.
// Code that selects a row fires nothing.

#include "PickerWheel.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class PickerView : public QWidget {
    Q_OBJECT
  public:
    explicit PickerView(QWidget* parent = nullptr);

    // One list of titles a component, left to right; every selection goes back to row 0.
    void setComponents(const std::vector<QStringList>& components);
    int numberOfComponents() const { return static_cast<int>(wheels_.size()); }
    int numberOfRows(int component) const;
    QString titleFor(int component, int row) const;
    int selectedRow(int component) const;
    // Clamped to the component's rows; fires nothing.
    void selectRow(int row, int component);

    // The wheel of a component, for the events a user sends it.
    PickerWheel* wheel(int component) const;
    // Where a row stands in its wheel now (an empty rect when it is out of sight).
    QRect rowRect(int component, int row) const;

    // Every wheel, those of later components included, wears this look.
    using Look = PickerWheel::Look;
    void setLook(const Look& look);
    const Look& look() const { return look_; }

    static constexpr int RowHeight = PickerWheel::RowHeight;

    std::function<void(int component, int row)> onSelect;

  private:
    std::vector<PickerWheel*> wheels_;
    Look look_;
};
