// The report workbook: one sheet of six columns from a report, written by the shared workbook
// package.
#include "BVExcel.h"

XlsxSheet BVExcel::monthReportSheet(const Json&)
{
    return XlsxSheet{"BaoCao", "ABCDEF", {22, 16, 20, 20, 20, 20}, {}};
}

std::string BVExcel::xlsxDataForMonthReport(const Json& report)
{
    return xlsxPackageData(monthReportSheet(report));
}
