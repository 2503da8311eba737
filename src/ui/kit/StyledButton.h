#pragma once
// A button in one of the phone's ready-made looks: filled (a solid colour behind the title) or
// bordered (a light grey tint behind it). Rounded corners, content insets, a fixed height, and a
// title that wraps onto at most a given number of lines.

#include "Appearance.h"

#include <QAbstractButton>
#include <QMargins>

class StyledButton : public QAbstractButton {
    Q_OBJECT
  public:
    enum class Look { Filled, Bordered };

    StyledButton(const QString& title, Look look, QWidget* parent = nullptr);

    Look look() const { return look_; }
    // The colour behind a filled button's title (a bordered button ignores it).
    void setFill(const DynamicColor& fill);
    void setTitleColor(const DynamicColor& color);
    const DynamicColor& titleColor() const { return titleColor_; }
    void setInsets(const QMargins& insets);
    void setCornerRadius(double radius);
    // Lines beyond this are cut, the last one shown ends in an ellipsis.
    void setMaximumLines(int lines);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Look look_;
    DynamicColor fill_;
    DynamicColor titleColor_;
    QMargins insets_{10, 13, 10, 13};
    double cornerRadius_ = 8;
    int maxLines_ = 1;
};
