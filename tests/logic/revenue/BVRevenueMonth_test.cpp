// The revenue list's month: receipts and unlinked invoices, the day filter and the search, the
// order, and the three texts, on a fixture month of March 2026.
#include "BVRevenueMonth.h"

#include "BVStore.h"
#include "BVText.h"
#include "RevenueFixture.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace revenue_fixture;
using Ids = std::vector<std::string>;

// Takes the record by value and returns it, so calls can be nested to set several fields on one
// fixture record without touching another.
Json withKey(Json record, const char* key, Json value)
{
    record[key] = std::move(value);
    return record;
}

// X is linked by R1 of March, Z only by R9 of April, Feb by R2 of March; Y and the two invoices
// without an id are linked by nobody. "Dup" is stored twice: the invoice map keeps the April copy.
Records march()
{
    // The builder always writes an id, so it is erased afterwards. The second copy gets another
    // day, since without ids only their dates tell the two apart.
    Json noId = invoice("", at(2026, 3, 25, 7, 0), {}, "Cô Lan");
    noId.erase("id");
    Json noId2 = noId;
    noId2["ts"] = at(2026, 3, 26, 7, 0);
    // The amounts are chosen to overlap. X keeps 50000 under "can" out of its total and R1 repeats
    // it as its unticked "Cân" line, which must count once. R1's "Xăng dầu" is ticked and already
    // part of its chi, and R3's line has no title at all.
    return Records(
        Json::array({invoice("X", at(2026, 3, 5, 8, 0), {{"can", 50000}}, "Nhà A"),
                     withKey(invoice("Y", at(2026, 3, 12, 14, 5), {}, "Xưởng Minh"), "note", "Giao gấp"),
                     invoice("Z", at(2026, 3, 20, 9, 0), {{"khac", 30000}}, "Bà Sáu"),
                     invoice("Dup", at(2026, 3, 8, 10, 0), {}, "Chú Bảy"),
                     invoice("Feb", at(2026, 2, 27, 6, 0), {}, "Tấn Lộc"), noId,
                     invoice("Dup", at(2026, 4, 15, 10, 0), {}, "Chú Bảy"), noId2}),
        Json::array({
            withKey(receipt("R1", at(2026, 3, 6, 10, 0), 1, 1000000, 100000, "X",
                            Json::array({chiLine("Cân", 50000), chiLine("Khác", 20000),
                                         chiLine("Xăng dầu", 100000, true)})),
                    "houseName", "Nhà Bán Một"),
            withKey(withKey(receipt("R2", at(2026, 3, 12, 16, 30), 1, 500000, 0, "Feb"), "note", "Trả sau"),
                    "houseName", "Hải Ánh"),
            withKey(receipt("R3", at(2026, 3, 28, 8, 15), 1, 200000, 50000, nullptr,
                            Json::array({Json{{"amount", 25000}}})),
                    "houseName", "Hải Ánh"),
            receipt("R9", at(2026, 4, 2, 9, 0), 1, 1, 0, "Z"),
        }));
}

// Turns entries into short labels: a receipt gives its id, an invoice "inv:", its id or "?", and
// its month and day. These are cut from the invoice number, where PC-20260325-0700 has 0325 at
// position 7.
Ids ids(const Json& entries)
{
    Ids out;
    for (const Json& entry : entries) {
        if (const Json* inv = invoiceOfEntry(entry))
            out.push_back("inv:" + inv->value("id", std::string("?")) + "@" +
                          BVStore::invoiceNumberForDate(numberForKey(*inv, "ts")).substr(7, 4));
        else
            out.push_back(entry.value("id", std::string("?")));
    }
    return out;
}

// Flattens the day sections into one list, each day's "MMDD:" followed by its entries, so one
// comparison checks the days, their order and what each contains.
Ids sectionIds(const BVRevenueMonth& m)
{
    Ids out;
    for (const DaySection& s : m.sections) {
        const Ids day = ids(s.items);
        out.push_back(BVStore::invoiceNumberForDate(s.day).substr(7, 4) + ":");
        out.insert(out.end(), day.begin(), day.end());
    }
    return out;
}

// The excluded sum is not part of chi: it has its own line, and only the last line takes it from
// the profit.
std::string totals(double revenue, double chi, double profit, double excluded)
{
    return "Tổng thu: " + BVMoneyStr(revenue) + "  •  Tổng chi: " + BVMoneyStr(chi) +
           "\nTổng lãi: " + BVMoneyStr(profit) + "\nChưa tính (ngoài hoá đơn): " + BVMoneyStr(excluded) +
           "\nLãi sau khi trừ chưa tính: " + BVMoneyStr(profit - excluded);
}

// Begins with a line break because it follows the totals; with no unlinked invoice the line is
// left out altogether.
std::string countLine(int n)
{
    return "\nCó " + std::to_string(n) +
           " hoá đơn trong kỳ chưa có phiếu thu — chạm vào hoá đơn bên dưới để tích chi phí.";
}

const char* kMonthEmpty =
    "Chưa có phiếu thu nào trong tháng này.\nHoá đơn tạo ở các tab khác sẽ tự hiện ở đây để "
    "tích chi;\nbấm + để ghi phiếu bán đầu tiên.";
const char* kFilteredEmpty = "Không thấy phiếu thu / hoá đơn nào khớp bộ lọc / từ khoá.";

TEST(RevenueMonth, ListsReceiptsAndOnlyInvoicesThatNoReceiptOfAnyMonthLinks)
{
    const Records r = march();
    // The fields are the month, an optional day, the search text and whether the oldest come
    // first.
    const BVRevenueMonth m = buildRevenueMonth(*r.index, {at(2026, 3, 1), std::nullopt, "", false});
    // Z's receipt lies in April and Feb's invoice in February: neither invoice is listed here; the
    // March copy of "Dup" is not the one the invoice map keeps; each invoice without an id stands
    // on its own.
    EXPECT_EQ(ids(m.entries), (Ids{"R3", "inv:?@0326", "inv:?@0325", "R2", "inv:Y@0312", "R1"}));
    EXPECT_EQ(sectionIds(m), (Ids{"0328:", "R3", "0326:", "inv:?@0326", "0325:", "inv:?@0325", "0312:", "R2",
                                  "inv:Y@0312", "0306:", "R1"}));
    // These are Y and the two invoices without an id.
    EXPECT_EQ(m.unlinkedCount, 3);
    EXPECT_FALSE(m.filteredMode);
    EXPECT_EQ(m.monthTitle, "Tháng 03/2026");
    // The month report: X's and Z's sections, R1's "Khác" (its "Cân" repeats X's) and R3's line.
    EXPECT_EQ(m.totalsText, totals(1700000, 150000, 1550000, 125000) + countLine(3));
    EXPECT_EQ(m.emptyText, kMonthEmpty);
    // An unlinked entry holds the invoice as stored and its time.
    EXPECT_EQ(m.entries[4]["__invoice"]["note"], "Giao gấp");
    EXPECT_EQ(m.entries[4]["ts"], at(2026, 3, 12, 14, 5));

    const BVRevenueMonth april = buildRevenueMonth(*r.index, {at(2026, 4, 1), std::nullopt, "", true});
    // Z is missing although its receipt R9 is listed: a linked invoice shows up neither in its own
    // month nor in that of its receipt.
    EXPECT_EQ(ids(april.entries), (Ids{"R9", "inv:Dup@0415"}));
}

TEST(RevenueMonth, OldestFirstReversesTheDaysAndTheEntriesWithinThem)
{
    const Records r = march();
    const BVRevenueMonth m = buildRevenueMonth(*r.index, {at(2026, 3, 1), std::nullopt, "", true});
    // On 12 March the invoice of 14:05 now stands before the receipt of 16:30, so the times within
    // a day are turned round as well as the days.
    EXPECT_EQ(sectionIds(m), (Ids{"0306:", "R1", "0312:", "inv:Y@0312", "R2", "0325:", "inv:?@0325",
                                  "0326:", "inv:?@0326", "0328:", "R3"}));
}

TEST(RevenueMonth, FilteredTotalsCountListedReceiptsAndMatchingInvoicesLinkedOrNot)
{
    const Records r = march();
    struct Case {
        const char* name;
        std::optional<double> day;
        const char* query;
        Ids listed;
        std::string text;
    };
    const auto filtered = [](const std::string& scope, double revenue, double chi, double excluded) {
        return "Đang lọc (" + scope + ") — Thu: " + BVMoneyStr(revenue) + "  •  Chi: " + BVMoneyStr(chi) +
               "\nLãi: " + BVMoneyStr(revenue - chi) +
               "\nChưa tính (ngoài hoá đơn): " + BVMoneyStr(excluded) +
               "\nLãi sau khi trừ chưa tính: " + BVMoneyStr(revenue - chi - excluded);
    };
    // A day picked at 23:00 stands for the whole date. "nha a" is in none of R1's own texts and
    // finds it through the house of X; the 70000 is X's 50000 plus R1's "Khác" 20000. On 6 March
    // alone X, dated the 5th, is outside the day, yet the sum is the same. Only the day filter
    // lists an unlinked invoice, so only it has the count line.
    const Case cases[] = {
        {"day",
         at(2026, 3, 12, 23, 0),
         "",
         {"R2", "inv:Y@0312"},
         filtered("ngày 12/03/2026", 500000, 0, 0) + countLine(1)},
        // X is linked, so not listed, yet its excluded section counts and R1's "Cân" repeats it.
        {"house of the linked invoice",
         std::nullopt,
         "  nha a\n",
         {"R1"},
         filtered("kết quả tìm kiếm", 1000000, 100000, 70000)},
        {"day and query",
         at(2026, 3, 6),
         "nha a",
         {"R1"},
         filtered("ngày 06/03/2026", 1000000, 100000, 70000)},
        {"no match", std::nullopt, "zzz", {}, filtered("kết quả tìm kiếm", 0, 0, 0)},
        // Z matches and counts its section though its receipt is in April.
        {"invoice linked from another month",
         std::nullopt,
         "ba sau",
         {},
         filtered("kết quả tìm kiếm", 0, 0, 30000)},
    };
    for (const Case& c : cases) {
        const BVRevenueMonth m = buildRevenueMonth(*r.index, {at(2026, 3, 1), c.day, c.query, false});
        // The mode follows from what was asked, not what was found, so a search without results
        // still shows the filtered texts.
        EXPECT_TRUE(m.filteredMode) << c.name;
        EXPECT_EQ(ids(m.entries), c.listed) << c.name;
        EXPECT_EQ(m.totalsText, c.text) << c.name;
        EXPECT_EQ(m.emptyText, kFilteredEmpty) << c.name;
    }

    // Blanks alone are no query.
    const BVRevenueMonth blanks = buildRevenueMonth(*r.index, {at(2026, 3, 1), std::nullopt, " \n\t", false});
    EXPECT_FALSE(blanks.filteredMode);
    EXPECT_EQ(blanks.totalsText, totals(1700000, 150000, 1550000, 125000) + countLine(3));
    EXPECT_EQ(blanks.emptyText, kMonthEmpty);
}

TEST(RevenueMonth, SearchFindsReceiptsAndInvoicesByEachOfTheirTexts)
{
    const Records r = march();
    struct Case {
        const char* query;
        Ids listed;
    };
    // Marks and case are folded on both sides. "pc" is in every invoice number, so it also finds
    // receipts that link an invoice. 12/03/26 is no part of 12/03/2026, so the short year needs a
    // text of its own. "pc-20260227" finds R2 by the number of its February invoice, which is not
    // listed itself.
    const Case cases[] = {
        {"pc", {"inv:?@0326", "inv:?@0325", "R2", "inv:Y@0312", "R1"}}, // R3 links nothing
        {"12/03", {"R2", "inv:Y@0312"}},
        {"12/03/26", {"R2", "inv:Y@0312"}},
        {"12/03/2026", {"R2", "inv:Y@0312"}},
        {"08:", {"R3"}},
        {"GIAO GAP", {"inv:Y@0312"}},
        {"tra sau", {"R2"}},
        {"nha ban", {"R1"}},
        {"hai anh", {"R3", "R2"}},
        {"xuong minh", {"inv:Y@0312"}},
        {"co lan", {"inv:?@0326", "inv:?@0325"}},
        {"pc-20260305", {"R1"}},
        {"pc-20260227", {"R2"}},
    };
    for (const Case& c : cases) {
        const BVRevenueMonth m = buildRevenueMonth(*r.index, {at(2026, 3, 1), std::nullopt, c.query, false});
        EXPECT_EQ(ids(m.entries), c.listed) << c.query;
    }
    // A receipt's link is looked up in the invoice map, which keeps the later copy of an id.
    const Json linkedToDup = receipt("R", at(2026, 3, 9), 1, 1, 0, "Dup");
    EXPECT_TRUE(revenueRecordMatchesSearch(linkedToDup, "pc-20260415", *r.index));
    EXPECT_FALSE(revenueRecordMatchesSearch(linkedToDup, "pc-20260308", *r.index));
    // An empty query matches every invoice, so unfiltered lists can go through the same check.
    EXPECT_TRUE(revenueInvoiceMatchesSearch(invoice("Q", at(2026, 3, 9)), ""));
}

TEST(RevenueMonth, AnInvoiceWithoutADateBelongsToJanuary1970AsTheIntegerZero)
{
    // The builder always writes "ts", so it has to be erased to get an undated invoice.
    Json undated = invoice("U", 0);
    undated.erase("ts");
    const Records r(Json::array({undated}), Json::array());
    const BVRevenueMonth m = buildRevenueMonth(*r.index, {startOfMonth(0), std::nullopt, "", false});
    ASSERT_EQ(m.entries.size(), 1u);
    // Checked apart from the value because Json holds 0 and 0.0 to be equal, so the comparison
    // below would let a floating zero through.
    EXPECT_TRUE(m.entries[0]["ts"].is_number_integer());
    EXPECT_EQ(m.entries[0]["ts"], 0);
    EXPECT_TRUE(buildRevenueMonth(*r.index, {at(2026, 3, 1), std::nullopt, "", false}).entries.empty());
}

class RevenueMonthStore : public KavoliTest {};

TEST_F(RevenueMonthStore, AnEmptyMonthShowsItsEmptyTextAndTheZeroExcludedLines)
{
    // The first round leaves the store without a file and the second gives it text that does not
    // parse; both must read as an empty store and not fail.
    for (const char* contents : {"", "{ not json"}) {
        if (*contents) writeText(BVStore::syncFilePath(), contents);
        const BVRevenueMonth m = loadRevenueMonth({at(2026, 3, 1), std::nullopt, "", false});
        EXPECT_TRUE(m.sections.empty());
        EXPECT_EQ(m.unlinkedCount, 0);
        EXPECT_EQ(m.totalsText, totals(0, 0, 0, 0));
        EXPECT_EQ(m.emptyText, kMonthEmpty);
    }
}

TEST_F(RevenueMonthStore, EveryLoadReadsTheStoreAsItIsNow)
{
    ASSERT_TRUE(BVStore::saveInvoices(Json::array({invoice("A", at(2026, 3, 2))})));
    EXPECT_EQ(loadRevenueMonth({at(2026, 3, 1), std::nullopt, "", false}).unlinkedCount, 1);
    // The receipt lies in May but links the March invoice, so a March index kept from the first
    // load would still count one unlinked invoice.
    ASSERT_TRUE(BVStore::upsertRevenue(receipt("R", at(2026, 5, 1), 1, 1, 0, "A")));
    const BVRevenueMonth m = loadRevenueMonth({at(2026, 3, 1), std::nullopt, "", false});
    EXPECT_EQ(m.unlinkedCount, 0);
    EXPECT_TRUE(m.entries.empty());
}

} // namespace
