#pragma once
// The bar at the bottom of the invoice form: "TỔNG TIỀN", the total (its font shrinks to fit the
// width, down to 55 %), the line under it, and the save button "Lưu hoá đơn".

#include <QWidget>

class QLabel;
class QPushButton;

class BVFormTotalBar : public QWidget {
    Q_OBJECT
public:
    explicit BVFormTotalBar(QWidget* parent = nullptr);

    QLabel* totalValueLabel() const { return totalValue_; }
    QLabel* totalSubLabel() const { return totalSub_; }
    QPushButton* saveButton() const { return save_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* totalValue_;
    QLabel* totalSub_;
    QPushButton* save_;
};
