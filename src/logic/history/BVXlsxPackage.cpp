/*
 * Turns one sheet into the XML parts of an .xlsx workbook and packs them. The work takes two
 * passes over the cells: xlsxPackageParts gathers the shared strings and notes one index for each
 * cell, then sheetPart walks the same cells again and takes the indices in turn. Both passes must
 * therefore visit the same cells in the same order. The part names tie the pieces together: they
 * stand in the content types, in the relationships and in the package's map and order.
 */
#include "BVXlsxPackage.h"

#include "BVExcel.h"
#include "bv_core.h"
#include "bv_xml_escape.h"
#include "bv_zip.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace {

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kRelTypeBase =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The two defaults go by file extension, the overrides by full part name. An override's name has
// to equal the key used in package.parts, with a leading slash; a part renamed in one place only
// would lose its type.
constexpr std::string_view kContentTypes =
    "<Types "
    "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" "
    "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" "
    "ContentType=\"application/"
    "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
    "ContentType=\"application/"
    "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
    "<Override PartName=\"/xl/sharedStrings.xml\" "
    "ContentType=\"application/"
    "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
    "<Override PartName=\"/xl/styles.xml\" "
    "ContentType=\"application/"
    "vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
    "</Types>";

constexpr std::string_view kPackageRels =
    "<Relationships "
    "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
    "relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/>"
    "</Relationships>";

// The targets are relative to the folder xl/, where the workbook stands. The id rId1 is the one
// workbookPart writes in its sheet element, so the two must change together.
constexpr std::string_view kWorkbookRels =
    "<Relationships "
    "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
    "relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
    "relationships/sharedStrings\" "
    "Target=\"sharedStrings.xml\"/>"
    "<Relationship Id=\"rId3\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
    "relationships/styles\" "
    "Target=\"styles.xml\"/>"
    "</Relationships>";

std::string withDeclaration(std::string_view body)
{
    std::string part;
    part.reserve(kDeclaration.size() + body.size());
    part += kDeclaration;
    part += body;
    return part;
}

template <typename Int> void appendInt(std::string& out, Int value)
{
    // A 64-bit integer takes at most 20 characters with its sign, so to_chars always has room and
    // ec needs no test.
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, end);
}

// Shortest round-trip form in the C locale: 24 -> "24", 8.5 -> "8.5".
void appendShortest(std::string& out, double value)
{
    // A width that is not finite becomes 0, because to_chars would write it as "nan" or "inf".
    if (!std::isfinite(value)) value = 0;
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, end);
}

// "%.2f" in the C locale; a number that is not finite is written as 0, since
// "nan" or "inf" would make the cell unreadable.
void appendTwoDecimals(std::string& out, double value)
{
    if (!std::isfinite(value)) value = 0;
    char buf[400]; // the largest double has 309 integer digits
    // Always two decimals and a point, whatever the locale: 1234.5 gives "1234.50".
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
    out.append(buf, end);
}

// Lets the map below be searched with a string_view, without making a std::string for each lookup.
// This takes both is_transparent here and std::equal_to<> as the map's comparison.
struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Shared strings in order of first appearance; equal texts share one index.
class SharedStrings {
  public:
    // Gives the text's index and adds the text when it is new: "a", "b", "a" give 0, 1, 0. The
    // index is the text's position in ordered_, and so its position in the shared strings part.
    std::uint32_t indexOf(std::string_view text)
    {
        auto it = index_.find(text);
        if (it != index_.end()) return it->second;
        const auto next = static_cast<std::uint32_t>(ordered_.size());
        auto inserted = index_.emplace(std::string(text), next).first;
        ordered_.push_back(&inserted->first); // node keys never move
        return next;
    }
    const std::vector<const std::string*>& ordered() const { return ordered_; }

  private:
    std::unordered_map<std::string, std::uint32_t, StringHash, std::equal_to<>> index_;
    // Points at the keys inside index_, so each text is held once. The pointers are good only
    // while that map lives and keeps its entries; nothing here erases one.
    std::vector<const std::string*> ordered_;
};

// Stands in the index list for a cell without a shared string: a blank text or a number.
constexpr std::uint32_t kNoString = UINT32_MAX;

// indices must hold one entry for each cell within the lettered columns, row by row, as
// xlsxPackageParts makes it; there is no check of its length here.
std::string sheetPart(const XlsxSheet& sheet, const std::vector<std::uint32_t>& indices)
{
    const std::size_t columns = sheet.columnLetters.size();
    std::string xml;
    xml.reserve(256 + indices.size() * 32);
    xml += kDeclaration;
    xml += "<worksheet xmlns=\"";
    xml += kMainNs;
    xml += "\"><cols>";
    for (std::size_t c = 0; c < sheet.widths.size(); ++c) {
        xml += "<col min=\"";
        appendInt(xml, c + 1);
        xml += "\" max=\"";
        appendInt(xml, c + 1);
        xml += "\" width=\"";
        appendShortest(xml, sheet.widths[c]);
        xml += "\"/>";
    }
    xml += "</cols><sheetData>";
    std::size_t next = 0; // position in indices
    for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
        const XlsxRow& row = sheet.rows[r];
        xml += "<row r=\"";
        appendInt(xml, r + 1);
        xml += "\">";
        // The same limit as in pass one. If the two differed, each later cell would take its
        // neighbour's text.
        const std::size_t count = row.size() < columns ? row.size() : columns;
        for (std::size_t c = 0; c < count; ++c) {
            const XlsxCell& cell = row[c];
            // Taken before the blank test, so that a skipped cell uses up its entry too. For a row
            // "x", blank, "y" with the entries 0, kNoString, 1, the third cell still gets 1.
            const std::uint32_t index = indices[next++];
            const bool number = cell.kind == XlsxCell::Kind::Number;
            // A number also carries kNoString, so the index alone does not tell a blank cell.
            if (!number && (index == kNoString)) continue; // a blank cell
            xml += "<c r=\"";
            // Letter and row number, the latter counted from 1: with the letters "ABC", c = 1 and
            // r = 2 give "B3".
            xml += sheet.columnLetters[c];
            appendInt(xml, r + 1);
            xml += "\" s=\"";
            appendInt(xml, cell.st);
            if (number) {
                xml += "\"><v>";
                appendTwoDecimals(xml, cell.value);
            } else {
                // With t="s" the value is an index into the shared strings, not the text itself. A
                // number cell goes without the attribute and holds its value.
                xml += "\" t=\"s\"><v>";
                appendInt(xml, index);
            }
            xml += "</v></c>";
        }
        xml += "</row>";
    }
    xml += "</sheetData></worksheet>";
    return xml;
}

std::string sharedStringsPart(const SharedStrings& strings)
{
    const std::size_t count = strings.ordered().size();
    std::string xml;
    xml += kDeclaration;
    xml += "<sst xmlns=\"";
    xml += kMainNs;
    xml += "\" count=\"";
    appendInt(xml, count);
    xml += "\" uniqueCount=\"";
    appendInt(xml, count);
    xml += "\">";
    for (const std::string* text : strings.ordered()) {
        // Without xml:space="preserve" a reader may strip the spaces at either end of a text.
        xml += "<si><t xml:space=\"preserve\">";
        xml += bv_xml_escape(*text);
        xml += "</t></si>";
    }
    xml += "</sst>";
    return xml;
}

std::string workbookPart(const std::string& sheetName)
{
    std::string xml;
    xml += kDeclaration;
    xml += "<workbook xmlns=\"";
    xml += kMainNs;
    xml += "\" xmlns:r=\"";
    xml += kRelTypeBase;
    xml += "\"><sheets><sheet name=\"";
    // The name stands inside a quoted attribute, so a bare quotation mark in it would end the
    // attribute early.
    xml += bv_xml_escape(sheetName);
    xml += "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    return xml;
}

std::string stylesPart()
{
    char buf[1024];
    bv_excel_styles_xml(buf, sizeof buf);
    return buf;
}

} // namespace

XlsxCell XlsxCell::text(std::string s, int st)
{
    XlsxCell cell;
    cell.s = std::move(s);
    cell.st = st;
    return cell;
}

// Keeps the amount only. Its text is made in pass one of xlsxPackageParts, and s stays empty, so s
// does not tell whether a money cell is blank.
XlsxCell XlsxCell::money(double amount, int st)
{
    XlsxCell cell;
    cell.kind = Kind::Money;
    cell.value = amount;
    cell.st = st;
    return cell;
}

XlsxCell XlsxCell::number(double value, int st)
{
    XlsxCell cell;
    cell.kind = Kind::Number;
    cell.value = value;
    cell.st = st;
    return cell;
}

XlsxPackage xlsxPackageParts(const XlsxSheet& sheet)
{
    // Pass one: the shared strings, and each cell's index for pass two. The empty
    // text is collected like any other, though no written cell refers to it.
    const std::size_t columns = sheet.columnLetters.size();
    SharedStrings strings;
    std::vector<std::uint32_t> indices;
    for (const XlsxRow& row : sheet.rows) {
        const std::size_t count = row.size() < columns ? row.size() : columns;
        for (std::size_t c = 0; c < count; ++c) {
            const XlsxCell& cell = row[c];
            switch (cell.kind) {
            case XlsxCell::Kind::Text: {
                const std::uint32_t index = strings.indexOf(cell.s);
                indices.push_back(cell.s.empty() ? kNoString : index);
                break;
            }
            case XlsxCell::Kind::Money:
                // Money goes into the same pool as the texts, so equal amounts share one entry.
                // Money cells never get kNoString and are written even when the amount is 0.
                indices.push_back(strings.indexOf(BVExcelMoneyStr(cell.value)));
                break;
            case XlsxCell::Kind::Number:
                // The entry keeps the list in step with the cells, though a number has no shared
                // string.
                indices.push_back(kNoString);
                break;
            }
        }
    }

    // The order and the map must name the same seven parts: bv_zip leaves out a part that the
    // order lacks and stores an empty entry for a name that the map lacks.
    XlsxPackage package;
    package.order = {
        "[Content_Types].xml",      "_rels/.rels",          "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
        "xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/styles.xml"};
    package.parts["[Content_Types].xml"] = withDeclaration(kContentTypes);
    package.parts["_rels/.rels"] = withDeclaration(kPackageRels);
    package.parts["xl/workbook.xml"] = workbookPart(sheet.name);
    package.parts["xl/_rels/workbook.xml.rels"] = withDeclaration(kWorkbookRels);
    package.parts["xl/worksheets/sheet1.xml"] = sheetPart(sheet, indices);
    package.parts["xl/sharedStrings.xml"] = sharedStringsPart(strings);
    package.parts["xl/styles.xml"] = stylesPart();
    return package;
}

std::string xlsxPackageData(const XlsxSheet& sheet)
{
    const XlsxPackage package = xlsxPackageParts(sheet);
    return bv_zip(package.parts, package.order);
}
