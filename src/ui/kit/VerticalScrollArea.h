#pragma once
// A frameless area that scrolls only up and down: its content always takes the visible width, so
// a form's rows wrap to the window instead of running off to the side.

#include <QScrollArea>

class VerticalScrollArea : public QScrollArea {
  public:
    explicit VerticalScrollArea(QWidget* parent = nullptr);

  protected:
    void resizeEvent(QResizeEvent* event) override;
};
