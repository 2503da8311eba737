#pragma once
// Opening the receipt form from the revenue list, in one place, so tests can watch what opens.

#include "Json.h"

#include <functional>
#include <string>

class ViewController;

// What the form is opened for: a stored receipt (viewed or edited), or a new one, possibly
// linked to an invoice from the start.
struct BVRevenueFormRequest {
    Json record; // null for a new receipt
    bool readOnly = false;
    std::string presetInvoiceId; // a new receipt linked to this invoice; empty for none
};

// Pushes the receipt form onto from's navigation stack, animated, with the tab bar hidden.
void BVOpenRevenueForm(ViewController* from, const BVRevenueFormRequest& request);

// Tests watch what the list opens; an empty opener restores the form.
void BVSetRevenueFormOpenerForTesting(
    std::function<void(ViewController* from, const BVRevenueFormRequest&)> opener);
