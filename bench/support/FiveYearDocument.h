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
    // The calendar years the records spread over, ending with 2025.
    int spanYears = 5;
    std::uint64_t seed = 20210101;
};

Json makeFiveYearDocument(const FiveYearDocumentOptions& options = {});
