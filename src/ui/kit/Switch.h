#pragma once
// An on/off switch. setOn in code fires nothing; a user's tap flips it and fires onChange.

#include "Appearance.h"

#include <QWidget>

#include <functional>

class Switch : public QWidget {
    Q_OBJECT
public:
    explicit Switch(QWidget* parent = nullptr);
    bool isOn() const { return on_; }
    void setOn(bool on);
    void setOnTint(const DynamicColor& tint);
    std::function<void()> onChange;
    QSize sizeHint() const override { return QSize(51, 31); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool on_ = false;
    DynamicColor onTint_{QColor(52, 199, 89), QColor(48, 209, 88)};
};
