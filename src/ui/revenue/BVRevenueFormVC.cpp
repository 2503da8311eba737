#include "BVRevenueFormVC.h"

BVRevenueFormVC::BVRevenueFormVC(const Json& record, QWidget* parent)
    : ViewController(parent), record_(record)
{
}

void BVRevenueFormVC::viewDidLoad()
{
    if (readOnly_)
        setTitle("Phiếu thu (chỉ xem)");
    else
        setTitle(record_.is_null() ? "Phiếu thu mới" : "Sửa phiếu thu");
}
