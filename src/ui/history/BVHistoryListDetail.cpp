/*
 * Routes a tapped invoice to a replaceable opener when one is set, otherwise to a new BVDetailVC
 * on the caller's navigation stack.
 */
#include "BVHistoryListDetail.h"

#include "BVDetailVC.h"
#include "NavigationController.h"
#include "ViewController.h"

namespace {
std::function<void(ViewController*, const Json&)>& testOpener()
{
    static std::function<void(ViewController*, const Json&)> opener;
    return opener;
}
} // namespace

void BVOpenInvoiceDetail(ViewController* from, const Json& invoice)
{
    if (testOpener()) {
        testOpener()(from, invoice);
        return;
    }
    // A null from, or a screen outside a navigation stack, opens nothing.
    NavigationController* nav = from ? from->navigationController() : nullptr;
    if (!nav) return;
    nav->push(new BVDetailVC(invoice), true);
}

void BVSetInvoiceDetailOpenerForTesting(std::function<void(ViewController*, const Json&)> opener)
{
    testOpener() = std::move(opener);
}
