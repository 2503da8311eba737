// The invoices offered to link a receipt to: newest first and their row texts.
#include "BVReceiptInvoiceChoices.h"
#include "BVStore.h"
#include "BVText.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

using ReceiptInvoiceChoices = KavoliTest;

TEST_F(ReceiptInvoiceChoices, NewestFirstTiesInStoredOrder)
{
    EXPECT_EQ(BVReceiptInvoiceChoices::load().count(), 0u);
    // B and D share the time 300, so B has to stay ahead of D as stored, which needs a stable
    // order. C has no "ts" and goes last, as if it were the oldest.
    ASSERT_TRUE(BVStore::saveInvoices({{{"id", "A"}, {"ts", 100.0}},
                                       {{"id", "B"}, {"ts", 300.0}},
                                       {{"id", "C"}},
                                       {{"id", "D"}, {"ts", 300.0}}}));
    const BVReceiptInvoiceChoices choices = BVReceiptInvoiceChoices::load();
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < choices.count(); ++i)
        ids.push_back(choices.at(i)["id"]);
    EXPECT_EQ(ids, (std::vector<std::string>{"B", "D", "A", "C"}));
}

TEST_F(ReceiptInvoiceChoices, RowTexts)
{
    // The expected hour holds only in local time: the stamp is 22:13 UTC on 14 November, seven
    // hours behind.
    const double ts = 1700000000; // 15/11/2023 05:13 in Hồ Chí Minh city
    const Json named = {
        {"ts", ts}, {"total", 1234567.0}, {"sections", {{"muncua", {{{"name", "Nhà Ánh"}}}}}}};
    EXPECT_EQ(BVReceiptInvoiceChoices::title(named), BVStore::invoiceNumberForDate(ts) + " — Nhà Ánh");
    EXPECT_EQ(BVReceiptInvoiceChoices::detail(named), "15/11/2023 05:13  •  Tổng: " + BVMoneyStr(1234567));
    // An empty house name takes the general word "Hoá đơn". The missing "ts" and "total" read as
    // 0, and time 0 shows as 08:00 because the zone stood at UTC+8 in 1970, not the present UTC+7.
    const Json bare = {{"sections", {{"muncua", {{{"name", ""}}}}}}};
    EXPECT_EQ(BVReceiptInvoiceChoices::title(bare), BVStore::invoiceNumberForDate(0.0) + " — Hoá đơn");
    EXPECT_EQ(BVReceiptInvoiceChoices::detail(bare), "01/01/1970 08:00  •  Tổng: " + BVMoneyStr(0));
}

} // namespace
