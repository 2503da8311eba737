#pragma once
// Stands in for the form, the history and the revenue list while the cloud account waits for the
// owner's approval.

#include "PlaceholderVC.h"

class BVCloudPendingPlaceholderVC : public PlaceholderVC {
    Q_OBJECT
  public:
    explicit BVCloudPendingPlaceholderVC(QWidget* parent = nullptr);
};
