#pragma once
// Stands in for the invoice form while this device may only view the data.

#include "PlaceholderVC.h"

class BVReadOnlyPlaceholderVC : public PlaceholderVC {
    Q_OBJECT
  public:
    explicit BVReadOnlyPlaceholderVC(QWidget* parent = nullptr);
};
