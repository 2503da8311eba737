#pragma once
// What the owner's account list shows of the server's CloudUser entries: names, roles, badges,
// the search, the statistics and the role actions a card offers. Plain text in, text out.

#include "Json.h"

#include <string>
#include <vector>

// "username" when it is text, else "".
std::string BVAdminUserName(const Json& user);
// "displayName" when it is non-empty text, else the user name.
std::string BVAdminShownName(const Json& user);
// "role" when it is text, else "pending".
std::string BVAdminRole(const Json& user);
// "Chủ", "Người chỉnh sửa", "Người xem", or "Chờ duyệt" for any other role.
std::string BVAdminRoleBadgeText(const std::string& role);
// The avatar's letter: the shown name's first character in upper case, "?" when it is empty.
std::string BVAdminAvatarLetter(const std::string& shownName);
// "@name", then " • Đăng ký dd/MM/yyyy" (local time) when "createdAt" is a number of milliseconds.
std::string BVAdminAccountLine(const Json& user);

// The entries of users matching query (trimmed of spaces and tabs; empty matches all) by
// "displayName" or "username", ignoring case and diacritics, in the list's order.
Json BVAdminFilterUsers(const Json& users, const std::string& query);
// The entries whose "role" is exactly "pending".
long BVAdminPendingCount(const Json& users);
// "Tổng %ld tài khoản • %ld chờ duyệt" over every entry.
std::string BVAdminStatsText(const Json& users);

// The role actions of a card, in order: {title, role to give}. The current role's own action is
// left out.
struct BVAdminRoleAction {
    std::string title;
    std::string role;
};
std::vector<BVAdminRoleAction> BVAdminRoleActions(const std::string& role);
