// The Google Drive backup as the settings screen and the app shell drive it.
#include "DeviceCommands.h"

#include "AppLifecycle.h"
#include "BVDrive.h"
#include "BVDriveKeys.h"
#include "Device.h"
#include "HttpClient.h"
#include "NotificationCenter.h"
#include "UserDefaults.h"

namespace {

// Seconds of real time. The virtual clock stands still during the wait, so an operation that
// depends on a later timer needs "advance" and cannot finish here.
constexpr double kCompletionWait = 30;

// An absent value becomes null, not a missing key, so the "drive" part has the same keys whatever
// the state.
Json optionalNumber(std::optional<double> value)
{
    return value ? Json(*value) : Json(nullptr);
}

// The settings give a plain double for the remote time, so zero or less is taken as "not known"
// and reported as null, while 1700000000 passes through as a number.
std::optional<double> positive(double value)
{
    return value > 0 ? std::optional<double>(value) : std::nullopt;
}

Json optionalText(const std::optional<std::string>& value)
{
    return value ? Json(*value) : Json(nullptr);
}

} // namespace

// Sign-in, backup and restore hold the answer back until their completion runs or the wait ends.
// The others return at once, and their "ok" says only that the call was made; what came of it is
// seen with "settle" and then "state".
void addDriveCommands(DeviceCommandTable& table)
{
    table["signin"] = {"signin: sign in to Google in the (fake) browser; answers when it completed",
                       [](Device& device, const DeviceArgs&) {
                           // The completion made by awaitCompletion() is handed straight to
                           // BVDrive, so its ok and message become the answer unchanged. The loop
                           // runs during the wait, which lets the sign-in go through its steps.
                           return device.awaitCompletion(
                               [](DriveCompletion done) { BVDrive::shared().signInFromViewController(done); },
                               kCompletionWait);
                       }};
    table["signout"] = {"signout: sign out of Google", [](Device&, const DeviceArgs&) {
                            BVDrive::shared().signOut();
                            return deviceOk();
                        }};
    table["backup"] = {"backup: the manual backup; answers when it completed",
                       [](Device& device, const DeviceArgs&) {
                           return device.awaitCompletion(
                               [](DriveCompletion done) { BVDrive::shared().backupNowWithCompletion(done); },
                               kCompletionWait);
                       }};
    table["restore"] = {
        "restore: the manual restore; answers when it completed", [](Device& device, const DeviceArgs&) {
            return device.awaitCompletion(
                [](DriveCompletion done) { BVDrive::shared().restoreNowWithCompletion(done); },
                kCompletionWait);
        }};
    table["check"] = {"check: start the remote check now (answers at once)", [](Device&, const DeviceArgs&) {
                          // The check may find nothing or fail later; neither shows in this
                          // answer.
                          BVDrive::shared().checkForRemoteUpdateNow();
                          return deviceOk();
                      }};
    table["active"] = {"active: the window came to the front (answers at once)",
                       [](Device&, const DeviceArgs&) {
                           // Goes through the notification, not a direct call to BVDrive, so
                           // whatever observes activation reacts as it would in the app.
                           NotificationCenter::shared().post(AppDidBecomeActiveNotification);
                           return deviceOk();
                       }};
}

void addDriveStateParts(DeviceStateParts& parts)
{
    parts["drive"] = [](Device&) {
        // Const, because asking for the state must not change it.
        const BVDrive& drive = BVDrive::shared();
        // The known remote time and file, the folder id and the file id come straight from the
        // settings, while the other drive values are asked of BVDrive. A difference between the
        // two therefore shows up in the answer.
        auto& defaults = UserDefaults::standard();
        return Json{
            {"signedIn", drive.isSignedIn()},
            {"email", optionalText(drive.accountEmail())},
            {"pending", drive.hasPendingUpload()},
            {"lastSync", optionalNumber(drive.lastSyncDate())},
            {"knownRemoteMtime",
             optionalNumber(positive(defaults.doubleForKey(kBVDriveRemoteMtimeKnownKey)))},
            {"knownRemoteFile", optionalText(defaults.stringForKey(kBVDriveRemoteMtimeFileKey))},
            {"folderId", optionalText(defaults.stringForKey(kBVDriveFolderIdKey))},
            {"fileId", optionalText(defaults.stringForKey(kBVDriveFolderFileIdKey))},
            {"activeOp", drive.activeDriveOp()},
            {"queued", drive.queuedDriveOpCount()},
            {"heldRemote", drive.hasPendingRemoteData()},
            {"readOnly", drive.readOnly()},
            {"sharedMode", drive.sharedMode()},
            {"inFlight", HttpClient::shared().inFlightCount()},
            {"status", drive.statusText()},
        };
    };
}
