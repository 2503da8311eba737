#pragma once
// BVDrive: the Google Drive backup engine, one per process. It keeps the sync facts in user
// defaults, the held remote copy and the read-only rule, and announces its state. Main thread only.

#include <functional>
#include <optional>
#include <string>

inline constexpr const char BVDriveStatusChangedNotification[] = "BVDriveStatusChangedNotification";
inline constexpr const char BVDriveDidPullRemoteNotification[] = "BVDriveDidPullRemoteNotification";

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

    // True while the cloud engine marked the device read-only or a shared file is used as viewer.
    bool readOnly() const;
    // Set by the cloud engine only; posts nothing by itself.
    void setExternalReadOnly(bool readOnly);

    // Shared-file facts from user defaults.
    std::string sharedFileId() const;
    bool sharedMode() const;
    int sharedRole() const; // -1 outside shared mode
    std::optional<std::string> sharedOwnerEmail() const;

    // True while the invoice form holds unsaved edits; an empty checker counts as clean.
    void setFormDirtyChecker(FormDirtyChecker checker);
    FormDirtyChecker formDirtyChecker() const;
    bool formIsDirty() const;

    // A downloaded document newer than the device's: held while the form is dirty, applied otherwise.
    void holdOrApplyRemoteData(const std::string& bytes, std::optional<double> mtime,
                               const std::optional<std::string>& fileId);
    // Hands bytes to the store; only when the store took them does it record the sync, drop the
    // held copy, post the pull notification and announce the status. False when refused.
    bool applyRemoteData(const std::string& bytes, std::optional<double> mtime,
                         const std::optional<std::string>& fileId);
    // Applies the held copy when there is one and the form is clean; a refused copy stays held.
    void applyPendingRemoteIfPossible();
    bool hasPendingRemoteData() const;

    // Observer of BVStoreDidChangeNotification: a local write wins over a held copy and is
    // marked for upload, unless signed out or read-only.
    void storeDidChange();

    // Sync facts.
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

    // Receipt photos. Uploads the stored photo of a receipt and records its Drive id in the store;
    // nothing happens while signed out of Google.
    void uploadRevenuePhotoForRecordId(const std::string& recordId);
    // Downloads a receipt's missing photo by its Drive id; done (when given) runs once on the main
    // run loop with whether the file is there now. Signed out of Google it answers false.
    void fetchRevenuePhotoForRecordId(const std::string& recordId, const std::string& driveId,
                                      std::function<void(bool ok)> done);

    // Forgets the in-memory state and observers (tests).
    void resetForTesting();

    BVDrive(const BVDrive&) = delete;
    BVDrive& operator=(const BVDrive&) = delete;

  private:
    BVDrive() = default;
    void dropPendingRemote();

    bool externalReadOnly_ = false;
    FormDirtyChecker formDirtyChecker_;
    std::optional<std::string> pendingRemoteData_;
    std::optional<double> pendingRemoteMtime_;
    std::optional<std::string> pendingRemoteFileId_;
};
