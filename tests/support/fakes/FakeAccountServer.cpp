/*
 * Answers an account and shared-document REST interface from memory: sign-up, login, one versioned
 * JSON document and user administration. The constructor binds paths to handlers; past login and
 * register, a handler locks state_, turns the bearer token into an account through authorized,
 * checks the role and then the body. Documents are appended to versions_, so the current version
 * is its size and a write must name that number. The methods that tests call directly change the
 * same state under the same lock, without tokens or role checks.
 */
#include "FakeAccountServer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

// Works byte by byte, so in the C locale only ASCII letters fold: "Lan" and "LAN" become equal,
// while "Đạt" and "đạt" stay different.
std::string lower(std::string s)
{
    // std::tolower is undefined for negative values, which a char of UTF-8 text can hold, hence
    // the detour through unsigned char.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

FakeResponse message(int status, const std::string& text)
{
    return FakeResponse::json(status, Json{{"message", text}}.dump());
}

FakeResponse ok(const Json& body)
{
    return FakeResponse::json(200, body.dump());
}

// The request body as a JSON object, strictly; nullopt for anything else.
std::optional<Json> objectBody(const FakeRequest& req)
{
    // The false argument turns exceptions off: a syntax error comes back as a discarded value,
    // which the next line maps to nullopt.
    Json body = Json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) return std::nullopt;
    return body;
}

// A missing key and a value of another type both read as "", so handlers have one case to refuse
// instead of two.
std::string text(const Json& body, const char* key)
{
    auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : "";
}

// Any other role text, "pending" included, reads nothing. addAccount and setRoleOf store roles
// unchecked, so a misspelt role ends up here as no access.
bool canRead(const std::string& role)
{
    return role == "owner" || role == "editor" || role == "viewer";
}

} // namespace

// The handlers capture this and take state_ themselves, so nothing may call them with the lock
// already held.
FakeAccountServer::FakeAccountServer()
{
    route("POST", "/api/register", [this](const FakeRequest& r) { return reg(r); });
    route("POST", "/api/login", [this](const FakeRequest& r) { return login(r); });
    route("GET", "/api/me", [this](const FakeRequest& r) { return me(r); });
    route("GET", "/api/data", [this](const FakeRequest& r) { return getData(r); });
    route("PUT", "/api/data", [this](const FakeRequest& r) { return setData(r); });
    route("GET", "/api/users", [this](const FakeRequest& r) { return users(r); });
    route("POST", "/api/users/role", [this](const FakeRequest& r) { return setRole(r); });
    route("POST", "/api/users/remove", [this](const FakeRequest& r) { return removeUser(r); });
}

// The caller holds state_. The pointer goes into accounts_, so it is good only until an account is
// added or removed.
FakeAccountServer::Account* FakeAccountServer::findLocked(const std::string& username)
{
    // Names are unique without regard to letter case.
    auto it = std::find_if(accounts_.begin(), accounts_.end(),
                           [&](const Account& a) { return lower(a.username) == lower(username); });
    return it == accounts_.end() ? nullptr : &*it;
}

// The caller holds state_. Earlier tokens of the same user stay valid, so one account can be
// signed in on several devices.
std::string FakeAccountServer::newTokenLocked(const std::string& username)
{
    // Two 64-bit numbers of 16 hex digits make 32 characters, and the last byte is for the
    // terminating zero.
    char buffer[33];
    std::snprintf(buffer, sizeof buffer, "%016llx%016llx", static_cast<unsigned long long>(random_()),
                  static_cast<unsigned long long>(random_()));
    tokens_[buffer] = username;
    return buffer;
}

// Null covers a missing header, another scheme, an unknown token and a token whose account is
// gone; the handlers answer 401 to them alike.
FakeAccountServer::Account* FakeAccountServer::authorized(const FakeRequest& req)
{
    const std::string header = req.header("Authorization");
    if (header.rfind("Bearer ", 0) != 0) return nullptr;
    // 7 is the length of "Bearer " with its space, so what remains is the bare token.
    auto it = tokens_.find(header.substr(7));
    return it == tokens_.end() ? nullptr : findLocked(it->second);
}

// The password is left out on purpose of the list that the owner receives.
Json FakeAccountServer::userJson(const Account& a) const
{
    return {{"username", a.username},
            {"displayName", a.displayName},
            {"role", a.role},
            {"createdAt", a.createdAt}};
}

bool FakeAccountServer::addAccount(const std::string& username, const std::string& password,
                                   const std::string& role, const std::string& displayName)
{
    // The lookup and the insertion share one lock, so two calls with the same name cannot both
    // succeed.
    std::lock_guard lock(state_);
    if (username.empty() || findLocked(username)) return false;
    accounts_.push_back({username, password, displayName, role, nowMillis_});
    return true;
}

std::string FakeAccountServer::tokenFor(const std::string& username)
{
    std::lock_guard lock(state_);
    Account* a = findLocked(username);
    // Passes the stored spelling rather than the caller's, because removeUser compares token
    // owners exactly.
    return a ? newTokenLocked(a->username) : "";
}

void FakeAccountServer::expireTokens(const std::string& username)
{
    std::lock_guard lock(state_);
    // The name comes from the caller in whatever spelling, so it is compared without regard to
    // case, unlike in removeUser.
    std::erase_if(tokens_, [&](const auto& t) { return lower(t.second) == lower(username); });
}

bool FakeAccountServer::setRoleOf(const std::string& username, const std::string& role)
{
    std::lock_guard lock(state_);
    Account* a = findLocked(username);
    if (!a) return false;
    a->role = role;
    return true;
}

std::optional<std::string> FakeAccountServer::roleOf(const std::string& username) const
{
    std::lock_guard lock(state_);
    // findLocked is not const because it hands out a changeable account; this method only reads
    // through it, so the cast changes nothing.
    auto* self = const_cast<FakeAccountServer*>(this);
    Account* a = self->findLocked(username);
    return a ? std::optional<std::string>(a->role) : std::nullopt;
}

std::int64_t FakeAccountServer::putData(const Json& data)
{
    std::lock_guard lock(state_);
    versions_.push_back(data);
    // Version numbers start at 1: the first document makes the size 1, and 0 means that nothing is
    // stored yet.
    return static_cast<std::int64_t>(versions_.size());
}

std::int64_t FakeAccountServer::version() const
{
    std::lock_guard lock(state_);
    return static_cast<std::int64_t>(versions_.size());
}

std::optional<Json> FakeAccountServer::data() const
{
    std::lock_guard lock(state_);
    if (versions_.empty()) return std::nullopt;
    return versions_.back();
}

std::vector<Json> FakeAccountServer::versions() const
{
    std::lock_guard lock(state_);
    return versions_;
}

std::vector<Json> FakeAccountServer::putBodies() const
{
    std::lock_guard lock(state_);
    return putBodies_;
}

void FakeAccountServer::setNowMillis(std::int64_t millis)
{
    std::lock_guard lock(state_);
    nowMillis_ = millis;
}

// Refuses in the order 400 for the body, 400 for an empty name or password, 409 for a taken name.
FakeResponse FakeAccountServer::reg(const FakeRequest& req)
{
    auto body = objectBody(req);
    if (!body) return message(400, "Dữ liệu gửi lên không hợp lệ");
    const std::string username = text(*body, "username"), password = text(*body, "password");
    if (username.empty() || password.empty()) return message(400, "Thiếu tên đăng nhập hoặc mật khẩu");
    std::lock_guard lock(state_);
    if (findLocked(username)) return message(409, "Tên đăng nhập đã có người dùng");
    // Accounts made with addAccount count too, so someone registering after one of those waits as
    // "pending" even as the first to use this route.
    const std::string role = accounts_.empty() ? "owner" : "pending";
    accounts_.push_back({username, password, text(*body, "displayName"), role, nowMillis_});
    return ok({{"ok", true}, {"role", role}});
}

FakeResponse FakeAccountServer::login(const FakeRequest& req)
{
    auto body = objectBody(req);
    if (!body) return message(400, "Dữ liệu gửi lên không hợp lệ");
    std::lock_guard lock(state_);
    Account* a = findLocked(text(*body, "username"));
    // An unknown name and a wrong password give the same answer. The role is not checked, so a
    // pending account can sign in.
    if (!a || a->password != text(*body, "password")) return message(401, "Sai tên đăng nhập hoặc mật khẩu");
    return ok({{"token", newTokenLocked(a->username)},
               {"username", a->username},
               {"displayName", a->displayName},
               {"role", a->role}});
}

FakeResponse FakeAccountServer::me(const FakeRequest& req)
{
    std::lock_guard lock(state_);
    Account* a = authorized(req);
    if (!a) return message(401, "Phiên đăng nhập không hợp lệ");
    return ok({{"username", a->username}, {"displayName", a->displayName}, {"role", a->role}});
}

FakeResponse FakeAccountServer::getData(const FakeRequest& req)
{
    std::lock_guard lock(state_);
    Account* a = authorized(req);
    if (!a) return message(401, "Phiên đăng nhập không hợp lệ");
    if (!canRead(a->role)) return message(403, "Tài khoản chưa được cấp quyền xem dữ liệu");
    const auto version = static_cast<std::int64_t>(versions_.size());
    // Before the first write this answers version 0 with null data, and 0 is then the baseVersion
    // for the first PUT.
    return ok({{"version", version}, {"data", versions_.empty() ? Json(nullptr) : versions_.back()}});
}

FakeResponse FakeAccountServer::setData(const FakeRequest& req)
{
    std::lock_guard lock(state_);
    // Recorded before any check, so refused requests show up in putBodies as well; a body that is
    // not an object is kept as null.
    putBodies_.push_back(objectBody(req).value_or(Json()));
    Account* a = authorized(req);
    if (!a) return message(401, "Phiên đăng nhập không hợp lệ");
    if (a->role != "owner" && a->role != "editor")
        return message(403, "Tài khoản không có quyền sửa dữ liệu");
    // Read again after the token and role checks, so 401 and 403 win over 400 when several apply.
    auto body = objectBody(req);
    if (!body) return message(400, "Dữ liệu gửi lên không hợp lệ");
    auto base = body->find("baseVersion");
    if (base == body->end() || !base->is_number_integer()) return message(400, "Thiếu baseVersion");
    auto data = body->find("data");
    if (data == body->end() || !data->is_object() || !data->contains("invoices") ||
        !(*data)["invoices"].is_array())
        return message(400, "Dữ liệu phải có danh sách invoices");
    // With three stored versions, baseVersion 3 is accepted and answered with version 4, while
    // baseVersion 2 gets 409 with version 3, from which the client can tell that it is behind.
    const auto current = static_cast<std::int64_t>(versions_.size());
    if (base->get<std::int64_t>() != current)
        return FakeResponse::json(
            409, Json{{"message", "Dữ liệu trên máy chủ đã thay đổi"}, {"version", current}}.dump());
    versions_.push_back(*data);
    return ok({{"version", current + 1}});
}

FakeResponse FakeAccountServer::users(const FakeRequest& req)
{
    std::lock_guard lock(state_);
    Account* a = authorized(req);
    if (!a) return message(401, "Phiên đăng nhập không hợp lệ");
    if (a->role != "owner") return message(403, "Chỉ chủ dữ liệu quản lý người dùng");
    Json list = Json::array();
    for (const Account& each : accounts_)
        list.push_back(userJson(each));
    return ok({{"users", list}});
}

FakeResponse FakeAccountServer::setRole(const FakeRequest& req)
{
    std::lock_guard lock(state_);
    Account* a = authorized(req);
    if (!a) return message(401, "Phiên đăng nhập không hợp lệ");
    if (a->role != "owner") return message(403, "Chỉ chủ dữ liệu quản lý người dùng");
    auto body = objectBody(req);
    if (!body) return message(400, "Dữ liệu gửi lên không hợp lệ");
    const std::string role = text(*body, "role");
    // "owner" is not in the list, so ownership cannot be handed over by this route.
    if (role != "viewer" && role != "editor" && role != "pending") return message(400, "Quyền không hợp lệ");
    Account* target = findLocked(text(*body, "username"));
    if (!target) return message(404, "Không có tài khoản này");
    // This also stops the owner from demoting their own account.
    if (target->role == "owner") return message(403, "Không đổi quyền của chủ dữ liệu");
    target->role = role;
    return ok({{"ok", true}});
}

FakeResponse FakeAccountServer::removeUser(const FakeRequest& req)
{
    std::lock_guard lock(state_);
    Account* a = authorized(req);
    if (!a) return message(401, "Phiên đăng nhập không hợp lệ");
    if (a->role != "owner") return message(403, "Chỉ chủ dữ liệu quản lý người dùng");
    auto body = objectBody(req);
    if (!body) return message(400, "Dữ liệu gửi lên không hợp lệ");
    Account* target = findLocked(text(*body, "username"));
    if (!target) return message(404, "Không có tài khoản này");
    if (target->role == "owner") return message(403, "Không xoá được chủ dữ liệu");
    // A copy, because target points into accounts_ and the erase below moves or destroys that very
    // string while it is being compared.
    const std::string name = target->username;
    // An exact comparison is enough here, since tokens are issued under the stored spelling of the
    // name.
    std::erase_if(tokens_, [&](const auto& t) { return t.second == name; });
    std::erase_if(accounts_, [&](const Account& x) { return x.username == name; });
    return ok({{"ok", true}});
}
