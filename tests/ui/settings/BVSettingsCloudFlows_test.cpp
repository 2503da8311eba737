// The cloud account card against the in-memory account server on 127.0.0.1: registration, login,
// a refused login, the owner's badge, the busy state and a server change refused while it lasts.
#include "SettingsScreenFixture.h"

#include "FakeAccountServer.h"
#include "QtText.h"
#include "StyledButton.h"

#include <cstdlib>

namespace {

class CloudFlowsTest : public SettingsScreenTest {
  protected:
    // Closes the keyboard first, as a person does to reach a field under the "Xong" bar.
    void typeField(QLineEdit* f, const QString& text)
    {
        tapXong();
        typeInto(f, text);
    }
    FakeAccountServer server;

    void SetUp() override
    {
        SettingsScreenTest::SetUp();
        ASSERT_TRUE(server.start());
        setenv("KAVOLI_CLOUD_DEFAULT_URL", server.baseUrl().c_str(), 1);
    }
    void TearDown() override
    {
        Presenter::shared().reset();
        nav.reset();
        ui_test::settle();
        HttpClient::shared().cancelAllForTesting();
        server.stop();
        setenv("KAVOLI_CLOUD_DEFAULT_URL", "http://127.0.0.1:9", 1);
        SettingsScreenTest::TearDown();
    }
    QLineEdit* field(const char* name) const { return ui_test::named<QLineEdit>(nav.get(), name); }
    StyledButton* button(const char* name) const { return ui_test::named<StyledButton>(nav.get(), name); }
    // Types the account and the password and taps "Đăng nhập"; the answer is still to come.
    void tapLoginWith(const QString& user, const QString& password)
    {
        typeField(field("settings.cloudUser"), user);
        typeField(field("settings.cloudPass"), password);
        tapXong();
        tapNamed("settings.cloudLogin");
    }
    void registerAccount(const QString& user, const QString& name, const QString& password)
    {
        tapSegment(ui_test::named<SegmentedControl>(nav.get(), "settings.cloudMode"), 1);
        field("settings.cloudRegUser")->clear();
        field("settings.cloudRegName")->clear();
        field("settings.cloudRegPass")->clear();
        typeField(field("settings.cloudRegUser"), user);
        typeField(field("settings.cloudRegName"), name);
        typeField(field("settings.cloudRegPass"), password);
        tapXong();
        tapXong();
    tapNamed("settings.cloudRegister");
        settleNet();
    }
    void signOutConfirmed()
    {
        tapNamed("settings.cloudLogout");
        Presenter::shared().answer("Đăng xuất");
        settleNet();
    }
};

TEST_F(CloudFlowsTest, FirstRegistrationOwnsTheDataTheSecondWaits)
{
    open();
    registerAccount("  chu  ", "Chủ Hàng", "matkhau1");
    EXPECT_EQ(presentedTitle(), "Đăng ký thành công");
    EXPECT_EQ(presentedMessage(),
              "Bạn là tài khoản ĐẦU TIÊN trên hệ thống — bạn là Chủ dữ liệu, dùng được ngay mọi tính năng.");
    EXPECT_EQ(server.roleOf("chu"), "owner");
    Presenter::shared().answer("OK");
    EXPECT_TRUE(BVCloud::shared().isLoggedIn());
    EXPECT_FALSE(ui_test::named<QWidget>(nav.get(), "settings.cloudLoginGroup")->isVisibleTo(settings));
    // Success empties only the password.
    EXPECT_EQ(field("settings.cloudRegPass")->text(), "");
    EXPECT_EQ(field("settings.cloudRegUser")->text(), "  chu  ");

    signOutConfirmed();
    registerAccount("em", "", "matkhau2");
    EXPECT_EQ(presentedTitle(), "Đăng ký thành công");
    EXPECT_EQ(presentedMessage(), "Tài khoản đã tạo và đang ở trạng thái Chờ duyệt. Nhờ Chủ dữ liệu mở Cài đặt → "
                                  "Quản lý người dùng để cấp quyền cho bạn.");
    EXPECT_EQ(server.roleOf("em"), "pending");
}

TEST_F(CloudFlowsTest, LoginTrimsTheNameKeepsThePasswordAndReportsTheRole)
{
    ASSERT_TRUE(server.addAccount("chu", "pw", "owner"));
    ASSERT_TRUE(server.addAccount("an", " mật khẩu ", "pending"));
    open();
    tapLoginWith("  an  ", " mật khẩu ");
    settleNet();
    EXPECT_EQ(presentedTitle(), "Đăng nhập thành công");
    EXPECT_EQ(presentedMessage(), "Tài khoản đang ở trạng thái Chờ duyệt — nhờ Chủ dữ liệu cấp quyền Xem / Sửa trong "
                                  "mục Quản lý người dùng.");
    EXPECT_EQ(BVCloud::shared().username(), "an");
    EXPECT_EQ(field("settings.cloudPass")->text(), "");
    EXPECT_FALSE(settings->cloudBusy());
}

TEST_F(CloudFlowsTest, RefusedLoginShowsTheServersMessageAndKeepsTheFields)
{
    ASSERT_TRUE(server.addAccount("chu", "pw", "owner"));
    open();
    tapLoginWith("chu", "sai-mat-khau");
    settleNet();
    EXPECT_EQ(presentedTitle(), "Đăng nhập chưa được");
    EXPECT_FALSE(presentedMessage().isEmpty());
    EXPECT_FALSE(presentedMessage().contains("sai-mat-khau"));
    EXPECT_EQ(field("settings.cloudUser")->text(), "chu");
    EXPECT_EQ(field("settings.cloudPass")->text(), "sai-mat-khau");
    EXPECT_TRUE(button("settings.cloudLogin")->isEnabled());
    EXPECT_FALSE(BVCloud::shared().isLoggedIn());
}

TEST_F(CloudFlowsTest, BusyKeepsBothButtonsDisabledAndRefusesAServerChange)
{
    ASSERT_TRUE(server.addAccount("chu", "pw", "owner"));
    open();
    tapLoginWith("chu", "pw");
    ASSERT_TRUE(settings->cloudBusy());
    EXPECT_FALSE(button("settings.cloudLogin")->isEnabled());
    EXPECT_FALSE(button("settings.cloudRegister")->isEnabled());
    // A status notification while the login runs keeps them disabled.
    BVCloud::shared().notifyStatus();
    QApplication::processEvents();
    EXPECT_FALSE(button("settings.cloudLogin")->isEnabled());

    // The login button is disabled, but the credit line is not: the editor opens and refuses.
    for (int i = 0; i < 5; ++i)
        tapNamed("settings.credit");
    ASSERT_EQ(presentedTitle(), "Máy chủ dữ liệu");
    Presenter::shared().setFieldText(0, "https://may-chu.vn");
    Presenter::shared().answer("Lưu");
    EXPECT_EQ(presentedTitle(), "Đang đăng nhập");
    EXPECT_EQ(presentedMessage(), "Chờ đăng nhập xong rồi hãy đổi máy chủ.");
    Presenter::shared().answer("OK");
    EXPECT_EQ(presentedTitle(), "Máy chủ dữ liệu");
    EXPECT_EQ(Presenter::shared().top()->fieldTexts(), QStringList{"https://may-chu.vn"});
    Presenter::shared().answer("Khôi phục mặc định");
    EXPECT_EQ(presentedTitle(), "Đang đăng nhập");
    Presenter::shared().answer("OK");
    Presenter::shared().answer("Huỷ");
    EXPECT_EQ(BVCloud::shared().baseURL(), server.baseUrl());

    settleNet();
    EXPECT_EQ(presentedTitle(), "Đăng nhập thành công");
    EXPECT_TRUE(BVCloud::shared().isLoggedIn());
    EXPECT_TRUE(button("settings.cloudLogin")->isEnabled());
}

TEST_F(CloudFlowsTest, TwoPendingAccountsGiveTheBadge)
{
    ASSERT_TRUE(server.addAccount("chu", "pw", "owner"));
    ASSERT_TRUE(server.addAccount("an", "pw1", "pending"));
    ASSERT_TRUE(server.addAccount("binh", "pw2", "pending"));
    ASSERT_TRUE(server.addAccount("cuong", "pw3", "viewer"));
    open();
    tapLoginWith("chu", "pw");
    settleNet();
    Presenter::shared().answer("OK");
    settleNet();
    EXPECT_EQ(button("settings.cloudPanel")->text(), "Panel Admin • 2 chờ duyệt");
    EXPECT_EQ(settings->cloudPendingCount(), 2);
    settings->scrollView()->ensureWidgetVisible(button("settings.cloudPanel"), 0, 200);
    for (const auto style : {InterfaceStyle::Dark, InterfaceStyle::Light}) {
        Appearance::shared().setStyleOverride(style);
        ui_test::settle();
        ui_test::saveScreen(nav.get(), style == InterfaceStyle::Dark ? "settings-owner-badge-dark"
                                                                     : "settings-owner-badge-light");
    }

    // A role given elsewhere: the next status change counts afresh.
    server.setRoleOf("an", "editor");
    server.setRoleOf("binh", "viewer");
    BVCloud::shared().notifyStatus();
    settleNet();
    EXPECT_EQ(button("settings.cloudPanel")->text(), "Panel Admin");
}

TEST_F(CloudFlowsTest, AFailedCountIsAskedAgainNoSoonerThanThirtySeconds)
{
    ASSERT_TRUE(server.addAccount("chu", "pw", "owner"));
    ASSERT_TRUE(server.addAccount("an", "pw1", "pending"));
    server.failWith("GET", "/api/users", 500, "{\"error\":\"busy\"}", 1);
    open();
    tapLoginWith("chu", "pw");
    settleNet();
    Presenter::shared().answer("OK");
    settleNet();
    auto listRequests = [this] {
        int n = 0;
        for (const LoggedRequest& r : server.requestLog())
            n += r.path == "/api/users";
        return n;
    };
    const int afterFailure = listRequests();
    ASSERT_GE(afterFailure, 1);
    EXPECT_EQ(settings->cloudPendingCount(), -1);
    EXPECT_EQ(button("settings.cloudPanel")->text(), "Panel Admin");
    // Status changes within 30 s (each sync, a profile check) do not ask again.
    for (int i = 0; i < 3; ++i) {
        loop().advance(9);
        BVCloud::shared().notifyStatus();
        settleNet();
    }
    EXPECT_EQ(listRequests(), afterFailure);
    loop().advance(4);
    BVCloud::shared().notifyStatus();
    settleNet();
    EXPECT_EQ(listRequests(), afterFailure + 1);
    EXPECT_EQ(button("settings.cloudPanel")->text(), "Panel Admin • 1 chờ duyệt");
}

TEST_F(CloudFlowsTest, PanelButtonOpensTheAdminPanel)
{
    ASSERT_TRUE(server.addAccount("chu", "pw", "owner"));
    open();
    tapLoginWith("chu", "pw");
    settleNet();
    Presenter::shared().answer("OK");
    settleNet();
    tapNamed("settings.cloudPanel");
    ui_test::settle();
    ASSERT_NE(nav->topViewController(), settings);
    EXPECT_TRUE(nav->topViewController()->hidesBottomBarWhenPushed());
    settleNet();
}

} // namespace
