// Renders the kit's building blocks into the screen gallery, light and dark.
#include "NavigationController.h"
#include "Presenter.h"
#include "SegmentedControl.h"
#include "Switch.h"
#include "TabBarController.h"
#include "UiTest.h"

#include <QImage>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

TEST(Gallery, KitShellWithAnAlertIsSavedAsPng)
{
    for (const auto style : {InterfaceStyle::Light, InterfaceStyle::Dark}) {
        Appearance::shared().setStyleOverride(style);
        TabBarController tabs;
        auto* root = new ViewController();
        root->setTitle("Mẫu");
        root->setPrompt("CHẾ ĐỘ XEM — bạn không có quyền chỉnh sửa");
        auto* layout = new QVBoxLayout(root);
        auto* seg = new SegmentedControl({"Tất cả", "Còn nợ", "Đã trả"});
        seg->setSelectedIndex(0);
        layout->addWidget(seg);
        layout->addWidget(new Switch());
        layout->addStretch(1);
        auto* nav = new NavigationController(root);
        nav->setTabBarItem({"Tính tiền", "calculator"});
        auto* other = new NavigationController(new ViewController());
        other->setTabBarItem({"Cài đặt", "gearshape"});
        tabs.setViewControllers({nav, other});
        tabs.resize(390, 844);
        tabs.show();
        Presenter::shared().present(root, Alert("Đã lưu hoá đơn", "Hoá đơn mới đã được lưu vào lịch sử.")
                                              .addAction("Chia sẻ PDF")
                                              .addAction("OK"));
        const QString name = style == InterfaceStyle::Dark ? "kit-sample-dark" : "kit-sample-light";
        const auto path = ui_test::saveScreen(&tabs, name);
        const QImage saved(QString::fromStdString(path.string()));
        EXPECT_EQ(saved.size(), QSize(390, 844));
        Presenter::shared().reset();
    }
}

} // namespace
