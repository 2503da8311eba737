#include "BVRevenueVC.h"

BVRevenueVC::BVRevenueVC(QWidget* parent) : ViewController(parent)
{
    setTitle("Thu – Lãi");
}
