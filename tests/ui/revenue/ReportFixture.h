#pragma once
// Report models for the card, the excluded-cost screen and the gallery, as the report logic
// builds them, and the readers the tests check written files with (pdfinfo, pdfimages, openpyxl).

#include "Json.h"

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <string>

namespace report_fixture {

// One receipt row, two excluded sections (one from a receipt without invoice), a month and a year.
inline Json report()
{
    return Json::parse(R"({
      "title": "BÁO CÁO TỔNG THU – LÃI", "period": "Năm 2026", "fileBase": "bao-cao-tong-nam-2026",
      "totalRevenue": 20600000, "totalChi": 17000000, "totalProfit": 3600000, "totalExcluded": 300000,
      "revenueRows": [
        {"dateStr": "12/03/2026 09:15", "tons": 10.5, "price": 1200000, "revenue": 12600000, "chi": 10000000,
         "profit": 2600000}
      ],
      "excludedBySection": [{"sectionTitle": "Cân", "amount": 200000}, {"sectionTitle": "Ăn uống", "amount": 100000}],
      "excludedRows": [
        {"dayStr": "12/03/2026", "invoiceNumber": "PC-20260312-0830", "sectionTitle": "Cân", "amount": 200000},
        {"dayStr": "10/03/2026", "invoiceNumber": "", "sectionTitle": "Ăn uống", "amount": 100000}
      ],
      "monthlyBreakdown": [
        {"monthLabel": "Tháng 03/2026", "tons": 18.5, "totalRevenue": 20600000, "totalChi": 17000000,
         "totalProfit": 3600000}
      ],
      "yearlyBreakdown": [
        {"yearLabel": "Năm 2026", "tons": 18.5, "totalRevenue": 20600000, "totalChi": 17000000,
         "totalProfit": 3600000, "totalExcluded": 300000,
         "months": [{"monthLabel": "Tháng 3", "tons": 18.5, "totalRevenue": 20600000, "totalChi": 17000000,
                     "totalProfit": 3600000}]}
      ]
    })");
}

// A report of n receipts, each with an excluded cost line: a long card.
inline Json longReport(int n)
{
    Json r = report();
    r["revenueRows"] = Json::array();
    r["excludedRows"] = Json::array();
    for (int i = 0; i < n; ++i) {
        r["revenueRows"].push_back({{"dateStr", "12/03/2026 09:15"},
                                    {"tons", 10.5},
                                    {"price", 1200000},
                                    {"revenue", 12600000},
                                    {"chi", 10000000},
                                    {"profit", 2600000}});
        r["excludedRows"].push_back({{"dayStr", "12/03/2026"},
                                     {"invoiceNumber", "PC-20260312-0830"},
                                     {"sectionTitle", "Cân"},
                                     {"amount", 1000}});
    }
    return r;
}

struct Tool {
    int status = -1;
    QString output;
};

inline Tool runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) return {};
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

inline QString pathText(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

struct PdfPage {
    int pages = 0;
    double width = 0;
    double height = 0;
};

// What pdfinfo reads of a PDF file: its page count and its (first) page size in points.
inline PdfPage pdfInfo(const std::filesystem::path& path)
{
    const Tool info = runTool("pdfinfo", {pathText(path)});
    PdfPage page;
    if (info.status != 0) return page;
    const auto pages = QRegularExpression("Pages:\\s+(\\d+)").match(info.output);
    const auto size = QRegularExpression("Page size:\\s+([0-9.]+) x ([0-9.]+) pts").match(info.output);
    if (pages.hasMatch()) page.pages = pages.captured(1).toInt();
    if (size.hasMatch()) {
        page.width = size.captured(1).toDouble();
        page.height = size.captured(2).toDouble();
    }
    return page;
}

// The workbook as openpyxl reads it (tests/tools/xlsx_check.py), or an empty object.
inline Json readWorkbook(const std::filesystem::path& path)
{
    const Tool read =
        runTool("/usr/bin/python3", {KAVOLI_TEST_SOURCE_DIR "/tools/xlsx_check.py", pathText(path)});
    if (read.status != 0) return Json::object();
    return Json::parse(read.output.toStdString(), nullptr, false);
}

} // namespace report_fixture
