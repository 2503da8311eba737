#include "GeneratedYears.h"

#include "FiveYearDocument.h"
#include "Json.h"

#include <map>

const std::string& generatedDocumentBytes(int years)
{
    static std::map<int, std::string> made;
    auto it = made.find(years);
    if (it == made.end()) {
        FiveYearDocumentOptions options;
        options.invoices = 900 * years;
        options.receipts = 900 * years;
        options.tareEntries = 400 * years;
        it = made.emplace(years, dumpJson(makeFiveYearDocument(options))).first;
    }
    return it->second;
}
