/*
 * Swaps tab roots first and sets prompts second, so a prompt lands on whichever screen has just
 * become the root.
 */
#include "RoleGating.h"

#include "NavigationController.h"

namespace {

void showRoot(NavigationController* nav, ViewController* wanted)
{
    if (nav->rootViewController() != wanted) nav->setViewControllers({wanted});
}

} // namespace

void applyRoleGating(const GatedTabs& tabs, bool pending, bool readOnly)
{
    if (pending) {
        // Each tab has its own waiting screen because one widget cannot sit in three stacks at
        // once.
        for (const GatedTab* tab : {&tabs.form, &tabs.history, &tabs.revenue})
            showRoot(tab->nav, tab->pendingPlaceholder);
    } else {
        showRoot(tabs.form.nav, readOnly ? tabs.readOnlyPlaceholder : tabs.form.root);
        showRoot(tabs.history.nav, tabs.history.root);
        showRoot(tabs.revenue.nav, tabs.revenue.root);
    }

    // With no restriction the prompt is empty, which clears one left by an earlier pass.
    const QString prompt = pending ? kPendingPrompt : readOnly ? kReadOnlyPrompt : QString();
    for (NavigationController* nav : {tabs.form.nav, tabs.history.nav, tabs.revenue.nav, tabs.settings})
        if (ViewController* root = nav->rootViewController()) root->setPrompt(prompt);
}
