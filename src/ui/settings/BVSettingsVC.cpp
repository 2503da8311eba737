#include "BVSettingsVC.h"

BVSettingsVC::BVSettingsVC(QWidget* parent) : ViewController(parent)
{
    setTitle("Cài đặt");
}
