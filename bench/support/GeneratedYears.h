#pragma once
// The generated document scaled to a number of years (the busy five years of the other
// benchmarks: 900 invoices, 900 receipts and 400 tare entries a year), encoded once per run.
//
// One setting sizes every benchmark that does not name its sizes itself: KAVOLI_BENCH_YEARS=1, 5
// (the default) or 20. By default the records of every size fall into 2021-2025, so twenty years
// crowd about 300 invoices into a month; KAVOLI_BENCH_SPREAD=1 spreads them over as many calendar
// years as the size (about 75 invoices a month at every size).

#include "FiveYearDocument.h"

#include <string>

// The years of KAVOLI_BENCH_YEARS (1, 5 or 20; 5 when unset or anything else).
int benchmarkYears();
FiveYearDocumentOptions optionsForYears(int years);
// optionsForYears(benchmarkYears()).
FiveYearDocumentOptions benchmarkOptions();
const std::string& generatedDocumentBytes(int years);
// The first day of the month the benchmarks open (October 2025): inside the records at every size.
double benchmarkMonth();
