// The report workbook: its rows for each set of flags, read back by openpyxl after unzip checked
// the archive, and the parts where the shared package meets the report's six columns.
#include "BVExcel.h"

#include "ReaderChecks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One expected cell: a text (shared string) or a number, with its style; an empty text is a cell
// that is not written.
struct Want {
    // For a number this stays empty, so emptiness alone does not mean that the cell is absent;
    // isNumber has to be looked at too.
    std::string text;
    int style = kXlsxStylePlain;
    bool isNumber = false;
    double number = 0;
};
// A text cell in the plain style. P("") equals a gap, which lets head take an empty period without
// a special case.
Want P(std::string t)
{
    return {std::move(t)};
}
Want B(std::string t)
{
    return {std::move(t), kXlsxStyleBold};
}
// A wanted number in the plain style. The flag, not the value, marks it as written, so N(0) still
// demands a cell holding 0.
Want N(double value)
{
    return {"", kXlsxStylePlain, true, value};
}
// A gap that keeps the cells after it in their columns: in {B("Tổng thu"), _, _, B("0₫")} the
// amount is wanted in column D, with B and C unwritten.
const Want _{};
using WantRow = std::vector<Want>;
// A row without cells. It still takes up a row number, so the rows after it stay in place.
const WantRow kBlank{};

// Puts the blocks one after another in the order given. A row's index in the result plus one is
// its row number in the sheet, so leaving out or adding a row in one block moves the wanted place
// of all that follow.
std::vector<WantRow> joined(std::vector<std::vector<WantRow>> parts)
{
    std::vector<WantRow> rows;
    for (auto& part : parts)
        rows.insert(rows.end(), part.begin(), part.end());
    return rows;
}

// One heading row, wrapped as a block so that it can be handed straight to joined. The first
// column's heading is a parameter because receipts are listed by date and time, and the breakdowns
// by month.
const std::vector<WantRow> kTableHeadings(const std::string& first)
{
    return {{B(first), B("Số tấn"), B("Giá bán / tấn (đ)"), B("Doanh thu (đ)"), B("Chi (đ)"), B("Lãi (đ)")}};
}

// The three rows that open the sheet: title, period and a blank one, so the block after them
// starts at row 4. The title is the one cell wanted in the title style.
std::vector<WantRow> head(const std::string& title, const std::string& period)
{
    return {{{title, kXlsxStyleTitle}}, {B("Kỳ báo cáo"), P(period)}, kBlank};
}

// Its last row holds text, which makes the sheet's last used row equal to the number of wanted
// rows.
const std::vector<WantRow> kFooter = {kBlank, {P("Được tạo bằng app Kavoli")}};

class ReportWorkbookTest : public ReaderCheckTest {
  protected:
    // Writes the report's workbook, checks its CRCs with unzip, reads it back with openpyxl and
    // compares every cell: written cells with their value, kind and style, nothing else written,
    // and the six columns' widths.
    void expectCells(const Json& report, const std::vector<WantRow>& rows)
    {
        const auto path = write("report.xlsx", BVExcel::xlsxDataForMonthReport(report));
        const ReaderVerdict unzip = unzipTest(path);
        // Does not stop the helper, so the cells are still compared and a report can show both
        // what unzip said and what the reader found.
        EXPECT_TRUE(unzip.ok) << unzip.output;
        const Json read = readWorkbook(path);
        // A fatal check returns from this helper alone; the calling test carries on with its next
        // statement. It must stand before the lookups, which rely on the reader's result being
        // complete.
        ASSERT_FALSE(read.contains("error")) << read.value("error", "");
        EXPECT_EQ(read["sheets"], Json::array({"BaoCao"}));
        EXPECT_EQ(read["widths"], (Json{{"A", 22}, {"B", 16}, {"C", 20}, {"D", 20}, {"E", 20}, {"F", 20}}));
        EXPECT_EQ(read["maxRow"], rows.size());
        // Counts the cells that should exist, for the comparison with the reader's total after the
        // loops.
        std::size_t written = 0;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            for (std::size_t c = 0; c < rows[r].size(); ++c) {
                const Want& want = rows[r][c];
                // Gaps are skipped here rather than checked one by one; a cell written where a gap
                // is wanted shows up in the final count instead.
                if (want.text.empty() && !want.isNumber) continue;
                ++written;
                // Turns zero-based indexes into a cell name: r = 14 and c = 1 give B15. A single
                // letter is enough for the six columns.
                const std::string ref = std::string(1, static_cast<char>('A' + c)) + std::to_string(r + 1);
                // Reports an absent cell once, with what was wanted, and moves on, so the checks
                // below do not look up a key that is not there.
                if (!read["cells"].contains(ref)) {
                    ADD_FAILURE() << ref << " missing, wanted " << (want.isNumber ? "a number" : want.text);
                    continue;
                }
                const Json& got = read["cells"][ref];
                if (want.isNumber) {
                    // The kind is checked as well as the value, because a tonnage written as text
                    // could look the same on screen but could not be summed.
                    EXPECT_EQ(got["type"], "n") << ref;
                    EXPECT_DOUBLE_EQ(got["value"].get<double>(), want.number) << ref;
                } else {
                    EXPECT_EQ(got["type"], "s") << ref;
                    EXPECT_EQ(got["value"], want.text) << ref;
                }
                // Bold and title cells are both wanted in bold; the size on the next line tells
                // them apart, 16 for the title and 14 for the rest.
                EXPECT_EQ(got["bold"], want.style != kXlsxStylePlain) << ref;
                EXPECT_EQ(got["size"], want.style == kXlsxStyleTitle ? 16 : 14) << ref;
            }
        }
        // Catches cells beyond the wanted ones, which the loops do not see. The dump lists what
        // was read, so the stray cell can be found.
        EXPECT_EQ(read["cells"].size(), written) << read["cells"].dump();
    }
};

// A report whose totals agree: 1.234.567 less 2.000.000 is -765.433, and the excluded costs of
// 300.000 and 50.000 add up to 350.000. The second receipt has no price, revenue, cost or profit,
// to show that absent amounts read as 0. No display flag is set; tests change their own copy.
Json sampleReport()
{
    return Json{{"title", "BÁO CÁO TỔNG THU – LÃI"},
                {"period", "Tháng 03/2025"},
                {"fileBase", "bao-cao"},
                {"totalRevenue", 1234567.0},
                {"totalChi", 2000000.0},
                {"totalProfit", -765433.0},
                {"totalExcluded", 350000.0},
                {"revenueRows", Json::array({Json{{"dateStr", "20/03/2025 08:30"},
                                                  {"tons", 12.3456},
                                                  {"price", 100000.0},
                                                  {"revenue", 1234567.0},
                                                  {"chi", 2000000.0},
                                                  {"profit", -765433.0}},
                                             Json{{"dateStr", "02/03/2025 07:00"}, {"tons", 0.0}}})},
                {"excludedBySection", Json::array({Json{{"sectionTitle", "Cân & <Xe>"}, {"amount", 300000.0}},
                                                   Json{{"sectionTitle", "Khác"}, {"amount", 50000.0}}})},
                {"excludedRows", Json::array({Json{{"dayStr", "20/03/2025"},
                                                   {"invoiceNumber", "PC-20250320-0700"},
                                                   {"sectionTitle", "Cân & <Xe>"},
                                                   {"amount", 300000.0}},
                                              Json{{"dayStr", "21/03/2025"},
                                                   {"invoiceNumber", ""},
                                                   {"sectionTitle", "Khác"},
                                                   {"amount", 50000.0}}})}};
}

// The rows wanted for the sample's excludedBySection. They are shared because this block appears
// with and without the receipt details; a test that changes those entries needs rows of its own.
const std::vector<WantRow> kSampleBySection = {
    {B("CHI NGOÀI THEO MỤC CHI")},
    {B("Mục chi"), B("Số tiền (đ)")},
    {P("Cân & <Xe>"), P("300.000₫")},
    {P("Khác"), P("50.000₫")},
};

TEST_F(ReportWorkbookTest, WithoutFlagsSummaryReceiptsAndExcludedCostsInOrder)
{
    // In the summary each amount stands under the matching column of the receipt table: revenue in
    // D, costs in E, profit in F. The tonnage 12.3456 is wanted as the number 12.35. The last
    // excluded cost has an empty invoice number, so its column B stays unwritten while the later
    // columns keep their places.
    expectCells(sampleReport(),
                joined({head("BÁO CÁO TỔNG THU – LÃI", "Tháng 03/2025"),
                        {
                            {B("TỔNG KẾT")},
                            {B("Tổng thu"), _, _, B("1.234.567₫")},
                            {B("Bằng chữ"), B(BVAmountWordsStr(1234567))},
                            {B("Tổng chi (đã tính)"), _, _, _, B("2.000.000₫")},
                            {B("Bằng chữ"), B(BVAmountWordsStr(2000000))},
                            {B("Tổng lãi"), _, _, _, _, B("-765.433₫")},
                            {B("Bằng chữ"), B(BVAmountWordsStr(-765433))},
                            {B("Tổng chi ngoài (không tính vào lãi)"), _, _, _, B("350.000₫")},
                            kBlank,
                            {B("CHI TIẾT PHIẾU THU")},
                        },
                        kTableHeadings("Ngày giờ"),
                        {
                            // Tonnages are numbers with two decimals; money is always a text.
                            {P("20/03/2025 08:30"), N(12.35), P("100.000₫"), P("1.234.567₫"), P("2.000.000₫"),
                             P("-765.433₫")},
                            {P("02/03/2025 07:00"), N(0), P("0₫"), P("0₫"), P("0₫"), P("0₫")},
                            kBlank,
                        },
                        kSampleBySection,
                        {
                            kBlank,
                            {B("CHI NGOÀI CHI TIẾT (mỗi khoản một dòng)")},
                            {B("Ngày"), B("Số phiếu"), B("Mục chi"), B("Số tiền (đ)")},
                            {P("20/03/2025"), P("PC-20250320-0700"), P("Cân & <Xe>"), P("300.000₫")},
                            {P("21/03/2025"), _, P("Khác"), P("50.000₫")},
                        },
                        kFooter}));
    // The wanted words above come from BVAmountWordsStr itself, so they would agree with a wrong
    // sign. This line holds the negative amount against a fixed text.
    EXPECT_TRUE(BVAmountWordsStr(-765433).starts_with("Âm"));
}

TEST_F(ReportWorkbookTest, MonthlyWithoutReceiptsEndsWithTheClosingSummary)
{
    Json report = sampleReport();
    // The flags come in two forms, a boolean here and a number on the next line, and 0 has to read
    // as off.
    report["showMonthlyBreakdown"] = true;
    report["showYearlyBreakdown"] = 0;
    // Switching the details off takes away the opening summary, the receipt table and the itemised
    // excluded costs. The excluded costs by section remain, and a closing summary follows them.
    report["showReceiptDetail"] = false;
    // The second month has a tonnage but no amounts, so its three money cells are wanted as 0₫
    // rather than left out.
    report["monthlyBreakdown"] = Json::array({Json{{"monthLabel", "Tháng 02/2025"},
                                                   {"tons", 3.333},
                                                   {"totalRevenue", 1000.0},
                                                   {"totalChi", 400.0},
                                                   {"totalProfit", 600.0}},
                                              Json{{"monthLabel", "Tháng 03/2025"}, {"tons", 12.0}}});
    // The price column stays empty in month rows. The closing amounts all stand in column D,
    // unlike the opening summary, which spreads them over D to F. The last one takes the excluded
    // costs off the profit: -765.433 - 350.000 = -1.115.433.
    expectCells(report, joined({head("BÁO CÁO TỔNG THU – LÃI", "Tháng 03/2025"),
                                {{B("Chi tiết theo tháng")}},
                                kTableHeadings("Tháng"),
                                {
                                    {P("Tháng 02/2025"), N(3.33), _, P("1.000₫"), P("400₫"), P("600₫")},
                                    {P("Tháng 03/2025"), N(12), _, P("0₫"), P("0₫"), P("0₫")},
                                    kBlank,
                                },
                                kSampleBySection,
                                {
                                    kBlank,
                                    {B("TỔNG KẾT LẠI")},
                                    {B("Tổng thu"), _, _, B("1.234.567₫")},
                                    {B("Tổng chi (đã tính)"), _, _, B("2.000.000₫")},
                                    {B("Tổng lãi"), _, _, B("-765.433₫")},
                                    {B("Chưa tính (ngoài hoá đơn)"), _, _, B("350.000₫")},
                                    {B("Tổng lãi thực"), _, _, B("-1.115.433₫")},
                                },
                                kFooter}));
}

TEST_F(ReportWorkbookTest, YearlyListsEachYearWithItsMonthsAndThreeClosingRows)
{
    Json report = sampleReport();
    report["showMonthlyBreakdown"] = false;
    // The number 1 has to switch the yearly breakdown on just as true would.
    report["showYearlyBreakdown"] = 1;
    report["showReceiptDetail"] = 0;
    report["excludedBySection"] = Json::array();
    // The first year's excluded costs exceed its profit, so its real profit turns negative: 4.000
    // - 4.500 = -500. The second year lacks months, costs and excluded costs, which tests a year
    // with no month rows and amounts that read as 0.
    report["yearlyBreakdown"] = Json::array(
        {Json{{"yearLabel", "Năm 2024"},
              {"tons", 5.0},
              {"totalRevenue", 5000.0},
              {"totalChi", 1000.0},
              {"totalProfit", 4000.0},
              {"totalExcluded", 4500.0},
              {"months", Json::array({Json{{"monthLabel", "Tháng 12"},
                                           {"tons", 5.0},
                                           {"totalRevenue", 5000.0},
                                           {"totalChi", 1000.0},
                                           {"totalProfit", 4000.0}}})}},
         Json{{"yearLabel", "Năm 2025"}, {"tons", 1.0}, {"totalRevenue", 10.0}, {"totalProfit", 10.0}}});
    // A year without months still gets its heading row, the table headings and its three closing
    // rows, and the next year follows with no blank row between. Within those rows the excluded
    // costs stand in column E and the real profit in F.
    expectCells(report, joined({head("BÁO CÁO TỔNG THU – LÃI", "Tháng 03/2025"),
                                {{B("Chi tiết theo năm")}, {B("Năm 2024")}},
                                kTableHeadings("Tháng"),
                                {
                                    {P("Tháng 12"), N(5), _, P("5.000₫"), P("1.000₫"), P("4.000₫")},
                                    {B("Tổng kết Năm 2024"), N(5), _, P("5.000₫"), P("1.000₫"), P("4.000₫")},
                                    {B("Chưa tính Năm 2024"), _, _, _, P("4.500₫")},
                                    {B("Tổng lãi thực Năm 2024"), _, _, _, _, P("-500₫")},
                                    {B("Năm 2025")},
                                },
                                kTableHeadings("Tháng"),
                                {
                                    {B("Tổng kết Năm 2025"), N(1), _, P("10₫"), P("0₫"), P("10₫")},
                                    {B("Chưa tính Năm 2025"), _, _, _, P("0₫")},
                                    {B("Tổng lãi thực Năm 2025"), _, _, _, _, P("10₫")},
                                    kBlank,
                                    // The block of costs by section keeps its headings when empty.
                                    {B("CHI NGOÀI THEO MỤC CHI")},
                                    {B("Mục chi"), B("Số tiền (đ)")},
                                    kBlank,
                                    {B("TỔNG KẾT LẠI")},
                                    {B("Tổng thu"), _, _, B("1.234.567₫")},
                                    {B("Tổng chi (đã tính)"), _, _, B("2.000.000₫")},
                                    {B("Tổng lãi"), _, _, B("-765.433₫")},
                                    {B("Chưa tính (ngoài hoá đơn)"), _, _, B("350.000₫")},
                                    {B("Tổng lãi thực"), _, _, B("-1.115.433₫")},
                                },
                                kFooter}));
}

TEST_F(ReportWorkbookTest, AnEmptyReportKeepsEveryHeadingWithZeros)
{
    // With no flags stored, the layout is the one with receipt details, so an absent
    // showReceiptDetail counts as on. The title falls back to a standard text, the absent period
    // leaves B2 unwritten, and the absent totals show as 0₫ with their words. Both tables and both
    // cost blocks keep their headings though no rows follow.
    expectCells(Json::object(), joined({head("BÁO CÁO THU – LÃI", ""),
                                        {
                                            {B("TỔNG KẾT")}, // row 4
                                            {B("Tổng thu"), _, _, B("0₫")},
                                            {B("Bằng chữ"), B("Không đồng")},
                                            {B("Tổng chi (đã tính)"), _, _, _, B("0₫")},
                                            {B("Bằng chữ"), B("Không đồng")},
                                            {B("Tổng lãi"), _, _, _, _, B("0₫")},
                                            {B("Bằng chữ"), B("Không đồng")},
                                            {B("Tổng chi ngoài (không tính vào lãi)"), _, _, _, B("0₫")},
                                            kBlank,
                                            {B("CHI TIẾT PHIẾU THU")},
                                        },
                                        kTableHeadings("Ngày giờ"),
                                        {
                                            kBlank,
                                            {B("CHI NGOÀI THEO MỤC CHI")},
                                            {B("Mục chi"), B("Số tiền (đ)")},
                                            kBlank,
                                            {B("CHI NGOÀI CHI TIẾT (mỗi khoản một dòng)")},
                                            {B("Ngày"), B("Số phiếu"), B("Mục chi"), B("Số tiền (đ)")},
                                        },
                                        kFooter}));
}

// Needs no file or outside reader, so it is a plain TEST: it looks at the XML parts before they
// are packed, where escaping and string order can still be seen.
TEST(ReportWorkbookParts, SixCellRowsPutTheBlankTextSecondAndEscapeOrDropWhatXmlCannotHold)
{
    Json report = sampleReport();
    // Characters 01 and 0B are not allowed in XML 1.0 and have to disappear, while the tab is
    // allowed and has to stay.
    report["excludedBySection"][1]["sectionTitle"] = "Khác\x01\x0b tab\there";
    const XlsxPackage package = xlsxPackageParts(BVExcel::monthReportSheet(report));
    const std::string& strings = package.parts.at("xl/sharedStrings.xml");
    // The three entries are matched as one run: title, empty text, then the label of row 2.
    // Nothing may slip in between, since cells find their text by its position in this list.
    EXPECT_NE(strings.find("<si><t xml:space=\"preserve\">BÁO CÁO TỔNG THU – LÃI</t></si>"
                           "<si><t xml:space=\"preserve\"></t></si>"
                           "<si><t xml:space=\"preserve\">Kỳ báo cáo</t></si>"),
              std::string::npos)
        << strings;
    EXPECT_NE(strings.find("Cân &amp; &lt;Xe&gt;"), std::string::npos);
    EXPECT_NE(strings.find("<t xml:space=\"preserve\">Khác tab\there</t>"), std::string::npos) << strings;

    const std::string& sheet = package.parts.at("xl/worksheets/sheet1.xml");
    EXPECT_NE(
        sheet.find("<cols><col min=\"1\" max=\"1\" width=\"22\"/><col min=\"2\" max=\"2\" width=\"16\"/>"
                   "<col min=\"3\" max=\"3\" width=\"20\"/>"),
        std::string::npos);
    // A blank row is still written as an element with its number but no cells.
    EXPECT_NE(sheet.find("<row r=\"3\"></row>"), std::string::npos);
    // B15 is the tonnage of the first receipt: three opening rows, eight of summary, a blank, the
    // section title and the headings come before it. Without a type attribute the value counts as
    // a number and not as a string index.
    EXPECT_NE(sheet.find("<c r=\"B15\" s=\"0\"><v>12.35</v></c>"), std::string::npos);
    EXPECT_NE(
        package.parts.at("xl/workbook.xml").find("<sheet name=\"BaoCao\" sheetId=\"1\" r:id=\"rId1\"/>"),
        std::string::npos);
    // Pins the length alone, so an intended change to the styles that alters their size has to
    // change this number too.
    EXPECT_EQ(package.parts.at("xl/styles.xml").size(), 904u);
}

} // namespace
