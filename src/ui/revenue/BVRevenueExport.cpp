// The revenue list's report actions: the excluded-cost screen, the export and aggregate sheets
// with their date sheets, the custom range check, the options dialog, the format sheet and the PDF
// and workbook files handed to the share sheet. Each step opens only once the one before has
// closed, and carries its report to the next; nothing is kept between steps.
#include "BVRevenueVC.h"

#include "BVDateSheetVC.h"
#include "BVExcel.h"
#include "BVExcludedReportVC.h"
#include "BVExportOptionsVC.h"
#include "BVFileExport.h"
#include "BVMonthReport.h"
#include "BVReportCard.h"
#include "BVReportScopes.h"
#include "Dates.h"
#include "NavigationController.h"
#include "Presenter.h"
#include "QtText.h"

#include <QPointer>

namespace {

std::string fileBaseOf(const Json& report)
{
    return stringForKey(report, "fileBase").value_or("");
}

} // namespace

void BVRevenueVC::onExcludedReport()
{
    NavigationController* nav = navigationController();
    if (!nav) return;
    auto* screen = new BVExcludedReportVC(TableView::Style::InsetGrouped);
    screen->setReport(BVMonthReport::reportForMonthContaining(monthStart_));
    screen->setHidesBottomBarWhenPushed(true);
    nav->push(screen, true);
}

void BVRevenueVC::onExport()
{
    QPointer<BVRevenueVC> self(this);
    Presenter::shared().present(this,
                                Alert::actionSheet("Xuất báo cáo", "Chọn phạm vi báo cáo")
                                    .addAction("Báo cáo cả tháng đang xem", ActionRole::Default,
                                               [self] {
                                                   if (!self) return;
                                                   BVReportScopeRequest request;
                                                   request.scope = BVReportScope::ViewedMonth;
                                                   request.date = self->monthStart_;
                                                   if (const auto range = reportScopeRange(request))
                                                       self->chooseFormatForReport(reportForScope(*range));
                                               })
                                    .addAction("Báo cáo 1 ngày…", ActionRole::Default,
                                               [self] {
                                                   if (self) self->pickDayThenExport();
                                               })
                                    .addAction("Huỷ", ActionRole::Cancel));
}

void BVRevenueVC::pickDayThenExport()
{
    QPointer<BVRevenueVC> self(this);
    pickDateWithTitle("Chọn ngày xuất báo cáo", monthStart_, [self](double day) {
        if (!self) return;
        BVReportScopeRequest request;
        request.scope = BVReportScope::Day;
        request.date = day;
        if (const auto range = reportScopeRange(request)) self->chooseFormatForReport(reportForScope(*range));
    });
}

void BVRevenueVC::pickDateWithTitle(const QString& title, std::optional<double> initial,
                                    std::function<void(double)> then)
{
    auto* sheet = new BVDateSheetVC();
    sheet->setPickerMode(DatePicker::Mode::Date);
    sheet->setSheetTitle(title);
    QPointer<BVDateSheetVC> weakSheet(sheet);
    sheet->onDone = [self = QPointer<BVRevenueVC>(this), weakSheet, then](double date) {
        // The sheet closes first; the next step opens once it has gone.
        if (weakSheet) weakSheet->dismiss();
        if (self && then) then(date);
    };
    Presenter::shared().presentOverScreen(this, sheet);
    if (sheet->picker()) sheet->picker()->setDate(initial.value_or(nowSeconds()));
}

void BVRevenueVC::onAggregateReport()
{
    QPointer<BVRevenueVC> self(this);
    // The scopes picked on a date sheet: each starts on the first day of the viewed month.
    auto pickScope = [self](BVReportScope scope, const QString& title) {
        if (!self) return;
        self->pickDateWithTitle(title, self->monthStart_, [self, scope](double date) {
            if (!self) return;
            BVReportScopeRequest request;
            request.scope = scope;
            request.date = date;
            const auto range = reportScopeRange(request);
            if (!range) return;
            if (range->next == BVReportNextStep::OptionsStep)
                self->chooseExportOptionsForReport(reportForScope(*range), range->start, range->end,
                                                   range->isYearScope);
            else
                self->chooseFormatForReport(reportForScope(*range));
        });
    };
    Presenter::shared().present(
        this, Alert::actionSheet("Báo cáo tổng", "Chọn phạm vi tổng hợp")
                  .addAction("1 ngày…", ActionRole::Default,
                             [pickScope] { pickScope(BVReportScope::AggregateDay, "Chọn ngày tổng hợp"); })
                  .addAction("1 tháng…", ActionRole::Default,
                             [pickScope] {
                                 pickScope(BVReportScope::AggregateMonth,
                                           "Chọn tháng tổng hợp (chọn 1 ngày trong tháng)");
                             })
                  .addAction("1 năm…", ActionRole::Default,
                             [pickScope] {
                                 pickScope(BVReportScope::AggregateYear,
                                           "Chọn năm tổng hợp (chọn 1 ngày trong năm)");
                             })
                  .addAction("3 tháng gần nhất", ActionRole::Default,
                             [self] {
                                 if (!self) return;
                                 BVReportScopeRequest request;
                                 request.scope = BVReportScope::LastThreeMonths;
                                 request.now = nowSeconds();
                                 if (const auto range = reportScopeRange(request))
                                     self->chooseFormatForReport(reportForScope(*range));
                             })
                  .addAction("Khoảng ngày tuỳ chọn… (tối đa 1 năm)", ActionRole::Default,
                             [self] {
                                 if (!self) return;
                                 self->pickDateWithTitle(
                                     "Chọn ngày BẮT ĐẦU", self->monthStart_, [self](double first) {
                                         if (!self) return;
                                         self->pickDateWithTitle(
                                             "Chọn ngày KẾT THÚC", first, [self, first](double last) {
                                                 if (self) self->exportCustomRangeFrom(first, last);
                                             });
                                     });
                             })
                  .addAction("Tất cả dữ liệu", ActionRole::Default,
                             [self] {
                                 if (!self) return;
                                 BVReportScopeRequest request;
                                 request.scope = BVReportScope::AllData;
                                 request.now = nowSeconds();
                                 request.latestRecord = latestRecordDate();
                                 if (const auto range = reportScopeRange(request))
                                     self->chooseExportOptionsForReport(reportForScope(*range), range->start,
                                                                        range->end, range->isYearScope);
                             })
                  .addAction("Huỷ", ActionRole::Cancel));
}

void BVRevenueVC::exportCustomRangeFrom(double firstDay, double lastDay)
{
    BVReportScopeRequest request;
    request.scope = BVReportScope::CustomRange;
    request.date = firstDay;
    request.lastDay = lastDay;
    const auto range = reportScopeRange(request);
    if (!range) {
        Presenter::shared().present(
            this, Alert(BVCustomRangeAlertTitle, BVCustomRangeAlertMessage).addAction("OK"));
        return;
    }
    chooseFormatForReport(reportForScope(*range));
}

void BVRevenueVC::chooseExportOptionsForReport(const Json& report, double start, double end, bool isYearScope)
{
    auto* dialog = new BVExportOptionsVC();
    dialog->setIsYearScope(isYearScope);
    dialog->onDone = [self = QPointer<BVRevenueVC>(this), report, start, end,
                      isYearScope](bool monthly, bool yearly, bool receipts) {
        if (!self) return;
        BVExportOptions options;
        options.monthly = monthly;
        options.yearly = yearly;
        options.receipts = receipts;
        self->chooseFormatForReport(reportWithExportOptions(report, start, end, isYearScope, options));
    };
    Presenter::shared().presentOverScreen(this, dialog);
}

void BVRevenueVC::chooseFormatForReport(const Json& report)
{
    QPointer<BVRevenueVC> self(this);
    Presenter::shared().present(
        this, Alert::actionSheet(qs(stringForKey(report, "period").value_or("")), "Chọn định dạng file")
                  .addAction("PDF", ActionRole::Default,
                             [self, report] {
                                 if (self) self->exportPDF(report);
                             })
                  .addAction("Excel (.xlsx)", ActionRole::Default,
                             [self, report] {
                                 if (self) self->exportExcel(report);
                             })
                  .addAction("Huỷ", ActionRole::Cancel));
}

void BVRevenueVC::exportPDF(const Json& report)
{
    const std::optional<std::string> pdf = BVReportCard::pdfDataForReport(report);
    if (!pdf) {
        BVShowFileExportError(this, "Không tạo được tệp PDF của báo cáo.");
        return;
    }
    const std::filesystem::path path = BVWriteExportFile(this, fileBaseOf(report) + ".pdf", *pdf);
    if (!path.empty()) shareFile(path);
}

void BVRevenueVC::exportExcel(const Json& report)
{
    const std::filesystem::path path =
        BVWriteExportFile(this, fileBaseOf(report) + ".xlsx", BVExcel::xlsxDataForMonthReport(report));
    if (!path.empty()) shareFile(path);
}

void BVRevenueVC::shareFile(const std::filesystem::path& path)
{
    BVShareExportFile(this, path);
}
