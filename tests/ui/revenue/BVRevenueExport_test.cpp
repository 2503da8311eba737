// The report export flow from the revenue list, every scope of the export and aggregate sheets
// down to the written file (pdfinfo for the PDF, openpyxl for the workbook), the custom range
// check, the options step, the temporary file overwritten, and a file that cannot be written.
#include "ReportFixture.h"
#include "RevenueFixture.h"

#include "BVDateSheetVC.h"
#include "BVExportOptionsVC.h"
#include "Paths.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

namespace fx = revenue_fixture;
namespace rx = report_fixture;

// One date sheet of a flow: its title, the date it opens on, and the date the user picks.
struct DateStep {
    const char* title;
    double opensOn;
    double pick;
};

// A scope's way through the flow and the file it ends in.
struct ScopeCase {
    const char* name;
    const char* button;
    const char* action;
    std::vector<DateStep> dates;
    int options; // -1: no options dialog; else 2 or 3 rows (year scope or not)
    const char* period;
    const char* fileBase;
};

class RevenueExportTest : public RevenueScreenTest {
  protected:
    void SetUp() override
    {
        RevenueScreenTest::SetUp();
        storeDocument(fx::document());
        open();
    }

    static BVDateSheetVC* dateSheet()
    {
        const Presentation* p = Presenter::shared().top();
        return p ? dynamic_cast<BVDateSheetVC*>(p->screen()) : nullptr;
    }
    static BVExportOptionsVC* optionsDialog()
    {
        const Presentation* p = Presenter::shared().top();
        return p ? dynamic_cast<BVExportOptionsVC*>(p->screen()) : nullptr;
    }
    // The file the share sheet on top offers, or empty.
    static std::filesystem::path sharedFile()
    {
        const Presentation* p = Presenter::shared().top();
        if (!p || p->kind() != Presentation::Kind::Share || p->files().size() != 1) return {};
        return p->files().front();
    }

    // Walks the scope's flow up to the format sheet: the sheet's button and action, the date
    // sheets, the options dialog left as it opens.
    void walkToFormatSheet(const ScopeCase& c)
    {
        ASSERT_TRUE(ui_test::tapButton(revenue, c.button));
        ASSERT_TRUE(answer(c.action)) << shownOnTop().toStdString();
        for (const DateStep& step : c.dates) {
            SCOPED_TRACE(step.title);
            BVDateSheetVC* sheet = dateSheet();
            ASSERT_NE(sheet, nullptr) << shownOnTop().toStdString();
            EXPECT_EQ(sheet->sheetTitle(), step.title);
            EXPECT_EQ(sheet->pickerMode(), DatePicker::Mode::Date);
            EXPECT_EQ(startOfDay(sheet->picker()->date()), startOfDay(step.opensOn));
            sheet->picker()->setDate(step.pick);
            ASSERT_TRUE(ui_test::tapButton(sheet, "Xong"));
            ui_test::settle();
        }
        if (c.options >= 0) {
            BVExportOptionsVC* dialog = optionsDialog();
            ASSERT_NE(dialog, nullptr) << shownOnTop().toStdString();
            EXPECT_EQ(dialog->yearlySwitch() == nullptr, c.options == 2);
            ASSERT_TRUE(ui_test::tapButton(dialog, "Xuất báo cáo"));
            ui_test::settle();
        }
        ASSERT_EQ(shownOnTop(), QString("%1 | Chọn định dạng file | PDF, Excel (.xlsx), Huỷ").arg(c.period));
    }
    std::filesystem::path temp(const std::string& name) const { return Paths::tempDir() / name; }
    // Each scope's flow ends in its PDF (one A4-wide page) and its workbook, named for the period.
    void expectBothFiles(const std::vector<ScopeCase>& cases);
};

TEST_F(RevenueExportTest, TheTwoSheetsOfferTheirScopes)
{
    ASSERT_TRUE(ui_test::tapButton(revenue, "Xuất báo cáo tháng"));
    EXPECT_EQ(shownOnTop(),
              "Xuất báo cáo | Chọn phạm vi báo cáo | Báo cáo cả tháng đang xem, Báo cáo 1 ngày…, Huỷ");
    EXPECT_EQ(Presenter::shared().top()->kind(), Presentation::Kind::ActionSheet);
    ASSERT_TRUE(answer("Huỷ"));
    EXPECT_EQ(Presenter::shared().count(), 0);
    ASSERT_TRUE(ui_test::tapButton(revenue, "Báo cáo tổng"));
    EXPECT_EQ(shownOnTop(),
              "Báo cáo tổng | Chọn phạm vi tổng hợp | 1 ngày…, 1 tháng…, 1 năm…, 3 tháng gần nhất, "
              "Khoảng ngày tuỳ chọn… (tối đa 1 năm), Tất cả dữ liệu, Huỷ");
    EXPECT_EQ(Presenter::shared().top()->actionRole("Huỷ"), ActionRole::Cancel);
}

void RevenueExportTest::expectBothFiles(const std::vector<ScopeCase>& cases)
{
    for (const ScopeCase& c : cases) {
        SCOPED_TRACE(c.name);
        walkToFormatSheet(c);
        ASSERT_TRUE(answer("PDF"));
        const std::filesystem::path pdf = temp(std::string(c.fileBase) + ".pdf");
        ASSERT_EQ(sharedFile(), pdf) << shownOnTop().toStdString();
        const rx::PdfPage page = rx::pdfInfo(pdf);
        EXPECT_EQ(page.pages, 1);
        EXPECT_EQ(page.width, 595);
        EXPECT_GE(page.height, 842);
        ASSERT_TRUE(answer("Huỷ"));

        walkToFormatSheet(c);
        ASSERT_TRUE(answer("Excel (.xlsx)"));
        const std::filesystem::path xlsx = temp(std::string(c.fileBase) + ".xlsx");
        ASSERT_EQ(sharedFile(), xlsx) << shownOnTop().toStdString();
        const Json book = rx::readWorkbook(xlsx);
        EXPECT_EQ(book.value("sheets", Json()), Json::array({"BaoCao"}));
        EXPECT_EQ(book["cells"]["B2"]["value"], c.period);
        ASSERT_TRUE(answer("Huỷ"));
        EXPECT_EQ(Presenter::shared().count(), 0);
    }
}

TEST_F(RevenueExportTest, TheMonthSheetsScopesEndInTheirPdfAndWorkbook)
{
    const double first = fx::at(1, 0, 0); // the viewed month's first day
    const std::vector<ScopeCase> cases = {
        {"viewed month",
         "Xuất báo cáo tháng",
         "Báo cáo cả tháng đang xem",
         {},
         -1,
         "Tháng 03/2026",
         "bao-cao-thang-03-2026"},
        {"one day",
         "Xuất báo cáo tháng",
         "Báo cáo 1 ngày…",
         {{"Chọn ngày xuất báo cáo", first, fx::at(14, 9, 0)}},
         -1,
         "Ngày 14/03/2026",
         "bao-cao-ngay-14-03-2026"},
    };
    expectBothFiles(cases);
}

TEST_F(RevenueExportTest, AggregateDayMonthAndYearEndInTheirPdfAndWorkbook)
{
    const double first = fx::at(1, 0, 0); // the viewed month's first day
    const std::vector<ScopeCase> cases = {
        {"aggregate day",
         "Báo cáo tổng",
         "1 ngày…",
         {{"Chọn ngày tổng hợp", first, fx::at(12, 0, 0)}},
         -1,
         "Ngày 12/03/2026",
         "bao-cao-tong-ngay-12-03-2026"},
        {"aggregate month",
         "Báo cáo tổng",
         "1 tháng…",
         {{"Chọn tháng tổng hợp (chọn 1 ngày trong tháng)", first, fx::at(20, 0, 0, 2)}},
         -1,
         "Tháng 02/2026",
         "bao-cao-tong-thang-02-2026"},
        {"aggregate year",
         "Báo cáo tổng",
         "1 năm…",
         {{"Chọn năm tổng hợp (chọn 1 ngày trong năm)", first, fx::at(5, 0, 0, 6)}},
         2,
         "Năm 2026",
         "bao-cao-tong-nam-2026"},
    };
    expectBothFiles(cases);
}

TEST_F(RevenueExportTest, AggregateRangesAndAllDataEndInTheirPdfAndWorkbook)
{
    const double first = fx::at(1, 0, 0); // the viewed month's first day
    const std::vector<ScopeCase> cases = {
        {"three months",
         "Báo cáo tổng",
         "3 tháng gần nhất",
         {},
         -1,
         "3 tháng gần nhất (01/2026 – 03/2026)",
         "bao-cao-tong-3-thang-01-2026"},
        {"custom range",
         "Báo cáo tổng",
         "Khoảng ngày tuỳ chọn… (tối đa 1 năm)",
         {{"Chọn ngày BẮT ĐẦU", first, fx::at(10, 0, 0)},
          {"Chọn ngày KẾT THÚC", fx::at(10, 0, 0), fx::at(14, 0, 0)}},
         -1,
         "10/03/2026 – 14/03/2026",
         "bao-cao-tong-10-03-2026_14-03-2026"},
        {"all data", "Báo cáo tổng", "Tất cả dữ liệu", {}, 3, "Tất cả dữ liệu", "bao-cao-tong-tat-ca"},
    };
    expectBothFiles(cases);
}

TEST_F(RevenueExportTest, AllDataLeftAsItOpensHasTheMonthlyBreakdownOnly)
{
    walkToFormatSheet({"all data", "Báo cáo tổng", "Tất cả dữ liệu", {}, 3, "Tất cả dữ liệu", ""});
    ASSERT_TRUE(answer("Excel (.xlsx)"));
    const Json book = rx::readWorkbook(temp("bao-cao-tong-tat-ca.xlsx"));
    std::vector<std::string> headings;
    for (const auto& [ref, cell] : book["cells"].items())
        if (ref.front() == 'A' && cell["value"].is_string()) headings.push_back(cell["value"]);
    auto has = [&](const char* text) {
        return std::find(headings.begin(), headings.end(), text) != headings.end();
    };
    EXPECT_TRUE(has("Chi tiết theo tháng"));
    EXPECT_TRUE(has("Tháng 02/2026"));
    EXPECT_TRUE(has("Tháng 03/2026"));
    EXPECT_TRUE(has("TỔNG KẾT LẠI"));
    EXPECT_FALSE(has("Chi tiết theo năm"));
    EXPECT_FALSE(has("CHI TIẾT PHIẾU THU"));
    EXPECT_FALSE(has("TỔNG KẾT"));
}

TEST_F(RevenueExportTest, CustomRangeTooLongOrBackwardsShowsTheAlert)
{
    struct Case {
        const char* name;
        double first;
        double last;
    };
    const Case cases[] = {{"backwards", fx::at(14, 0, 0), fx::at(10, 0, 0)},
                          {"367 days", makeLocalDate(2024, 1, 1), makeLocalDate(2025, 1, 1)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ui_test::tapButton(revenue, "Báo cáo tổng"));
        ASSERT_TRUE(answer("Khoảng ngày tuỳ chọn… (tối đa 1 năm)"));
        for (double date : {c.first, c.last}) {
            BVDateSheetVC* sheet = dateSheet();
            ASSERT_NE(sheet, nullptr);
            sheet->picker()->setDate(date);
            ASSERT_TRUE(ui_test::tapButton(sheet, "Xong"));
            ui_test::settle();
        }
        EXPECT_EQ(shownOnTop(),
                  "Khoảng ngày quá dài | Khoảng ngày tuỳ chọn tối đa 1 năm. Chọn lại khoảng ngắn hơn "
                  "(ngày kết thúc phải sau ngày bắt đầu và trong vòng 1 năm). | OK");
        ASSERT_TRUE(answer("OK"));
        EXPECT_EQ(Presenter::shared().count(), 0);
    }
    // The same first and last day is a valid one-day range.
    walkToFormatSheet({"one day range",
                       "Báo cáo tổng",
                       "Khoảng ngày tuỳ chọn… (tối đa 1 năm)",
                       {{"Chọn ngày BẮT ĐẦU", fx::at(1, 0, 0), fx::at(12, 0, 0)},
                        {"Chọn ngày KẾT THÚC", fx::at(12, 0, 0), fx::at(12, 0, 0)}},
                       -1,
                       "12/03/2026 – 12/03/2026",
                       ""});
}

TEST_F(RevenueExportTest, CancellingAnyStepMakesNoFile)
{
    // A date sheet's "Huỷ", a tap on its dim, the options' "Huỷ", the format sheet's "Huỷ".
    ASSERT_TRUE(ui_test::tapButton(revenue, "Xuất báo cáo tháng"));
    ASSERT_TRUE(answer("Báo cáo 1 ngày…"));
    ASSERT_NE(dateSheet(), nullptr);
    ASSERT_TRUE(ui_test::tapButton(dateSheet(), "Huỷ"));
    ui_test::settle();
    EXPECT_EQ(Presenter::shared().count(), 0);

    ASSERT_TRUE(ui_test::tapButton(revenue, "Báo cáo tổng"));
    ASSERT_TRUE(answer("1 ngày…"));
    ui_test::tap(dateSheet()->dimArea());
    ui_test::settle();
    EXPECT_EQ(Presenter::shared().count(), 0);

    ASSERT_TRUE(ui_test::tapButton(revenue, "Báo cáo tổng"));
    ASSERT_TRUE(answer("Tất cả dữ liệu"));
    ASSERT_NE(optionsDialog(), nullptr);
    ASSERT_TRUE(ui_test::tapButton(optionsDialog(), "Huỷ"));
    ui_test::settle();
    EXPECT_EQ(Presenter::shared().count(), 0);

    ASSERT_TRUE(ui_test::tapButton(revenue, "Xuất báo cáo tháng"));
    ASSERT_TRUE(answer("Báo cáo cả tháng đang xem"));
    ASSERT_TRUE(answer("Huỷ"));
    EXPECT_EQ(Presenter::shared().count(), 0);
    EXPECT_FALSE(std::filesystem::exists(Paths::tempDir()));
}

TEST_F(RevenueExportTest, ASecondExportOverwritesTheSameFile)
{
    const ScopeCase month{
        "viewed month", "Xuất báo cáo tháng", "Báo cáo cả tháng đang xem", {}, -1, "Tháng 03/2026", ""};
    walkToFormatSheet(month);
    ASSERT_TRUE(answer("Excel (.xlsx)"));
    const std::filesystem::path path = temp("bao-cao-thang-03-2026.xlsx");
    ASSERT_EQ(sharedFile(), path);
    ASSERT_TRUE(answer("Huỷ"));
    const Json before = rx::readWorkbook(path);

    ASSERT_TRUE(BVStore::upsertRevenue(fx::receipt("r9", fx::at(2, 8, 0), 1, 1000000, 0, "")));
    walkToFormatSheet(month);
    ASSERT_TRUE(answer("Excel (.xlsx)"));
    ASSERT_EQ(sharedFile(), path);
    const Json after = rx::readWorkbook(path);
    EXPECT_GT(after.value("maxRow", 0), before.value("maxRow", 0)); // one receipt row more
}

TEST_F(RevenueExportTest, AFileThatCannotBeWrittenSaysSo)
{
    const ScopeCase month{
        "viewed month", "Xuất báo cáo tháng", "Báo cáo cả tháng đang xem", {}, -1, "Tháng 03/2026", ""};
    for (const char* format : {"PDF", "Excel (.xlsx)"}) {
        SCOPED_TRACE(format);
        walkToFormatSheet(month);
        setWriteFailureForTesting(0);
        ASSERT_TRUE(answer(format));
        setWriteFailureForTesting(std::nullopt);
        const Presentation* p = Presenter::shared().top();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->kind(), Presentation::Kind::Alert);
        EXPECT_EQ(p->title(), "Xuất file chưa được");
        EXPECT_TRUE(p->message().startsWith("Không ghi được tệp vào máy: ")) << p->message().toStdString();
        EXPECT_GT(p->message().size(), QString("Không ghi được tệp vào máy: ").size());
        EXPECT_EQ(p->actionTitles(), QStringList{"OK"});
        ASSERT_TRUE(answer("OK"));
        EXPECT_EQ(Presenter::shared().count(), 0); // no share sheet
    }
}

TEST_F(RevenueExportTest, AReportNoApplicationOpensShowsTheExportAlertWithTheReason)
{
    const ScopeCase month{
        "viewed month", "Xuất báo cáo tháng", "Báo cáo cả tháng đang xem", {}, -1, "Tháng 03/2026", ""};
    for (const bool opens : {false, true}) {
        SCOPED_TRACE(opens ? "an application opens it" : "no application");
        walkToFormatSheet(month);
        ASSERT_TRUE(answer("PDF"));
        ASSERT_EQ(sharedFile(), temp("bao-cao-thang-03-2026.pdf"));
        std::vector<QUrl> asked;
        Presenter::shared().setUrlOpener([&](const QUrl& url) {
            asked.push_back(url);
            return opens;
        });
        ASSERT_TRUE(answer("Mở bằng ứng dụng mặc định"));
        Presenter::shared().setUrlOpener(nullptr);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0],
                  QUrl::fromLocalFile(QString::fromStdString(temp("bao-cao-thang-03-2026.pdf").string())));
        if (opens) {
            EXPECT_EQ(Presenter::shared().count(), 0);
            continue;
        }
        const Presentation* p = Presenter::shared().top();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->kind(), Presentation::Kind::Alert);
        EXPECT_EQ(p->title(), "Xuất file chưa được");
        EXPECT_EQ(p->message(), "Máy này chưa có ứng dụng nào mở được tệp “bao-cao-thang-03-2026.pdf”.");
        EXPECT_EQ(p->actionTitles(), QStringList{"OK"});
        ASSERT_TRUE(answer("OK"));
        EXPECT_EQ(Presenter::shared().count(), 0);
    }
}

TEST_F(RevenueExportTest, ALongDateSheetTitleWrapsAboveTheWheelBetweenItsButtons)
{
    ASSERT_TRUE(ui_test::tapButton(revenue, "Báo cáo tổng"));
    ASSERT_TRUE(answer("1 tháng…"));
    BVDateSheetVC* sheet = dateSheet();
    ASSERT_NE(sheet, nullptr);
    ui_test::settle();
    auto* title = ui_test::named<QLabel>(sheet, "dateSheet.title");
    auto* cancel = ui_test::named<QWidget>(sheet, "dateSheet.cancel");
    auto* done = ui_test::named<QWidget>(sheet, "dateSheet.done");
    ASSERT_TRUE(title && cancel && done);
    EXPECT_EQ(title->text(), "Chọn tháng tổng hợp (chọn 1 ngày trong tháng)");
    auto rectIn = [&](QWidget* w) { return QRect(w->mapTo(sheet, QPoint(0, 0)), w->size()); };
    const QRect titleRect = rectIn(title);
    const QRect wheel = rectIn(sheet->picker());
    // At most two lines, all of them in the title's own room.
    const int needed = title->heightForWidth(title->width());
    EXPECT_LE(needed, 2 * title->fontMetrics().lineSpacing() + 2);
    EXPECT_GE(title->height(), needed);
    EXPECT_LE(titleRect.bottom(), wheel.top()) << "the title stays above the wheel";
    EXPECT_GT(titleRect.left(), rectIn(cancel).right()) << "and clear of Huỷ";
    EXPECT_LT(titleRect.right(), rectIn(done).left()) << "and of Xong";
    EXPECT_NEAR(titleRect.center().x(), sheet->width() / 2, 2) << "centred on the sheet";
    ui_test::saveScreen(nav.get(), "revenue-aggregate-month-sheet");
    ASSERT_TRUE(ui_test::tapButton(sheet, "Huỷ"));
}

} // namespace
