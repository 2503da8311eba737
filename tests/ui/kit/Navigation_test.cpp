#include "DesktopBack.h"
#include "NavigationController.h"
#include "TableView.h"
#include "UiTest.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>

namespace {

class Screen : public ViewController {
public:
    explicit Screen(const QString& title) { setTitle(title); }
    int loads = 0;
    int appears = 0;

protected:
    void viewDidLoad() override { ++loads; }
    void viewWillAppear() override { ++appears; }
};

TEST(Navigation, PushPopAndPopToRoot)
{
    auto* root = new Screen("Lịch sử hoá đơn");
    NavigationController nav(root);
    auto* a = new Screen("A");
    auto* b = new Screen("B");
    nav.push(a);
    nav.push(b);
    EXPECT_EQ(nav.viewControllers().size(), 3u);
    EXPECT_EQ(nav.topViewController(), b);
    EXPECT_EQ(nav.navigationBar()->titleText(), "B");
    EXPECT_EQ(b->navigationController(), &nav);

    QPointer<Screen> gone(b);
    EXPECT_TRUE(nav.pop());
    ui_test::settle();
    EXPECT_TRUE(gone.isNull()); // a popped screen is released
    EXPECT_EQ(nav.navigationBar()->titleText(), "A");

    nav.push(new Screen("C"));
    nav.popToRoot();
    EXPECT_EQ(nav.viewControllers().size(), 1u);
    EXPECT_EQ(nav.topViewController(), root);
    EXPECT_FALSE(nav.pop()); // the root stays
}

TEST(Navigation, FirstLoadRunsOnceAndAppearEveryTime)
{
    auto* root = new Screen("Gốc");
    NavigationController nav(root);
    EXPECT_EQ(root->loads, 1);
    // Off screen (a tab not chosen yet) the top screen is not told it appears until the stack shows.
    EXPECT_EQ(root->appears, 0);
    nav.resize(390, 600);
    nav.show();
    EXPECT_EQ(root->appears, 1);
    nav.push(new Screen("Chi tiết"));
    nav.pop();
    EXPECT_EQ(root->loads, 1);
    EXPECT_EQ(root->appears, 2);

    nav.hide();
    auto* detail = new Screen("Chi tiết");
    nav.push(detail);
    EXPECT_EQ(detail->loads, 1);
    EXPECT_EQ(detail->appears, 0);
    nav.show();
    EXPECT_EQ(detail->appears, 1);
    nav.hide();
    nav.show(); // shown again with the same top: told once only
    EXPECT_EQ(detail->appears, 1);
}

TEST(Navigation, BackButtonPops)
{
    NavigationController nav(new Screen("Lịch sử"));
    nav.push(new Screen("Chi tiết"));
    nav.resize(390, 600);
    nav.show();
    ui_test::settle();
    auto* back = ui_test::named<QToolButton>(nav.navigationBar(), "kit.bar.back");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->text(), "‹ Lịch sử");
    ui_test::tap(back);
    EXPECT_EQ(nav.viewControllers().size(), 1u);
}

TEST(Navigation, BackTitleShrinksToTheChevronWhenItWouldMeetTheTitle)
{
    struct Case {
        const char* below;
        const char* top;
        int width;
        const char* expected;
    };
    for (const Case& c : {Case{"Lịch sử", "Chi tiết", 390, "‹ Lịch sử"},
                          Case{"Lịch sử hoá đơn", "Chi tiết hoá đơn", 390, "‹"},
                          Case{"Lịch sử hoá đơn", "Chi tiết hoá đơn", 900, "‹ Lịch sử hoá đơn"}}) {
        NavigationController nav(new Screen(c.below));
        nav.push(new Screen(c.top));
        nav.resize(c.width, 600);
        nav.show();
        ui_test::settle();
        auto* back = ui_test::named<QToolButton>(nav.navigationBar(), "kit.bar.back");
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->text(), QString::fromUtf8(c.expected)) << c.below << " at " << c.width;
        ui_test::tap(back);
        EXPECT_EQ(nav.viewControllers().size(), 1u);
    }
}

TEST(Navigation, ReplacingTheStackKeepsScreensOwnedElsewhere)
{
    auto* form = new Screen("Tính tiền");
    NavigationController::setOwnedElsewhere(form, true);
    auto* placeholder = new Screen("Chế độ xem");
    NavigationController::setOwnedElsewhere(placeholder, true);
    NavigationController nav(form);
    QPointer<Screen> pushed(new Screen("Chi tiết"));
    nav.push(pushed);

    nav.setViewControllers({placeholder});
    ui_test::settle();
    EXPECT_TRUE(pushed.isNull());
    EXPECT_EQ(nav.rootViewController(), placeholder);
    EXPECT_EQ(form->parent(), nullptr); // kept alive, out of the stack

    nav.setViewControllers({form});
    EXPECT_EQ(nav.rootViewController(), form);
    EXPECT_EQ(form->loads, 1); // the same screen, not built again
    nav.setViewControllers({});
    delete form;
    delete placeholder;
}

TEST(Navigation, ScreensBuiltOnFirstLoadShowTheirContentWhereverTheyArrive)
{
    // A screen that builds its content when first loaded, as every screen of the app does.
    class Built : public ViewController {
    protected:
        void viewDidLoad() override
        {
            auto* content = new QWidget(this);
            content->setObjectName("content");
            content->setGeometry(0, 0, 10, 10);
        }
    };
    struct Arrival {
        const char* how;
        std::function<void(NavigationController&, ViewController*)> bring;
    };
    const Arrival arrivals[] = {
        {"pushed", [](NavigationController& nav, ViewController* vc) { nav.push(vc); }},
        {"replacing the stack", [](NavigationController& nav, ViewController* vc) { nav.setViewControllers({vc}); }},
    };
    for (const Arrival& a : arrivals) {
        SCOPED_TRACE(a.how);
        NavigationController nav(new Screen("Gốc"));
        nav.resize(390, 844);
        nav.show();
        ui_test::settle();
        auto* vc = new Built();
        a.bring(nav, vc);
        ui_test::settle();
        ASSERT_TRUE(vc->isVisible());
        EXPECT_TRUE(ui_test::named<QWidget>(vc, "content")->isVisible());
    }
}

TEST(Navigation, PromptShowsAboveTheTitleAndClears)
{
    auto* root = new Screen("Cài đặt");
    NavigationController nav(root);
    EXPECT_EQ(nav.navigationBar()->promptText(), "");
    root->setPrompt("CHẾ ĐỘ XEM — bạn không có quyền chỉnh sửa");
    EXPECT_EQ(nav.navigationBar()->promptText(), "CHẾ ĐỘ XEM — bạn không có quyền chỉnh sửa");
    // Only the top screen's prompt shows.
    nav.push(new Screen("Lịch sử bì"));
    EXPECT_EQ(nav.navigationBar()->promptText(), "");
    nav.pop();
    root->setPrompt("");
    EXPECT_EQ(nav.navigationBar()->promptText(), "");
}

TEST(Navigation, AnEqualTitleOrPromptLeavesTheBarAsItIs)
{
    auto* root = new Screen("Cài đặt");
    NavigationController nav(root);
    root->setPrompt("CHẾ ĐỘ XEM — bạn không có quyền chỉnh sửa");
    root->setRightBarButton(BarButtonItem::add([] {}));
    QPointer<QToolButton> add = ui_test::named<QToolButton>(nav.navigationBar(), "kit.bar.add");
    ASSERT_FALSE(add.isNull());
    root->setTitle("Cài đặt");
    root->setPrompt("CHẾ ĐỘ XEM — bạn không có quyền chỉnh sửa");
    ui_test::settle();
    EXPECT_FALSE(add.isNull()); // the bar was not rebuilt
    EXPECT_EQ(nav.navigationBar()->titleText(), "Cài đặt");
    EXPECT_EQ(nav.navigationBar()->promptText(), "CHẾ ĐỘ XEM — bạn không có quyền chỉnh sửa");
    root->setPrompt("");
    ui_test::settle();
    EXPECT_TRUE(add.isNull()); // a change rebuilds it
    EXPECT_EQ(nav.navigationBar()->promptText(), "");
    EXPECT_NE(ui_test::named<QToolButton>(nav.navigationBar(), "kit.bar.add"), nullptr);
}

TEST(Navigation, BarButtonsRunTheirActions)
{
    auto* root = new Screen("Thu – Lãi");
    NavigationController nav(root);
    int added = 0;
    root->setRightBarButton(BarButtonItem::add([&] { ++added; }));
    nav.resize(390, 600);
    nav.show();
    ui_test::settle();
    auto* add = ui_test::named<QToolButton>(nav.navigationBar(), "kit.bar.add");
    ASSERT_NE(add, nullptr);
    ui_test::tap(add);
    EXPECT_EQ(added, 1);
    root->clearRightBarButtons();
    ui_test::settle();
    EXPECT_EQ(ui_test::named<QToolButton>(nav.navigationBar(), "kit.bar.add"), nullptr);
}

} // namespace

namespace {
QRect inBar(QWidget* w, NavigationBar* bar)
{
    return QRect(w->mapTo(bar, QPoint(0, 0)), w->size());
}
} // namespace

TEST(Navigation, ALongTitleGivesWayToTheBarButtons)
{
    struct Case {
        const char* title;
        int width;
        bool elided;
    };
    for (const Case& c : {Case{"Chi tiết", 390, false},
                          Case{"Chưa tính (ngoài hoá đơn) tháng 10/2026 của nhà Dầu", 390, true},
                          Case{"Chưa tính (ngoài hoá đơn) tháng 10/2026", 1000, false}}) {
        SCOPED_TRACE(c.title);
        auto* top = new Screen(c.title);
        int shared = 0;
        top->setRightBarButtons({BarButtonItem::withTitle("Chia sẻ", [&] { ++shared; })});
        NavigationController nav(new Screen("Lịch sử hoá đơn"));
        nav.push(top);
        nav.resize(c.width, 600);
        nav.show();
        ui_test::settle();
        NavigationBar* bar = nav.navigationBar();
        auto* title = ui_test::named<QLabel>(bar, "kit.navigationBar.title");
        auto* back = ui_test::named<QToolButton>(bar, "kit.bar.back");
        auto* share = ui_test::buttonTitled(bar, "Chia sẻ");
        ASSERT_TRUE(title && back && share);
        EXPECT_FALSE(inBar(title, bar).intersects(inBar(back, bar)));
        EXPECT_FALSE(inBar(title, bar).intersects(inBar(share, bar)));
        EXPECT_EQ(title->text() != bar->titleText(), c.elided) << title->text().toStdString();
        EXPECT_EQ(bar->titleText(), c.title);
        // Both buttons take clicks everywhere they are drawn, their edges included.
        EXPECT_TRUE(ui_test::tap(share, QPoint(share->width() - 2, share->height() / 2)));
        EXPECT_EQ(shared, 1);
        EXPECT_TRUE(ui_test::tap(back, QPoint(back->width() - 2, back->height() / 2)));
        EXPECT_EQ(nav.viewControllers().size(), 1u);
    }
}

TEST(Navigation, EscAltLeftAndTheMouseBackButtonGoBackOnAPushedScreen)
{
    struct Gesture {
        const char* name;
        std::function<void(QWidget*)> make;
    };
    const Gesture gestures[] = {
        {"Esc", [](QWidget* w) { ui_test::pressKey(w, Qt::Key_Escape); }},
        {"Alt+Left", [](QWidget* w) { ui_test::pressKey(w, Qt::Key_Left, Qt::AltModifier); }},
        {"the mouse's back button", [](QWidget* w) { ui_test::clickBackButton(w); }},
    };
    for (const Gesture& g : gestures) {
        SCOPED_TRACE(g.name);
        NavigationController nav(new Screen("Lịch sử hoá đơn"));
        nav.resize(390, 600);
        nav.show();
        ui_test::settle();
        g.make(nav.topViewController()); // on the root: nothing to go back to
        EXPECT_EQ(nav.viewControllers().size(), 1u);
        nav.push(new Screen("Chi tiết"));
        nav.push(new Screen("Ảnh"));
        ui_test::settle();
        g.make(nav.topViewController());
        EXPECT_EQ(nav.topViewController()->title(), "Chi tiết");
        g.make(nav.topViewController());
        EXPECT_EQ(nav.viewControllers().size(), 1u);
    }
}

// Esc closes what is open before it goes back: a menu, a drop-down list, then the field's editing.
TEST(Navigation, EscClosesAMenuAListAndTheEditingBeforeItGoesBack)
{
    struct Source : TableViewSource {
        int selected = 0;
        int numberOfRows(int) override { return 1; }
        TableCell* cellForRow(const IndexPath&) override
        {
            auto* cell = new TableCell();
            cell->textLabel()->setText("PC-20261021-0800");
            return cell;
        }
        void didSelectRow(const IndexPath&) override { ++selected; }
        std::vector<RowAction> trailingActions(const IndexPath&) override { return {{"Xoá", true, {}}}; }
    } source;
    NavigationController nav(new Screen("Thu – Lãi"));
    auto* top = new Screen("Phiếu thu mới");
    auto* field = new QLineEdit(top);
    field->setGeometry(20, 20, 200, 36);
    auto* list = new QWidget(top);
    list->setGeometry(20, 60, 200, 80);
    DesktopBack::setDropDown(list);
    auto* table = new TableView(TableView::Style::Plain, top);
    table->setGeometry(0, 200, 390, 200);
    table->setSource(&source);
    nav.push(top);
    nav.resize(390, 600);
    nav.show();
    table->reloadData();
    ui_test::settle();
    QPointer<Screen> form(top);

    ui_test::contextClick(table->cellAt({0, 0}));
    QPointer<QMenu> menu = table->findChild<QMenu*>("kit.rowMenu");
    ASSERT_TRUE(menu && menu->isVisible());
    ui_test::pressKey(nav.window(), Qt::Key_Escape);
    ui_test::settle();
    EXPECT_TRUE(!menu || !menu->isVisible()) << "the menu closes";
    ASSERT_FALSE(form.isNull());

    ui_test::type(field, "11315");
    list->show();
    ui_test::pressKey(field, Qt::Key_Escape);
    EXPECT_FALSE(list->isVisible()) << "the list closes";
    EXPECT_TRUE(field->hasFocus()) << "the field is still being edited";
    ASSERT_EQ(nav.topViewController(), form);
    ui_test::pressKey(field, Qt::Key_Escape);
    EXPECT_FALSE(field->hasFocus()) << "the editing ends";
    ASSERT_EQ(nav.topViewController(), form);
    EXPECT_EQ(field->text(), "11315");
    ui_test::pressKey(nav.window(), Qt::Key_Escape);
    EXPECT_EQ(nav.viewControllers().size(), 1u) << "nothing open, nothing edited: back";
    EXPECT_EQ(source.selected, 0);
}

// Every screen pushed shows its back button where it can be clicked: pushed on a stack already on
// screen, above another pushed screen, and when the screen above it goes.
TEST(Navigation, EveryPushedScreenShowsAReachableBackButton)
{
    NavigationController nav(new Screen("Thu – Lãi"));
    nav.resize(390, 600);
    nav.show();
    ui_test::settle();
    auto back = [&] { return ui_test::named<QToolButton>(nav.navigationBar(), "kit.bar.back"); };
    auto push = [&](const char* title) {
        nav.push(new Screen(title));
        ui_test::settle();
    };
    push("Phiếu thu mới");
    EXPECT_EQ(ui_test::whyUnreachable(back()).toStdString(), "");
    push("Chọn chuyến bốc");
    EXPECT_EQ(ui_test::whyUnreachable(back()).toStdString(), "");
    ASSERT_TRUE(ui_test::tap(back()));
    ui_test::settle();
    EXPECT_EQ(nav.topViewController()->title(), "Phiếu thu mới");
    EXPECT_EQ(ui_test::whyUnreachable(back()).toStdString(), "");
    EXPECT_EQ(back()->text(), "‹ Thu – Lãi");
    // The bar buttons of the screen on top come into sight the same way.
    push("Chọn chuyến bốc");
    nav.topViewController()->setRightBarButton(BarButtonItem::withTitle("Chia sẻ", [] {}));
    ui_test::settle();
    EXPECT_EQ(ui_test::whyUnreachable(ui_test::buttonTitled(nav.navigationBar(), "Chia sẻ")).toStdString(),
              "");
}

// The tint of an appearance set after the first screen's buttons were made reaches their symbols.
TEST(Navigation, TheBarsTintReachesTheSymbolButtonsMadeBeforeIt)
{
    auto* root = new Screen("Thu – Lãi");
    root->setRightBarButton(BarButtonItem::add([] {}));
    NavigationController nav(root);
    const QColor gold(212, 160, 23);
    NavigationBarAppearance bar;
    bar.background = DynamicColor(QColor(20, 40, 80));
    bar.tint = DynamicColor(gold);
    nav.setBarAppearance(bar);
    nav.resize(390, 600);
    nav.show();
    ui_test::settle();
    auto* add = ui_test::named<QToolButton>(nav.navigationBar(), "kit.bar.add");
    ASSERT_NE(add, nullptr);
    const QImage plus = add->grab().toImage();
    EXPECT_TRUE(ui_test::holdsColour(plus, plus.rect(), gold));
    EXPECT_FALSE(ui_test::holdsColour(plus, plus.rect(), QColor(0, 122, 255))) << "the default blue";
}
