// What the owner's account list derives from the server's entries.
#include "BVAdminUsers.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

using BVAdminUsersTest = KavoliTest;

TEST_F(BVAdminUsersTest, NamesRolesAndAvatarOfAnEntry)
{
    struct Case {
        const char* json;
        std::string user, shown, role, letter;
    };
    // The shown name falls back to the user name when displayName is missing, empty or not text. A
    // role that is missing or not text reads as pending. The letter is the first character in
    // upper case, Vietnamese ones included, so đ gives Đ, and an empty name gives a question mark.
    const Case cases[] = {
        {R"({"username":"tuan","displayName":"Tuấn","role":"editor"})", "tuan", "Tuấn", "editor", "T"},
        {R"({"username":"lan","displayName":"","role":"viewer"})", "lan", "lan", "viewer", "L"},
        {R"({"username":"ut"})", "ut", "ut", "pending", "U"},
        {R"({"username":"đức","displayName":5,"role":7})", "đức", "đức", "pending", "Đ"},
        {R"({"displayName":"","username":""})", "", "", "pending", "?"},
        {R"({"username":"x","displayName":"ảnh"})", "x", "ảnh", "pending", "Ả"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const Json user = *parseJson(c.json);
        EXPECT_EQ(BVAdminUserName(user), c.user);
        EXPECT_EQ(BVAdminShownName(user), c.shown);
        EXPECT_EQ(BVAdminRole(user), c.role);
        // The letter comes from the shown name: user x shown as ảnh gets Ả, not X.
        EXPECT_EQ(BVAdminAvatarLetter(c.shown), c.letter);
    }
}

TEST_F(BVAdminUsersTest, AccountLineWithTheRegistrationDayInLocalTime)
{
    struct Case {
        const char* json;
        std::string line;
    };
    // createdAt counts milliseconds, and a fraction does not disturb the day. The same digits as
    // text are not read as a time, so the line stops after the name. Without a user name only the
    // @ is left.
    const Case cases[] = {
        // 23:30 UTC on 30 September 2026 is 06:30 on 1 October in UTC+7.
        {R"({"username":"an","createdAt":1790811000000})", "@an • Đăng ký 01/10/2026"},
        {R"({"username":"an","createdAt":1790811000000.5})", "@an • Đăng ký 01/10/2026"},
        {R"({"username":"an"})", "@an"},
        {R"({"username":"an","createdAt":"1790811000000"})", "@an"},
        {R"({"createdAt":null})", "@"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(BVAdminAccountLine(*parseJson(c.json)), c.line);
    }
}

TEST_F(BVAdminUsersTest, SearchTrimsSpacesAndTabsAndIgnoresCaseAndDiacritics)
{
    const Json users = *parseJson(R"([
        {"username":"chu","displayName":"Chủ Hàng","role":"owner"},
        {"username":"tuan99","displayName":"Tuấn","role":"pending"},
        {"username":"LAN","role":"viewer"},
        {"username":7,"displayName":null}
    ])");
    struct Case {
        std::string query;
        std::vector<std::string> names;
    };
    // A query that is empty after trimming lets every entry through, even the last one, whose name
    // is the number 7 and reads as empty. Otherwise part of a name is enough: u finds Chủ Hàng and
    // tuan99 but not LAN, and chu hang finds Chủ Hàng without its marks.
    const Case cases[] = {
        {"", {"chu", "tuan99", "LAN", ""}},
        {" \t ", {"chu", "tuan99", "LAN", ""}},
        {"tuan", {"tuan99"}},
        {"  TUẤN\t", {"tuan99"}},
        {"lan", {"LAN"}},
        {"chu hang", {"chu"}},
        {"u", {"chu", "tuan99"}},
        {"khong co", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        std::vector<std::string> names;
        for (const Json& user : BVAdminFilterUsers(users, c.query))
            names.push_back(BVAdminUserName(user));
        EXPECT_EQ(names, c.names);
    }
    // A null list gives an empty array, so callers can loop over the result.
    EXPECT_EQ(BVAdminFilterUsers(Json(), "a"), Json::array());
}

TEST_F(BVAdminUsersTest, StatisticsCountEveryEntryAndOnlyExactlyPending)
{
    const Json users = *parseJson(R"([
        {"username":"a","role":"owner"}, {"username":"b","role":"pending"}, {"username":"c"},
        {"username":"d","role":"Pending"}, {"username":"e","role":"pending"}, {"username":"f","role":"admin"}
    ])");
    // Only b and e count. The entry c has no role and d has a capital P, so neither is counted,
    // although BVAdminRole answers pending for a missing role.
    EXPECT_EQ(BVAdminPendingCount(users), 2);
    EXPECT_EQ(BVAdminStatsText(users), "Tổng 6 tài khoản • 2 chờ duyệt");
    EXPECT_EQ(BVAdminStatsText(Json::array()), "Tổng 0 tài khoản • 0 chờ duyệt");
}

TEST_F(BVAdminUsersTest, RoleActionsLeaveOutTheCurrentRole)
{
    const std::string view = "Cấp quyền Xem (chỉ xem & xuất)", edit = "Cấp quyền Sửa (sửa như chủ)",
                      revoke = "Thu hồi quyền (về Chờ duyệt)";
    struct Case {
        std::string role, badge;
        std::vector<std::string> titles;
    };
    // Three actions exist, and the one leading to the current role is left out: an editor is not
    // offered edit, a pending user is not offered revoke. The roles admin and owner match none of
    // them, so all three stay. An unknown role such as admin wears the badge of pending.
    const Case cases[] = {
        {"editor", "Người chỉnh sửa", {view, revoke}}, {"viewer", "Người xem", {edit, revoke}},
        {"pending", "Chờ duyệt", {view, edit}},        {"admin", "Chờ duyệt", {view, edit, revoke}},
        {"owner", "Chủ", {view, edit, revoke}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role);
        std::vector<std::string> titles;
        for (const auto& action : BVAdminRoleActions(c.role))
            titles.push_back(action.title);
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(BVAdminRoleBadgeText(c.role), c.badge);
    }
}

} // namespace
