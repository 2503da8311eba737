// The shell as launched: window, four tabs in order with their items, bars styled, screens kept.
#include "BVSettingsVC.h"
#include "BVTheme.h"
#include "Fonts.h"
#include "ShellFixture.h"
#include "Symbols.h"
#include "UiTest.h"

#include <QImage>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

// Every test here starts from a shell that has just been launched, with the form tab selected.
struct AppShell : ShellTest {
    void SetUp() override
    {
        ShellTest::SetUp();
        launch();
    }
};

TEST_F(AppShell, OpensOnePhoneSizedWindowTitledKavoli)
{
    ASSERT_NE(app->window(), nullptr);
    EXPECT_TRUE(app->window()->isVisible());
    EXPECT_TRUE(app->window()->isWindow());
    EXPECT_EQ(app->window()->windowTitle(), "Kavoli");
    EXPECT_EQ(app->window()->size(), QSize(390, 844));
    EXPECT_TRUE(app->window()->isAncestorOf(app->tabBarController()));
}

TEST_F(AppShell, FourTabsInOrderWithTitlesSymbolsAndRoots)
{
    struct Tab {
        QString title;
        QString symbol;
    };
    const Tab expected[] = {
        {"Tính tiền", "calculator"},
        {"Lịch sử", "clock.arrow.circlepath"},
        {"Thu – Lãi", "banknote"},
        {"Cài đặt", "gearshape"},
    };
    TabBarController* tabs = app->tabBarController();
    // Both counts are fatal checks, because the loops below index the tabs and the controllers up
    // to 3.
    ASSERT_EQ(tabs->viewControllers().size(), 4u);
    ASSERT_EQ(tabs->tabBar()->count(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tabs->tabBar()->item(i).title, expected[i].title);
        EXPECT_EQ(tabs->tabBar()->item(i).symbol, expected[i].symbol);
        EXPECT_TRUE(Symbols::exists(expected[i].symbol)); // each tab shows an icon
    }
    EXPECT_EQ(tabs->viewControllers()[0], app->formNav());
    EXPECT_EQ(tabs->viewControllers()[1], app->historyNav());
    EXPECT_EQ(tabs->viewControllers()[2], app->revenueNav());
    EXPECT_EQ(tabs->viewControllers()[3], app->settingsNav());
    EXPECT_EQ(app->formNav()->rootViewController(), app->formVC());
    EXPECT_EQ(app->historyNav()->rootViewController(), app->historyVC());
    EXPECT_EQ(app->revenueNav()->rootViewController(), app->revenueVC());
    EXPECT_NE(qobject_cast<BVSettingsVC*>(app->settingsNav()->rootViewController()), nullptr);
    EXPECT_EQ(tabs->selectedIndex(), 0);

    // The tab items carry the short titles; the form names itself after the app and the
    // history's own navigation title is longer.
    const QString titles[] = {"Kavoli", "Lịch sử hoá đơn", "Thu – Lãi", "Cài đặt"};
    for (int i = 0; i < 4; ++i) {
        // The cast relies on the tabs holding the app's navigation controllers, which the
        // comparisons above check.
        auto* nav = static_cast<NavigationController*>(tabs->viewControllers()[i]);
        EXPECT_EQ(nav->rootViewController()->title(), titles[i]);
    }
    // Filling a new form at launch must not count as an edit by the user.
    EXPECT_FALSE(app->formVC()->hasUnsavedEdits());
}

TEST_F(AppShell, NavigationBarsAreNavyWithWhiteBoldTitleAndGoldButtonsInBothStyles)
{
    for (NavigationController* nav :
         {app->formNav(), app->historyNav(), app->revenueNav(), app->settingsNav()}) {
        const NavigationBarAppearance& bar = nav->navigationBar()->appearance();
        // resolve() gives the colour for a named style, so both styles are checked without
        // switching the app's appearance.
        for (const auto style : {InterfaceStyle::Light, InterfaceStyle::Dark}) {
            EXPECT_EQ(bar.background.resolve(style), BVNavy().resolve(style));
            EXPECT_EQ(bar.titleColor.resolve(style), QColor(Qt::white));
            EXPECT_EQ(bar.tint.resolve(style), BVGold().resolve(style));
        }
        EXPECT_EQ(bar.titleFont, Fonts::bold(17));
    }
}

TEST_F(AppShell, TabBarIsOpaqueSheetColourInTheCurrentStyle)
{
    for (const auto style : {InterfaceStyle::Light, InterfaceStyle::Dark}) {
        // The style is set and the interface settled before the picture is taken, or the bar could
        // still show the previous style. The override is not undone here: ResetUi clears it when
        // the test ends.
        Appearance::shared().setStyleOverride(style);
        ui_test::settle();
        TabBar* bar = app->tabBarController()->tabBar();
        const QImage picture = bar->grab().toImage();
        // A corner, away from the items.
        EXPECT_EQ(QColor(picture.pixel(2, picture.height() - 3)).rgb(), BVSheet().resolve(style).rgb());
    }
}

TEST_F(AppShell, KeptScreensOutliveTheirStacksAndGoWithTheShell)
{
    // A QPointer turns null when its object is destroyed, so it can be asked about the screen's
    // life after the shell is gone.
    QPointer<BVFormVC> form = app->formVC();
    QPointer<ViewController> placeholder = app->readOnlyPlaceholder();
    // The placeholder takes the form's place in the stack. The form must survive this, since the
    // shell and not the navigation stack keeps it.
    app->formNav()->setViewControllers({app->readOnlyPlaceholder()});
    ui_test::settle();
    EXPECT_FALSE(form.isNull());
    // Destroying the shell must take both screens with it: the placeholder that is in the stack
    // and the form that is in none.
    app.reset();
    ui_test::settle();
    EXPECT_TRUE(form.isNull());
    EXPECT_TRUE(placeholder.isNull());
}

} // namespace
