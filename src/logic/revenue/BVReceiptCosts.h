#pragma once
// The receipt's cost source: the lines taken from a linked invoice with their ticks, linking and
// unlinking, and the texts that name the linked invoice. The cost itself is the store's
// (BVStore::revenueFigures), which the form's summary shows.

#include "BVReceiptDraft.h"
#include "Json.h"

#include <optional>
#include <string>

// One line per section whose subtotal is at least 0.5 either way, in section order, ticked as the
// invoice counts the section ("included" true or false).
Json receiptChiLinesFromInvoice(const Json& invoice);

// A tap flips a line's tick and writes it as the integer 1 or 0.
void receiptToggleLine(Json& line);
// The select-all and select-none buttons write true or false on every line.
void receiptSetAllLines(Json& chiLines, bool included);

// Links the invoice and builds its lines afresh (earlier ticks are lost); only a preset invoice
// also takes the invoice's date.
void receiptLinkInvoice(BVReceiptDraft& draft, const Json& invoice, bool takeDate);
// Back to the typed total, which keeps its value.
void receiptUnlink(BVReceiptDraft& draft);

// The name of the invoice's first loading-house row, when it has a non-empty one.
std::optional<std::string> receiptInvoiceHouseName(const Json& invoice);
// The invoice button: the manual text, the invoice's number and house, or the text for an
// invoice the store no longer has (invoice null).
std::string receiptInvoiceButtonTitle(const std::optional<std::string>& linkedInvoiceId, const Json& invoice);
