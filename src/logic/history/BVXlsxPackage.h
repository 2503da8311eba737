#pragma once
// The workbook package shared by the invoice and report workbooks: one sheet, given as its name,
// column letters, widths and rows of cells, written as the seven parts of an XLSX package with
// shared strings and the fixed stylesheet, packed in a stored ZIP archive.

#include <map>
#include <string>
#include <vector>

// Cell styles of the fixed stylesheet.
inline constexpr int kXlsxStylePlain = 0; // Times New Roman 14
inline constexpr int kXlsxStyleBold = 1;  // the same, bold (headings)
inline constexpr int kXlsxStyleTitle = 2; // bold 16 (the title)

// One cell of a sheet under construction: a text ("s"), money ("m", a double in đồng, written as
// the shared string BVExcelMoneyStr so that it reads 1.234.567₫ and is never a numeric cell) or a
// plain number ("n", written with two decimals), with a style.
struct XlsxCell {
    enum class Kind : unsigned char { Text, Money, Number };
    Kind kind = Kind::Text;
    int st = kXlsxStylePlain;
    double value = 0; // Money or Number
    std::string s;    // Text; the empty text is a blank cell, which is never written

    static XlsxCell text(std::string s, int st = kXlsxStylePlain);
    static XlsxCell money(double amount, int st = kXlsxStylePlain);
    static XlsxCell number(double value, int st = kXlsxStylePlain);
    static XlsxCell blank() { return {}; }
};
using XlsxRow = std::vector<XlsxCell>; // column A first

struct XlsxSheet {
    std::string name;           // "HoaDon", "BaoCao"
    std::string columnLetters;  // one letter a column: "ABCDEFG"; cells beyond the last are ignored
    std::vector<double> widths; // one a column, in characters
    std::vector<XlsxRow> rows;  // row 1 first; a row of blanks is written as an empty row
};

struct XlsxPackage {
    std::map<std::string, std::string> parts; // part name -> UTF-8 text
    std::vector<std::string> order;           // the order of the parts in the archive
};

// The seven parts of the sheet's package, in archive order.
XlsxPackage xlsxPackageParts(const XlsxSheet& sheet);
// The bytes of the .xlsx file: xlsxPackageParts packed by bv_zip.
std::string xlsxPackageData(const XlsxSheet& sheet);
