// The app as a person uses it on a desktop: the window's size, the readable width of a widened window,
// the focus, tabs clicked while a field is being edited, going back from every pushed screen, and names
// people typed shown as written.
#include "ShellFixture.h"

#include "BVChuaTinhVC.h"
#include "BVDetailVC.h"
#include "BVMuncuaRowView.h"
#include "BVPriceInputView.h"
#include "DoneBar.h"
#include "Presenter.h"
#include "TabBarController.h"
#include "TableView.h"
#include "TextField.h"
#include "UiTest.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <functional>

namespace {

// Helpers for driving the shell as a desktop window. The look-ups go through app and the live
// widget tree, so the tests call them after launch(), while storeInvoice works on the store alone
// and runs before it, so that the invoice is there when the app starts.
struct Desktop : ShellTest {
    // Window coordinates let widgets with different parents be compared, such as the Done bar with
    // the tab bar.
    QRect inWindow(QWidget* w) const { return QRect(w->mapTo(app->window(), QPoint(0, 0)), w->size()); }
    // A line edit of any screen counts, the search bar's too; with nothing focused the cast yields
    // null and the answer is false.
    static bool aFieldHasTheFocus() { return qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr; }
    BVMuncuaRowView* firstHouse() const
    {
        return qobject_cast<BVMuncuaRowView*>(app->formVC()->rowsOfSection("muncua").at(0));
    }
    DoneBar* shownDoneBar() const
    {
        // The search is recursive and may meet bars that are hidden, so visibility decides; null
        // means no bar shows, which the tab click test expects after the switch.
        for (DoneBar* bar : app->window()->findChildren<DoneBar*>())
            if (bar->isVisible()) return bar;
        return nullptr;
    }
    // An owed invoice of today with one loading house of that name.
    void storeInvoice(const std::string& id, const std::string& house)
    {
        Json invoice = {{"id", id},
                        {"ts", loop().now()},
                        {"moneyUnit", 0},
                        {"sections",
                         {{"muncua", Json::array({{{"name", house},
                                                   {"bagType", 0},
                                                   {"weightCode", "10500"},
                                                   {"priceT", 1},
                                                   {"priceUnit", 3}}})}}},
                        {"saleEnabled", false},
                        {"payment", {{"status", "debt"}}}};
        // The literal holds only what a user enters and no total, so the recomputation has to come
        // before the invoice is stored.
        BVStore::recomputeInvoice(invoice);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(BVStore::upsertInvoice(invoice));
    }
    TableView* historyTable() const { return ui_test::named<TableView>(app->historyVC(), "history.table"); }
    QToolButton* backButton() const
    {
        return ui_test::named<QToolButton>(app->historyNav()->navigationBar(), "kit.bar.back");
    }
};

TEST_F(Desktop, TheWindowOpensAtThePhonesSizeWithNoFieldBeingEdited)
{
    launch();
    EXPECT_EQ(app->window()->size(), QSize(390, 844));
    EXPECT_FALSE(aFieldHasTheFocus());
    // Neither the first visit to the history nor leaving the form puts its search bar in focus.
    ASSERT_TRUE(ui_test::tapTab(app->tabBarController(), 1));
    EXPECT_FALSE(aFieldHasTheFocus());
    ASSERT_TRUE(ui_test::tapTab(app->tabBarController(), 0));
    // Typing focuses a form field first. Qt moves the focus on when the focused widget is hidden,
    // so this second visit could land in the search bar where the first did not.
    ui_test::type(firstHouse()->nameField(), "Nhà");
    ASSERT_TRUE(ui_test::tapTab(app->tabBarController(), 1));
    EXPECT_FALSE(aFieldHasTheFocus());
}

TEST_F(Desktop, ATabClickWhileAFieldIsBeingEditedEndsTheEditingAndSwitchesAtOnce)
{
    launch();
    TextField* name = firstHouse()->nameField();
    ui_test::type(name, "Nhà Dầu");
    // Without the focus here, the click below would prove nothing about ending an edit.
    ASSERT_TRUE(name->hasFocus());
    DoneBar* done = shownDoneBar();
    ASSERT_NE(done, nullptr);
    TabBar* tabs = app->tabBarController()->tabBar();
    EXPECT_FALSE(inWindow(done).intersects(inWindow(tabs))) << "the Xong bar stands above the tab bar";
    ASSERT_TRUE(ui_test::tapTab(app->tabBarController(), 1));
    EXPECT_EQ(app->tabBarController()->selectedIndex(), 1);
    EXPECT_FALSE(name->hasFocus());
    EXPECT_EQ(shownDoneBar(), nullptr);
    EXPECT_FALSE(aFieldHasTheFocus());
}

TEST_F(Desktop, BackWorksFromEveryPushedScreenByClickKeyAndMouseButton)
{
    storeInvoice("A", "Nhà Dầu");
    launch();
    ASSERT_TRUE(ui_test::tapTab(app->tabBarController(), 1));
    struct Screen {
        const char* name;
        std::function<void()> open;
    };
    // The lambdas look their widgets up when called, so each round acts on the screen as it is
    // then.
    const Screen screens[] = {
        {"costs outside",
         [&] { ui_test::tap(ui_test::named<QAbstractButton>(app->historyVC(), "history.chuaTinh")); }},
        {"invoice detail", [&] { ui_test::tapRow(historyTable(), {0, 0}); }},
    };
    struct Way {
        const char* name;
        std::function<void()> goBack;
    };
    const Way ways[] = {
        {"the back button", [&] { ui_test::tap(backButton()); }},
        {"Esc", [&] { ui_test::pressKey(app->window(), Qt::Key_Escape); }},
        {"Alt+Left", [&] { ui_test::pressKey(app->window(), Qt::Key_Left, Qt::AltModifier); }},
        {"the mouse's back button",
         [&] { ui_test::clickBackButton(app->historyNav()->topViewController()); }},
    };
    // Two screens by four ways make eight rounds on one running app; each must end on the root,
    // since the next one opens its screen from there.
    for (const Screen& s : screens)
        for (const Way& w : ways) {
            SCOPED_TRACE(std::string(s.name) + " by " + w.name);
            s.open();
            ui_test::settle();
            // Two controllers are the root and the one pushed screen; this shows that the screen
            // did open before going back is judged.
            ASSERT_EQ(app->historyNav()->viewControllers().size(), 2u);
            w.goBack();
            ui_test::settle();
            EXPECT_EQ(app->historyNav()->topViewController(), app->historyVC());
        }
    // On the root nothing happens.
    ui_test::pressKey(app->window(), Qt::Key_Escape);
    EXPECT_EQ(app->historyNav()->topViewController(), app->historyVC());
    EXPECT_EQ(app->tabBarController()->selectedIndex(), 1);
}

TEST_F(Desktop, AWidenedWindowKeepsTheContentAtAReadableWidth)
{
    launch();
    app->window()->resize(1000, 760);
    ui_test::settle();
    for (int tab = 0; tab < 4; ++tab) {
        SCOPED_TRACE(tab);
        ASSERT_TRUE(ui_test::tapTab(app->tabBarController(), tab));
        auto* nav = qobject_cast<NavigationController*>(app->tabBarController()->selectedViewController());
        ASSERT_NE(nav, nullptr);
        const QRect content = inWindow(nav->topViewController());
        EXPECT_LE(content.width(), 600);
        // Content 600 wide in a window of 1000 spans x 200 to 799, and QRect's integer centre is
        // then 499; the tolerance of 2 absorbs such rounding.
        EXPECT_NEAR(content.center().x(), 500, 2) << "centred";
        EXPECT_EQ(nav->navigationBar()->width(), 1000); // the bar itself spans the window
    }
    // The loop ends on tab 3, and isVisible() is false for fields inside a hidden tab, so the form
    // must be shown again before its fields are measured.
    ASSERT_TRUE(ui_test::tapTab(app->tabBarController(), 0));
    for (QLineEdit* field : app->formVC()->findChildren<QLineEdit*>())
        if (field->isVisible()) EXPECT_LE(field->width(), 600);
}

TEST_F(Desktop, NamesPeopleTypedShowAsWrittenInRowsAndAlerts)
{
    // The name is valid markup on purpose: a QLabel left at its default format would detect the
    // tags and draw a bold A.
    storeInvoice("A", "<b>A</b>");
    launch();
    ASSERT_TRUE(ui_test::tapTab(app->tabBarController(), 1));
    TableCell* row = historyTable()->cellAt({0, 0});
    ASSERT_NE(row, nullptr);
    // Only the end is compared because the row's title begins with the invoice's time.
    EXPECT_TRUE(row->textLabel()->text().endsWith("<b>A</b>")) << row->textLabel()->text().toStdString();
    // text() returns the tags whether or not they are rendered, so the format has to be checked as
    // well.
    EXPECT_EQ(row->textLabel()->textFormat(), Qt::PlainText);

    // The same name typed into the form comes back in the save alert as typed.
    ASSERT_TRUE(ui_test::tapTab(app->tabBarController(), 0));
    ui_test::type(firstHouse()->nameField(), "<i>B</i>");
    ui_test::type(firstHouse()->weightField(), "10500");
    ui_test::type(firstHouse()->priceInput()->field(), "250");
    ASSERT_TRUE(ui_test::tapDone(app->window())); // the keyboard's bar covered the save button
    ASSERT_TRUE(ui_test::tap(ui_test::named<QPushButton>(app->formVC(), "form.save")));
    // A newly typed house name makes saving ask at once whether to keep it, so the alert is read
    // without waiting for the disk.
    const Presentation* alert = Presenter::shared().top();
    ASSERT_NE(alert, nullptr);
    ASSERT_TRUE(alert->message().contains("<i>B</i>"));
    bool found = false;
    for (QLabel* label : alert->overlay()->findChildren<QLabel*>())
        if (label->text() == alert->message()) {
            found = true;
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    // Without this check the loop would pass silently if no label carried the message.
    EXPECT_TRUE(found);
}

} // namespace
