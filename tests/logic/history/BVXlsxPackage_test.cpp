/*
 * Checks the spreadsheet writer at two levels. The first tests compare the XML text of the
 * package's parts with exact expected strings, so numbering, style indexes and escaping are pinned
 * to the character. The later ones write the packed bytes to a file, test the archive with unzip
 * and read the workbook back, which shows that the parts also work together. Both levels start
 * from the same kind of sheet: a name, column letters, column widths and rows of cells.
 */
#include "BVXlsxPackage.h"

#include "ReaderChecks.h"
#include "bv_zip.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

namespace {

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const std::string kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// The order is kept apart from the lookup by part name, and the archive's entries must follow it
// too, as the report test checks.
const std::vector<std::string> kPartOrder = {
    "[Content_Types].xml",      "_rels/.rels",          "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
    "xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/styles.xml"};

// Seven letters go with seven widths; the letters also set how many cells of a row are written.
XlsxSheet invoiceShapedSheet(std::vector<XlsxRow> rows)
{
    return {"HoaDon", "ABCDEFG", {24, 30, 16, 18, 20, 16, 20}, std::move(rows)};
}

TEST(XlsxPackage, FixedPartsInOrder)
{
    // No rows are needed, because these parts are checked for a sheet with no cells: zero strings
    // and empty sheet data.
    const XlsxPackage package = xlsxPackageParts(invoiceShapedSheet({}));
    EXPECT_EQ(package.order, kPartOrder);
    ASSERT_EQ(package.parts.size(), kPartOrder.size());

    const struct {
        std::string part;
        std::string text;
    } cases[] = {
        {"[Content_Types].xml",
         kDecl + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                 "<Default Extension=\"rels\" "
                 "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                 "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                 "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
                 "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                 "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/"
                 "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
                 "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/"
                 "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
                 "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/"
                 "vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
                 "</Types>"},
        {"_rels/.rels",
         kDecl +
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId1\" Type=\"" +
             kRel + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml",
         kDecl + "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kRel +
             "\"><sheets><sheet name=\"HoaDon\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         kDecl +
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId1\" Type=\"" +
             kRel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" +
             kRel + "/sharedStrings\" Target=\"sharedStrings.xml\"/><Relationship Id=\"rId3\" Type=\"" +
             kRel + "/styles\" Target=\"styles.xml\"/></Relationships>"},
        // An empty sheet still lists its columns.
        {"xl/worksheets/sheet1.xml",
         kDecl + "<worksheet xmlns=\"" + kMain +
             "\"><cols><col min=\"1\" max=\"1\" width=\"24\"/><col min=\"2\" max=\"2\" width=\"30\"/>"
             "<col min=\"3\" max=\"3\" width=\"16\"/><col min=\"4\" max=\"4\" width=\"18\"/>"
             "<col min=\"5\" max=\"5\" width=\"20\"/><col min=\"6\" max=\"6\" width=\"16\"/>"
             "<col min=\"7\" max=\"7\" width=\"20\"/></cols><sheetData></sheetData></worksheet>"},
        {"xl/sharedStrings.xml", kDecl + "<sst xmlns=\"" + kMain + "\" count=\"0\" uniqueCount=\"0\"></sst>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(package.parts.at(c.part), c.text) << c.part;

    const std::string& styles = package.parts.at("xl/styles.xml");
    // The exact length pins the style part without repeating it here, so an intended change to the
    // styles needs a new number. What the styles look like is checked through the reader, as bold
    // and font size.
    EXPECT_EQ(styles.size(), 904u);
    // A reverse search limited to position 0 is a starts-with test.
    EXPECT_EQ(styles.rfind(kDecl + "<styleSheet xmlns=\"" + kMain + "\">", 0), 0u);
}

TEST(XlsxPackage, SharedStringsInFirstSeenOrderAndCellsByKind)
{
    // Covers sharing of texts: the same text in plain and bold, two amounts that round to the same
    // money text, and a row made only of blanks.
    const XlsxSheet sheet = invoiceShapedSheet({
        {XlsxCell::text("Tiêu đề", kXlsxStyleTitle), XlsxCell::blank(), XlsxCell::blank()},
        {XlsxCell::text("Mùn cưa"), XlsxCell::text("Nhà A & <B>"), XlsxCell::money(1234567),
         XlsxCell::money(1234567.4, kXlsxStyleBold)},
        {XlsxCell::blank(), XlsxCell::blank()},
        {XlsxCell::text("Mùn cưa"), XlsxCell::number(12.3456), XlsxCell::number(0, kXlsxStyleBold),
         XlsxCell::money(-1500), XlsxCell::text("Nhà A & <B>", kXlsxStyleBold)},
        // Cells past the last column letter are neither written nor collected.
        {XlsxCell::blank(), XlsxCell::blank(), XlsxCell::blank(), XlsxCell::blank(), XlsxCell::blank(),
         XlsxCell::blank(), XlsxCell::text("G"), XlsxCell::text("past G")},
    });
    const XlsxPackage package = xlsxPackageParts(sheet);

    // Indexes run from 0 in order of first sight, row by row. The blank after the title puts the
    // empty text at index 1, so "Mùn cưa" gets 2. Both 1234567 and 1234567.4 become "1.234.567₫"
    // and share index 4.
    EXPECT_EQ(package.parts.at("xl/sharedStrings.xml"),
              kDecl + "<sst xmlns=\"" + kMain +
                  "\" count=\"7\" uniqueCount=\"7\">"
                  "<si><t xml:space=\"preserve\">Tiêu đề</t></si>"
                  "<si><t xml:space=\"preserve\"></t></si>"
                  "<si><t xml:space=\"preserve\">Mùn cưa</t></si>"
                  "<si><t xml:space=\"preserve\">Nhà A &amp; &lt;B&gt;</t></si>"
                  "<si><t xml:space=\"preserve\">1.234.567₫</t></si>"
                  "<si><t xml:space=\"preserve\">-1.500₫</t></si>"
                  "<si><t xml:space=\"preserve\">G</t></si>"
                  "</sst>");

    const std::string& xml = package.parts.at("xl/worksheets/sheet1.xml");
    // Cuts off the column list before the data, which the fixed-parts test already compares.
    const std::string data = xml.substr(xml.find("<sheetData>"));
    // Blank cells are left out, but their row stays, so row 3 is an empty element and later rows
    // keep their numbers. Money is written as shared text and plain numbers as a bare value
    // without a type. Style sits on the cell, not the string: B2 and E4 both point to string 3,
    // with styles 0 and 1.
    EXPECT_EQ(data,
              "<sheetData>"
              "<row r=\"1\"><c r=\"A1\" s=\"2\" t=\"s\"><v>0</v></c></row>"
              "<row r=\"2\"><c r=\"A2\" s=\"0\" t=\"s\"><v>2</v></c><c r=\"B2\" s=\"0\" t=\"s\"><v>3</v></c>"
              "<c r=\"C2\" s=\"0\" t=\"s\"><v>4</v></c><c r=\"D2\" s=\"1\" t=\"s\"><v>4</v></c></row>"
              "<row r=\"3\"></row>"
              "<row r=\"4\"><c r=\"A4\" s=\"0\" t=\"s\"><v>2</v></c><c r=\"B4\" s=\"0\"><v>12.35</v></c>"
              "<c r=\"C4\" s=\"1\"><v>0.00</v></c><c r=\"D4\" s=\"0\" t=\"s\"><v>5</v></c>"
              "<c r=\"E4\" s=\"1\" t=\"s\"><v>3</v></c></row>"
              "<row r=\"5\"><c r=\"G5\" s=\"0\" t=\"s\"><v>6</v></c></row>"
              "</sheetData></worksheet>");
}

TEST(XlsxPackage, NumberCellsTwoDecimalsInTheCLocale)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        std::string written;
    } cases[] = {
        {12.3456, "12.35"},     {0, "0.00"},         {2.5, "2.50"},
        {-3.456, "-3.46"},      {1e6, "1000000.00"}, {0.004, "0.00"},
        {std::nan(""), "0.00"}, {inf, "0.00"},       {-inf, "0.00"}, // "nan" or "inf" would break the cell
    };
    // A comma-decimal process locale (the app's screens set one) must not reach the sheet.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // The earlier locale was copied into a string first, because a later setlocale call may
    // overwrite the text it returned.
    const bool vietnamese = std::setlocale(LC_ALL, "vi_VN.UTF-8") != nullptr;
    // A non-fatal check on purpose of order: a fatal one would leave the test before the old
    // locale is put back.
    EXPECT_TRUE(vietnamese) << "locales-all should provide vi_VN.UTF-8";
    // The width 8.5 is here because widths are printed as decimals too and must keep their point.
    XlsxSheet sheet{"BaoCao", "ABCDEF", {22, 16, 20, 20, 20, 8.5}, {}};
    // The blank in column A is not written, so each value stands alone in its row as cell B.
    for (const auto& c : cases)
        sheet.rows.push_back({XlsxCell::blank(), XlsxCell::number(c.value)});
    // The package has to be built while the comma locale is active; after the next line the test
    // would prove nothing about it.
    const XlsxPackage package = xlsxPackageParts(sheet);
    std::setlocale(LC_ALL, previous.c_str());

    const std::string& xml = package.parts.at("xl/worksheets/sheet1.xml");
    EXPECT_NE(xml.find("<col min=\"6\" max=\"6\" width=\"8.5\"/>"), std::string::npos);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Rows count from 1, so case 0 is in B1.
        const std::string r = std::to_string(i + 1);
        EXPECT_NE(xml.find("<row r=\"" + r + "\"><c r=\"B" + r + "\" s=\"0\"><v>" + cases[i].written +
                           "</v></c></row>"),
                  std::string::npos)
            << cases[i].value;
    }
}

// The cells that openpyxl should read back: value, bold, font size.
struct ExpectedCell {
    std::string ref;
    // Held as Json so that a number and a text of the same look stay different: 12.35 must come
    // back as a number, "0₫" as a text.
    Json value;
    bool bold;
    double size;
};

// Compares a read workbook with the full list of expected cells. It returns void because fatal
// checks need that, and such a check leaves only this helper; the calling test carries on.
void expectWorkbook(const Json& read, const std::string& sheetName, const std::vector<ExpectedCell>& cells,
                    const Json& widths)
{
    ASSERT_FALSE(read.contains("error")) << read.value("error", "");
    EXPECT_EQ(read["sheets"], Json::array({sheetName}));
    EXPECT_EQ(read["widths"], widths);
    // Equal counts together with the lookups below mean that no unexpected cell can slip in.
    EXPECT_EQ(read["cells"].size(), cells.size()) << read["cells"].dump();
    for (const ExpectedCell& e : cells) {
        // Makes sure the key is there before the constant object is indexed with it.
        ASSERT_TRUE(read["cells"].contains(e.ref)) << e.ref;
        const Json& got = read["cells"][e.ref];
        EXPECT_EQ(got["value"], e.value) << e.ref;
        EXPECT_EQ(got["bold"], e.bold) << e.ref;
        EXPECT_EQ(got["size"], e.size) << e.ref;
        EXPECT_EQ(got["type"], e.value.is_number() ? "n" : "s") << e.ref;
    }
}

TEST_F(ReaderCheckTest, ReportShapedSheetOpensInRealReaders)
{
    // The third row has no cells at all and C5 is blank; neither may shift what follows, so the
    // next heading is still read at A4.
    const XlsxSheet sheet{
        "BaoCao",
        "ABCDEF",
        {22, 16, 20, 20, 20, 20},
        {
            {XlsxCell::text("BÁO CÁO THU – LÃI", kXlsxStyleTitle)},
            {XlsxCell::text("Kỳ báo cáo", kXlsxStyleBold), XlsxCell::text("03/2025")},
            {},
            {XlsxCell::text("Tháng", kXlsxStyleBold), XlsxCell::text("Số tấn", kXlsxStyleBold)},
            {XlsxCell::text("03/2025"), XlsxCell::number(12.3456), XlsxCell::blank(),
             XlsxCell::money(1234567), XlsxCell::money(-2500.5), XlsxCell::money(0, kXlsxStyleBold)},
            {XlsxCell::text("Sửa chữa & <khác> \"x\" 'y'"), XlsxCell::number(0)},
        }};
    const auto path = write("BaoCao.xlsx", xlsxPackageData(sheet));

    const ReaderVerdict unzip = unzipTest(path);
    EXPECT_TRUE(unzip.ok) << unzip.output;
    const std::vector<UnzipEntry> listing = unzipListing(path);
    // Fatal, since the loop uses the same index for both lists.
    ASSERT_EQ(listing.size(), kPartOrder.size());
    for (std::size_t i = 0; i < listing.size(); ++i) {
        EXPECT_EQ(listing[i].name, kPartOrder[i]);
        // Entries are stored uncompressed.
        EXPECT_EQ(listing[i].method, "Stored");
    }

    const Json read = readWorkbook(path);
    // The amount -2500.5 reads back as "-2.501₫", the half rounded away from zero. Plain and bold
    // cells are 14 points, the title 16.
    expectWorkbook(read, "BaoCao",
                   {
                       {"A1", "BÁO CÁO THU – LÃI", true, 16},
                       {"A2", "Kỳ báo cáo", true, 14},
                       {"B2", "03/2025", false, 14},
                       {"A4", "Tháng", true, 14},
                       {"B4", "Số tấn", true, 14},
                       {"A5", "03/2025", false, 14},
                       {"B5", 12.35, false, 14},
                       {"D5", "1.234.567₫", false, 14},
                       {"E5", "-2.501₫", false, 14},
                       {"F5", "0₫", true, 14},
                       {"A6", "Sửa chữa & <khác> \"x\" 'y'", false, 14},
                       {"B6", 0, false, 14},
                   },
                   {{"A", 22}, {"B", 16}, {"C", 20}, {"D", 20}, {"E", 20}, {"F", 20}});
    EXPECT_EQ(read["maxRow"], 6);
}

TEST_F(ReaderCheckTest, TextsXmlForbidsStillOpen)
{
    // The length of 31 bytes is given because the text holds a zero byte, where a plain C string
    // would end. After it come a lead byte without its second half and a byte that UTF-8 never
    // uses.
    const std::string note = std::string("Ghi\x01 chú\x1B\tcó\x0B điều\0khiển", 31) + "\xC3(\xFF";
    const XlsxSheet sheet =
        invoiceShapedSheet({{XlsxCell::text("Ghi chú", kXlsxStyleBold), XlsxCell::text(note)}});
    const auto path = write("control.xlsx", xlsxPackageData(sheet));

    const ReaderVerdict unzip = unzipTest(path);
    EXPECT_TRUE(unzip.ok) << unzip.output;
    // The control characters vanish and the tab stays, as XML 1.0 allows it. Each broken byte
    // turns into one replacement character, and the "(" after the first is kept.
    expectWorkbook(readWorkbook(path), "HoaDon",
                   {{"A1", "Ghi chú", true, 14}, {"B1", "Ghi chú\tcó điềukhiển\uFFFD(\uFFFD", false, 14}},
                   {{"A", 24}, {"B", 30}, {"C", 16}, {"D", 18}, {"E", 20}, {"F", 16}, {"G", 20}});
}

} // namespace
