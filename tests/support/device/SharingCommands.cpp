// The shared data file and receipt photos as the settings cards, the share picker and the receipt
// form drive them.
#include "DeviceCommands.h"

#include "BVDrive.h"
#include "BVDriveKeys.h"
#include "BVStore.h"
#include "Device.h"
#include "Files.h"
#include "ManualRunLoop.h"
#include "UserDefaults.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr double kCompletionWait = 30;

Json optionalText(const std::optional<std::string>& value)
{
    return value ? Json(*value) : Json(nullptr);
}

// A JPEG as the receipt form writes it: the marker, then the tag as its content.
std::string jpegTagged(const std::string& tag)
{
    // The length is given so that exactly these four bytes are taken. The "photos" state part cuts
    // off four bytes again, so the tag "cat" makes a file of seven bytes and is reported as "cat".
    return std::string("\xFF\xD8\xFF\xE0", 4) + tag;
}

} // namespace

// Commands with a completion of the usual (ok, message) form go through awaitCompletion();
// "candidates" and "fetchphoto" adapt theirs. "disconnect" and "photo" answer while requests may
// still be running, so a test has to use "settle" before it looks at the result.
void addSharingCommands(DeviceCommandTable& table)
{
    table["share"] = {
        "share: enable sharing (the owner's new shared data file); answers when it completed",
        [](Device& device, const DeviceArgs&) {
            Json answer = device.awaitCompletion(
                [](DriveCompletion done) { BVDrive::shared().enableSharingWithCompletion(done); },
                kCompletionWait);
            // The id is read after the wait and added only on success. A timeout also has "ok"
            // false and so gets no id.
            if (answer.value("ok", false)) answer["fileId"] = BVDrive::shared().sharedFileId();
            return answer;
        }};
    table["candidates"] = {
        "candidates: the shared data files the account can see, newest change first",
        [](Device& device, const DeviceArgs&) {
            bool called = false;
            Json answer;
            // This completion brings a list and not an ok flag, so awaitCompletion() does not fit
            // and the wait is done by hand.
            BVDrive::shared().fetchSharedCandidatesWithCompletion(
                [&](std::optional<std::vector<SharedFileCandidate>> list, std::optional<std::string> error) {
                    called = true;
                    // No list means failure. An empty list is a success and gives an empty
                    // "candidates" array.
                    if (!list) {
                        answer = deviceFailure(error.value_or(""));
                        return;
                    }
                    // Keeps the order in which BVDrive hands the files over; nothing is sorted
                    // here.
                    Json files = Json::array();
                    for (const auto& c : *list)
                        files.push_back({{"fileId", c.fileId},
                                         {"ownerEmail", c.ownerEmail},
                                         {"modifiedTime", c.modifiedTime},
                                         {"canEdit", c.canEdit},
                                         {"ownedByMe", c.ownedByMe}});
                    answer = deviceOk({{"candidates", files}});
                });
            if (!device.pumpUntil([&] { return called; }, kCompletionWait))
                return deviceFailure("no answer within 30 s");
            return answer;
        }};
    table["connect"] = {
        "connect <fileId>: use that shared data file; answers when it completed",
        [](Device& device, const DeviceArgs& args) {
            // Copied into the operation below. A missing word is passed on as an empty id, and the
            // answer is whatever the completion reports.
            const std::string fileId = args.word(0);
            return device.awaitCompletion(
                [fileId](DriveCompletion done) { BVDrive::shared().connectSharedFileWithId(fileId, done); },
                kCompletionWait);
        }};
    table["disconnect"] = {"disconnect: back to the own backup (its check starts at once)",
                           [](Device&, const DeviceArgs&) {
                               // Only the switch is made here; the check that follows it is not
                               // waited for.
                               BVDrive::shared().disconnectSharing();
                               return deviceOk();
                           }};
    // The order is file, record, upload: the record names the photo only once it is written, and
    // the upload is asked for by record id only once the record is saved. "photo r7 red cup"
    // writes r7.jpg with the tag "red cup". If saving the record fails, the photo file stays in
    // the folder.
    table["photo"] = {"photo <receiptId> <tag>: save a receipt with a new photo, as the receipt form does",
                      [](Device& device, const DeviceArgs& args) {
                          if (args.size() < 2) return deviceFailure("photo needs a receipt id and a tag");
                          const std::string id = args.word(0);
                          const std::string name = id + ".jpg";
                          // The id comes straight from the command line, so one for which BVStore
                          // gives no path is refused before anything is written.
                          auto path = BVStore::revenueImagePathForFileName(name);
                          if (!path) return deviceFailure("no plain file name for " + id);
                          const FileResult written = writeFileAtomically(*path, jpegTagged(args.rest(1)));
                          if (!written.ok) return deviceFailure("photo not written: " + written.error);
                          // A receipt already held keeps its other fields. An unknown id gets a
                          // small record of its own, dated by the virtual clock and with one ton
                          // sold.
                          Json record = BVStore::revenueWithId(id);
                          if (!record.is_object())
                              record = {{"id", id}, {"ts", device.loop().now()}, {"tonsSold", 1.0}};
                          record["imageFile"] = name;
                          record.erase("imageDriveId"); // a new photo is uploaded again
                          if (!BVStore::upsertRevenue(record))
                              return deviceFailure("not saved: " + BVStore::lastWriteError());
                          // Not waited for; "photoUploadsQueued" in the "sharing" state lists what
                          // is queued.
                          BVDrive::shared().uploadRevenuePhotoForRecordId(id);
                          return deviceOk();
                      }};
    table["fetchphoto"] = {"fetchphoto <receiptId>: show the receipt: download its photo when missing; "
                           "answers when it completed",
                           [](Device& device, const DeviceArgs& args) {
                               const std::string id = args.word(0);
                               auto driveId = stringForKey(BVStore::revenueWithId(id), "imageDriveId");
                               // Also the answer right after "photo", which removes the Drive id,
                               // as long as no upload has set a new one.
                               if (!driveId) return deviceFailure("receipt " + id + " has no Drive id");
                               // The photo completion carries only a flag, so it is wrapped to the
                               // usual form without a message: a failed download gives "ok" false
                               // and "message" null.
                               return device.awaitCompletion(
                                   [id, driveId](DriveCompletion done) {
                                       BVDrive::shared().fetchRevenuePhotoForRecordId(
                                           id, *driveId, [done](bool ok) { done(ok, std::nullopt); });
                                   },
                                   kCompletionWait);
                           }};
}

void addSharingStateParts(DeviceStateParts& parts)
{
    parts["sharing"] = [](Device&) {
        const BVDrive& drive = BVDrive::shared();
        auto& defaults = UserDefaults::standard();
        // Starts as an array, so an empty queue is reported as [] and not as null.
        Json queued = Json::array();
        for (const auto& id : drive.photoUploadsQueued())
            queued.push_back(id);
        // The file id and role come from BVDrive, whereas "mine" and the owner's address are read
        // from the settings.
        return Json{
            {"fileId", drive.sharedFileId()},
            {"role", drive.sharedRole()},
            {"mine", defaults.boolForKey(kBVDriveSharedMineKey)},
            {"ownerEmail", optionalText(defaults.stringForKey(kBVDriveSharedOwnerEmailKey))},
            {"photoUploadsQueued", queued},
        };
    };
    // The receipt photos on this device: file name -> content after the JPEG marker.
    parts["photos"] = [](Device&) {
        Json photos = Json::object();
        std::error_code ec;
        // The error code versions do not throw on a file system error. A missing folder gives an
        // empty object, and an error on the way ends the walk with the photos found so far.
        for (fs::directory_iterator it(BVStore::revenueImagesDirectory(), ec), end; !ec && it != end;
             it.increment(ec)) {
            auto bytes = readFile(it->path());
            // A file that cannot be read is left out. One shorter than four bytes is shown whole,
            // as there is no full marker to cut; the marker itself is not checked.
            if (bytes)
                photos[it->path().filename().string()] = bytes->size() >= 4 ? bytes->substr(4) : *bytes;
        }
        return photos;
    };
}
