#pragma once
// One invoice of 40 cost rows over every row shape, for the benchmarks of the form and the card.

#include "Json.h"

// 10 loading houses (Jumbo and small bags, some still owed), 6 labour rows by tonnes and by bags and
// 24 rows spread over the other sections, one section kept out of the total, with a sale: the
// record as the form's rows write it.
Json fortyRowDraft();

// The same record computed by the store, as it is saved and shown.
Json fortyRowInvoice();
