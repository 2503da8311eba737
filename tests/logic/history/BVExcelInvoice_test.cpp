/*
 * Checks the invoice workbook from stored JSON to the cells a spreadsheet reader sees. Most cases
 * pass an invoice through BVStore::recomputeInvoice, turn it into xlsx bytes, write them to a
 * file, test the archive with unzip and compare what openpyxl reads with a table of wanted rows.
 * Invoices that skip the recomputation show how stored or missing values are read as they stand.
 * One test looks at the package's shared strings directly, because a reader resolves them and
 * hides how they are stored. The totals depend on the store's rounding setting, which is set
 * before each test.
 */
#include "BVExcel.h"

#include "BVStore.h"
#include "InvoiceWorkbookFixture.h"
#include "ReaderChecks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace workbook;

class InvoiceWorkbookTest : public ReaderCheckTest {
  protected:
    // The base set-up comes first, then the settings' defaults, then the rounding switch. With
    // rounding on, a sum such as 6.749.953,7 becomes 6.750.000 and the total's label says so; with
    // another setting the wanted totals and labels below would no longer match.
    void SetUp() override
    {
        ReaderCheckTest::SetUp();
        BVStore::registerSettingsDefaults();
        BVStore::setRoundTotal(true);
    }

    static Json computed(Json invoice)
    {
        // The recomputation edits the invoice in place. Taking the parameter by value keeps that
        // edit away from the caller's copy.
        BVStore::recomputeInvoice(invoice);
        return invoice;
    }

    // Writes the invoice's workbook, checks its CRCs with unzip and reads it back with openpyxl.
    Json exportAndRead(const Json& invoice, const std::string& name)
    {
        const auto path = write(name, BVExcel::xlsxDataForInvoice(invoice));
        const ReaderVerdict unzip = unzipTest(path);
        // An EXPECT rather than an ASSERT: the fatal form returns without a value and does not
        // compile in a function that returns Json. A failed archive check is therefore reported
        // and the read still goes ahead.
        EXPECT_TRUE(unzip.ok) << unzip.output;
        return readWorkbook(path);
    }
};

TEST_F(InvoiceWorkbookTest, EveryRowShapeReadsBackCellByCell)
{
    const Json invoice = computed(everyShapeInvoice());
    // Fixes the figures the rows rest on before any cell is compared. The counted sections give
    // 4.596.000 + 812.620 + 91.000 + 1.250.000 + 333,7 = 6.749.953,7, which rounds to 6.750.000;
    // the 50.000 for weighing stays out of the sum.
    ASSERT_EQ(invoice["total"], 6750000.0);
    ASSERT_EQ(invoice["rounded"], true);

    // The amounts follow from one another, so a change in the fixture moves several rows. For
    // example 10,684 tonnes at 250.000 give 2.671.000, and the same tonnage sold at 1.500.000
    // gives revenue of 16.026.000; less the total of 6.750.000, that leaves a profit of 9.276.000.
    const std::vector<WantRow> rows = joined({
        headRows("15/03/2024 09:30", "PC-20240315-0930"),
        {
            {P("Mùn cưa"), P("Xưởng Bà Tư"), P("10,684 tấn"), P("250.000₫"), P("2.671.000₫"), P("Đã trả"),
             P("Chuyển khoản (CK)")},
            // An owed house shows no method, whatever its payment says.
            {P("Mùn cưa"), P("Bao Jumbo"), P("0 tấn"), P("1.000.000₫"), P("0₫"), P("Còn nợ"), none},
            {P("Mùn cưa"), P("Bao nhỏ"), P("120 bao"), P("15.000₫"), P("1.800.000₫"), P("Đã trả"),
             P("Tiền mặt")},
            {P("Mùn cưa"), P("Nhà Dầu"), P("10 bao"), P("12.500₫"), P("125.000₫"), P("Đã trả"),
             P("Chuyển khoản (CK)")},
            {B("Cộng Mùn cưa"), none, none, none, B("4.596.000₫")},
            {P("Công bốc"), P("Bốc xưởng"), P("10,684 tấn"), P("55.000₫"), P("587.620₫")},
            {P("Công bốc"), P("Công bốc"), P("150 bao"), P("1.500₫"), P("225.000₫")},
            {B("Cộng Công bốc"), none, none, none, B("812.620₫")},
            {P("Ăn uống"), P("Cơm trưa"), P("2"), P("45.500₫"), P("91.000₫")},
            {B("Cộng Ăn uống"), none, none, none, B("91.000₫")},
            {P("Xăng dầu"), P("Xăng dầu"), P("1,25"), P("1.000.000₫"), P("1.250.000₫")},
            {B("Cộng Xăng dầu"), none, none, none, B("1.250.000₫")},
            // 333.7 đồng shows in whole đồng.
            {P("Chi phí đường (luật)"), P("Phí bến"), P("1"), P("334₫"), P("334₫")},
            {B("Cộng Chi phí đường (luật)"), none, none, none, B("334₫")},
            {P("Cân"), P("Cân xe"), P("1"), P("50.000₫"), P("50.000₫")},
            {B("Cộng Cân"), none, none, none, B("50.000₫")},
            {P("Cân — Không tính vào tổng tiền")},
            {B("TỔNG TIỀN (đã làm tròn)"), none, none, none, B("6.750.000₫")},
            {B("Bằng chữ"), B("Sáu triệu bảy trăm năm mươi nghìn đồng chẵn")},
            {B("Trạng thái thanh toán"), P("ĐÃ TRẢ")},
            {B("Phương thức thanh toán"), P("Tiền mặt")},
            {B("Đã ghi — không tính vào hoá đơn"), none, none, none, B("50.000₫")},
            {B("Đơn giá bán"), P("Mỗi tấn"), none, B("1.500.000₫")},
            {B("Doanh thu"), none, none, none, B("16.026.000₫")},
            {B("Lãi"), none, none, none, B("9.276.000₫")},
            {B("Ghi chú"), P("Giao anh Sáu & <Bến Cát> \"gấp\" 'nhé'")},
        },
        kFooter,
    });
    expectInvoiceCells(exportAndRead(invoice, "every-shape.xlsx"), rows);
}

TEST_F(InvoiceWorkbookTest, PaymentSaleAndNoteVariants)
{
    // Starts from an invoice that holds just the time, which fixes the heading rows, and merges
    // the case's fields over it. A key present in both would take the value from extra.
    const auto invoiceWith = [](Json extra) {
        Json invoice = {{"ts", kTs}};
        invoice.update(extra);
        return invoice;
    };
    // In the first case 100 bags at 15.000 cost 1.500.000 and sell at 20.000 for 2.000.000,
    // leaving 500.000. Its total is already whole, so the label does not mention rounding. In the
    // malformed case the text "1500.4" still reads as a number and shows as 1.500₫, and "yes"
    // counts as rounded.
    const struct {
        const char* name;
        Json invoice;
        // False hands the invoice to the export as it stands; recomputing would replace the
        // malformed totals the last case is about.
        bool compute;
        std::vector<WantRow> tail; // from row 5 to the row before the footer
    } cases[] = {
        {"owed invoice with a sale by bags, total already whole",
         invoiceWith({{"sections",
                       {{"muncua", Json::array({{{"name", "Nhà Dầu"},
                                                 {"bagType", 1},
                                                 {"bags", 100},
                                                 {"priceT", 15},
                                                 {"priceUnit", 0},
                                                 {"payment", {{"status", "debt"}, {"method", nullptr}}}}})}}},
                      {"saleEnabled", true},
                      {"saleBasis", 1},
                      {"salePriceT", 20},
                      {"salePriceUnit", 0},
                      {"payment", {{"status", "debt"}, {"method", "cash"}}},
                      {"note", ""}}),
         true,
         {
             {P("Mùn cưa"), P("Nhà Dầu"), P("100 bao"), P("15.000₫"), P("1.500.000₫"), P("Còn nợ"), none},
             {B("Cộng Mùn cưa"), none, none, none, B("1.500.000₫")},
             {B("TỔNG TIỀN"), none, none, none, B("1.500.000₫")},
             {B("Bằng chữ"), B("Một triệu năm trăm nghìn đồng chẵn")},
             {B("Trạng thái thanh toán"), P("CÒN NỢ")},
             {B("Phương thức thanh toán"), none},
             {B("Đơn giá bán"), P("Mỗi bao"), none, B("20.000₫")},
             {B("Doanh thu"), none, none, none, B("2.000.000₫")},
             {B("Lãi"), none, none, none, B("500.000₫")},
         }},
        {"no cost rows; sale on without a basis; paid without a method; note not a text",
         invoiceWith(
             {{"saleEnabled", true}, {"salePriceT", 5}, {"payment", {{"status", "paid"}}}, {"note", 12}}),
         true,
         {
             {B("TỔNG TIỀN"), none, none, none, B("0₫")},
             {B("Bằng chữ"), B("Không đồng")},
             {B("Trạng thái thanh toán"), P("ĐÃ TRẢ")},
             {B("Phương thức thanh toán"), P("Chuyển khoản (CK)")},
         }},
        {"sale switched off; an excluded section; a blank but non-empty note",
         invoiceWith(
             {{"sections",
               {{"khac", Json::array({{{"note", ""}, {"qty", 1}, {"priceT", 2.5}, {"priceUnit", 0}}})}}},
              {"includeInTotal", {{"khac", false}}},
              {"saleEnabled", false},
              {"saleBasis", 0},
              {"salePriceT", 5},
              {"salePriceUnit", 3},
              {"note", "  "}}),
         true,
         {
             {P("Khác"), P("Khác"), P("1"), P("2.500₫"), P("2.500₫")},
             {B("Cộng Khác"), none, none, none, B("2.500₫")},
             {P("Khác — Không tính vào tổng tiền")},
             {B("TỔNG TIỀN"), none, none, none, B("0₫")},
             {B("Bằng chữ"), B("Không đồng")},
             {B("Trạng thái thanh toán"), P("ĐÃ TRẢ")},
             {B("Phương thức thanh toán"), P("Chuyển khoản (CK)")},
             {B("Đã ghi — không tính vào hoá đơn"), none, none, none, B("2.500₫")},
             {B("Ghi chú"), P("  ")},
         }},
        // Stored values of the wrong kind read as missing: the rows that are not objects are left
        // out, the missing subtotal and numbers read 0, the payment that is not an object is paid.
        {"malformed stored values, not computed",
         invoiceWith(
             {{"sections", {{"muncua", Json::array({5, "x"})}, {"congboc", Json::array({Json::object()})}}},
              {"subtotals", "none"},
              {"total", "1500.4"},
              {"rounded", "yes"},
              {"payment", "debt"},
              {"saleBasis", 0},
              {"salePriceT", "2"},
              {"saleEnabled", "no"}}),
         false,
         {
             {B("Cộng Mùn cưa"), none, none, none, B("0₫")},
             {P("Công bốc"), P("Công bốc"), P("0 tấn"), P("0₫"), P("0₫")},
             {B("Cộng Công bốc"), none, none, none, B("0₫")},
             {B("TỔNG TIỀN (đã làm tròn)"), none, none, none, B("1.500₫")},
             {B("Bằng chữ"), B("Một nghìn năm trăm đồng")},
             {B("Trạng thái thanh toán"), P("ĐÃ TRẢ")},
             {B("Phương thức thanh toán"), P("Chuyển khoản (CK)")},
         }},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        // Names the case in a failure message, since the cells of all cases are compared by the
        // same call.
        SCOPED_TRACE(c.name);
        const Json invoice = c.compute ? computed(c.invoice) : c.invoice;
        // The heading and footer are the same for each case because they share one time, so a case
        // lists just the rows between them.
        const std::vector<WantRow> rows =
            joined({headRows("15/03/2024 09:30", "PC-20240315-0930"), c.tail, kFooter});
        expectInvoiceCells(exportAndRead(invoice, "variant-" + std::to_string(i) + ".xlsx"), rows);
    }
}

// Saigon kept UTC+8 in 1970.
TEST_F(InvoiceWorkbookTest, MissingTimeReadsAsTheEpoch)
{
    // An invoice without a ts reads 0, which is 08:00 on 1 January 1970 at UTC+8, and the invoice
    // number is built from that same local time. The empty object is not recomputed, so the zero
    // total, the paid status and the bank transfer are what the export shows for absent fields.
    const std::vector<WantRow> rows = joined({
        headRows("01/01/1970 08:00", "PC-19700101-0800"),
        {
            {B("TỔNG TIỀN"), none, none, none, B("0₫")},
            {B("Bằng chữ"), B("Không đồng")},
            {B("Trạng thái thanh toán"), P("ĐÃ TRẢ")},
            {B("Phương thức thanh toán"), P("Chuyển khoản (CK)")},
        },
        kFooter,
    });
    expectInvoiceCells(exportAndRead(Json::object(), "empty.xlsx"), rows);
}

TEST_F(InvoiceWorkbookTest, SharedStringsStartWithTheTitleAndTheEmptyText)
{
    const XlsxPackage package = xlsxPackageParts(BVExcel::invoiceSheet(computed(everyShapeInvoice())));
    const std::string& sst = package.parts.at("xl/sharedStrings.xml");
    // Cells refer to shared strings by position, so the order matters: the title is entry 0 and
    // the empty text entry 1.
    const std::string start = "<si><t xml:space=\"preserve\">Hoá đơn công việc — app Kavoli</t></si>"
                              "<si><t xml:space=\"preserve\"></t></si>";
    // The leading quote and bracket are the end of the opening tag before the list, so a match
    // proves that no entry comes ahead of these two.
    EXPECT_NE(sst.find("\">" + start), std::string::npos) << sst.substr(0, 400);
    // The section title of four cost rows and the repeated amounts are one string each.
    const auto occurrences = [&](const std::string& text) {
        std::size_t n = 0;
        for (auto at = sst.find(text); at != std::string::npos; at = sst.find(text, at + 1))
            ++n;
        return n;
    };
    // The angle brackets make the search match a whole entry: the subtotal label that ends in the
    // same words is a different string and is not counted.
    EXPECT_EQ(occurrences(">Mùn cưa<"), 1u);
    // This amount stands in four cells, two plain and two bold. The style belongs to the cell, so
    // all four can share one text.
    EXPECT_EQ(occurrences(">50.000₫<"), 1u);
    EXPECT_EQ(occurrences(">Giao anh Sáu &amp; &lt;Bến Cát&gt; &quot;gấp&quot; 'nhé'<"), 1u);
}

TEST_F(InvoiceWorkbookTest, NoteAndNamesWithControlCharactersStillOpen)
{
    Json invoice = everyShapeInvoice();
    // The length 15 counts bytes, not letters: ú and ó take two each. The appended byte C3 opens a
    // two-byte UTF-8 sequence that the bracket does not complete, so it is malformed text rather
    // than a control character.
    invoice["note"] = std::string("Ghi\x01 chú\x1B\tcó\x0B", 15) + "\xC3(";
    invoice["sections"]["muncua"][0]["name"] = std::string("Xưởng\x07 A\nB");
    invoice = computed(invoice);

    const Json read = exportAndRead(invoice, "control.xlsx");
    // Stops on a reader error, because the lookups below need the cells to be there.
    ASSERT_FALSE(read.contains("error")) << read.value("error", "");
    // The control characters 01, 1B and 0B vanish, the tab stays, and the broken byte becomes the
    // replacement character while the bracket after it survives. Row 30 is the note's place in
    // this invoice; adding a row to the fixture shifts it.
    EXPECT_EQ(read["cells"]["B30"]["value"], "Ghi chú\tcó\uFFFD(");
    EXPECT_EQ(read["cells"]["A30"]["value"], "Ghi chú");
    EXPECT_EQ(read["cells"]["B5"]["value"], "Xưởng A\nB");
}

} // namespace
