#include "BVReportScopes.h"

#include "BVMonthReport.h"

std::optional<BVReportScopeRange> reportScopeRange(const BVReportScopeRequest& request)
{
    BVReportScopeRange range;
    range.scope = request.scope;
    return range;
}

bool customRangeValid(double, double) { return false; }
double latestRecordDate() { return 0; }
Json reportForScope(const BVReportScopeRange& range)
{
    return BVMonthReport::reportFrom(range.start, range.end, range.title, range.period, range.fileBase);
}
Json reportWithExportOptions(const Json& report, double, double, bool, const BVExportOptions&) { return report; }
