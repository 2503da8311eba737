#include "BVReceiptCosts.h"

#include "BVStore.h"
#include "bv_core.h"

#include <cmath>
#include <vector>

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

double receiptLinkedChi(const Json& chiLines)
{
    if (!chiLines.is_array() || chiLines.empty()) return 0;
    std::vector<double> amounts;
    std::vector<int> flags;
    amounts.reserve(chiLines.size());
    flags.reserve(chiLines.size());
    for (const Json& line : chiLines) {
        amounts.push_back(numberForKey(line, "amount"));
        flags.push_back(truthForKey(line, "included", false) ? 1 : 0);
    }
    return bv_sum_flagged(amounts.data(), flags.data(), static_cast<int>(amounts.size()), 1, nullptr);
}

double receiptChi(const BVReceiptDraft& draft)
{
    if (draft.linkedInvoiceId) return receiptLinkedChi(draft.chiLines);
    return bv_price_to_dong(draft.chiManualUnit, draft.chiManualT);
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
