// The account server as the settings' account card and the owner's panel drive it.
#include "DeviceCommands.h"

#include "BVCloud.h"
#include "Device.h"
#include "UserDefaults.h"

namespace {

// Used by the commands whose result arrives through a completion callback; signing out and taking
// the notice answer at once.
constexpr double kCompletionWait = 30;

} // namespace

// Each entry pairs a help text with its handler. Handlers that take arguments check their number
// first, so an incomplete command is answered with a failure before BVCloud is called. Those that
// wait hand awaitCompletion() a function that starts the request and passes on the completion it
// is given.
void addCloudCommands(DeviceCommandTable& table)
{
    table["cloudlogin"] = {"cloudlogin <username> <password>: sign in to the account server; answers when it "
                           "completed",
                           [](Device& device, const DeviceArgs& args) {
                               if (args.size() < 2) return deviceFailure("cloudlogin needs a username and a password");
                               const std::string user = args.word(0), password = args.word(1);
                               return device.awaitCompletion(
                                   [&](BVCloud::Completion done) {
                                       BVCloud::shared().loginWithUsername(user, password, done);
                                   },
                                   kCompletionWait);
                           }};
    table["cloudlogout"] = {"cloudlogout: sign out of the account server", [](Device&, const DeviceArgs&) {
                                // There is no completion to wait for here, so the answer is ok as
                                // soon as logout() returns.
                                BVCloud::shared().logout();
                                return deviceOk();
                            }};
    table["cloudrole"] = {"cloudrole <role> <username>: the owner's panel gives an account a role",
                          [](Device& device, const DeviceArgs& args) {
                              // The role comes first and the username second, the same order in
                              // which setRole() takes them.
                              if (args.size() < 2) return deviceFailure("cloudrole needs a role and a username");
                              const std::string role = args.word(0), user = args.word(1);
                              return device.awaitCompletion(
                                  [&](BVCloud::Completion done) { BVCloud::shared().setRole(role, user, done); },
                                  kCompletionWait);
                          }};
    table["cloudremove"] = {"cloudremove <username>: the owner's panel removes an account",
                            [](Device& device, const DeviceArgs& args) {
                                if (args.size() < 1) return deviceFailure("cloudremove needs a username");
                                const std::string user = args.word(0);
                                return device.awaitCompletion(
                                    [&](BVCloud::Completion done) { BVCloud::shared().removeUsername(user, done); },
                                    kCompletionWait);
                            }};
    table["cloudnotice"] = {"cloudnotice: take the word about a refused change, as the window shows it once",
                            [](Device&, const DeviceArgs&) {
                                // Unlike the "cloud" state part, which only looks at the notice
                                // through refusedChangeNotice(), this command takes it.
                                return deviceOk({{"notice", BVCloud::shared().takeRefusedChangeNotice()}});
                            }};
    table["cloudusers"] = {"cloudusers: the owner's panel lists the accounts", [](Device& device, const DeviceArgs&) {
                               // The completion carries only success and error, so the list
                               // travels beside it in this shared value. Both lambdas hold their
                               // own copy of the pointer, so the value still exists if the
                               // callback runs after the handler has returned.
                               auto users = std::make_shared<Json>();
                               Json answer = device.awaitCompletion(
                                   [users](BVCloud::Completion done) {
                                       BVCloud::shared().fetchUsersWithCompletion(
                                           [users, done](std::optional<Json> list, std::optional<std::string> error) {
                                               // The list is stored before done() is called, so it
                                               // is in place by the time the completion is
                                               // reported.
                                               if (list) *users = *list;
                                               // Success means that no error text came; a reply
                                               // with neither list nor error therefore counts as
                                               // successful.
                                               done(!error, error);
                                           });
                                   },
                                   kCompletionWait);
                               // The key is added to failed answers too; without a list its value
                               // is null.
                               answer["users"] = *users;
                               return answer;
                           }};
}

// Registers a function and not a snapshot, so the values are read from BVCloud each time the part
// is asked for. A data owner that was never set is shown as an empty string.
void addCloudStateParts(DeviceStateParts& parts)
{
    parts["cloud"] = [](Device&) {
        // The const reference allows only const members to be called, so reporting the state goes
        // through BVCloud's read-only interface.
        const BVCloud& cloud = BVCloud::shared();
        return Json{
            {"loggedIn", cloud.isLoggedIn()},
            {"username", cloud.username()},
            {"role", cloud.role()},
            {"version", cloud.serverVersion()},
            {"dirty", cloud.localDirty()},
            {"heldRemote", cloud.hasPendingRemoteData()},
            {"inFlight", cloud.syncInFlight()},
            {"dataOwner", UserDefaults::standard().stringForKey("bv_cloud_data_owner").value_or("")},
            {"lastNote", cloud.lastNote()},
            {"refusedNotice", cloud.refusedChangeNotice()},
            {"status", cloud.statusText()},
        };
    };
}
