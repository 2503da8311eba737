#pragma once
// The bar above the keyboard with one "Xong" button at its right end: a tap ends the editing of
// whichever field is being edited.

#include "Appearance.h"

#include <QWidget>

class QPushButton;

class DoneBar : public QWidget {
    Q_OBJECT
public:
    explicit DoneBar(QWidget* parent = nullptr);
    QPushButton* doneButton() const { return done_; }
    QSize sizeHint() const override { return QSize(100, 44); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPushButton* done_;
};
