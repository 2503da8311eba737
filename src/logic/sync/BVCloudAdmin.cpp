// The owner's administration of the accounts on the server: the list, role changes and removals.
#include "BVCloud.h"

namespace {

// Shown on a 401 while confirmSessionAfterDataAuthFailure runs, so it asks for another try instead
// of saying the user is signed out.
constexpr const char kSessionRefused[] = "Máy chủ từ chối phiên đăng nhập — đang kiểm tra lại, hãy thử lại sau ít giây";
constexpr const char kOwnerOnly[] = "Chỉ chủ dữ liệu quản lý được người dùng";

} // namespace

// Shared path of the three calls below. The completion gets either an answer or an error text,
// never both, and is called without a null check, so callers wrap their own optional one in a
// lambda.
void BVCloud::adminRequest(const std::string& method, const std::string& path, const std::optional<Json>& body,
                           AdminCompletion completion)
{
    // The server decides; the client still sends administration only for its owner.
    if (role() != 0) {
        // Posted, not called in place, so a refusal reaches the caller through the main loop
        // instead of from inside its own call.
        RunLoop::main().post([completion] { completion(std::nullopt, std::string(kOwnerOnly)); });
        return;
    }
    apiRequest(method, path, body,
               [this, completion](std::optional<Json> answer, long status, std::optional<BVCloudError> error) {
                   // Tested before error, because apiRequest fills error for a 401 too: the other
                   // order would show its general text and skip the session check.
                   if (status == 401) {
                       confirmSessionAfterDataAuthFailure();
                       return completion(std::nullopt, std::string(kSessionRefused));
                   }
                   if (error) return completion(std::nullopt, error->description);
                   completion(std::move(answer), std::nullopt);
               });
}

void BVCloud::fetchUsersWithCompletion(UsersCompletion completion)
{
    adminRequest("GET", "/api/users", std::nullopt,
                 [completion](std::optional<Json> answer, std::optional<std::string> error) {
                     if (!completion) return;
                     if (error) return completion(std::nullopt, error);
                     // The dereference relies on apiRequest, which reports a 2xx answer without a
                     // JSON object as an error.
                     completion(arrayForKey(*answer, "users"), std::nullopt);
                 });
}

void BVCloud::setRole(const std::string& role, const std::string& username, Completion completion)
{
    adminRequest("POST", "/api/users/role", Json{{"username", username}, {"role", role}},
                 [completion](std::optional<Json>, std::optional<std::string> error) {
                     // Success is just the absence of an error; the answer's content is ignored.
                     if (completion) completion(!error, error);
                 });
}

void BVCloud::removeUsername(const std::string& username, Completion completion)
{
    adminRequest("POST", "/api/users/remove", Json{{"username", username}},
                 [completion](std::optional<Json>, std::optional<std::string> error) {
                     if (completion) completion(!error, error);
                 });
}
