#include "BVHistoryVC.h"

BVHistoryVC::BVHistoryVC(QWidget* parent) : ViewController(parent)
{
    setTitle("Lịch sử");
}
