#pragma once
// The invoice history, root of the "Lịch sử" tab.

#include "ViewController.h"

class BVHistoryVC : public ViewController {
    Q_OBJECT
  public:
    explicit BVHistoryVC(QWidget* parent = nullptr);
};
