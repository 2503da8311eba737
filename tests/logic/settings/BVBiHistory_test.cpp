// The tare history's rows, editor fields, live message and save checks, without any screen.
#include "BVBiHistory.h"
#include "Dates.h"

#include <gtest/gtest.h>

namespace {

// The 20 seconds never show in a row's text, but they let the save tests prove that the full time
// of day survives.
const double kOct1 = makeLocalDate(2026, 10, 1, 14, 35, 20);

// A complete entry whose numbers agree: 10.684 − 3 = 7.684 tons, and 850 thousand is 850000.
// "extra" is a key the editor does not know and has to survive an edit.
Json invoiceEntry()
{
    return Json{{"biId", "B-1"},       {"ts", kOct1},          {"houseName", "Nhà anh Tư"},
                {"invoiceNumber", "PC-20261001-1435"},         {"grossCode", "10684"},
                {"grossTons", 10.684}, {"tareCode", "3000"},   {"tareTons", 3.0},
                {"netTons", 7.684},    {"priceT", 850},        {"priceUnit", 0},
                {"price", 850000},     {"extra", "kept"}};
}

TEST(BiRows, EachKindOfEntryShowsItsTexts)
{
    struct Case {
        const char* name;
        Json record;
        std::string title, badge, detail;
        std::optional<std::string> net;
        std::string pending;
    };
    // A code counts as present when it is a non-empty string, readable or not: the number 10684 is
    // taken as absent, while "x" is shown with 0 tons. The net line needs both codes; it uses the
    // stored netTons, and without one a tare not below the gross gives "?". With both codes absent
    // the row waits for the gross first. Unit 7 reads as unit 0, thousands.
    const Case cases[] = {
        {"from an invoice", invoiceEntry(), "14:35 01/10/2026 — Nhà anh Tư", " PC-20261001-1435 ",
         "Tổng: 10,684 tấn (10684) • Bì: 3 tấn (3000)", "Thực: 7,684 tấn • Giá 850 Nghìn/tấn", ""},
        {"lone gross", Json{{"ts", kOct1}, {"standalone", true}, {"grossCode", "10684"}, {"grossTons", 10.684}},
         "14:35 01/10/2026 — Không ghi tên nhà", " Bì riêng ", "Tổng: 10,684 tấn (10684)", std::nullopt,
         " Chờ bì "},
        {"lone tare", Json{{"ts", kOct1}, {"houseName", ""}, {"tareCode", "3000"}, {"tareTons", 3}},
         "14:35 01/10/2026 — Không ghi tên nhà", "", "Bì: 3 tấn (3000)", std::nullopt, " Chờ lượng tổng "},
        {"neither, codes of the wrong type",
         Json{{"ts", kOct1}, {"houseName", 7}, {"grossCode", 10684}, {"tareCode", ""}},
         "14:35 01/10/2026 — Không ghi tên nhà", "", "", std::nullopt, " Chờ lượng tổng "},
        {"tare not below gross, no netTons",
         Json{{"ts", kOct1}, {"grossCode", "3000"}, {"grossTons", 3}, {"tareCode", "3000"}, {"tareTons", 3}},
         "14:35 01/10/2026 — Không ghi tên nhà", "", "Tổng: 3 tấn (3000) • Bì: 3 tấn (3000)", "Thực: ? tấn", ""},
        {"unreadable codes, stored netTons and a unit out of range",
         Json{{"ts", kOct1}, {"grossCode", "x"}, {"tareCode", "y"}, {"netTons", 2.5}, {"priceT", 1.5},
              {"priceUnit", 7}},
         "14:35 01/10/2026 — Không ghi tên nhà", "", "Tổng: 0 tấn (x) • Bì: 0 tấn (y)",
         "Thực: 2,5 tấn • Giá 1,5 Nghìn/tấn", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BVBiRow row = BVBiRowOf(c.record);
        EXPECT_EQ(row.title, c.title);
        EXPECT_EQ(row.badge, c.badge);
        EXPECT_EQ(row.detail, c.detail);
        EXPECT_EQ(row.net, c.net);
        EXPECT_EQ(row.pending, c.pending);
    }
}

TEST(BiRows, ListedNewestFirstObjectsOnly)
{
    // History is stored oldest first, so the list is the reverse. The stray 5 is dropped, and a
    // history that is no array gives an empty list, not an error.
    const Json history = Json::array({Json{{"biId", "a"}}, 5, Json{{"biId", "b"}}});
    EXPECT_EQ(BVBiRecordsNewestFirst(history), Json::array({Json{{"biId", "b"}}, Json{{"biId", "a"}}}));
    EXPECT_EQ(BVBiRecordsNewestFirst(Json::object()), Json::array());
}

TEST(BiEditor, LiveMessageFollowsTheTypedCodes)
{
    // Spaces and a "T" do not matter: " 10 T 684 " reads as 10684 kg, and less 3000 that is 7,684
    // tons. Only blank text counts as missing, so "abc" alone is merely told to wait for the tare;
    // the save check is the one that refuses an unreadable code.
    const struct {
        const char* gross;
        const char* tare;
        const char* message;
    } cases[] = {
        {"10684", "3000", "Khối lượng thực: 7,684 tấn"},
        {" 10 T 684 ", "3000\n", "Khối lượng thực: 7,684 tấn"},
        {"3000", "3000", "Bì phải nhỏ hơn lượng tổng (và cả hai mã đều phải hợp lệ)."},
        {"abc", "3000", "Bì phải nhỏ hơn lượng tổng (và cả hai mã đều phải hợp lệ)."},
        {"abc", "", "Chưa đủ số liệu — chờ bì (chưa tính được lượng thực)."},
        {"  ", "3000", "Chưa đủ số liệu — chờ lượng tổng (chưa tính được lượng thực)."},
        {"", " ", "Cần nhập ít nhất lượng tổng hoặc bì."},
    };
    for (const auto& c : cases) EXPECT_EQ(BVBiLiveMessage(c.gross, c.tare), c.message) << c.gross << "|" << c.tare;
}

TEST(BiEditor, OpensWithTheEntryOrThePresetHouse)
{
    // An existing entry brings its own house, so the preset one is ignored; it is used only when
    // null is passed for a new entry.
    const BVBiFields editing = BVBiEditorOpening(invoiceEntry(), "ignored", kOct1);
    EXPECT_EQ(editing.house, "Nhà anh Tư");
    EXPECT_EQ(editing.date, "01/10/2026");
    EXPECT_EQ(editing.gross, "10684");
    EXPECT_EQ(editing.tare, "3000");
    const BVBiFields adding = BVBiEditorOpening(nullptr, "Nhà Ba", kOct1);
    EXPECT_EQ(adding.house, "Nhà Ba");
    EXPECT_EQ(adding.date, "01/10/2026");
    EXPECT_EQ(adding.gross, "");
    EXPECT_EQ(adding.tare, "");
}

TEST(BiEditor, SaveStopsAtTheFirstFailingCheck)
{
    const char* badDate = "Ngày không hợp lệ. Nhập theo dạng dd/MM/yyyy (vd: 30/10/2026).";
    const char* badGross = "Mã lượng tổng không hợp lệ. Nhập mã cân như 6545 (= 6 tấn 545 kg).";
    const char* badTare = "Mã bì không hợp lệ. Nhập mã cân như 120 (= 120 kg).";
    const char* badPair = "Bì phải nhỏ hơn lượng tổng. Kiểm tra lại hai mã cân rồi lưu lại.";
    const char* empty = "Cần nhập ít nhất lượng tổng hoặc bì — không lưu được mục trống.";
    const struct {
        const char* date;
        const char* gross;
        const char* tare;
        const char* error;
    } cases[] = {
        {"31/02/2026", "x", "y", badDate}, // the date before any code
        {"30/10/26", "10684", "", badDate},
        {"", "10684", "", badDate},
        {"30/10/2026", "12a", "y", badGross}, // the gross before the tare
        {"30/10/2026", "10684", "1,2", badTare},
        {"30/10/2026", "3000", "3000", badPair},
        {"30/10/2026", "3000", "4000", badPair},
        {"30/10/2026", "0", "", badPair},
        {"30/10/2026", "", "0", badPair},
        {"30/10/2026", " ", "\n", empty},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.date) + "|" + c.gross + "|" + c.tare);
        const BVBiSave save = BVBiEditorSave(nullptr, {"Nhà", c.date, c.gross, c.tare}, kOct1, "NEW");
        EXPECT_EQ(save.error, c.error);
        // A refused save carries no record, so a caller cannot store a half-checked entry by
        // mistake.
        EXPECT_TRUE(save.record.is_null());
    }
}

TEST(BiEditor, NewEntryWithALoneGross)
{
    // The editor takes only a day, so the entry gets the time at which it was opened: 30/10/2026
    // becomes the 30th at 09:12:41.
    const double opened = makeLocalDate(2026, 10, 12, 9, 12, 41);
    const BVBiSave save = BVBiEditorSave(nullptr, {"  Nhà Ba  ", "30/10/2026", "10684", ""}, opened, "NEW-ID");
    ASSERT_TRUE(save.ok()) << save.error;
    // The whole record is compared, so a lone gross must leave out the tare and net keys entirely,
    // not store them empty or as zero.
    EXPECT_EQ(save.record, (Json{{"biId", "NEW-ID"},
                                 {"standalone", true},
                                 {"ts", makeLocalDate(2026, 10, 30, 9, 12, 41)},
                                 {"houseName", "Nhà Ba"},
                                 {"grossCode", "10684"},
                                 {"grossTons", 10.684}}));
}

TEST(BiEditor, EditKeepsWhatTheEditorDoesNotOwn)
{
    // A new day keeps the entry's time of day; clearing the tare drops the tare and the net.
    const BVBiSave save = BVBiEditorSave(invoiceEntry(), {"Nhà anh Tư", "5/10/2026", "10 T 684", ""}, kOct1, "unused");
    ASSERT_TRUE(save.ok()) << save.error;
    Json expected = invoiceEntry();
    expected["ts"] = makeLocalDate(2026, 10, 5, 14, 35, 20);
    expected["grossCode"] = "10 T 684"; // stored as typed
    expected["grossTons"] = 10.684;
    expected.erase("tareCode");
    expected.erase("tareTons");
    expected.erase("netTons");
    EXPECT_EQ(save.record, expected);
    EXPECT_EQ(BVBiRowOf(save.record).pending, " Chờ bì ");
    EXPECT_EQ(BVBiRowOf(save.record).badge, " PC-20261001-1435 ");

    // With the date unchanged the stamp must come back exactly, seconds included. The net is also
    // compared exactly, and a cleared house is stored as "" with its key kept.
    const BVBiSave both = BVBiEditorSave(invoiceEntry(), {"", "01/10/2026", "10684", "3000"}, kOct1, "unused");
    ASSERT_TRUE(both.ok());
    EXPECT_EQ(both.record["netTons"], 7.684);
    EXPECT_EQ(both.record["houseName"], "");
    EXPECT_EQ(both.record["ts"], kOct1);
}

TEST(BiEditor, AnEntryWithoutItsIdCannotBeSaved)
{
    // The id may be missing, empty or not a string. The fresh id is passed in but must not be
    // given to an existing entry; the save is refused instead.
    for (const Json& id : {Json(), Json(""), Json(12)}) {
        Json entry = invoiceEntry();
        if (id.is_null()) entry.erase("biId");
        else entry["biId"] = id;
        const BVBiSave save = BVBiEditorSave(entry, {"", "01/10/2026", "10684", "3000"}, kOct1, "NEW");
        EXPECT_EQ(save.error, BVBiMissingIdMessage) << id;
    }
}

TEST(BiEditor, ThePrefilledDateIsAlwaysAccepted)
{
    // A stamp whose year has five digits: the typed pattern could not read it back.
    const double farAway = makeLocalDate(12026, 3, 4, 8, 0, 0);
    const BVBiFields opening = BVBiEditorOpening(nullptr, "", farAway);
    // The date goes back exactly as it was prefilled, and the stamp must survive whole, although a
    // five-digit year does not fit dd/MM/yyyy.
    const BVBiSave save = BVBiEditorSave(nullptr, {"", opening.date, "500", ""}, farAway, "ID");
    ASSERT_TRUE(save.ok()) << save.error << " for " << opening.date;
    EXPECT_EQ(save.record["ts"], farAway);
}

TEST(BiEditor, DeleteQuestionNamesTheHouseWhenThereIsOne)
{
    EXPECT_EQ(BVBiDeleteMessage(invoiceEntry()),
              "Xoá mục Bì (Nhà anh Tư) khỏi lịch sử? Hoá đơn đã lưu không bị ảnh hưởng.");
    // An empty house drops the brackets as well, so the question never shows an empty pair.
    EXPECT_EQ(BVBiDeleteMessage(Json{{"houseName", ""}}), "Xoá mục Bì khỏi lịch sử? Hoá đơn đã lưu không bị ảnh hưởng.");
}

} // namespace
