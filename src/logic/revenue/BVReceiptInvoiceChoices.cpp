#include "BVReceiptInvoiceChoices.h"

#include "BVReceiptCosts.h"
#include "BVStore.h"
#include "BVText.h"
#include "Dates.h"

#include <algorithm>

BVReceiptInvoiceChoices BVReceiptInvoiceChoices::load()
{
    BVReceiptInvoiceChoices choices;
    choices.invoices_ = BVStore::invoicesView();
    if (!choices.invoices_ || !choices.invoices_->is_array()) {
        choices.invoices_ = std::make_shared<const Json>(Json::array());
        return choices;
    }
    const Json& invoices = *choices.invoices_;
    std::vector<std::pair<double, std::size_t>> keyed;
    keyed.reserve(invoices.size());
    for (std::size_t i = 0; i < invoices.size(); ++i)
        if (invoices[i].is_object()) keyed.emplace_back(numberForKey(invoices[i], "ts"), i);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    choices.order_.reserve(keyed.size());
    for (const auto& [ts, index] : keyed)
        choices.order_.push_back(index);
    return choices;
}

std::string BVReceiptInvoiceChoices::title(const Json& invoice)
{
    return BVStore::invoiceNumberForDate(numberForKey(invoice, "ts")) + " — " +
           receiptInvoiceHouseName(invoice).value_or("Hoá đơn");
}

std::string BVReceiptInvoiceChoices::detail(const Json& invoice)
{
    const double ts = numberForKey(invoice, "ts");
    return formatDate(ts, "dd/MM/yyyy") + " " + formatDate(ts, "HH:mm") +
           "  •  Tổng: " + BVMoneyStr(numberForKey(invoice, "total"));
}
