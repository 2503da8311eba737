#include "BVRevenueIndex.h"

#include "BVStore.h"

BVRevenueIndex::BVRevenueIndex(const Json& invoices, const Json& revenues) : dates_(invoices, revenues) {}

std::shared_ptr<const BVRevenueIndex> BVRevenueIndex::ofStore()
{
    static const Json empty = Json::array();
    return std::make_shared<const BVRevenueIndex>(empty, empty);
}

bool BVRevenueIndex::isMapValue(const Json&) const { return true; }
const Json* BVRevenueIndex::mappedInvoiceWithId(const std::string&) const { return nullptr; }
bool BVRevenueIndex::isLinked(const Json&) const { return false; }
