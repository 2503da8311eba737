#pragma once
// The layout the placeholder screens share: a symbol, a heading and a body, centred a little above
// the middle of an empty screen. They offer no action.

#include "ViewController.h"

class QWidget;

class PlaceholderVC : public ViewController {
    Q_OBJECT
  public:
    struct Texts {
        QString title;
        QString symbol;
        QString heading;
        QString body;
    };

    explicit PlaceholderVC(Texts texts, QWidget* parent = nullptr);

  protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void placeStack();

    Texts texts_;
    QWidget* stack_ = nullptr;
};
