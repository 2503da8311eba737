#pragma once
// BVExcel: the workbook writer's texts that the invoice and report sheets share. Main thread;
// everything is built in memory in one call.

#include <string>

// The money text of every money cell: grouped digits and "₫", as in 1.234.567₫ or -1.500₫.
std::string BVExcelMoneyStr(double amount);
// The amount in Vietnamese words, as in "Một triệu đồng chẵn".
std::string BVAmountWordsStr(double amount);
