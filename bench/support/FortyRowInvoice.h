#pragma once
// One invoice of 40 cost rows over every row shape, for the benchmarks of the form and the card.

#include "Json.h"

// 16 loading houses (Jumbo and small bags, some still owed), 8 labour rows by tonnes and by bags and
// 16 simple rows, with a sale and one section kept out of the total, as the form's rows write them.
Json fortyRowDraft();

// The same record computed by the store, as it is saved and shown.
Json fortyRowInvoice();
