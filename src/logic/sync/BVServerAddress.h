#pragma once
// The shape an account-server address must have beyond its scheme: a host, then at most a port
// and a path. Blanks, a user name or password, a query and a fragment are refused, so that what
// the user typed is exactly the server every request (and its token) goes to.

#include <optional>
#include <string>

inline constexpr const char kBVServerAddressShapeRefused[] =
    "Cần dạng https://ten-may-chu, có thể thêm cổng và đường dẫn; không có dấu cách, tên đăng nhập, dấu ? hay #.";

// address: an http(s) address trimmed of blanks at both ends. nullopt when its shape is right,
// else the refusal's text.
std::optional<std::string> BVServerAddressShapeRefusal(const std::string& address);
