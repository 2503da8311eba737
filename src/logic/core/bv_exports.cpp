// Report scopes, export choices, the workbook stylesheet and the Drive list order.
#include "bv_core.h"
#include "bv_kernel_text.h"

namespace {

// Answers questions about report ranges and scopes, packs export choices into a bit mask and
// copies two fixed texts into caller buffers. Both texts are cut to the buffer without any signal,
// so a caller that needs one whole must offer its length plus one byte for the terminator.
constexpr double kMaxCustomRangeSeconds = 31622400.0; // 366 days

// Times New Roman 14 (style 0), bold 14 (style 1) and bold 16 (style 2).
constexpr char kStylesXml[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<fonts count=\"3\">"
    "<font><sz val=\"14\"/><name val=\"Times New Roman\"/></font>"
    "<font><b/><sz val=\"14\"/><name val=\"Times New Roman\"/></font>"
    "<font><b/><sz val=\"16\"/><name val=\"Times New Roman\"/></font>"
    "</fonts>"
    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
    "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"3\">"
    "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
    "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
    "<xf numFmtId=\"0\" fontId=\"2\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
    "</cellXfs></styleSheet>";
// sizeof counts the terminating NUL, hence the minus one. An edit that changes the length stops
// the build until this number follows.
static_assert(sizeof kStylesXml - 1 == 904, "the workbook stylesheet is 904 bytes");

// The space is already percent-encoded; encoding the value again would turn %20 into %2520.
constexpr char kDriveOrderBy[] = "modifiedTime%20desc";

} // namespace

int bv_custom_range_valid(double start, double end)
{
    // An empty range is refused, a span of exactly the maximum is accepted, and a NaN bound fails
    // the comparisons and gives 0.
    return end > start && end - start <= kMaxCustomRangeSeconds ? 1 : 0;
}

int bv_aggregate_scope_monthly_prompt(int scope)
{
    return scope == 2 || scope == 5 ? 1 : 0;
}

int bv_aggregate_scope_yearly_toggle_visible(int scope)
{
    return scope == 5 ? 1 : 0;
}

int bv_export_final_block_visible(int monthly, int yearly)
{
    return monthly || yearly ? 1 : 0;
}

int bv_export_section_mask(int monthly, int yearly, int receipts)
{
    int mask = 0;
    if (monthly) mask |= 1;
    if (yearly) mask |= 2;
    if (receipts) mask |= 4;
    // Same condition as bv_export_final_block_visible, so change both together. Monthly with
    // receipts gives 1 + 4 + 8 = 13; receipts alone give 4.
    if (monthly || yearly) mask |= 8;
    return mask;
}

void bv_excel_styles_xml(char* buf, size_t size)
{
    bv_kernel::copyCut(buf, size, kStylesXml, sizeof kStylesXml - 1);
}

void bv_drive_order_by_value(char* buf, size_t size)
{
    bv_kernel::copyCut(buf, size, kDriveOrderBy, sizeof kDriveOrderBy - 1);
}

int bv_url_has_raw_space(const char* url)
{
    if (url == nullptr) return 0;
    for (const char* p = url; *p != '\0'; ++p) {
        if (*p == ' ') return 1;
    }
    return 0;
}
