/*
 * Turns amounts into text through bv_core, which writes into stack buffers returned as strings.
 */
#include "BVExcel.h"
#include "bv_core.h"

std::string BVExcelMoneyStr(double amount)
{
    char buf[96];
    bv_format_excel_money(buf, sizeof buf, amount);
    return buf;
}

std::string BVAmountWordsStr(double amount)
{
    char buf[1024];
    bv_amount_words(buf, sizeof buf, amount);
    return buf;
}
