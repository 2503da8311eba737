// Receipt computation, storing computed receipts and the one-time repair of receipts whose tons
// were stored in kilograms.

#include "BVSettingsKeys.h"
#include "BVStore.h"
#include "BVStoreDocument.h"
#include "BVStoreNumbers.h"
#include "Files.h"
#include "UserDefaults.h"
#include "bv_core.h"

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

bool BVStore::repairLegacyRevenueTonsIfNeeded()
{
    UserDefaults& defaults = UserDefaults::standard();
    if (defaults.boolForKey(BVRevTonsRepairKey)) return false;

    const bvstore::DocumentLock lock;
    Json revenues = loadRevenues();
    bool changed = false;
    for (Json& stored : revenues) {
        if (!stored.is_object()) continue;
        Json computed = stored;
        const double before = num(stored, "tonsSold");
        recomputeRevenue(computed);
        if (num(computed, "tonsSold") != before) {
            stored = std::move(computed);
            changed = true;
        }
    }
    // Without a successful write the flag stays unset, so the next launch repairs again.
    if (changed && !saveRevenues(std::move(revenues))) return false;
    defaults.set(BVRevTonsRepairKey, true);
    return changed;
}

std::optional<std::filesystem::path> BVStore::revenueImagePathForFileName(std::string_view fileName)
{
    if (!isPlainFileName(fileName)) return std::nullopt;
    return revenueImagesDirectory() / std::string(fileName);
}
