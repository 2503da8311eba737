#pragma once
// The generated document scaled to a number of years (the busy five years of the other
// benchmarks: 900 invoices, 900 receipts and 400 tare entries a year), encoded once per run.

#include "FiveYearDocument.h"

#include <string>

FiveYearDocumentOptions optionsForYears(int years);
const std::string& generatedDocumentBytes(int years);
