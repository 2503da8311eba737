#include "BVReceiptCosts.h"

#include "BVStore.h"

#include <cmath>

Json receiptChiLinesFromInvoice(const Json& invoice)
{
    Json lines = Json::array();
    const Json subtotals = objectForKey(invoice, "subtotals");
    for (const std::string& key : BVStore::sectionKeys()) {
        const double amount = numberForKey(subtotals, key);
        if (std::fabs(amount) < 0.5) continue;
        lines.push_back({{"sectionKey", key},
                         {"sectionTitle", BVStore::titleForSection(key)},
                         {"amount", amount},
                         {"included", BVStore::invoice(invoice, key)}});
    }
    return lines;
}

void receiptToggleLine(Json& line)
{
    if (!line.is_object()) return;
    line["included"] = truthForKey(line, "included", false) ? 0 : 1;
}

void receiptSetAllLines(Json& chiLines, bool included)
{
    for (Json& line : chiLines)
        if (line.is_object()) line["included"] = included;
}

void receiptLinkInvoice(BVReceiptDraft& draft, const Json& invoice, bool takeDate)
{
    draft.linkedInvoiceId = stringForKey(invoice, "id").value_or("");
    draft.chiLines = receiptChiLinesFromInvoice(invoice);
    if (takeDate) draft.ts = numberForKey(invoice, "ts");
}

void receiptUnlink(BVReceiptDraft& draft)
{
    draft.linkedInvoiceId.reset();
    draft.chiLines = Json::array();
}

std::optional<std::string> receiptInvoiceHouseName(const Json& invoice)
{
    const Json* sections = valueForKey(invoice, "sections");
    const Json* rows = sections ? valueForKey(*sections, "muncua") : nullptr;
    if (!rows || !rows->is_array() || rows->empty()) return std::nullopt;
    std::optional<std::string> name = stringForKey(rows->front(), "name");
    if (!name || name->empty()) return std::nullopt;
    return name;
}

std::string receiptInvoiceButtonTitle(const std::optional<std::string>& linkedInvoiceId, const Json& invoice)
{
    if (!linkedInvoiceId) return "Không chọn — nhập chi tay  ›";
    if (!invoice.is_object()) return "Chuyến đã lưu (không còn trong lịch sử)  ›";
    std::string title = BVStore::invoiceNumberForDate(numberForKey(invoice, "ts"));
    if (const auto name = receiptInvoiceHouseName(invoice)) title += " — " + *name;
    return title + "  ›";
}
