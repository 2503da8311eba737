#pragma once
// The invoice form, root of the "Tính tiền" tab.

#include "ViewController.h"

class BVFormVC : public ViewController {
    Q_OBJECT
  public:
    explicit BVFormVC(QWidget* parent = nullptr);

    // True while the form holds input that is not saved.
    bool hasUnsavedEdits() const;
};
