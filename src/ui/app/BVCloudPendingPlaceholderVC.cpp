/*
 * Hands the shared placeholder layout its four texts, in the order title, symbol, heading, body;
 * they say that sign-up is done but the data's owner must still grant a role.
 */
#include "BVCloudPendingPlaceholderVC.h"

BVCloudPendingPlaceholderVC::BVCloudPendingPlaceholderVC(QWidget* parent)
    : PlaceholderVC(
          {"Chờ duyệt", "hourglass", "Tài khoản đang chờ chủ duyệt",
           "Tài khoản Kavoli của bạn đã đăng ký xong nhưng chưa được chủ dữ liệu cấp quyền, nên chưa "
           "xem được hoá đơn / Thu – Lãi.\n\n"
           "Nhờ chủ dữ liệu mở app → Cài đặt → Quản lý người dùng → chọn tài khoản của bạn → cấp quyền "
           "\"Người xem\" hoặc \"Người chỉnh sửa\". Được duyệt xong mở lại app là dữ liệu tự đồng bộ về."},
          parent)
{
}
