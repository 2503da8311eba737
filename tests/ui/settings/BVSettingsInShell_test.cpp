// The settings in the launched app: the "Cài đặt" tab, its theme control restyling the window.
#include "../app/ShellFixture.h"

#include "BVSettingsVC.h"
#include "SegmentedControl.h"
#include "UiTest.h"

#include <QScrollArea>
#include <gtest/gtest.h>

namespace {

struct SettingsInShell : ShellTest {};

TEST_F(SettingsInShell, ChoosingToiTurnsTheAppDark)
{
    launch();
    TabBarController* tabs = app->tabBarController();
    ui_test::tap(tabs->tabBar(), tabs->tabBar()->tabRect(3).center());
    ui_test::settle();
    auto* settings = dynamic_cast<BVSettingsVC*>(app->settingsNav()->rootViewController());
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(settings->isVisible());
    SegmentedControl* theme = settings->themeSeg();
    settings->scrollView()->ensureWidgetVisible(theme, 0, 60);
    ui_test::settle();
    ui_test::tap(theme, theme->segmentRect(1).center());
    EXPECT_EQ(BVStore::themeMode(), 2);
    EXPECT_EQ(Appearance::shared().styleOverride(), InterfaceStyle::Dark);
    ui_test::tap(theme, theme->segmentRect(0).center());
    EXPECT_EQ(Appearance::shared().styleOverride(), InterfaceStyle::Light);
}

} // namespace
