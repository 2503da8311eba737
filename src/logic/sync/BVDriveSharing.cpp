// The shared data file: enabling sharing, the candidate list, connecting and leaving. These run
// outside the Drive job queue; the backup engine then reads and writes the shared file.
#include "BVDrive.h"

#include "BVDriveEncoders.h"
#include "BVDriveKeys.h"
#include "BVDriveMultipart.h"
#include "BVStore.h"
#include "BVStoreGeneration.h"
#include "BVSyncBase.h"
#include "BVSyncGate.h"
#include "NotificationCenter.h"
#include "UserDefaults.h"

namespace {

constexpr const char kSharedFileName[] = "brevana-data.json";
constexpr const char kScopeMissing[] =
    "Tài khoản chưa cấp quyền Drive (drive.file). Hãy đăng xuất rồi đăng nhập lại để cấp quyền.";
constexpr const char kFileFields[] =
    "files(id,name,modifiedTime,capabilities,owners(emailAddress,displayName),ownedByMe)";

bool boolOf(const Json& object, const char* key)
{
    const Json* value = valueForKey(object, key);
    return value && value->is_boolean() && value->get<bool>();
}

// A chosen file made ready on the worker: the store's replacement, unless the file is no document
// with an invoice list.
struct ConnectPrepared {
    bool invoicesMissing = false;
    BVSyncGatePrepared replacement;

    void releaseServing() { replacement.releaseServing(); }
};

std::optional<SharedFileCandidate> candidateFrom(const Json& file)
{
    if (!file.is_object()) return std::nullopt;
    auto id = stringForKey(file, "id");
    if (!id || !BVIsDriveId(*id)) return std::nullopt; // it would become part of an address
    SharedFileCandidate candidate;
    candidate.fileId = *id;
    const Json* owners = valueForKey(file, "owners");
    if (owners && owners->is_array() && !owners->empty() && (*owners)[0].is_object())
        candidate.ownerEmail = stringForKey((*owners)[0], "emailAddress").value_or("");
    candidate.modifiedTime = BVParseISO8601(stringForKey(file, "modifiedTime")).value_or(0);
    candidate.canEdit = boolOf(objectForKey(file, "capabilities"), "canEdit");
    candidate.ownedByMe = boolOf(file, "ownedByMe");
    return candidate;
}

// The four shared-mode keys as stored, to be put back when a connect is refused.
struct SharedKeys {
    std::optional<std::string> fileId, ownerEmail;
    std::optional<long long> role;
    std::optional<bool> mine;

    static SharedKeys read()
    {
        SharedKeys keys;
        keys.fileId = UserDefaults::standard().stringForKey(kBVDriveSharedFileIdKey);
        keys.ownerEmail = UserDefaults::standard().stringForKey(kBVDriveSharedOwnerEmailKey);
        if (UserDefaults::standard().hasStoredValue(kBVDriveSharedRoleKey))
            keys.role = UserDefaults::standard().integerForKey(kBVDriveSharedRoleKey);
        if (UserDefaults::standard().hasStoredValue(kBVDriveSharedMineKey))
            keys.mine = UserDefaults::standard().boolForKey(kBVDriveSharedMineKey);
        return keys;
    }

    void write() const
    {
        auto put = [](const char* key, const auto& value) {
            if (value)
                UserDefaults::standard().set(key, *value);
            else
                UserDefaults::standard().remove(key);
        };
        put(kBVDriveSharedFileIdKey, fileId);
        put(kBVDriveSharedOwnerEmailKey, ownerEmail);
        put(kBVDriveSharedRoleKey, role);
        put(kBVDriveSharedMineKey, mine);
    }
};

} // namespace

void BVDrive::enableSharingWithCompletion(DriveCompletion completion)
{
    if (!isSignedIn()) return completion(false, std::string("Chưa đăng nhập Google"));
    if (!canUseSharedFeatures()) return completion(false, std::string(kScopeMissing));
    if (sharedMode()) return completion(false, std::string("Bạn đang ở chế độ chia sẻ rồi"));

    // The generation is read before the bytes: a change after it stays pending for its own upload.
    const auto storeGeneration = bvStoreGeneration();
    const auto session = accountSession_.ticket();
    readDataFileInBackground(
        [this, storeGeneration, session, completion](std::shared_ptr<const std::string> document) {
            if (!session.current()) return completion(false, std::string("Chưa đăng nhập Google"));
            if (!document) return completion(false, std::string(kBVDriveStoreUnreadableText));
            uploadSharedFile(std::move(document), storeGeneration, completion);
        });
}

void BVDrive::uploadSharedFile(std::shared_ptr<const std::string> document, std::uint64_t storeGeneration,
                               DriveCompletion completion)
{
    const std::string boundary = BVDriveMultipartBoundary("brevana-share-");
    const BVDriveVersion version = BVDriveVersion{}.madeOnBy(BVDriveVersion::newUploadId());
    // No parent: the file lands in the Drive root, where the owner shares it.
    const Json metadata = {{"name", kSharedFileName},
                           {"mimeType", "application/json"},
                           {"appProperties", version.appProperties()}};
    authorizedRequest(apiAddress("/upload/drive/v3/files?uploadType=multipart&fields=id,modifiedTime"),
                      "POST", BVDriveMultipartRelated(boundary, metadata, "application/json", *document),
                      BVDriveMultipartContentType(boundary),
                      [this, storeGeneration, document, version, completion](std::optional<std::string> body,
                                                                             OptionalError error) {
                          if (error) return completion(false, error->description);
                          auto answer = body ? parseJson(*body) : std::nullopt;
                          auto id = answer ? stringForKey(*answer, "id") : std::nullopt;
                          if (!id || !BVIsDriveId(*id))
                              return completion(false, std::string("Google không trả về file mới"));
                          UserDefaults::standard().set(kBVDriveSharedFileIdKey, *id);
                          UserDefaults::standard().set(kBVDriveSharedRoleKey, 0);
                          UserDefaults::standard().set(kBVDriveSharedMineKey, true);
                          UserDefaults::standard().remove(kBVDriveSharedOwnerEmailKey);
                          // A copy held from the own backup must never land in the shared file.
                          dropPendingRemote();
                          setKnownRemoteMtime(BVParseISO8601(stringForKey(*answer, "modifiedTime")), id);
                          recordOwnUpload(*id, document, version);
                          markUploaded(storeGeneration);
                          notifyStatus();
                          completion(true, std::nullopt);
                      });
}

void BVDrive::fetchSharedCandidatesWithCompletion(CandidatesCompletion completion)
{
    if (!isSignedIn()) return completion(std::nullopt, std::string("Chưa đăng nhập Google"));
    if (!canUseSharedFeatures()) return completion(std::nullopt, std::string(kScopeMissing));
    const std::string query =
        std::string("name='") + BVDriveQueryLiteral(kSharedFileName) + "' and trashed=false";
    const std::string url =
        apiAddress("/drive/v3/files?q=" + BVURLEncode(query) + "&fields=" + BVURLEncode(kFileFields) +
                   "&orderBy=" + BVURLEncode("modifiedTime desc"));
    authorizedRequest(url, "GET", std::nullopt, std::nullopt,
                      [completion](std::optional<std::string> body, OptionalError error) {
                          if (error) return completion(std::nullopt, error->description);
                          auto answer = body ? parseJson(*body) : std::nullopt;
                          std::vector<SharedFileCandidate> candidates;
                          // Drive's order is kept: newest change first.
                          for (const Json& file : arrayForKey(answer ? *answer : Json::object(), "files"))
                              if (auto candidate = candidateFrom(file))
                                  candidates.push_back(std::move(*candidate));
                          completion(std::move(candidates), std::nullopt);
                      });
}

void BVDrive::connectSharedFileWithId(const std::string& fileId, DriveCompletion completion)
{
    if (!isSignedIn()) return completion(false, std::string("Chưa đăng nhập Google"));
    // An id that could not stand in an address is refused like no choice at all.
    if (!BVIsDriveId(fileId)) return completion(false, std::string("Chưa chọn file"));

    fetchMetadataForFileId(fileId, [this, fileId, completion](std::optional<Json> metadata,
                                                              OptionalError error) {
        if (error) return completion(false, error->description);
        downloadStoreFile(fileId, [this, fileId, metadata = *metadata,
                                   completion](std::optional<std::string> body, OptionalError failure) {
            if (failure || !body || body->empty())
                return completion(false,
                                  failure ? failure->description : std::string("Tải dữ liệu thất bại"));
            takeConnectedDocument(fileId, std::move(metadata),
                                  std::make_shared<const std::string>(std::move(*body)), completion);
        });
    });
}

void BVDrive::takeConnectedDocument(const std::string& fileId, Json metadata, std::shared_ptr<const std::string> bytes,
                                    DriveCompletion completion, int attempt)
{
    BVSyncGate::prepareInBackground(
        [bytes](const Json& current, std::optional<FileIdentity> basedOn,
                const std::filesystem::path& dataFile, const std::filesystem::path& keptDir, double now) {
            {
                // Only a document with its invoice list is taken; this parse is freed before the gate's.
                // Bounded as the gate's is: a document that would pass the bound is left to the gate,
                // which refuses it unbuilt with the text of an answer that does not read.
                JsonParseNotes notes;
                notes.treeLimit = jsonAnswerTreeLimit(bytes->size());
                auto document = parseJson(*bytes, &notes);
                const Json* invoices = document ? valueForKey(*document, "invoices") : nullptr;
                if (!notes.tooLarge && (!invoices || !invoices->is_array())) return ConnectPrepared{true, {}};
            }
            return ConnectPrepared{false, BVSyncGate::prepareReplacement(*bytes, current, basedOn, dataFile,
                                                                         keptDir, now, "connect")};
        },
        [this, fileId, metadata = std::move(metadata), bytes, completion = std::move(completion),
         attempt](std::optional<ConnectPrepared> prepared, bool storeChanged) mutable {
            auto again = [&] {
                takeConnectedDocument(fileId, std::move(metadata), bytes, std::move(completion), attempt + 1);
            };
            auto dropped = [&] {
                if (prepared) prepared->releaseServing();
            };
            if (!isSignedIn()) {
                dropped();
                return completion(false, std::string("Chưa đăng nhập Google"));
            }
            // A save or another replacement came first: compared again, so what it wrote is kept aside.
            if (storeChanged) {
                if (attempt + 1 < BVSyncGate::kPrepareAttempts) return again();
                return completion(false, BVSyncGateResult{BVSyncGateResult::Outcome::WriteFailed,
                                                          BVSyncGate::kWrittenElsewhere, std::nullopt}
                                             .message());
            }
            if (prepared && prepared->invoicesMissing)
                return completion(
                    false, std::string("File đã chọn không phải dữ liệu Kavoli (thiếu danh sách hoá đơn)"));
            if (!prepared) {
                // Too large to hold: nothing replaced, the device goes on with the file it used before.
                notifyStatus();
                return completion(false, std::string(kBVDriveNotADocumentText));
            }

            const SharedKeys before = SharedKeys::read();
            UserDefaults::standard().set(kBVDriveSharedFileIdKey, fileId);
            updateSharedFactsFromMetadata(metadata);
            // A copy held from the file used so far must never land in this one.
            dropPendingRemote();
            // No hold-back for unsaved form edits: the user chose this file.
            const BVSyncGateResult result = BVSyncGate::commitReplacement(std::move(prepared->replacement));
            if (result.outcome == BVSyncGateResult::Outcome::Stale) {
                // Another process wrote the data file since the comparison: compared again.
                before.write();
                if (attempt + 1 < BVSyncGate::kPrepareAttempts) return again();
            }
            if (result.outcome == BVSyncGateResult::Outcome::WriteFailed ||
                result.outcome == BVSyncGateResult::Outcome::Stale) {
                // The store refused the document: shared mode ends, as it would for the file
                // used before.
                before.write();
                leaveSharedMode(false);
                const std::string message = result.outcome == BVSyncGateResult::Outcome::Stale
                                                ? BVSyncGateResult{BVSyncGateResult::Outcome::WriteFailed,
                                                                   BVSyncGate::kWrittenElsewhere, std::nullopt}
                                                      .message()
                                                : result.message();
                return completion(false, message.empty() ? std::string(kBVDriveNotADocumentText) : message);
            }
            if (!result.replaced()) {
                // Nothing was replaced: the device goes on with the file it used before.
                before.write();
                notifyStatus();
                return completion(false,
                                  result.message().empty() ? std::string(kBVDriveNotADocumentText) : result.message());
            }
            setKnownRemoteMtime(BVParseISO8601(stringForKey(metadata, "modifiedTime")), fileId);
            recordAgreed(fileId, bytes, BVDriveVersion::fromMetadata(metadata));
            markSyncedNow();
            notifyStatus();
            NotificationCenter::shared().post(BVDriveDidPullRemoteNotification);
            completion(true, std::nullopt);
        });
}

void BVDrive::disconnectSharing()
{
    if (!sharedMode()) return;
    leaveSharedMode(true);
    checkForRemoteUpdateNow(); // now on the own backup
}

void BVDrive::leaveSharedMode(bool forgetKnownTime)
{
    const bool othersFile = sharedMode() && !UserDefaults::standard().boolForKey(kBVDriveSharedMineKey);
    clearSharedPrefs();
    dropPendingRemote();
    if (forgetKnownTime || othersFile) {
        UserDefaults::standard().remove(kBVDriveRemoteMtimeKnownKey);
        UserDefaults::standard().remove(kBVDriveRemoteMtimeFileKey);
    }
    if (othersFile) {
        // The store holds someone else's document: without a last sync the own backup is pulled
        // (the sync gate keeps these records), and until it has been every upload pulls it first,
        // also one asked for by an edit made meanwhile. The owner's own shared file is the
        // newest copy of the owner's data and needs no such step.
        UserDefaults::standard().remove(kBVDriveLastSyncKey);
        notePullOwnBackupFirst();
        setPending(false);
    }
    notifyStatus();
}
