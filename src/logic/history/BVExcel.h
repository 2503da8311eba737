#pragma once
// BVExcel: the workbooks the app exports, and the texts their sheets share. Operations of the class
// only, no state; main thread; everything is built in memory in one call.

#include "BVXlsxPackage.h"
#include "Json.h"

#include <string>

// The money text of every money cell: grouped digits and "₫", as in 1.234.567₫ or -1.500₫.
std::string BVExcelMoneyStr(double amount);
// The amount in Vietnamese words, as in "Một triệu đồng chẵn".
std::string BVAmountWordsStr(double amount);

class BVExcel {
  public:
    // The sheet "HoaDon" of a computed invoice as stored: header, cost rows section by section with
    // their subtotals, total and words, payment, excluded total, sale, note and footer. Malformed
    // values read as missing; it never fails.
    static XlsxSheet invoiceSheet(const Json& invoice);
    // The .xlsx bytes of invoiceSheet(invoice).
    static std::string xlsxDataForInvoice(const Json& invoice);

    // The sheet "BaoCao" of a report (BVMonthReport): title and period, the summary or the
    // breakdowns its flags ask for, receipts, costs kept outside profit by section and one by one,
    // the closing summary and the footer, every row six cells wide. Missing values read as 0, an
    // empty text or no rows; it never fails.
    static XlsxSheet monthReportSheet(const Json& report);
    // The .xlsx bytes of monthReportSheet(report).
    static std::string xlsxDataForMonthReport(const Json& report);
};
