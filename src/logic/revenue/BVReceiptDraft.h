#pragma once
// A sale receipt as the receipt form holds it while it is typed: what it was loaded from, the
// tonnage text and price, the cost source, the photo names, the house and the note. The form's
// record, its live summary and the tonnage hint are computed here, without any screen.

#include "Json.h"

#include <optional>
#include <string>

struct BVReceiptDraft {
    std::string recordId;
    double ts = 0;
    std::string tonsText;
    double salePriceT = 0;
    int salePriceUnit = 0;
    // Set: the cost is the ticked lines of that invoice; none: the hand-typed total.
    std::optional<std::string> linkedInvoiceId;
    Json chiLines = Json::array();
    double chiManualT = 0;
    int chiManualUnit = 0;
    std::optional<std::string> imageFile;
    std::optional<std::string> imageDriveId;
    std::string note;
    std::string houseName;
};

// A new receipt dated ts, with a new id and the settings' sale price and cost unit.
BVReceiptDraft newReceiptDraft(double ts);
// A stored receipt read tolerantly; a record without a text "id" gets a new one.
BVReceiptDraft receiptDraftFromRecord(const Json& record);

// Tonnes of a tonnage text: decimal tonnes with "." or ",", else a weighing code in kilograms.
double receiptTons(const std::string& tonsText);
// What the tonnage field shows for a stored tonnage: the weighing code when it is a whole number
// of kilograms ("11315"), else the tonnes with at most three decimals and a point ("11.316").
std::string receiptTonsFieldText(double storedTons);

struct BVTonsHint {
    std::string text;
    bool invalid = false; // shown in red
};
// The hint under the tonnage field; a tonnage the store keeps as another (a whole 2,000 t or more
// is read as kilograms) shows the tonnes it keeps.
BVTonsHint receiptTonsHint(const std::string& tonsText);

// The figures the store computes from the record the form would save, so the live summary shows
// what is stored.
struct BVReceiptSummary {
    double tons = 0;
    double revenue = 0;
    double chi = 0;
    double profit = 0;
};
BVReceiptSummary receiptSummary(const BVReceiptDraft& draft);

// Why a receipt cannot be saved as it stands: no tonnage, or an amount too large to be kept.
struct BVReceiptRefusal {
    std::string title;
    std::string message;
};
std::optional<BVReceiptRefusal> receiptSaveRefusal(const BVReceiptDraft& draft);

// The record the form stores: exactly the keys it writes (the store adds the computed ones).
Json receiptRecord(const BVReceiptDraft& draft);
