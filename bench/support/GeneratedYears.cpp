#include "GeneratedYears.h"

#include "Dates.h"
#include "Json.h"

#include <cstdlib>
#include <cstring>
#include <map>

namespace {
bool spread()
{
    const char* value = std::getenv("KAVOLI_BENCH_SPREAD");
    return value && std::strcmp(value, "1") == 0;
}
} // namespace

int benchmarkYears()
{
    const char* value = std::getenv("KAVOLI_BENCH_YEARS");
    const int years = value ? std::atoi(value) : 5;
    return years == 1 || years == 20 ? years : 5;
}

FiveYearDocumentOptions optionsForYears(int years)
{
    FiveYearDocumentOptions options;
    options.invoices = 900 * years;
    options.receipts = 900 * years;
    options.tareEntries = 400 * years;
    if (spread()) options.spanYears = years;
    return options;
}

FiveYearDocumentOptions benchmarkOptions()
{
    return optionsForYears(benchmarkYears());
}

double benchmarkMonth()
{
    return makeLocalDate(2025, 10, 1);
}

const std::string& generatedDocumentBytes(int years)
{
    static std::map<int, std::string> made;
    auto it = made.find(years);
    if (it == made.end()) {
        it = made.emplace(years, dumpJson(makeFiveYearDocument(optionsForYears(years)))).first;
    }
    return it->second;
}
