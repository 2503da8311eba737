#pragma once
// BVDrive: the Google Drive backup engine, one per process. It keeps the sync facts in user
// defaults, the held remote copy and the read-only rule, and announces its state. Main thread only.

#include "BVDriveTypes.h"
#include "BVRequestToken.h"
#include "BVSyncGate.h"
#include "HttpClient.h"
#include "Json.h"
#include "RunLoop.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

inline constexpr const char BVDriveStatusChangedNotification[] = "BVDriveStatusChangedNotification";
inline constexpr const char BVDriveDidPullRemoteNotification[] = "BVDriveDidPullRemoteNotification";

// The body that creates the data file: its metadata (name, parent folder, the upload's version
// when given) and its content.
std::string BVDriveMultipartBody(const std::string& boundary, const std::string& folderId,
                                 const std::string& payload, const BVDriveVersion& version = {});

class WebAuthSession;

class BVDrive {
  public:
    using FormDirtyChecker = std::function<bool()>;

    static BVDrive& shared();

    // Observes local store writes. With a Google account signed in it also resumes the account's
    // background work.
    void start();

    // Signed in to Google: a non-empty refresh token is stored in the secret store.
    bool isSignedIn() const;
    // "bv_drive_email", or nullopt.
    std::optional<std::string> accountEmail() const;

    // ---- Sign-in, tokens and requests
    // Google sign-in in the browser (authorization code with PKCE, loopback redirect). A new
    // sign-in cancels one in progress, which completes with "Đã huỷ đăng nhập".
    void signInFromViewController(DriveCompletion completion);
    // Forgets the account on this device: tokens, remembered ids, sync facts and queued jobs. The
    // pending flag and the agreed base stay for the next sign-in's first check; an answer to a
    // request sent before is not taken.
    void signOut();
    using RawCompletion = std::function<void(std::string body, long status, OptionalError error)>;
    using BodyCompletion = std::function<void(std::optional<std::string> body, OptionalError error)>;
    using JsonCompletion = std::function<void(std::optional<Json> answer, OptionalError error)>;
    using TokenCompletion = std::function<void(std::optional<std::string> token, OptionalError error)>;
    // The transport: a status outside 200..299 becomes an error "HTTP %ld: %@"; the body still
    // reaches the completion.
    void sendRequest(HttpRequest request, RawCompletion completion);
    void tokenRequestWithParams(const std::vector<std::pair<std::string, std::string>>& params,
                                JsonCompletion completion);
    void validAccessToken(TokenCompletion completion);
    void authorizedRequest(const std::string& url, const std::string& method,
                           const std::optional<std::string>& body,
                           const std::optional<std::string>& contentType, BodyCompletion completion);
    void exchangeCode(const std::string& code, const std::string& verifier, DriveCompletion completion);
    void noteGrantedScopesFromTokenJSON(const Json& answer);
    // Keeps the access token of a token answer with its expiry ("expires_in", else an hour), and
    // the scopes it grants.
    void takeAccessToken(const Json& answer);
    // Stores the refresh token (nullopt deletes it); false when it could not be stored.
    bool keychainSaveRefreshToken(const std::optional<std::string>& token);
    std::optional<std::string> keychainRefreshToken() const;
    void fetchMetadataForFileId(const std::string& fileId, JsonCompletion completion);
    void downloadStoreFile(const std::string& fileId, BodyCompletion completion);
    // Google's API host with path appended.
    static std::string apiAddress(const std::string& path);

    // ---- Where the data file is on Drive
    using LookupCompletion = std::function<void(DriveLookup)>;
    using FolderCompletion = std::function<void(std::optional<std::string> folderId, OptionalError error)>;
    void findDriveFile(LookupCompletion completion);
    void findDriveFileForUpload(LookupCompletion completion);
    void findOwnBackupFileWriting(bool writing, LookupCompletion completion);
    void resolveBackupFolder(FolderCompletion completion);
    void ensureBackupFolder(FolderCompletion completion);
    void findFileInBackupFolder(const std::string& folderId, LookupCompletion completion);
    void findLegacyBackupFile(LookupCompletion completion);
    OptionalError mappedFolderError(const OptionalError& error) const;
    // A Drive id stored under key, when it may stand in an address; nullopt otherwise.
    static std::optional<std::string> storedDriveId(const char* key);

    // True while the cloud engine marked the device read-only or a shared file is used as viewer.
    bool readOnly() const;
    // Set by the cloud engine only; posts nothing by itself.
    void setExternalReadOnly(bool readOnly);

    // Shared-file facts from user defaults.
    std::string sharedFileId() const;
    bool sharedMode() const;
    int sharedRole() const; // -1 outside shared mode
    std::optional<std::string> sharedOwnerEmail() const;
    // The scopes of the last token answer include the per-file Drive scope.
    bool canUseSharedFeatures() const;
    // Role, ownership and owner address from a shared file's metadata (shared mode only); posts
    // the status when the role or ownership changed.
    void updateSharedFactsFromMetadata(const Json& metadata);
    // Removes the four shared-file keys; posts nothing.
    void clearSharedPrefs();

    // ---- Drive jobs: one at a time (kinds: 0 idle, 1 upload, 2 check or restore, 3 and 4 photos)
    bool driveBusy() const;
    int activeDriveOp() const { return activeDriveOp_; }
    std::uint64_t driveOpGen() const { return driveOpGen_; }
    std::uint64_t beginDriveOp(int kind);
    // Ends the job of that generation; an outdated generation changes nothing.
    void endDriveOp(std::uint64_t generation);
    void enqueueDriveOp(std::function<void()> job);
    void drainDriveOpQueue();
    // Abandons a job that began strictly more than 120 s ago on the run loop's clock.
    void resetStaleDriveOpIfNeeded();
    std::size_t queuedDriveOpCount() const { return queuedDriveOps_.size(); }

    // ---- Backup jobs on the whole document
    // The automatic upload (no completion) and the manual backup.
    void uploadStoreWithCompletion(DriveCompletion completion, bool manual = false);
    void backupNowWithCompletion(DriveCompletion completion);
    // The remote check: pulls the Drive copy when it is newer than the one known.
    void checkForRemoteUpdateNow();
    void pullIfRemoteNewer() { checkForRemoteUpdateNow(); }
    // Replaces the local document with the Drive copy, then hands it to the account server.
    void restoreNowWithCompletion(DriveCompletion completion);
    void finishRestoreConvergenceWithCompletion(DriveCompletion completion);
    void performUploadWithCompletion(DriveCompletion completion) { performUpload(std::move(completion), 2); }
    void createBackupFileWithPayload(std::shared_ptr<const std::string> payload, DriveCompletion completion);

    // ---- Triggers
    // The app came to the front: a remote check, at most once every 30 s.
    void appBecameActive();
    void startPollTimer();
    void stopPollTimer();
    // (Re)arms the 2.5 s upload debounce.
    void scheduleUpload();
    void debounceFired();

    // True while the invoice form holds unsaved edits; an empty checker counts as clean.
    void setFormDirtyChecker(FormDirtyChecker checker);
    FormDirtyChecker formDirtyChecker() const;
    bool formIsDirty() const;

    // A downloaded document newer than the device's: held while the form is dirty, applied otherwise;
    // done (when given) runs on the main thread once it is held or the apply has ended. version:
    // the uploads the file said it holds.
    void holdOrApplyRemoteData(std::string bytes, std::optional<double> mtime,
                               const std::optional<std::string>& fileId, std::function<void()> done = {},
                               BVDriveVersion version = {});
    // Hands bytes to the store (parsed, compared and written beside it on the background worker,
    // swapped in on the main thread); only when the store took them does it record the sync, drop
    // the held copy, post the pull notification and announce the status. done (when given) gets
    // whether the store took them; not when a local write came first (the write goes up instead).
    void applyRemoteData(std::string bytes, std::optional<double> mtime,
                         const std::optional<std::string>& fileId, std::function<void(bool taken)> done = {},
                         BVDriveVersion version = {});
    // Applies the held copy when there is one and the form is clean, as a job of kind 2 (after the
    // running job, if any); a refused copy stays held. done (when given) runs on the main thread
    // once that is over, also when there was nothing to apply.
    void applyPendingRemoteIfPossible(std::function<void()> done = {});
    bool hasPendingRemoteData() const;

    // Observer of BVStoreDidChangeNotification: a local write wins over a held copy and is
    // marked for upload, unless signed out or read-only.
    void storeDidChange();

    // Sync facts.
    // Set from leaving someone else's shared file until the own backup has been pulled or found
    // missing: the store may hold the other account's document, so every upload outside shared
    // mode pulls the own backup first (keeping the edits made since).
    bool mustPullOwnBackupFirst() const;
    // Set by a sign-in until its first check has taken the file in use (or found none): a sign-out
    // keeps the pending flag and the agreed base, so the work the device holds unsent (saved
    // before or while signed out) is merged with the file when it is the one agreed on, and the
    // file replaces the store (its records kept aside) when it is another. Nothing goes up before.
    bool mustCheckAfterSignIn() const;
    bool hasPendingUpload() const;
    void setPending(bool pending);
    std::optional<double> lastSyncDate() const;
    void markSyncedNow();
    std::optional<double> knownRemoteMtime() const;
    std::optional<double> knownRemoteMtimeForFile(const std::optional<std::string>& fileId) const;
    void setKnownRemoteMtime(std::optional<double> mtime,
                             const std::optional<std::string>& fileId = std::nullopt);

    // The multi-line status shown in the settings.
    std::string statusText() const;
    // Posts BVDriveStatusChangedNotification on the main run loop.
    void notifyStatus();

    // ---- Shared data file (outside the job queue)
    using CandidatesCompletion = std::function<void(std::optional<std::vector<SharedFileCandidate>> candidates,
                                                    std::optional<std::string> error)>;
    // Makes a new data file in the Drive root from the local document and uses it as the shared file.
    void enableSharingWithCompletion(DriveCompletion completion);
    // The data files of the shared name the account can see, newest change first.
    void fetchSharedCandidatesWithCompletion(CandidatesCompletion completion);
    // Takes that file's document into the store and uses the file from now on (also as viewer,
    // and from another shared file).
    void connectSharedFileWithId(const std::string& fileId, DriveCompletion completion);
    // Back to the own backup; its remote check starts at once.
    void disconnectSharing();

    // ---- Receipt photos (job kinds 3 and 4)
    // Uploads the stored photo of a receipt and records its Drive id in the store; nothing happens
    // while signed out, read-only, already queued, or when there is nothing (new) to send.
    void uploadRevenuePhotoForRecordId(const std::string& recordId);
    // Asks for an upload of every receipt photo that has no Drive id yet.
    void syncRevenuePhotos();
    // Downloads a receipt's missing photo by its Drive id; done (when given) runs exactly once on
    // the main thread with whether the file is there now. Signed out of Google it answers false.
    void fetchRevenuePhotoForRecordId(const std::string& recordId, const std::string& driveId,
                                      std::function<void(bool ok)> done);
    // Receipt ids whose upload is queued or running.
    const std::set<std::string>& photoUploadsQueued() const { return photoUploadsQueued_; }
    using PhotoUploadCompletion = std::function<void(bool ok, std::optional<std::string> driveId)>;
    using PhotoLookupCompletion = std::function<void(std::optional<std::string> fileId, OptionalError error)>;
    void beginRevenuePhotoUpload(const std::string& recordId);
    void performRevenuePhotoUpload(const std::string& recordId, PhotoUploadCompletion completion);
    // The photo's bytes (read by performRevenuePhotoUpload) into the backup folder as name.
    void uploadPhoto(const std::string& name, std::shared_ptr<const std::string> jpeg,
                     PhotoUploadCompletion completion);
    void findPhotoFileNamed(const std::string& name, const std::string& folderId, PhotoLookupCompletion completion);

    // Forgets the in-memory state and observers (tests).
    void resetForTesting();

    BVDrive(const BVDrive&) = delete;
    BVDrive& operator=(const BVDrive&) = delete;

  private:
    BVDrive() = default;
    void dropPendingRemote();
    // What a take of a downloaded document came to.
    struct DriveTaken {
        BVSyncGateResult result;
        bool merged = false;         // merged with the pending local work (MergeOnly: false when no merge could be made)
        bool keepsLocalWork = false; // merged, and the store now holds work the file lacks
        bool dataFileWrittenFirst = false; // the data file was written meanwhile (a save, another
                                           // replacement, another process): nothing taken
        bool held = false;            // the form took unsaved edits meanwhile: held as the remote copy
        bool fileChanged = false;     // another file taken into use (or the account signed out) meanwhile: nothing taken
    };
    enum class TakeMode {
        MergeOrReplace, // pending local work is merged when it can be, the document replaces the store otherwise
        MergeOnly,      // the upload's merge: nothing happens without an agreed base to merge on
        Restore,        // the document replaces the store whatever it holds; the caller records it
    };
    // Takes a downloaded document of fileId into the store: prepared on the background worker
    // (parsed, merged with the pending local work against the agreed base of the file, or the own
    // backup with the edits made since leaving someone else's file, compared, written beside the
    // data file), committed here; then the sync is recorded. A write of the data file meanwhile (a
    // save here, another replacement, another process) drops it, except for the own backup, which
    // is prepared again with the write carried over, and a restore, prepared again (the write kept
    // aside); one between the comparison and the commit makes it prepare again. done runs once, on
    // the main thread.
    void takeRemoteDocument(std::shared_ptr<const std::string> bytes, std::optional<double> mtime,
                            std::optional<std::string> fileId, BVDriveVersion version, TakeMode mode,
                            std::function<void(DriveTaken)> done, int attempt = 0);
    void recordTake(const DriveTaken& taken, const std::shared_ptr<const std::string>& bytes,
                    std::optional<double> mtime, const std::optional<std::string>& fileId,
                    const BVDriveVersion& version, bool ownPull, bool carried, TakeMode mode);
    // The document of fileId as the file's version holds it is what this device and the file
    // agree on now (written on the background worker).
    void recordAgreed(const std::string& fileId, std::shared_ptr<const std::string> bytes,
                      const BVDriveVersion& version);
    // This device's upload (version) of payload is what it and the file agree on now (written on
    // the background worker, the base it replaces kept as the one before the upload).
    void recordOwnUpload(const std::string& fileId, std::shared_ptr<const std::string> payload,
                         const BVDriveVersion& version);
    // The file's version was made without this device's last upload, which the agreed base holds:
    // another device's upload replaced it unseen.
    bool leavesOutOwnUpload(const BVDriveVersion& remote) const;
    // The first check after a sign-in has taken the file in use or found none.
    void signInChecked();
    static std::filesystem::path leftSharedDocumentPath();
    // Leaves shared mode: the four keys and the held copy go. After someone else's file the last
    // sync, the known remote time and the pending flag go too, so that the own backup is pulled
    // before anything is uploaded there. forgetKnownTime drops the known remote time in any case.
    void leaveSharedMode(bool forgetKnownTime);
    // Takes the chosen shared file's downloaded document: checked, compared and written beside the
    // data file on the background worker; the file is taken into use and swapped in on the main thread.
    void takeConnectedDocument(const std::string& fileId, Json metadata, std::shared_ptr<const std::string> bytes,
                               DriveCompletion completion, int attempt = 0);
    void markUploaded(std::uint64_t storeGeneration);
    // Leaving someone else's file: sets the flag and keeps the document as it stands, from which
    // the edits made afterwards are told.
    void notePullOwnBackupFirst();
    void ownBackupPulled();
    // Enabling sharing once the data file's bytes are read: the new file made in the Drive root
    // with them, and taken into use as its owner.
    void uploadSharedFile(std::shared_ptr<const std::string> document, std::uint64_t storeGeneration,
                          DriveCompletion completion);
    // The pulled own backup with the records added or changed here (current) since leaving put in,
    // told from the document kept at leaving (left); carried tells whether there were any. The
    // bytes unchanged when there is nothing to put in. Safe on any thread.
    static std::string ownBackupWithLocalEdits(const std::string& bytes, const Json& current,
                                               const std::filesystem::path& left, bool& carried);
    // The upload entry while the own backup must be pulled first, or a sign-in's first check is
    // still to come: the pull as a job of kind 2, then the manual backup itself; an automatic
    // upload follows from the edits carried over or merged.
    void pullOwnBackupThenUpload(DriveCompletion completion, bool manual);
    void forgetJobs();
    void uploadSucceeded(const std::optional<std::string>& answer, const std::optional<std::string>& fileId,
                         std::uint64_t storeGeneration, std::shared_ptr<const std::string> payload,
                         const BVDriveVersion& version);
    // The version an upload now makes on top of the one agreed on.
    BVDriveVersion nextUploadVersion() const;
    // The upload; a remote file changed since this device's last exchange with it is first
    // merged with the pending local work (at most mergesLeft times in a row).
    void performUpload(DriveCompletion completion, int mergesLeft);
    // The data file's bytes as a sync engine sends them, read on the background worker; then gets
    // them on the main thread (none when they could not be read).
    static void readDataFileInBackground(std::function<void(std::shared_ptr<const std::string> bytes)> then);
    void uploadPayload(std::shared_ptr<const std::string> payload, std::uint64_t storeGeneration,
                       DriveCompletion completion, int mergesLeft);
    void mergeRemoteThenUpload(const std::string& fileId, std::optional<double> mtime, BVDriveVersion version,
                               DriveCompletion completion, int mergesLeft);
    void findOwnBackupFileWriting(bool writing, bool folderChecked, LookupCompletion completion);
    void checkFolderThenFindFile(const std::string& folderId, bool writing, bool folderChecked,
                                 LookupCompletion completion);
    void verifyFolder(const std::string& folderId, std::function<void(bool gone, OptionalError error)> done);
    std::optional<std::string> fileInUse() const;
    void finishSignIn(const std::optional<std::string>& body, DriveCompletion completion);

    // Sign-in and tokens.
    std::shared_ptr<WebAuthSession> authSession_;
    std::string redirectUri_;
    std::optional<std::string> accessToken_;
    std::optional<double> accessTokenExpiry_;
    std::uint64_t uploadStoreGeneration_ = 0;

    // Jobs and timers.
    int activeDriveOp_ = 0;
    std::optional<double> activeOpSince_;
    std::uint64_t driveOpGen_ = 0;
    std::deque<std::function<void()>> queuedDriveOps_;
    RunLoop::TimerId debounceTimer_ = 0;
    RunLoop::TimerId pollTimer_ = 0;
    std::optional<double> lastActivationCheck_;

    bool externalReadOnly_ = false;
    FormDirtyChecker formDirtyChecker_;
    std::shared_ptr<const std::string> pendingRemoteData_;
    std::optional<double> pendingRemoteMtime_;
    std::optional<std::string> pendingRemoteFileId_;
    // The file and modification time of the last download refused for its size: the check does not
    // download that version again.
    std::optional<std::pair<std::string, double>> refusedRemote_;
    BVDriveVersion pendingRemoteVersion_;
    // Begins anew with every sign-out: an answer to a request sent before it is not taken.
    BVRequestToken accountSession_;

    std::set<std::string> photoUploadsQueued_;
};
