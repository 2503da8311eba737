#pragma once
// Opening an invoice's detail screen from the history lists (the day list, the house debts and the
// costs kept outside invoice totals), in one place.

#include "Json.h"

#include <functional>

class ViewController;

// Pushes the detail screen of invoice onto from's navigation stack, animated.
void BVOpenInvoiceDetail(ViewController* from, const Json& invoice);

// Tests watch what the lists open; an empty opener restores the detail screen.
void BVSetInvoiceDetailOpenerForTesting(
    std::function<void(ViewController* from, const Json& invoice)> opener);
