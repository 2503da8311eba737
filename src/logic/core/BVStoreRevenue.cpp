// Receipt computation, storing computed receipts and the one-time repair of receipts whose tons
// were stored in kilograms.

#include "BVSettingsKeys.h"
#include "BVStore.h"
#include "BVStoreDocument.h"
#include "BVStoreNumbers.h"
#include "Files.h"
#include "RunLoop.h"
#include "UserDefaults.h"
#include "bv_core.h"

#include <algorithm>
#include <future>
#include <vector>

namespace {

// The cost of a receipt linked to an invoice: the included ChiLines. An element that is not an
// object is an empty line; a missing or unreadable "included" does not count.
double linkedCost(const Json& record)
{
    const Json* lines = valueForKey(record, "chiLines");
    if (lines == nullptr || !lines->is_array() || lines->empty()) return 0;
    std::vector<double> amounts;
    std::vector<int> flags;
    amounts.reserve(lines->size());
    flags.reserve(lines->size());
    for (const Json& line : *lines) {
        amounts.push_back(bvFiniteOrZero(numberForKey(line, "amount")));
        flags.push_back(truthForKey(line, "included", false) ? 1 : 0);
    }
    return bv_sum_flagged(amounts.data(), flags.data(), static_cast<int>(amounts.size()), 1, nullptr);
}

} // namespace

BVRevenueFigures BVStore::revenueFigures(const Json& record)
{
    BVRevenueFigures figures;
    if (!record.is_object()) return figures;
    figures.tonsSold = bvFiniteOrZero(bv_revenue_tons_from_stored(num(record, "tonsSold")));

    const int saleUnit = bvPriceUnitIndex(num(record, "salePriceUnit"));
    const double salePriceT = num(record, "salePriceT");
    figures.salePrice = priceInDong(saleUnit, salePriceT);
    const double revenue = figures.tonsSold * figures.salePrice;
    figures.revenueFits = bvMoneyFits(bv_price_to_dong(saleUnit, salePriceT)) && bvMoneyFits(revenue);
    figures.revenue = figures.revenueFits ? revenue : 0;

    const Json* link = valueForKey(record, "linkedInvoiceId");
    const double chi =
        link != nullptr && link->is_string()
            ? linkedCost(record)
            : bv_price_to_dong(bvPriceUnitIndex(num(record, "chiManualUnit")), num(record, "chiManualT"));
    figures.chiFits = bvMoneyFits(chi);
    figures.chi = figures.chiFits ? chi : 0;

    const double profit = bv_profit(figures.revenue, figures.chi);
    figures.profitFits = bvMoneyFits(profit);
    figures.profit = figures.profitFits ? profit : 0;
    return figures;
}

void BVStore::recomputeRevenue(Json& record)
{
    if (!record.is_object()) return;
    const BVRevenueFigures figures = revenueFigures(record);
    record["tonsSold"] = figures.tonsSold;
    record["salePrice"] = figures.salePrice;
    record["revenue"] = figures.revenue;
    record["chi"] = figures.chi;
    record["profit"] = figures.profit;
}

namespace {

// Whether the receipt's stored tons are kilograms the computation would turn into tonnes: the
// test of the computation itself, without copying or computing the receipt.
bool tonsNeedRepair(const Json& stored)
{
    if (!stored.is_object()) return false;
    const double before = BVStore::num(stored, "tonsSold");
    return bvFiniteOrZero(bv_revenue_tons_from_stored(before)) != before;
}

} // namespace

bool BVStore::repairLegacyRevenueTonsIfNeeded()
{
    UserDefaults& defaults = UserDefaults::standard();
    if (defaults.boolForKey(BVRevTonsRepairKey)) return false;

    const bvstore::DocumentLock lock;
    // Looked over in place: on a large document a copy of every receipt would hold the window
    // for a good part of a second at each first launch, for a repair that seldom finds anything.
    const Json& stored = *bvstore::currentDocument().find(bvstore::kRevenuesKey);
    const bool needed = std::any_of(stored.begin(), stored.end(), tonsNeedRepair);
    // Without a successful write the flag stays unset, so the next launch repairs again.
    if (needed && !bvstore::rewriteDocument(
                      [](Json& document) {
                          for (Json& revenue : document[bvstore::kRevenuesKey]) {
                              if (tonsNeedRepair(revenue)) recomputeRevenue(revenue);
                          }
                      },
                      true)) {
        return false;
    }
    defaults.set(BVRevTonsRepairKey, true);
    return needed;
}

void BVStore::repairLegacyRevenueTonsInBackground(std::function<void()> done)
{
    if (UserDefaults::standard().boolForKey(BVRevTonsRepairKey)) {
        RunLoop::main().post(std::move(done));
        return;
    }
    // The look over every receipt runs on a worker, on the parse as it stands; the main thread
    // only writes when it found something, which a document this app wrote never holds.
    static std::future<void> worker;
    if (worker.valid()) worker.wait(); // an earlier launch's look (tests launch many times)
    worker = std::async(std::launch::async, [document = bvstore::sharedDocument(), loop = RunLoop::mainPointer(),
                                             done = std::move(done)]() mutable {
        const Json& revenues = *document->find(bvstore::kRevenuesKey);
        const bool needed = std::any_of(revenues.begin(), revenues.end(), tonsNeedRepair);
        loop->post([document = std::move(document), needed, done = std::move(done)]() mutable {
            // Nothing to repair in the parse the store still holds: only the flag is set. Else
            // (something to repair, or the file changed meanwhile) the repair runs here.
            if (!needed && bvstore::sharedDocument() == document) {
                UserDefaults::standard().set(BVRevTonsRepairKey, true);
            } else {
                repairLegacyRevenueTonsIfNeeded();
            }
            bvstore::releaseOffMainThread(std::move(document));
            done();
        });
    });
}

std::optional<std::filesystem::path> BVStore::revenueImagePathForFileName(std::string_view fileName)
{
    if (!isPlainFileName(fileName)) return std::nullopt;
    return revenueImagesDirectory() / std::string(fileName);
}
