#pragma once
// The settings, root of the "Cài đặt" tab.

#include "ViewController.h"

class BVSettingsVC : public ViewController {
    Q_OBJECT
  public:
    explicit BVSettingsVC(QWidget* parent = nullptr);
};
