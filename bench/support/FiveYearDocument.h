#pragma once
// A deterministic StoreDocument of a busy business's five years, for benchmarks: about 4,500
// invoices (3 loading houses and 8 other cost rows each), 4,500 receipts, 200 saved loading
// houses, 2,000 tare entries and one account's settings. The same options give the same bytes
// on every machine.

#include "Json.h"

#include <cstdint>

struct FiveYearDocumentOptions {
    int invoices = 4500;
    int receipts = 4500;
    int savedHouses = 200;
    int tareEntries = 2000;
    std::uint64_t seed = 20210101;
};

Json makeFiveYearDocument(const FiveYearDocumentOptions& options = {});

// One computed invoice of the generated kind, with the given numbers of loading-house rows and of
// other cost rows spread over the other ten sections (40 rows: makeGeneratedInvoice(6, 34, n)).
Json makeGeneratedInvoice(int loadingHouses, int otherRows, std::uint64_t seed);
