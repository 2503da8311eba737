#pragma once
// The revenue and profit list, root of the "Thu – Lãi" tab.

#include "ViewController.h"

class BVRevenueVC : public ViewController {
    Q_OBJECT
  public:
    explicit BVRevenueVC(QWidget* parent = nullptr);
};
