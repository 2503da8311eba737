#include "BVReceiptDraft.h"

#include "BVStore.h"
#include "BVText.h"
#include "Text.h"
#include "Uuid.h"
#include "bv_core.h"

#include <cmath>
#include <cstdio>

namespace {

bool hasDecimalMark(const std::string& text)
{
    return text.find_first_of(".,") != std::string::npos;
}

// A PriceUnit under key; anything outside 0..3 selects 0.
int unitForKey(const Json& record, std::string_view key)
{
    const Json* value = valueForKey(record, key);
    const long long unit = value ? integerValue(*value) : 0;
    return unit >= 0 && unit <= 3 ? static_cast<int>(unit) : 0;
}

} // namespace

BVReceiptDraft newReceiptDraft(double ts)
{
    BVReceiptDraft draft;
    draft.recordId = makeUuid();
    draft.ts = ts;
    draft.salePriceT = BVStore::defaultSalePriceT();
    draft.salePriceUnit = BVStore::defaultSalePriceUnit();
    draft.chiManualUnit = BVStore::defaultPriceUnit();
    return draft;
}

BVReceiptDraft receiptDraftFromRecord(const Json& record)
{
    BVReceiptDraft draft;
    draft.recordId = stringForKey(record, "id").value_or("");
    if (draft.recordId.empty()) draft.recordId = makeUuid();
    draft.ts = numberForKey(record, "ts");
    if (hasKey(record, "tonsSold")) draft.tonsText = receiptTonsFieldText(numberForKey(record, "tonsSold"));
    draft.salePriceT = numberForKey(record, "salePriceT");
    draft.salePriceUnit = unitForKey(record, "salePriceUnit");
    draft.note = stringForKey(record, "note").value_or("");
    draft.houseName = stringForKey(record, "houseName").value_or("");
    draft.linkedInvoiceId = stringForKey(record, "linkedInvoiceId");
    if (draft.linkedInvoiceId)
        for (const Json& line : arrayForKey(record, "chiLines"))
            if (line.is_object()) draft.chiLines.push_back(line);
    draft.chiManualT = numberForKey(record, "chiManualT");
    draft.chiManualUnit = unitForKey(record, "chiManualUnit");
    draft.imageFile = stringForKey(record, "imageFile");
    draft.imageDriveId = stringForKey(record, "imageDriveId");
    return draft;
}

double receiptTons(const std::string& tonsText)
{
    return bv_revenue_tons_from_input(tonsText.c_str());
}

std::string receiptTonsFieldText(double storedTons)
{
    const double tons = bv_revenue_tons_from_stored(storedTons);
    char buf[64];
    if (bv_revenue_tons_is_whole_kg(tons)) {
        std::snprintf(buf, sizeof buf, "%.0f", std::floor(tons * 1000 + 0.5));
        return buf;
    }
    if (tons == std::floor(tons)) {
        std::snprintf(buf, sizeof buf, "%.0f", tons);
        return buf;
    }
    std::snprintf(buf, sizeof buf, "%.3f", tons);
    std::string text = buf;
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

BVTonsHint receiptTonsHint(const std::string& tonsText)
{
    const double typed = receiptTons(tonsText);
    const double kept = bv_revenue_tons_from_stored(typed);
    std::string inTons = "= " + BVQtyStr(kept) + " tấn";
    if (hasDecimalMark(tonsText)) return {std::move(inTons), false};
    bool ok = false;
    std::string text = BVWeightParseText(tonsText, &ok);
    if (!ok) return {std::move(text), !tonsText.empty()};
    return {kept == typed ? std::move(text) : std::move(inTons), false};
}

BVReceiptSummary receiptSummary(const BVReceiptDraft& draft)
{
    const BVRevenueFigures figures = BVStore::revenueFigures(receiptRecord(draft));
    return {figures.tonsSold, figures.revenue, figures.chi, figures.profit};
}

std::optional<BVReceiptRefusal> receiptSaveRefusal(const BVReceiptDraft& draft)
{
    if (receiptTons(draft.tonsText) <= 0)
        return BVReceiptRefusal{"Chưa nhập số tấn", "Nhập mã cân trên phiếu (tổng số kg) để tính doanh thu."};
    const BVRevenueFigures figures = BVStore::revenueFigures(receiptRecord(draft));
    if (!figures.revenueFits)
        return BVReceiptRefusal{"Doanh thu quá lớn",
                                "Doanh thu (số tấn × giá bán) vượt quá số tiền app lưu được. "
                                "Kiểm tra lại số tấn và giá bán."};
    if (!figures.chiFits)
        return BVReceiptRefusal{"Tổng chi quá lớn",
                                "Tổng chi vượt quá số tiền app lưu được. Kiểm tra lại chi phí của chuyến."};
    if (!figures.profitFits)
        return BVReceiptRefusal{"Lãi quá lớn", "Lãi (doanh thu trừ tổng chi) vượt quá số tiền app lưu được. "
                                               "Kiểm tra lại giá bán và chi phí."};
    return std::nullopt;
}

Json receiptRecord(const BVReceiptDraft& draft)
{
    Json record = {
        {"id", draft.recordId},
        {"ts", draft.ts},
        {"tonsSold", receiptTons(draft.tonsText)},
        {"salePriceT", draft.salePriceT},
        {"salePriceUnit", draft.salePriceUnit},
        {"linkedInvoiceId", draft.linkedInvoiceId ? Json(*draft.linkedInvoiceId) : Json()},
        {"chiLines", draft.linkedInvoiceId ? draft.chiLines : Json::array()},
        {"chiManualT", draft.chiManualT},
        {"chiManualUnit", draft.chiManualUnit},
        {"imageFile", draft.imageFile ? Json(*draft.imageFile) : Json()},
        {"note", draft.note},
        {"houseName", trimUnicode(draft.houseName)},
    };
    if (draft.imageDriveId) record["imageDriveId"] = *draft.imageDriveId;
    return record;
}
