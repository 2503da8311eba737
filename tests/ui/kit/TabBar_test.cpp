#include "NavigationController.h"
#include "TabBarController.h"
#include "UiTest.h"

#include <gtest/gtest.h>

namespace {

struct Recorder : TabBarControllerDelegate {
    std::vector<ViewController*> told;
    void didSelectViewController(TabBarController&, ViewController* vc) override { told.push_back(vc); }
};

struct Tabs : ::testing::Test {
    TabBarController tabs;
    Recorder recorder;
    std::vector<NavigationController*> navs;
    void SetUp() override
    {
        const char* titles[] = {"Tính tiền", "Lịch sử", "Thu – Lãi", "Cài đặt"};
        const char* symbols[] = {"calculator", "clock.arrow.circlepath", "banknote", "gearshape"};
        std::vector<ViewController*> vcs;
        for (int i = 0; i < 4; ++i) {
            auto* root = new ViewController();
            root->setTitle(titles[i]);
            auto* nav = new NavigationController(root);
            nav->setTabBarItem({titles[i], symbols[i]});
            navs.push_back(nav);
            vcs.push_back(nav);
        }
        tabs.setViewControllers(vcs);
        tabs.setDelegate(&recorder);
        tabs.resize(390, 844);
        tabs.show();
        ui_test::settle();
    }
    void tapTab(int i) { ui_test::tap(tabs.tabBar(), tabs.tabBar()->tabRect(i).center()); }
};

TEST_F(Tabs, DelegateHearsEveryTapAlsoOnTheShownTab)
{
    tapTab(2);
    tapTab(2);
    tapTab(0);
    ASSERT_EQ(recorder.told.size(), 3u);
    EXPECT_EQ(recorder.told[0], navs[2]);
    EXPECT_EQ(recorder.told[1], navs[2]);
    EXPECT_EQ(recorder.told[2], navs[0]);
    EXPECT_EQ(tabs.selectedViewController(), navs[0]);
}

TEST_F(Tabs, SelectingInCodeTellsNobody)
{
    tabs.setSelectedIndex(3);
    EXPECT_EQ(tabs.selectedIndex(), 3);
    EXPECT_TRUE(recorder.told.empty());
}

TEST_F(Tabs, ItemsCarryTitlesAndSymbols)
{
    ASSERT_EQ(tabs.tabBar()->count(), 4);
    EXPECT_EQ(tabs.tabBar()->item(2).title, "Thu – Lãi");
    EXPECT_EQ(tabs.tabBar()->item(1).symbol, "clock.arrow.circlepath");
}

TEST_F(Tabs, APushedScreenCanHideTheTabBar)
{
    auto* panel = new ViewController();
    panel->setHidesBottomBarWhenPushed(true);
    tabs.setSelectedIndex(3);
    navs[3]->push(panel);
    EXPECT_TRUE(tabs.tabBar()->isHidden());
    navs[3]->pop();
    EXPECT_FALSE(tabs.tabBar()->isHidden());
}

TEST_F(Tabs, TheBarStaysHiddenForScreensPushedAboveOneThatHidesIt)
{
    auto* form = new ViewController();
    form->setHidesBottomBarWhenPushed(true);
    tabs.setSelectedIndex(2);
    navs[2]->push(form);
    navs[2]->push(new ViewController()); // a picker pushed from the form, with no wish of its own
    EXPECT_TRUE(tabs.tabBar()->isHidden());
    navs[2]->pop();
    EXPECT_TRUE(tabs.tabBar()->isHidden());
    navs[2]->pop();
    EXPECT_FALSE(tabs.tabBar()->isHidden());
    // A screen that does not hide it, pushed on the root, leaves it shown.
    navs[2]->push(new ViewController());
    EXPECT_FALSE(tabs.tabBar()->isHidden());
}

TEST_F(Tabs, OnlyThePrimaryButtonSwitchesTabs)
{
    ui_test::contextClick(tabs.tabBar()); // a right click on the middle of the bar: the third tab
    EXPECT_EQ(tabs.selectedIndex(), 0);
    EXPECT_TRUE(recorder.told.empty());
}

} // namespace
