/*
 * Supplies only the texts for the shared placeholder layout: viewing, searching, filtering and
 * exporting remain possible in the history and revenue tabs, while editing needs another role.
 */
#include "BVReadOnlyPlaceholderVC.h"

BVReadOnlyPlaceholderVC::BVReadOnlyPlaceholderVC(QWidget* parent)
    : PlaceholderVC(
          {"Chế độ xem", "eye.fill", "Bạn đang xem dữ liệu được chia sẻ",
           "Chủ dữ liệu cấp cho bạn quyền NGƯỜI XEM: xem, tìm kiếm, lọc và xuất file thoải mái trong tab "
           "Lịch sử và Thu – Lãi, nhưng không sửa / xoá / thêm mới được.\n\n"
           "Muốn sửa được, nhờ chủ dữ liệu cấp cho bạn quyền \"Người chỉnh sửa\"."},
          parent)
{
}
