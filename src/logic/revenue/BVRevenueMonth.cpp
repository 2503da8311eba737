#include "BVRevenueMonth.h"

bool isUnlinkedInvoiceEntry(const Json& entry) { return invoiceOfEntry(entry) != nullptr; }
const Json* invoiceOfEntry(const Json& entry)
{
    const Json* invoice = valueForKey(entry, "__invoice");
    return invoice && invoice->is_object() ? invoice : nullptr;
}
bool revenueRecordMatchesSearch(const Json&, const std::string&, const BVRevenueIndex&) { return true; }
bool revenueInvoiceMatchesSearch(const Json&, const std::string&) { return true; }
BVRevenueMonth buildRevenueMonth(const BVRevenueIndex&, const BVRevenueRequest&) { return {}; }
BVRevenueMonth loadRevenueMonth(const BVRevenueRequest& request)
{
    return buildRevenueMonth(*BVRevenueIndex::ofStore(), request);
}
