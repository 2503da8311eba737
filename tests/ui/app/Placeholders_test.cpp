// The two placeholder screens: exact texts and the shared layout.
#include "BVCloudPendingPlaceholderVC.h"
#include "BVReadOnlyPlaceholderVC.h"
#include "BVTheme.h"
#include "Symbols.h"
#include "UiTest.h"

#include <QLabel>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

struct PlaceholderCase {
    const char* name;
    std::function<PlaceholderVC*()> make;
    QString title;
    QString symbol;
    QString heading;
    QString firstParagraph;
    QString secondParagraph;
};

std::vector<PlaceholderCase> cases()
{
    return {
        {"readOnly", [] { return new BVReadOnlyPlaceholderVC(); }, "Chế độ xem", "eye.fill",
         "Bạn đang xem dữ liệu được chia sẻ",
         "Chủ dữ liệu cấp cho bạn quyền NGƯỜI XEM: xem, tìm kiếm, lọc và xuất file thoải mái trong tab Lịch "
         "sử và "
         "Thu – Lãi, nhưng không sửa / xoá / thêm mới được.",
         "Muốn sửa được, nhờ chủ dữ liệu cấp cho bạn quyền \"Người chỉnh sửa\"."},
        {"pending", [] { return new BVCloudPendingPlaceholderVC(); }, "Chờ duyệt", "hourglass",
         "Tài khoản đang chờ chủ duyệt",
         "Tài khoản Kavoli của bạn đã đăng ký xong nhưng chưa được chủ dữ liệu cấp quyền, nên chưa xem được "
         "hoá "
         "đơn / Thu – Lãi.",
         "Nhờ chủ dữ liệu mở app → Cài đặt → Quản lý người dùng → chọn tài khoản của bạn → cấp quyền \"Người "
         "xem\" "
         "hoặc \"Người chỉnh sửa\". Được duyệt xong mở lại app là dữ liệu tự đồng bộ về."},
    };
}

TEST(Placeholders, ShowTheirTitleSymbolHeadingAndTwoParagraphBody)
{
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<PlaceholderVC> vc(c.make());
        EXPECT_EQ(vc->title(), c.title); // set before the first load: the bar shows it at once
        vc->loadViewIfNeeded();

        auto* symbol = ui_test::named<SymbolView>(vc.get(), "placeholder.symbol");
        ASSERT_NE(symbol, nullptr);
        EXPECT_EQ(symbol->symbolName(), c.symbol);
        EXPECT_TRUE(symbol->hasImage());

        auto* heading = ui_test::named<QLabel>(vc.get(), "placeholder.heading");
        auto* body = ui_test::named<QLabel>(vc.get(), "placeholder.body");
        ASSERT_NE(heading, nullptr);
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(heading->text(), c.heading);
        EXPECT_EQ(body->text(), c.firstParagraph + "\n\n" + c.secondParagraph);
        EXPECT_TRUE(heading->font().bold());
        EXPECT_FALSE(body->font().bold());
        EXPECT_TRUE(body->wordWrap());
        EXPECT_TRUE(heading->alignment() & Qt::AlignHCenter);
        EXPECT_TRUE(body->alignment() & Qt::AlignHCenter);
        EXPECT_EQ(body->palette().color(QPalette::WindowText), BVSubInk().resolve(InterfaceStyle::Light));
        EXPECT_EQ(heading->palette().color(QPalette::WindowText),
                  BVNavyText().resolve(InterfaceStyle::Light));
    }
}

TEST(Placeholders, StackSitsFortyPointsAboveTheMiddleWithinThirtyTwoPointMargins)
{
    for (const auto& c : cases()) {
        for (const QSize size : {QSize(390, 700), QSize(320, 500)}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(size.width()));
            std::unique_ptr<PlaceholderVC> vc(c.make());
            vc->loadViewIfNeeded();
            vc->resize(size);
            vc->show();
            ui_test::settle();

            auto* stack = ui_test::named<QWidget>(vc.get(), "placeholder.stack");
            ASSERT_NE(stack, nullptr);
            EXPECT_EQ(stack->geometry().left(), 32);
            EXPECT_EQ(size.width() - stack->geometry().right() - 1, 32);
            EXPECT_NEAR(stack->geometry().center().y(), size.height() / 2 - 40, 1);

            // Top to bottom, 14 points apart; the symbol centred, the labels' text wrapped inside.
            auto* symbol = ui_test::named<QWidget>(vc.get(), "placeholder.symbol");
            auto* heading = ui_test::named<QLabel>(vc.get(), "placeholder.heading");
            auto* body = ui_test::named<QLabel>(vc.get(), "placeholder.body");
            EXPECT_EQ(heading->geometry().top() - symbol->geometry().bottom() - 1, 14);
            EXPECT_EQ(body->geometry().top() - heading->geometry().bottom() - 1, 14);
            EXPECT_NEAR(symbol->geometry().center().x(), stack->width() / 2, 1);
            EXPECT_GE(body->height(), body->heightForWidth(body->width()));
        }
    }
}

} // namespace
