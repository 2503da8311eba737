#pragma once
// A month of stored records for the history's tests: October 2026 (local time), with invoices paid
// by transfer and in cash, an owed invoice, a paid invoice with one loading house still owed,
// sections kept out of totals, a receipt linked to an invoice with an unticked cost line, a receipt
// without a link, and records of the months around it.

#include "Dates.h"
#include "Json.h"

namespace history_fixture {

inline Json paid(const char* method)
{
    return Json{{"status", "paid"}, {"method", method}};
}
inline Json owed()
{
    return Json{{"status", "debt"}, {"method", nullptr}};
}

inline Json house(const char* name, double amount, Json payment, int bagType = 0)
{
    return Json{{"name", name}, {"bagType", bagType}, {"amount", amount}, {"payment", std::move(payment)}};
}

inline Json invoice(const char* id, double ts, double total, Json houses, Json payment)
{
    return Json{{"id", id},
                {"ts", ts},
                {"total", total},
                {"sections", {{"muncua", std::move(houses)}}},
                {"payment", std::move(payment)},
                {"totalTons", 0},
                {"totalBags", 0}};
}

// A: 21/10 08:30, Nhà Dầu, paid by transfer, 10,684 t.
inline Json invoiceA()
{
    Json inv = invoice("A", makeLocalDate(2026, 10, 21, 8, 30), 3000000,
                       Json::array({house("Nhà Dầu", 2671000, paid("ck"))}), paid("ck"));
    inv["totalTons"] = 10.684;
    return inv;
}
// B: 21/10 14:05, owed, its houses owed too (no house lines), 120 small bags.
inline Json invoiceB()
{
    Json inv = invoice("B", makeLocalDate(2026, 10, 21, 14, 5), 1500000,
                       Json::array({house("Bảo Lộc", 900000, owed()), house("", 600000, owed(), 1)}), owed());
    inv["totalBags"] = 120;
    return inv;
}
// C: 05/10 07:00, paid in cash, Hưng Thịnh still owed; "Cân" kept out of the total.
inline Json invoiceC()
{
    Json inv =
        invoice("C", makeLocalDate(2026, 10, 5, 7, 0), 2000000,
                Json::array({house("Hưng Thịnh", 800000, owed()), house("Nhà Dầu", 700000, paid("ck"))}),
                paid("cash"));
    inv["includeInTotal"] = {{"can", false}};
    inv["subtotals"] = {{"can", 50000}};
    return inv;
}
// D: 12/10 09:15, paid, no loading house; "Ăn uống" kept out of the total.
inline Json invoiceD()
{
    Json inv = invoice("D", makeLocalDate(2026, 10, 12, 9, 15), 400000, Json::array(), paid("ck"));
    inv["includeInTotal"] = {{"anuong", false}};
    inv["subtotals"] = {{"anuong", 120000}};
    return inv;
}
// E: September, owed; F: November, paid.
inline Json invoiceE()
{
    return invoice("E", makeLocalDate(2026, 9, 30, 23, 59), 999000, Json::array(), owed());
}
inline Json invoiceF()
{
    return invoice("F", makeLocalDate(2026, 11, 1, 0, 0), 777000, Json::array(), paid("ck"));
}

inline Json invoices()
{
    return Json::array({invoiceE(), invoiceA(), invoiceC(), invoiceB(), invoiceF(), invoiceD()});
}

// R1 (22/10) linked to C: its "Cân" repeats C's excluded section, "Khác" has no "included",
// "Xăng dầu" is ticked. R2 (10/10) has no link and an untitled line. R3 is September's.
inline Json revenues()
{
    return Json::array({
        Json{{"id", "R1"},
             {"ts", makeLocalDate(2026, 10, 22, 10, 0)},
             {"linkedInvoiceId", "C"},
             {"chiLines",
              Json::array({Json{{"sectionTitle", "Cân"}, {"amount", 50000}, {"included", false}},
                           Json{{"sectionTitle", "Khác"}, {"amount", 70000}},
                           Json{{"sectionTitle", "Xăng dầu"}, {"amount", 300000}, {"included", true}}})}},
        Json{{"id", "R2"},
             {"ts", makeLocalDate(2026, 10, 10, 16, 0)},
             {"linkedInvoiceId", nullptr},
             {"chiLines", Json::array({Json{{"amount", 25000}, {"included", false}}})}},
        Json{{"id", "R3"},
             {"ts", makeLocalDate(2026, 9, 15, 9, 0)},
             {"linkedInvoiceId", "E"},
             {"chiLines", Json::array({Json{{"sectionTitle", "Khác"}, {"amount", 11000}}})}},
    });
}

inline Json document()
{
    return Json{{"version", 2}, {"invoices", invoices()}, {"revenues", revenues()}};
}

inline double october()
{
    return makeLocalDate(2026, 10, 1);
}

} // namespace history_fixture
