#include "BVReceiptCostLines.h"

#include "BVStore.h"
#include "Dates.h"

#include <cmath>

namespace {

std::string linkedInvoiceNumber(const BVHistoryIndex& index, const Json& receipt)
{
    const Json* link = valueForKey(receipt, "linkedInvoiceId");
    if (link == nullptr || !link->is_string()) return {};
    const Json* invoice = index.invoiceWithId(link->get_ref<const std::string&>());
    return invoice ? BVStore::invoiceNumberForDate(numberForKey(*invoice, "ts")) : std::string();
}

} // namespace

std::string costLineTitle(const Json& line)
{
    return stringForKey(line, "sectionTitle").value_or("Chi phí");
}

void appendReceiptExcludedRows(const BVHistoryIndex& index, const Json& receipt, Json& rows)
{
    const Json* lines = valueForKey(receipt, "chiLines");
    if (lines == nullptr || !lines->is_array()) return;
    std::string dayStr, invoiceNumber;
    bool described = false;
    for (const Json& line : *lines) {
        if (!line.is_object() || truthForKey(line, "included", false)) continue;
        const double amount = numberForKey(line, "amount");
        if (!(std::fabs(amount) >= 0.5)) continue;
        if (!described) { // most receipts tick every line: their texts are made only when needed
            dayStr = formatDate(numberForKey(receipt, "ts"), "dd/MM/yyyy");
            invoiceNumber = linkedInvoiceNumber(index, receipt);
            described = true;
        }
        rows.push_back(Json{{"dayStr", dayStr},
                            {"invoiceNumber", invoiceNumber},
                            {"sectionTitle", costLineTitle(line)},
                            {"amount", amount}});
    }
}
