#include "BVFormVC.h"

BVFormVC::BVFormVC(QWidget* parent) : ViewController(parent)
{
    setTitle("Tính tiền");
}

bool BVFormVC::hasUnsavedEdits() const
{
    return false;
}
