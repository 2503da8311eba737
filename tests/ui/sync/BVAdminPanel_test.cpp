// The owner's admin panel against the in-memory account server on 127.0.0.1: loading, statistics,
// search, cards, the role actions and removal with their alerts, pull to refresh, the gallery.
#include "BVAdminPanelVC.h"

#include "BVCloud.h"
#include "BVDrive.h"
#include "BVStore.h"
#include "ElidedLabel.h"
#include "FakeAccountServer.h"
#include "HttpClient.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "PhraseLabel.h"
#include "Presenter.h"
#include "SecretStore.h"
#include "TestEnvironment.h"
#include "TextField.h"
#include "UiTest.h"

#include <QApplication>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr std::int64_t kSep30At2330Utc = 1790811000000; // 06:30 on 1 October in UTC+7

class AdminPanelTest : public KavoliTest {
  protected:
    FakeAccountServer server;
    std::unique_ptr<NavigationController> nav;
    BVAdminPanelVC* panel = nullptr;
    int statusPosts = 0;

    void SetUp() override
    {
        KavoliTest::SetUp();
        SecretStore::setShared(std::make_shared<MemorySecretStore>());
        BVDrive::shared().resetForTesting();
        BVCloud::shared().resetForTesting();
        ASSERT_TRUE(server.start());
        setenv("KAVOLI_CLOUD_DEFAULT_URL", server.baseUrl().c_str(), 1);
        server.setNowMillis(kSep30At2330Utc);
        server.addAccount("chu", "pw", "owner", "Chủ Hàng");
        bool ok = false;
        BVCloud::shared().loginWithUsername("chu", "pw", [&](bool done, std::optional<std::string>) { ok = done; });
        settleNet();
        ASSERT_TRUE(ok);
        NotificationCenter::shared().addObserver(this, BVCloudStatusChangedNotification,
                                                 [this](const std::string&) { ++statusPosts; });
    }
    void TearDown() override
    {
        Presenter::shared().reset();
        nav.reset();
        ui_test::settle();
        HttpClient::shared().cancelAllForTesting();
        server.stop();
        unsetenv("KAVOLI_CLOUD_DEFAULT_URL");
        BVStore::setActiveSettingsUsername(std::nullopt);
        BVDrive::shared().resetForTesting();
        BVCloud::shared().resetForTesting();
        SecretStore::setShared(nullptr);
        KavoliTest::TearDown();
    }

    // Runs the loop until no request is in flight (bounded), then Qt's queued events.
    void settleNet()
    {
        for (int round = 0; round < 20; ++round) {
            ASSERT_TRUE(loop().runUntil([] { return HttpClient::shared().inFlightCount() == 0; }, 10));
            loop().runPending();
            if (HttpClient::shared().inFlightCount() == 0) break;
        }
        ui_test::settle();
    }

    // The panel pushed on a navigation stack in a phone-sized window, as the settings push it.
    void open(bool settle = true)
    {
        auto* settings = new ViewController();
        settings->setTitle("Cài đặt");
        nav.reset(new NavigationController(settings));
        nav->resize(390, 844);
        nav->show();
        nav->activateWindow();
        QApplication::setActiveWindow(nav.get());
        panel = new BVAdminPanelVC();
        nav->push(panel, false);
        ui_test::settle();
        if (settle) settleNet();
    }

    // A tap that must land on w: shown, inside the window, not covered.
    void tapAt(QWidget* w)
    {
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->isVisible());
        QWidget* top = w->window();
        const QPoint centre = w->rect().center();
        QWidget* hit = top->childAt(w->mapTo(top, centre));
        ASSERT_TRUE(hit == w || (hit && w->isAncestorOf(hit)))
            << "the tap lands on " << (hit ? hit->objectName().toStdString() : "nothing");
        if (w->focusPolicy() & Qt::ClickFocus) w->setFocus(Qt::MouseFocusReason);
        ui_test::tap(hit, hit->mapFrom(top, w->mapTo(top, centre)));
        ui_test::settle();
    }
    // A press on w moved down by dy, then released: a drag of the list as a person makes it.
    void dragDown(QWidget* w, int dy)
    {
        QWidget* top = w->window();
        const QPoint start = w->mapTo(top, w->rect().center());
        QWidget* hit = top->childAt(start);
        ASSERT_NE(hit, nullptr);
        auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
            const QPointF local(hit->mapFrom(top, at));
            QMouseEvent event(type, local, hit->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(hit, &event);
        };
        send(QEvent::MouseButtonPress, start, Qt::LeftButton);
        for (int step = 1; step <= 4; ++step)
            send(QEvent::MouseMove, start + QPoint(0, dy * step / 4), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, start + QPoint(0, dy), Qt::NoButton);
        ui_test::settle();
    }
    void typeSearch(const QString& text)
    {
        tapAt(panel->searchField());
        ui_test::type(panel->searchField(), text);
    }

    int rows() const { return panel->tableView()->numberOfRows(0); }
    TableCell* cell(int row) const { return panel->tableView()->cellAt({0, row}); }
    QString cellText(int row, const char* name) const
    {
        auto* label = cell(row)->findChild<QLabel*>(name);
        return label ? label->text() : QString("<none>");
    }
    QString stats() const { return panel->statsLabel()->text(); }
    const Presentation* shown() const { return Presenter::shared().top(); }
    std::size_t listRequests() const { return server.countOf("GET", "/api/users"); }

    void addStaff()
    {
        server.addAccount("tuan", "pw", "editor", "Tuấn");
        server.addAccount("lan", "pw", "viewer", "Lan");
        server.addAccount("ut", "pw", "pending", "");
    }
    // The list the server answers from now on, as given.
    void serverListsExactly(const char* users)
    {
        server.failWith("GET", "/api/users", 200, std::string(R"({"users":)") + users + "}");
    }
};

TEST_F(AdminPanelTest, OpensLoadingThenShowsEveryAccountAsACard)
{
    addStaff();
    server.holdAnswers("GET", "/api/users", 1);
    open(false);
    EXPECT_EQ(panel->title(), "Panel Admin");
    EXPECT_EQ(stats(), "Đang tải danh sách…");
    EXPECT_EQ(rows(), 0);
    ASSERT_TRUE(loop().runUntil([&] { return server.heldCount() == 1; }, 10));
    server.releaseHeld();
    settleNet();

    EXPECT_EQ(stats(), "Tổng 4 tài khoản • 1 chờ duyệt");
    ASSERT_EQ(rows(), 4);
    struct Expect {
        QString name, account, avatar, badge;
    };
    const Expect expected[] = {
        {"Chủ Hàng", "@chu • Đăng ký 01/10/2026", "C", "Chủ"},
        {"Tuấn", "@tuan • Đăng ký 01/10/2026", "T", "Người chỉnh sửa"},
        {"Lan", "@lan • Đăng ký 01/10/2026", "L", "Người xem"},
        {"ut", "@ut • Đăng ký 01/10/2026", "U", "Chờ duyệt"},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cellText(i, "admin.name"), expected[i].name);
        EXPECT_EQ(cellText(i, "admin.account"), expected[i].account);
        EXPECT_EQ(cellText(i, "admin.avatar"), expected[i].avatar);
        EXPECT_EQ(cellText(i, "admin.badgeText"), expected[i].badge);
        // Beside the widest badge the registration date takes a second line, and that card grows.
        if (i == 1)
            EXPECT_GT(cell(i)->height(), 72);
        else
            EXPECT_EQ(cell(i)->height(), 72);
    }
}

TEST_F(AdminPanelTest, EntriesWithMissingOrOddFieldsAndNamesShownAsPlainText)
{
    serverListsExactly(R"([
        {"username":"a","displayName":"<b>Bình</b>","role":"viewer"},
        {"username":"","displayName":""},
        {"username":"x","role":"admin","createdAt":"hôm qua"}
    ])");
    open();
    EXPECT_EQ(stats(), "Tổng 3 tài khoản • 0 chờ duyệt"); // a missing or other role is not counted
    ASSERT_EQ(rows(), 3);
    auto* name = cell(0)->findChild<QLabel*>("admin.name");
    EXPECT_EQ(name->text(), "<b>Bình</b>");
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    EXPECT_EQ(cellText(1, "admin.avatar"), "?");
    EXPECT_EQ(cellText(1, "admin.account"), "@");
    EXPECT_EQ(cellText(1, "admin.badgeText"), "Chờ duyệt");
    EXPECT_EQ(cellText(2, "admin.account"), "@x");
    EXPECT_EQ(cellText(2, "admin.badgeText"), "Chờ duyệt");
}

TEST_F(AdminPanelTest, ALongNameEndsInAnEllipsisAndTheDateShowsWholeBesideTheBadge)
{
    serverListsExactly(
        R"([{"username":"nguyenvanthanh.vantai.mientay","role":"editor",)"
        R"("displayName":"Nguyễn Văn Thành Vận Tải","createdAt":1790811000000},)"
        R"({"username":"tuan","role":"editor","displayName":"Tuấn","createdAt":1790811000000},)"
        R"({"username":"lan","role":"viewer","displayName":"Lan","createdAt":1790811000000}])");
    open();
    ASSERT_EQ(rows(), 3);
    struct Expect {
        QStringList lines; // of the account line, as shown
        bool taller;       // than a one-line card
    };
    const Expect expected[] = {
        {{"@nguyen", "Đăng ký 01/10/2026"}, true}, // the first line ends in "… •"
        {{"@tuan •", "Đăng ký 01/10/2026"}, true},
        {{"@lan • Đăng ký 01/10/2026"}, false},
    };
    for (int r = 0; r < rows(); ++r) {
        SCOPED_TRACE(r);
        auto* badge = cell(r)->findChild<QWidget*>("admin.badge");
        auto* name = cell(r)->findChild<ElidedLabel*>("admin.name");
        auto* account = cell(r)->findChild<PhraseLabel*>("admin.account");
        ASSERT_TRUE(badge && name && account);
        const QWidget* card = badge->parentWidget();
        for (QLabel* label : {static_cast<QLabel*>(name), static_cast<QLabel*>(account)})
            EXPECT_LT(label->mapTo(card, QPoint(label->width(), 0)).x(), badge->geometry().left());
        const QStringList lines = account->lines(account->contentsRect().width());
        ASSERT_EQ(lines.size(), expected[r].lines.size()) << lines.join(" | ").toStdString();
        for (int i = 0; i < lines.size(); ++i) {
            EXPECT_TRUE(lines[i].startsWith(expected[r].lines[i])) << lines[i].toStdString();
            EXPECT_LE(account->fontMetrics().horizontalAdvance(lines[i]), account->contentsRect().width());
        }
        if (r == 0) {
            EXPECT_TRUE(name->shownText().endsWith(QChar(0x2026)));
            EXPECT_TRUE(lines[0].endsWith(QString(QChar(0x2026)) + " •")) << lines[0].toStdString();
        }
        // The card holds every line: a two-line one is taller than the others.
        EXPECT_GE(account->height(), lines.size() * account->fontMetrics().lineSpacing());
        EXPECT_EQ(cell(r)->height() > 72, expected[r].taller) << cell(r)->height();
        EXPECT_GE(cell(r)->height(), 72);
    }
    EXPECT_EQ(cellText(0, "admin.account"), "@nguyenvanthanh.vantai.mientay • Đăng ký 01/10/2026");
    EXPECT_EQ(cellText(0, "admin.badgeText"), "Người chỉnh sửa");
}

TEST_F(AdminPanelTest, SearchFiltersTheCardsButNotTheStatistics)
{
    addStaff();
    open();
    typeSearch("  tuan\t");
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(cellText(0, "admin.name"), "Tuấn");
    EXPECT_EQ(stats(), "Tổng 4 tài khoản • 1 chờ duyệt");

    ui_test::type(panel->searchField(), "khong");
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(stats(), "Tổng 4 tài khoản • 1 chờ duyệt");
}

TEST_F(AdminPanelTest, SearchTypedWhileLoadingAppliesToTheArrivingList)
{
    addStaff();
    server.holdAnswers("GET", "/api/users", 1);
    open(false);
    ASSERT_TRUE(loop().runUntil([&] { return server.heldCount() == 1; }, 10));
    typeSearch("LAN");
    EXPECT_EQ(rows(), 0);
    server.releaseHeld();
    settleNet();
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(cellText(0, "admin.account"), "@lan • Đăng ký 01/10/2026");
}

TEST_F(AdminPanelTest, SearchFieldLooksAndActsAsASearchField)
{
    open();
    TextField* field = panel->searchField();
    EXPECT_EQ(field->placeholderText(), "Tìm theo tên hiển thị hoặc tên đăng nhập");
    EXPECT_EQ(field->returnKey(), TextField::ReturnKey::Search);
    EXPECT_EQ(field->inputMethodQuery(Qt::ImEnterKeyType).toInt(), Qt::EnterKeySearch);
    EXPECT_TRUE(field->inputMethodHints() & Qt::ImhNoAutoUppercase);
    EXPECT_TRUE(field->inputMethodHints() & Qt::ImhNoPredictiveText);
    EXPECT_FALSE(field->isClearButtonEnabled());
    typeSearch("x");
    EXPECT_TRUE(field->hasFocus());
    EXPECT_TRUE(field->isClearButtonEnabled()); // while editing

    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(field, &enter);
    ui_test::settle();
    EXPECT_FALSE(field->hasFocus());
    EXPECT_FALSE(field->isClearButtonEnabled());
}

TEST_F(AdminPanelTest, DraggingTheListEndsEditing)
{
    addStaff();
    open();
    typeSearch("a");
    ASSERT_TRUE(panel->searchField()->hasFocus());
    ASSERT_GT(rows(), 0);
    dragDown(cell(0), 20);
    EXPECT_FALSE(panel->searchField()->hasFocus());
    EXPECT_EQ(shown(), nullptr); // a drag is no tap
}

TEST_F(AdminPanelTest, CardActionsFollowTheRole)
{
    serverListsExactly(R"([
        {"username":"chu","displayName":"Chủ Hàng","role":"owner"},
        {"username":"tuan","displayName":"Tuấn","role":"editor"},
        {"username":"lan","displayName":"Lan","role":"viewer"},
        {"username":"ut","displayName":"Út","role":"pending"},
        {"username":"moi","displayName":"Mới"},
        {"username":"la","displayName":"Lạ","role":"admin"}
    ])");
    open();
    const QString view = "Cấp quyền Xem (chỉ xem & xuất)", edit = "Cấp quyền Sửa (sửa như chủ)",
                  revoke = "Thu hồi quyền (về Chờ duyệt)", remove = "Xoá tài khoản", cancel = "Huỷ";
    struct Case {
        int row;
        QString title, message;
        QStringList actions;
    };
    const Case cases[] = {
        {1, "Tuấn", "@tuan — Quyền hiện tại: Người chỉnh sửa", {view, revoke, remove, cancel}},
        {2, "Lan", "@lan — Quyền hiện tại: Người xem", {edit, revoke, remove, cancel}},
        {3, "Út", "@ut — Quyền hiện tại: Chờ duyệt", {view, edit, remove, cancel}},
        {4, "Mới", "@moi — Quyền hiện tại: Chờ duyệt", {view, edit, remove, cancel}},
        {5, "Lạ", "@la — Quyền hiện tại: Chờ duyệt", {view, edit, revoke, remove, cancel}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        tapAt(cell(c.row));
        ASSERT_NE(shown(), nullptr);
        EXPECT_EQ(shown()->kind(), Presentation::Kind::ActionSheet);
        EXPECT_EQ(shown()->title(), c.title);
        EXPECT_EQ(shown()->message(), c.message);
        EXPECT_EQ(shown()->actionTitles(), c.actions);
        EXPECT_EQ(shown()->actionRole(remove), ActionRole::Destructive);
        EXPECT_EQ(shown()->actionRole(cancel), ActionRole::Cancel);
        ASSERT_TRUE(Presenter::shared().answer(cancel));
        EXPECT_EQ(shown(), nullptr);
    }

    tapAt(cell(0));
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->kind(), Presentation::Kind::Alert);
    EXPECT_EQ(shown()->title(), "Chủ dữ liệu");
    EXPECT_EQ(shown()->message(), "Đây là tài khoản chủ — quyền của chủ không đổi và không xoá được.");
    EXPECT_EQ(shown()->actionTitles(), QStringList{"OK"});
}

TEST_F(AdminPanelTest, RoleChangeGoesToTheServerAnnouncesAndReloads)
{
    addStaff();
    open();
    const auto lists = listRequests();
    statusPosts = 0;
    tapAt(cell(3)); // ut, pending
    ASSERT_TRUE(Presenter::shared().answer("Cấp quyền Sửa (sửa như chủ)"));
    ASSERT_TRUE(loop().runUntil([&] { return statusPosts > 0; }, 10));
    EXPECT_EQ(statusPosts, 1); // posted at once, before the list comes back
    EXPECT_EQ(server.roleOf("ut"), "editor");
    settleNet();
    EXPECT_EQ(listRequests(), lists + 1);
    EXPECT_EQ(cellText(3, "admin.badgeText"), "Người chỉnh sửa");
    EXPECT_EQ(stats(), "Tổng 4 tài khoản • 0 chờ duyệt");
    EXPECT_EQ(shown(), nullptr);
}

TEST_F(AdminPanelTest, FailedRoleChangeAlertsAndStillReloads)
{
    addStaff();
    open();
    const auto lists = listRequests();
    server.failWith("POST", "/api/users/role", 500, R"({"message":"Máy chủ bận"})", 1);
    statusPosts = 0;
    tapAt(cell(1));
    ASSERT_TRUE(Presenter::shared().answer("Cấp quyền Xem (chỉ xem & xuất)"));
    settleNet();
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->title(), "Đổi quyền chưa được");
    EXPECT_EQ(shown()->message(), "Máy chủ bận");
    EXPECT_EQ(listRequests(), lists + 1);
    EXPECT_EQ(statusPosts, 0);
    EXPECT_EQ(server.roleOf("tuan"), "editor");
}

TEST_F(AdminPanelTest, RemovalAsksFirstThenRemovesAndReloads)
{
    addStaff();
    open();
    const auto lists = listRequests();
    tapAt(cell(2)); // Lan
    ASSERT_TRUE(Presenter::shared().answer("Xoá tài khoản"));
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->title(), "Xoá tài khoản?");
    EXPECT_EQ(shown()->message(), "Lan (@lan) sẽ bị xoá khỏi hệ thống và mất quyền truy cập ngay. Dữ liệu dùng chung "
                                  "KHÔNG bị xoá.");
    EXPECT_EQ(shown()->actionTitles(), (QStringList{"Huỷ", "Xoá"}));
    EXPECT_EQ(shown()->actionRole("Xoá"), ActionRole::Destructive);
    ASSERT_TRUE(Presenter::shared().answer("Huỷ"));
    settleNet();
    EXPECT_EQ(server.roleOf("lan"), "viewer");

    tapAt(cell(2));
    ASSERT_TRUE(Presenter::shared().answer("Xoá tài khoản"));
    statusPosts = 0;
    ASSERT_TRUE(Presenter::shared().answer("Xoá"));
    settleNet();
    EXPECT_EQ(server.roleOf("lan"), std::nullopt);
    EXPECT_EQ(statusPosts, 1);
    EXPECT_EQ(listRequests(), lists + 1);
    EXPECT_EQ(rows(), 3);
}

TEST_F(AdminPanelTest, FailedRemovalAlertsAndDoesNotReload)
{
    addStaff();
    open();
    const auto lists = listRequests();
    server.failWith("POST", "/api/users/remove", 404, R"({"message":""})", 1);
    tapAt(cell(1));
    ASSERT_TRUE(Presenter::shared().answer("Xoá tài khoản"));
    ASSERT_TRUE(Presenter::shared().answer("Xoá"));
    settleNet();
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->title(), "Xoá chưa được");
    EXPECT_EQ(shown()->message(), "Máy chủ trả lỗi 404");
    EXPECT_EQ(listRequests(), lists);
}

TEST_F(AdminPanelTest, FailedLoadKeepsTheListAndAlerts)
{
    addStaff();
    open();
    server.failWith("GET", "/api/users", 503, R"({"message":"Bảo trì"})", 1);
    tapAt(nav->findChild<QWidget*>("kit.bar.refresh"));
    settleNet();
    EXPECT_EQ(stats(), "Không tải được danh sách người dùng");
    EXPECT_EQ(rows(), 4);
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->title(), "Không tải được danh sách");
    EXPECT_EQ(shown()->message(), "Bảo trì");
    ASSERT_TRUE(Presenter::shared().answer("OK"));

    tapAt(nav->findChild<QWidget*>("kit.bar.refresh")); // the next load tries again
    settleNet();
    EXPECT_EQ(stats(), "Tổng 4 tài khoản • 1 chờ duyệt");
}

TEST_F(AdminPanelTest, PullToRefreshDuringALoadStartsNoSecondRequest)
{
    addStaff();
    open();
    const auto lists = listRequests();
    server.holdAnswers("GET", "/api/users", 1);
    dragDown(cell(0), 120); // pull to refresh
    ASSERT_TRUE(loop().runUntil([&] { return server.heldCount() == 1; }, 10));
    EXPECT_TRUE(panel->loading());
    EXPECT_TRUE(panel->tableView()->isRefreshing());
    EXPECT_TRUE(panel->tableView()->refreshIndicator()->isVisible());

    dragDown(cell(0), 120);                                 // pulled again
    tapAt(nav->findChild<QWidget*>("kit.bar.refresh"));     // and the refresh button
    EXPECT_EQ(listRequests(), lists + 1);
    EXPECT_EQ(shown(), nullptr); // no card was tapped by the drags

    server.releaseHeld();
    settleNet();
    EXPECT_FALSE(panel->loading());
    EXPECT_FALSE(panel->tableView()->isRefreshing());
    EXPECT_FALSE(panel->tableView()->refreshIndicator()->isVisible());
    EXPECT_EQ(listRequests(), lists + 1);
}

TEST_F(AdminPanelTest, WheelTurnedUpAtTheTopRefreshes)
{
    addStaff();
    open();
    const auto lists = listRequests();
    // A real wheel turn over a card travels up to the list's viewport; a synthesized one does not
    // propagate in Qt, so it is sent where the real one ends up, at the card's place.
    QWidget* viewport = panel->tableView()->viewport();
    const QPoint at = cell(1)->mapTo(viewport, cell(1)->rect().center());
    ASSERT_TRUE(viewport->rect().contains(at));
    auto wheel = [&](int dy) {
        const QPointF local(at);
        QWheelEvent event(local, viewport->mapToGlobal(local), QPoint(), QPoint(0, dy), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &event);
    };
    wheel(-120); // down: the list cannot scroll, nothing to refresh
    settleNet();
    EXPECT_EQ(listRequests(), lists);
    wheel(120); // up, past the top
    EXPECT_TRUE(panel->tableView()->isRefreshing());
    settleNet();
    EXPECT_EQ(listRequests(), lists + 1);
    EXPECT_FALSE(panel->tableView()->isRefreshing());
}

TEST_F(AdminPanelTest, EveryAppearanceLoadsAgain)
{
    open();
    const auto lists = listRequests();
    auto* next = new ViewController();
    nav->push(next, false);
    ui_test::settle();
    nav->pop(false);
    settleNet();
    EXPECT_EQ(listRequests(), lists + 1);
}

TEST_F(AdminPanelTest, Gallery)
{
    addStaff();
    server.addAccount("hoa", "pw", "pending", "Nguyễn Thị Hoa");
    server.addAccount("nguyenvanthanh.vantai.mientay", "pw", "editor", "Nguyễn Văn Thành Vận Tải");
    for (const auto style : {InterfaceStyle::Light, InterfaceStyle::Dark}) {
        Appearance::shared().setStyleOverride(style);
        open();
        const QString suffix = style == InterfaceStyle::Dark ? "-dark" : "-light";
        auto path = ui_test::saveScreen(nav.get(), "admin-panel" + suffix);
        EXPECT_EQ(QImage(QString::fromStdString(path.string())).size(), QSize(390, 844));
        typeSearch("hoa");
        ui_test::saveScreen(nav.get(), "admin-panel-search" + suffix);
        panel->searchField()->clear();
        panel->searchChanged();
        tapAt(cell(2));
        ui_test::saveScreen(nav.get(), "admin-panel-actions" + suffix);
        Presenter::shared().reset();
        nav.reset();
        ui_test::settle();
    }
    Appearance::shared().setStyleOverride(InterfaceStyle::Unspecified);
}

TEST_F(AdminPanelTest, AnAmpersandInARoleActionShowsAsItself)
{
    addStaff();
    open();
    tapAt(cell(1)); // Tuấn, editor
    ASSERT_NE(shown(), nullptr);
    const QString title = "Cấp quyền Xem (chỉ xem & xuất)";
    QAbstractButton* button = ui_test::buttonTitled(shown()->overlay(), title);
    ASSERT_NE(button, nullptr);
    // Qt hides a lone "&" and underlines what follows; "&&" is one "&" as written.
    EXPECT_EQ(button->text(), "Cấp quyền Xem (chỉ xem && xuất)");
    EXPECT_TRUE(QKeySequence::mnemonic(button->text()).isEmpty());
    ASSERT_TRUE(Presenter::shared().answer(title));
    ASSERT_TRUE(loop().runUntil([&] { return statusPosts > 0; }, 10));
    EXPECT_EQ(server.roleOf("tuan"), "viewer");
}

TEST_F(AdminPanelTest, AVeryLongNameScrollsInItsAlertsWithTheButtonsInSight)
{
    QString spaced;
    while (spaced.size() < 5000)
        spaced += "Nguyễn Văn Thành Vận Tải ";
    spaced.truncate(5000);
    const QString unbroken(5000, QChar('x'));
    Json list =
        Json::array({{{"username", "dai"}, {"role", "editor"}, {"displayName", spaced.toStdString()}},
                     {{"username", "x"}, {"role", "editor"}, {"displayName", unbroken.toStdString()}}});
    serverListsExactly(list.dump().c_str());
    open();
    ASSERT_EQ(rows(), 2);
    for (int r = 0; r < 2; ++r) {
        SCOPED_TRACE(r == 0 ? "words" : "one word");
        QWidget* window = nav.get();
        auto expectInSight = [&](const QString& button) {
            QAbstractButton* b = ui_test::buttonTitled(shown()->overlay(), button);
            ASSERT_NE(b, nullptr) << button.toStdString();
            EXPECT_EQ(ui_test::whyUnreachable(b), "") << button.toStdString();
            const QRect rect(b->mapTo(window, QPoint()), b->size());
            EXPECT_TRUE(window->rect().contains(rect)) << button.toStdString();
        };
        // Scrolls the alert's text to its end with the wheel, as a person reads on.
        auto scrollToEnd = [&] {
            auto* area = shown()->overlay()->findChild<QScrollArea*>("kit.alert.text");
            ASSERT_NE(area, nullptr);
            QScrollBar* bar = area->verticalScrollBar();
            EXPECT_GT(bar->maximum(), 0) << "the text is taller than its room";
            for (int turn = 0; turn < 200 && bar->value() < bar->maximum(); ++turn)
                ui_test::wheel(area, -10);
            EXPECT_EQ(bar->value(), bar->maximum());
        };

        tapAt(cell(r)); // the role actions, titled with the name
        ASSERT_NE(shown(), nullptr);
        for (const char* b : {"Cấp quyền Xem (chỉ xem & xuất)", "Xoá tài khoản", "Huỷ"})
            expectInSight(b);
        scrollToEnd();
        ASSERT_TRUE(Presenter::shared().answer("Xoá tài khoản"));

        ASSERT_EQ(shown()->title(), "Xoá tài khoản?");
        EXPECT_TRUE(shown()->message().endsWith("Dữ liệu dùng chung KHÔNG bị xoá."));
        for (const char* b : {"Huỷ", "Xoá"})
            expectInSight(b);
        QWidget* card = shown()->overlay()->findChild<QWidget*>("kit.alert");
        ASSERT_NE(card, nullptr);
        EXPECT_TRUE(window->rect().contains(QRect(card->mapTo(window, QPoint()), card->size())));
        scrollToEnd();
        ui_test::saveScreen(window, r == 0 ? "admin-panel-long-name-alert" : "admin-panel-long-word-alert");
        ASSERT_TRUE(Presenter::shared().answer("Huỷ"));
        EXPECT_EQ(shown(), nullptr);
    }
}

} // namespace
