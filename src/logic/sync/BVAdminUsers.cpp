/*
 * Turns account entries held as JSON into display strings, filtered lists, counts and role
 * choices. Fields are read through optional text lookups, so a missing or non-text value becomes a
 * fallback. The functions keep no state and leave their input unchanged, so they can be called in
 * any order.
 */
#include "BVAdminUsers.h"

#include "Dates.h"
#include "Text.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string textOrEmpty(const Json& user, const char* key)
{
    return stringForKey(user, key).value_or("");
}

// The length of the UTF-8 sequence that begins with lead (1 for a stray byte).
std::size_t sequenceLength(unsigned char lead)
{
    // Tested from the highest threshold down, because a lead such as 0xE1 would also pass the 0xC0
    // test and give 2 instead of 3.
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

} // namespace

std::string BVAdminUserName(const Json& user)
{
    return textOrEmpty(user, "username");
}

std::string BVAdminShownName(const Json& user)
{
    const std::string display = textOrEmpty(user, "displayName");
    return display.empty() ? BVAdminUserName(user) : display;
}

std::string BVAdminRole(const Json& user)
{
    return stringForKey(user, "role").value_or("pending");
}

std::string BVAdminRoleBadgeText(const std::string& role)
{
    if (role == "owner") return "Chủ";
    if (role == "editor") return "Người chỉnh sửa";
    if (role == "viewer") return "Người xem";
    return "Chờ duyệt";
}

std::string BVAdminAvatarLetter(const std::string& shownName)
{
    if (shownName.empty()) return "?";
    // For "Đào" the lead byte 0xC4 gives 2, so both bytes of "Đ" stay together.
    const std::size_t length = std::min(sequenceLength(static_cast<unsigned char>(shownName[0])), shownName.size());
    return upperCaseFirstCharacter(shownName.substr(0, length));
}

std::string BVAdminAccountLine(const Json& user)
{
    std::string line = "@" + BVAdminUserName(user);
    const Json* created = valueForKey(user, "createdAt");
    if (created && created->is_number())
        line += " • Đăng ký " + formatDate(created->get<double>() / 1000.0, "dd/MM/yyyy");
    return line;
}

Json BVAdminFilterUsers(const Json& users, const std::string& query)
{
    const auto first = query.find_first_not_of(" \t");
    // A blank query has to be caught before substr, which throws when its start is npos. For " an
    // " first is 1 and the last match 2, giving length 2.
    const std::string trimmed =
        first == std::string::npos ? "" : query.substr(first, query.find_last_not_of(" \t") - first + 1);
    if (!users.is_array()) return Json::array();
    if (trimmed.empty()) return users;
    Json shown = Json::array();
    for (const Json& user : users)
        if (foldedContains(textOrEmpty(user, "displayName"), trimmed) ||
            foldedContains(textOrEmpty(user, "username"), trimmed))
            shown.push_back(user);
    return shown;
}

long BVAdminPendingCount(const Json& users)
{
    long count = 0;
    if (!users.is_array()) return 0;
    // An entry without a role compares unequal and is not counted, although BVAdminRole reads it
    // as "pending".
    for (const Json& user : users)
        if (stringForKey(user, "role") == "pending") ++count;
    return count;
}

std::string BVAdminStatsText(const Json& users)
{
    char text[128];
    std::snprintf(text, sizeof text, "Tổng %ld tài khoản • %ld chờ duyệt",
                  static_cast<long>(users.is_array() ? users.size() : 0), BVAdminPendingCount(users));
    return text;
}

std::vector<BVAdminRoleAction> BVAdminRoleActions(const std::string& role)
{
    std::vector<BVAdminRoleAction> actions;
    // The three tests are independent: "viewer" leaves two actions, while "owner" or an unknown
    // role gets all three.
    if (role != "viewer") actions.push_back({"Cấp quyền Xem (chỉ xem & xuất)", "viewer"});
    if (role != "editor") actions.push_back({"Cấp quyền Sửa (sửa như chủ)", "editor"});
    if (role != "pending") actions.push_back({"Thu hồi quyền (về Chờ duyệt)", "pending"});
    return actions;
}
