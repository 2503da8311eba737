#pragma once
// A one-line label that answers taps: its text never wraps and is cut with an ellipsis when the
// line is too short, so the whole label stays one tap target.

#include "Appearance.h"

#include <QWidget>

#include <functional>

class TappableLabel : public QWidget {
    Q_OBJECT
  public:
    explicit TappableLabel(const QString& text, QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    void setTextColor(const DynamicColor& color);
    // The text as drawn at the current width.
    QString shownText() const;

    // Each tap (a press and release inside the label).
    std::function<void()> onTap;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QString text_;
    DynamicColor color_{QColor(0, 0, 0), QColor(255, 255, 255)};
};
