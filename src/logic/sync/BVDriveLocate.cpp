// Where the data file is on Drive: the shared file, the file in the backup folder, or (reading
// only) the older file in the app-data space. Ids found are remembered in user defaults.
#include "BVDrive.h"

#include "BVDriveEncoders.h"
#include "BVDriveKeys.h"
#include "UserDefaults.h"

namespace {

constexpr const char kFolderName[] = "Kavoli";
// The searches in the backup folder and in the app-data space both go by this name, so a changed
// name would no longer find existing backups.
constexpr const char kDataFileName[] = "brevana-data.json";
constexpr const char kFolderMime[] = "application/vnd.google-apps.folder";

// An id from an answer, when it may stand in an address.
std::optional<std::string> answerId(const Json& object)
{
    // Ids are joined into request paths without encoding, so one with other characters is treated
    // as missing.
    auto id = stringForKey(object, "id");
    if (id && BVIsDriveId(*id)) return id;
    return std::nullopt;
}

// Gives nullopt alike for no body, text that is not JSON and an empty list; callers test for
// request errors first.
std::optional<Json> firstListedFile(const std::optional<std::string>& body)
{
    auto answer = body ? parseJson(*body) : std::nullopt;
    if (!answer) return std::nullopt;
    const Json files = arrayForKey(*answer, "files");
    if (files.empty() || !files[0].is_object()) return std::nullopt;
    return files[0];
}

// Whether a file or folder asked for by its remembered id is no longer there to use: gone (404) or
// in the trash. Any other error leaves it as it is.
bool goneFromDrive(const std::optional<Json>& answer, const OptionalError& error)
{
    // The domain is compared too, because a 404 from another error domain says nothing about the
    // file on Drive.
    if (error) return error->domain == "BVDrive" && error->code == 404;
    // An answer without a boolean "trashed" counts as still there, so a request judged here has to
    // ask for that field.
    const Json* trashed = answer ? valueForKey(*answer, "trashed") : nullptr;
    return trashed && trashed->is_boolean() && trashed->get<bool>();
}

// Checks the data file remembered under key: gone (404) or in the trash, it is forgotten and
// searchAgain runs; else the completion has it with its modified time. False when no valid id is
// remembered there.
bool lookUpRememberedFile(BVDrive& drive, const char* key, std::function<void()> searchAgain,
                          BVDrive::LookupCompletion completion)
{
    auto remembered = BVDrive::storedDriveId(key);
    // On false neither callback has run or will run, and the caller must carry on by itself; on
    // true the request has taken over both.
    if (!remembered) return false;
    const std::string url = BVDrive::apiAddress("/drive/v3/files/" + *remembered +
                                                "?fields=id,name,modifiedTime,trashed,appProperties");
    drive.authorizedRequest(url, "GET", std::nullopt, std::nullopt,
                            [key, id = *remembered, searchAgain, completion](std::optional<std::string> body,
                                                                             OptionalError error) {
                                auto answer = body ? parseJson(*body) : std::nullopt;
                                if (goneFromDrive(answer, error)) {
                                    // Must come before searchAgain, which enters this lookup again
                                    // with the same key: with the id still stored it would ask for
                                    // the same lost file over and over.
                                    UserDefaults::standard().remove(key);
                                    return searchAgain();
                                }
                                // The id stays remembered, since an error such as a dropped
                                // connection does not show that the file is gone.
                                if (error) return completion(DriveLookup::failure(error));
                                const Json object = answer ? *answer : Json::object();
                                completion({answerId(object).value_or(id),
                                            BVParseISO8601(stringForKey(object, "modifiedTime")),
                                            std::nullopt, BVDriveVersion::fromMetadata(object)});
                            });
    return true;
}

// The answer to a files search: the first file listed is remembered under key and completes the
// lookup; none listed completes it empty.
BVDrive::BodyCompletion rememberFirstListedFile(const char* key, BVDrive::LookupCompletion completion)
{
    return [key, completion](std::optional<std::string> body, OptionalError error) {
        // Reported as a failure and not as an empty lookup, because an empty one lets the search
        // move on to the next place as if no file existed here.
        if (error) return completion(DriveLookup::failure(error));
        auto first = firstListedFile(body);
        auto id = first ? answerId(*first) : std::nullopt;
        if (!id) return completion({});
        // The next lookup can then ask for this file by id through lookUpRememberedFile and skip
        // the search.
        UserDefaults::standard().set(key, *id);
        completion({id, BVParseISO8601(stringForKey(*first, "modifiedTime")), std::nullopt,
                    BVDriveVersion::fromMetadata(*first)});
    };
}

} // namespace

std::optional<std::string> BVDrive::storedDriveId(const char* key)
{
    auto id = UserDefaults::standard().stringForKey(key);
    if (id && BVIsDriveId(*id)) return id;
    return std::nullopt;
}

void BVDrive::findDriveFile(LookupCompletion completion)
{
    if (!sharedMode()) return findOwnBackupFileWriting(false, completion);
    const std::string stored = sharedFileId();
    if (!BVIsDriveId(stored)) {
        // Counting it absent would send the shared document into the own backup.
        leaveSharedMode(false);
        return completion(DriveLookup::failure(
            DriveError::make(404, "File dữ liệu được chia sẻ không còn truy cập được.")));
    }
    fetchMetadataForFileId(stored, [this, stored, completion](std::optional<Json> metadata, OptionalError error) {
        if (error) {
            // The file is gone or no longer shared with this account; a rate limit is only a
            // refusal for now.
            const bool rateLimited = error->reason == "rateLimitExceeded" || error->reason == "userRateLimitExceeded";
            // A 404, or a 403 for lack of access, ends shared mode; a 403 with reason
            // "userRateLimitExceeded" or a server error such as 500 keeps it. The caller gets the
            // failure in either case.
            if (error->domain == "BVDrive" && (error->code == 404 || (error->code == 403 && !rateLimited)))
                leaveSharedMode(false);
            return completion(DriveLookup::failure(error));
        }
        // Done before the completion runs, so the caller goes on with the updated facts.
        updateSharedFactsFromMetadata(*metadata);
        DriveLookup result;
        result.fileId = answerId(*metadata).value_or(stored);
        result.mtime = BVParseISO8601(stringForKey(*metadata, "modifiedTime"));
        result.version = BVDriveVersion::fromMetadata(*metadata);
        completion(result);
    });
}

void BVDrive::findDriveFileForUpload(LookupCompletion completion)
{
    // In shared mode uploads go to the same file that is read. Otherwise the search runs in
    // writing mode, which stops at the backup folder, so the older file in the app-data space is
    // never offered as the target.
    if (sharedMode()) return findDriveFile(std::move(completion));
    findOwnBackupFileWriting(true, std::move(completion));
}

void BVDrive::findOwnBackupFileWriting(bool writing, LookupCompletion completion)
{
    findOwnBackupFileWriting(writing, false, std::move(completion));
}

// Tries the remembered file, then the backup folder, then, when only reading, the app-data space.
// folderChecked means that the folder needs no further check; it is true on the restart after a
// lost folder, which limits that restart to one.
void BVDrive::findOwnBackupFileWriting(bool writing, bool folderChecked, LookupCompletion completion)
{
    // Holds copies of the arguments because the answer can arrive after this call has returned. By
    // then the remembered file id is removed, so the second pass goes on to the folder.
    auto searchAgain = [=, this] { findOwnBackupFileWriting(writing, folderChecked, completion); };
    if (lookUpRememberedFile(*this, kBVDriveFolderFileIdKey, searchAgain, completion)) return;
    // Has to be read before resolveBackupFolder, which stores the id it finds; read afterwards, a
    // folder fresh from the search would look like a remembered one.
    const bool remembered = storedDriveId(kBVDriveFolderIdKey).has_value();
    resolveBackupFolder([=, this](std::optional<std::string> folderId, OptionalError error) {
        if (error) return completion(DriveLookup::failure(mappedFolderError(error)));
        if (!folderId) {
            // An empty lookup without an error tells the uploader that the backup folder holds no
            // data file yet.
            if (writing) return completion({});
            return findLegacyBackupFile(completion);
        }
        // A folder just found by the search needs no check.
        checkFolderThenFindFile(*folderId, writing, folderChecked || !remembered, completion);
    });
}

void BVDrive::checkFolderThenFindFile(const std::string& folderId, bool writing, bool folderChecked,
                                      LookupCompletion completion)
{
    // The file is looked for first and the folder is checked only when nothing turns up, so the
    // usual case needs no extra request.
    findFileInBackupFolder(folderId, [=, this](DriveLookup found) {
        if (found.error) return completion(DriveLookup::failure(mappedFolderError(found.error)));
        if (found.fileId) return completion(found);
        auto noFile = [=, this] {
            if (writing) return completion({});
            findLegacyBackupFile(completion);
        };
        // An empty remembered folder may be gone or in the trash: forget it and search once more.
        if (folderChecked) return noFile();
        verifyFolder(folderId, [=, this](bool gone, OptionalError checkError) {
            if (checkError) return completion(DriveLookup::failure(mappedFolderError(checkError)));
            if (!gone) return noFile();
            // With the id forgotten, resolveBackupFolder searches by name instead of returning the
            // same folder. Example: remembered folder A is in the trash, the search finds B, and B
            // is searched with folderChecked true; if B is empty too, noFile ends the matter.
            UserDefaults::standard().remove(kBVDriveFolderIdKey);
            findOwnBackupFileWriting(writing, true, completion);
        });
    });
}

void BVDrive::verifyFolder(const std::string& folderId, std::function<void(bool gone, OptionalError error)> done)
{
    authorizedRequest(apiAddress("/drive/v3/files/" + folderId + "?fields=id,trashed"), "GET", std::nullopt,
                      std::nullopt, [done](std::optional<std::string> body, OptionalError error) {
                          const bool gone = goneFromDrive(body ? parseJson(*body) : std::nullopt, error);
                          // A 404 arrives as an error but is an answer here, so done gets gone =
                          // true and no error. Any other error is passed on with gone = false, and
                          // callers must test the error before they trust that value.
                          if (error && !gone) return done(false, error);
                          done(gone, std::nullopt);
                      });
}

// A remembered id is returned unchecked, and the completion then runs before this call returns;
// otherwise it waits for the search. No id and no error together mean that no such folder exists.
void BVDrive::resolveBackupFolder(FolderCompletion completion)
{
    if (auto stored = storedDriveId(kBVDriveFolderIdKey)) return completion(stored, std::nullopt);
    const std::string query =
        std::string("name='") + BVDriveQueryLiteral(kFolderName) + "' and mimeType='" + kFolderMime + "' and trashed=false";
    // Two layers of escaping in a fixed order: the names are first escaped as query literals, then
    // the finished query is percent-encoded as a whole for the address.
    const std::string url = apiAddress("/drive/v3/files?q=" + BVURLEncode(query) + "&fields=files(id,name)");
    authorizedRequest(url, "GET", std::nullopt, std::nullopt,
                      [completion](std::optional<std::string> body, OptionalError error) {
                          if (error) return completion(std::nullopt, error);
                          auto first = firstListedFile(body);
                          auto id = first ? answerId(*first) : std::nullopt;
                          if (id) UserDefaults::standard().set(kBVDriveFolderIdKey, *id);
                          completion(id, std::nullopt);
                      });
}

// Yields a folder that can take a new file: the remembered one if it still stands, else one found
// by name, and only then a newly created one. Whichever is chosen ends up stored under the folder
// key.
void BVDrive::ensureBackupFolder(FolderCompletion completion)
{
    auto create = [this, completion] {
        const Json metadata = {{"name", kFolderName}, {"mimeType", kFolderMime}};
        authorizedRequest(apiAddress("/drive/v3/files"), "POST", dumpJson(metadata), std::string("application/json"),
                          [this, completion](std::optional<std::string> body, OptionalError error) {
                              if (error) return completion(std::nullopt, mappedFolderError(error));
                              auto answer = body ? parseJson(*body) : std::nullopt;
                              auto id = answer ? answerId(*answer) : std::nullopt;
                              // A success without a usable id is still a failure for the caller,
                              // who would have no parent to put the file in.
                              if (!id) return completion(std::nullopt, DriveError::make(-3, "Google không trả về thư mục mới"));
                              UserDefaults::standard().set(kBVDriveFolderIdKey, *id);
                              completion(id, std::nullopt);
                          });
    };
    // Taken before resolveBackupFolder stores anything, as in findOwnBackupFileWriting. A folder
    // that comes from the search was matched with trashed=false and is used without verifyFolder.
    const bool remembered = storedDriveId(kBVDriveFolderIdKey).has_value();
    resolveBackupFolder([=, this](std::optional<std::string> folderId, OptionalError error) {
        if (error) return completion(std::nullopt, mappedFolderError(error));
        if (!folderId) return create();
        if (!remembered) return completion(folderId, std::nullopt);
        // A remembered folder may have been removed or trashed since: a file made in it would be lost.
        verifyFolder(*folderId, [=, this](bool gone, OptionalError checkError) {
            if (checkError) return completion(std::nullopt, mappedFolderError(checkError));
            if (!gone) return completion(folderId, std::nullopt);
            UserDefaults::standard().remove(kBVDriveFolderIdKey);
            // The stored id is gone, so this searches Drive by name. Another live folder of that
            // name is taken before a new one is made, which avoids a second folder beside it.
            resolveBackupFolder([=, this](std::optional<std::string> again, OptionalError againError) {
                if (againError) return completion(std::nullopt, mappedFolderError(againError));
                if (again) return completion(again, std::nullopt);
                create();
            });
        });
    });
}

void BVDrive::findFileInBackupFolder(const std::string& folderId, LookupCompletion completion)
{
    const std::string query = std::string("name='") + BVDriveQueryLiteral(kDataFileName) + "' and '" +
                              BVDriveQueryLiteral(folderId) + "' in parents and trashed=false";
    // modifiedTime must be among the fields, since the completed lookup takes its time from it;
    // BVDriveVersion::fromMetadata reads the same listed object.
    const std::string url = apiAddress("/drive/v3/files?q=" + BVURLEncode(query) +
                                       "&fields=files(id,name,modifiedTime,appProperties)");
    authorizedRequest(url, "GET", std::nullopt, std::nullopt,
                      rememberFirstListedFile(kBVDriveFolderFileIdKey, std::move(completion)));
}

// The last place searched, so an empty lookup from here means that no backup was found at all. If
// the remembered file is gone, its key is cleared and the second pass goes straight to the search
// by name.
void BVDrive::findLegacyBackupFile(LookupCompletion completion)
{
    auto searchAgain = [=, this] { findLegacyBackupFile(completion); };
    if (lookUpRememberedFile(*this, kBVDriveFileIdKey, searchAgain, completion)) return;
    const std::string query = std::string("name='") + BVDriveQueryLiteral(kDataFileName) + "'";
    // Drive searches leave out the app-data space unless spaces names it.
    const std::string url = apiAddress("/drive/v3/files?spaces=appDataFolder&q=" + BVURLEncode(query) +
                                       "&fields=files(id,name,modifiedTime,appProperties)");
    authorizedRequest(url, "GET", std::nullopt, std::nullopt,
                      rememberFirstListedFile(kBVDriveFileIdKey, std::move(completion)));
}

// Replaces only a 403 from Drive while canUseSharedFeatures() is false, with a text asking the
// user to sign out and in again to grant access to the folder. Other errors, and no error at all,
// pass through unchanged, so callers can apply it to whatever they received.
OptionalError BVDrive::mappedFolderError(const OptionalError& error) const
{
    if (error && error->code == 403 && error->domain == "BVDrive" && !canUseSharedFeatures())
        return DriveError::make(403, "Hãy đăng xuất Google trong app rồi đăng nhập lại để cấp quyền cho thư mục "
                                     "\"Kavoli\" trên Google Drive.");
    return error;
}
