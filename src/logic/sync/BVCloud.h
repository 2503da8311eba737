#pragma once
// BVCloud: the account-server engine, one per process. It reads the sign-in state (a token in the
// secret store plus the user name and role in user defaults), applies its effects on the rest of
// the app, and keeps the versioned-sync state and the held server copy. Main thread only.

#include "Json.h"
#include "RunLoop.h"

#include <cstdint>
#include <optional>
#include <string>

inline constexpr const char BVCloudStatusChangedNotification[] = "BVCloudStatusChangedNotification";

class BVCloud {
  public:
    static BVCloud& shared();

    // Observes local store writes and applies the stored sign-in state.
    void start();

    // A non-empty token is stored and "bv_cloud_username" is non-empty.
    bool isLoggedIn() const;
    // 0 owner, 1 editor, 2 viewer, 3 pending; 3 also while signed out.
    int role() const;
    // Signed in with a role that receives the document (owner, editor, viewer).
    bool syncActive() const;
    std::string username() const;

    // Read-only flag of the Drive engine, the store's active settings account, the 30 s poll.
    void applySessionEffects();

    // Observer of BVStoreDidChangeNotification: an owner's or editor's write drops the held copy,
    // marks the device's copy unsent and schedules a cycle 2.5 s later.
    void storeDidChange();

    // Takes the server's document: held as bytes while the form is dirty (the version is taken at
    // once), adopted otherwise. Without a document only the version moves.
    void adoptRemoteObject(const std::optional<Json>& object, std::int64_t version);
    // Hands the document to the store; on success records version, sync time and data owner and
    // clears the unsent flag and the held copy. False, with nothing changed, when refused.
    bool adoptServerJSONObject(const Json& object, std::int64_t version);
    // Applies the held copy when the form is clean; the copy is dropped whether or not the store took it.
    void applyPendingRemoteIfPossible();
    bool hasPendingRemoteData() const;
    // Replaces the store with the empty document and forgets unsent changes and the held copy.
    // False when the store could not be replaced.
    bool wipeLocalStore();

    // Versioned-sync state.
    std::int64_t serverVersion() const;
    void setServerVersion(std::int64_t version);
    bool localDirty() const { return localDirty_; }
    const std::string& lastNote() const { return lastNote_; }
    void markSyncedNow();

    // Posts BVCloudStatusChangedNotification on the main run loop.
    void notifyStatus();

    // Forgets the in-memory state, timers and observers (tests).
    void resetForTesting();

    BVCloud(const BVCloud&) = delete;
    BVCloud& operator=(const BVCloud&) = delete;

  private:
    BVCloud() = default;
    void startPollTimer();
    void stopPollTimer();
    void scheduleDebouncedSync();
    void runSyncCycle();
    void recordDataOwner();

    bool localDirty_ = false;
    std::optional<std::string> pendingRemoteData_;
    std::string lastNote_;
    RunLoop::TimerId pollTimer_ = 0;
    RunLoop::TimerId debounceTimer_ = 0;
};
