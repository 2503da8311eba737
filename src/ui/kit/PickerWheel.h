#pragma once
// One turning wheel of a picker: a list of texts with the chosen one in the middle band. A drag
// turns it and settles on the nearest item, a tap on an item above or below the band turns to it,
// a mouse wheel step or an arrow key moves one item. Setting the choice in code fires nothing; the
// user's turns do.

#include "Appearance.h"

#include <QFont>
#include <QStringList>
#include <QWidget>

#include <functional>

class PickerWheel : public QWidget {
    Q_OBJECT
public:
    explicit PickerWheel(const QStringList& items = {}, QWidget* parent = nullptr);

    // Keeps the chosen index when it still exists, else the last item.
    void setItems(const QStringList& items);
    int count() const { return static_cast<int>(items_.size()); }
    QString itemText(int index) const { return items_.value(index); }

    int selectedIndex() const { return selected_; }
    // Clamped into the items; fires nothing.
    void setSelectedIndex(int index);

    // Where item index is drawn now (an empty rect when it is outside the wheel).
    QRect itemRect(int index) const;
    static constexpr int RowHeight = 36;

    // The chosen item's font; items shrink a little from it toward the rims.
    struct Look {
        DynamicColor text{QColor(26, 31, 41), QColor(237, 241, 247)};
        DynamicColor band{QColor(118, 118, 128, 31), QColor(118, 118, 128, 61)};
        QFont font = defaultFont();
    };
    void setLook(const Look& look);
    const Look& look() const { return look_; }

    std::function<void()> onChange; // the user turned the wheel to another item

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(40, RowHeight * 3); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    static QFont defaultFont();
    void chooseByUser(int index);

    QStringList items_;
    int selected_ = 0;
    Look look_;
    double dragOffset_ = 0; // pixels the wheel is turned past the chosen item while dragging
    double pressY_ = 0;
    bool pressed_ = false;
    bool dragged_ = false;
};
