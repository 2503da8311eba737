#pragma once
// The costs a receipt keeps outside profit: its cost lines that are not ticked, as rows of the
// excluded costs of a report and of the revenue list's totals.

#include "BVHistoryIndex.h"
#include "Json.h"

#include <string>

// The title of a cost line or excluded row, "Chi phí" when it has none.
std::string costLineTitle(const Json& line);

// Appends {"dayStr", "invoiceNumber", "sectionTitle", "amount"} for each object in the receipt's
// "chiLines" whose "included" does not read true and whose |amount| is at least 0.5. The invoice
// number is that of the linked invoice (the first stored one of the id), "" without a link or when
// the invoice is gone, so such a line is never taken for an invoice's own line.
void appendReceiptExcludedRows(const BVHistoryIndex& index, const Json& receipt, Json& rows);
