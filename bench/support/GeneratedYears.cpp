#include "GeneratedYears.h"

#include "Json.h"

#include <map>

FiveYearDocumentOptions optionsForYears(int years)
{
    FiveYearDocumentOptions options;
    options.invoices = 900 * years;
    options.receipts = 900 * years;
    options.tareEntries = 400 * years;
    return options;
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
