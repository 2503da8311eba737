// One gating pass over real navigation stacks, for each combination of its two inputs.
#include "NavigationController.h"
#include "RoleGating.h"
#include "UiTest.h"

#include <QPointer>
#include <gtest/gtest.h>

#include <memory>

namespace {

struct Gated : ::testing::Test {
    // Kept screens live outside the stacks, as the shell keeps them.
    std::unique_ptr<ViewController> form{kept("form")}, history{kept("history")}, revenue{kept("revenue")};
    std::unique_ptr<ViewController> readOnly{kept("readOnly")};
    std::unique_ptr<ViewController> pendingForm{kept("pendingForm")}, pendingHistory{kept("pendingHistory")},
        pendingRevenue{kept("pendingRevenue")};
    std::unique_ptr<NavigationController> formNav{new NavigationController(form.get())};
    std::unique_ptr<NavigationController> historyNav{new NavigationController(history.get())};
    std::unique_ptr<NavigationController> revenueNav{new NavigationController(revenue.get())};
    std::unique_ptr<NavigationController> settingsNav{new NavigationController(new ViewController())};

    static ViewController* kept(const char* name)
    {
        auto* vc = new ViewController();
        vc->setObjectName(name);
        NavigationController::setOwnedElsewhere(vc, true);
        return vc;
    }
    void TearDown() override
    {
        // The stacks go first, as the window goes before the kept screens.
        formNav.reset();
        historyNav.reset();
        revenueNav.reset();
        settingsNav.reset();
    }
    GatedTabs tabs()
    {
        GatedTabs t;
        t.form = {formNav.get(), form.get(), pendingForm.get()};
        t.history = {historyNav.get(), history.get(), pendingHistory.get()};
        t.revenue = {revenueNav.get(), revenue.get(), pendingRevenue.get()};
        t.readOnlyPlaceholder = readOnly.get();
        t.settings = settingsNav.get();
        return t;
    }
};

TEST_F(Gated, EachCombinationShowsItsRootsAndPromptOnAllFourTabs)
{
    struct Case {
        bool pending;
        bool readOnly;
        const char* form;
        const char* history;
        const char* revenue;
        QString prompt;
    };
    const Case cases[] = {
        {false, false, "form", "history", "revenue", ""},
        {true, false, "pendingForm", "pendingHistory", "pendingRevenue", "TÀI KHOẢN ĐANG CHỜ CHỦ DUYỆT"},
        {false, true, "readOnly", "history", "revenue", "CHẾ ĐỘ XEM — bạn không có quyền chỉnh sửa"},
        // Pending wins over read-only.
        {true, true, "pendingForm", "pendingHistory", "pendingRevenue", "TÀI KHOẢN ĐANG CHỜ CHỦ DUYỆT"},
        {false, false, "form", "history", "revenue", ""},
    };
    // Run in sequence: each pass starts from what the one before left.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pending) + std::to_string(c.readOnly));
        applyRoleGating(tabs(), c.pending, c.readOnly);
        EXPECT_EQ(formNav->rootViewController()->objectName(), c.form);
        EXPECT_EQ(historyNav->rootViewController()->objectName(), c.history);
        EXPECT_EQ(revenueNav->rootViewController()->objectName(), c.revenue);
        for (NavigationController* nav :
             {formNav.get(), historyNav.get(), revenueNav.get(), settingsNav.get()}) {
            EXPECT_EQ(nav->viewControllers().size(), 1u);
            EXPECT_EQ(nav->rootViewController()->prompt(), c.prompt);
            EXPECT_EQ(nav->navigationBar()->promptText(), c.prompt);
        }
    }
}

TEST_F(Gated, PushedScreenSurvivesAPassThatLeavesItsRootAndGoesWhenTheRootChanges)
{
    applyRoleGating(tabs(), false, false);
    QPointer<ViewController> detail = new ViewController();
    historyNav->push(detail);

    applyRoleGating(tabs(), false, true); // read-only keeps the history tab's root
    ui_test::settle();
    ASSERT_FALSE(detail.isNull());
    EXPECT_EQ(historyNav->topViewController(), detail.data());
    EXPECT_EQ(history->prompt(), kReadOnlyPrompt); // the root carries it, under the pushed screen

    applyRoleGating(tabs(), true, true);
    ui_test::settle();
    EXPECT_TRUE(detail.isNull()); // taken off with the old root, and not owned by anyone else
    EXPECT_EQ(historyNav->viewControllers(), std::vector<ViewController*>{pendingHistory.get()});
}

} // namespace
