#include "BVMonthReport.h"

#include "Dates.h"

std::string BVMonthReport::fmt(std::string_view pattern, double date)
{
    return formatDate(date, pattern);
}

Json BVMonthReport::reportFrom(double, double, const std::string& title, const std::string& period,
                               const std::string& fileBase)
{
    return Json{{"title", title},
                {"period", period},
                {"fileBase", fileBase},
                {"totalRevenue", 0.0},
                {"totalChi", 0.0},
                {"totalProfit", 0.0},
                {"totalExcluded", 0.0},
                {"revenueRows", Json::array()},
                {"excludedBySection", Json::array()},
                {"excludedRows", Json::array()}};
}

Json BVMonthReport::monthlyBreakdownFrom(double, double) { return Json::array(); }
Json BVMonthReport::yearlyBreakdownFrom(double, double) { return Json::array(); }
Json BVMonthReport::reportForMonthContaining(double date)
{
    const double start = startOfMonth(date);
    return reportFrom(start, addMonths(start, 1), BVMonthReportTitle, "Tháng " + fmt("MM/yyyy", start),
                      "bao-cao-thang-" + fmt("MM-yyyy", start));
}
Json BVMonthReport::reportForDay(double date)
{
    const double start = startOfDay(date);
    return reportFrom(start, addDays(start, 1), BVMonthReportTitle, "Ngày " + fmt("dd/MM/yyyy", start),
                      "bao-cao-ngay-" + fmt("dd-MM-yyyy", start));
}
