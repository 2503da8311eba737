#include "BVRevenueFormOpener.h"

#include "BVRevenueFormVC.h"
#include "NavigationController.h"

namespace {
std::function<void(ViewController*, const BVRevenueFormRequest&)>& testOpener()
{
    static std::function<void(ViewController*, const BVRevenueFormRequest&)> opener;
    return opener;
}
} // namespace

void BVOpenRevenueForm(ViewController* from, const BVRevenueFormRequest& request)
{
    if (testOpener()) {
        testOpener()(from, request);
        return;
    }
    NavigationController* nav = from ? from->navigationController() : nullptr;
    if (!nav) return;
    auto* form = new BVRevenueFormVC(request.record);
    form->setReadOnly(request.readOnly);
    if (!request.presetInvoiceId.empty()) form->setPresetInvoiceId(request.presetInvoiceId);
    form->setHidesBottomBarWhenPushed(true);
    nav->push(form, true);
}

void BVSetRevenueFormOpenerForTesting(
    std::function<void(ViewController*, const BVRevenueFormRequest&)> opener)
{
    testOpener() = std::move(opener);
}
