#pragma once
// BVCloud: the account-server engine, one per process. It reads the sign-in state (a token in the
// secret store plus the user name and role in user defaults), applies its effects on the rest of
// the app, talks to the server's REST interface and keeps the device's document in step with the
// server's by version, merging unsent work with a newer server document. Main thread only; every completion runs on the main loop.

#include "BVRequestToken.h"
#include "Files.h"
#include "Json.h"
#include "RunLoop.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct BVSyncGateResult;

inline constexpr const char BVCloudStatusChangedNotification[] = "BVCloudStatusChangedNotification";

// An error of a server call: domain "BVCloud" with the HTTP status (or -3 for a success without a
// JSON object), or a transport error passed through (domain "Http", code 0).
struct BVCloudError {
    std::string domain = "BVCloud";
    long code = 0;
    std::string description;
};

// The text of a successful answer the client cannot use (-3).
inline constexpr const char kBVCloudUnreadableAnswer[] = "Máy chủ trả dữ liệu không đọc được";

// The "version" of an answer, clamped to 64 bits: integers as they are, an unsigned beyond the
// maximum as the maximum, a finite float truncated and clamped, anything else (or missing) 0.
std::int64_t bvCloudReadVersion(const Json& answer);

class BVCloud {
  public:
    using ApiCompletion =
        std::function<void(std::optional<Json> json, long status, std::optional<BVCloudError> error)>;
    // (ok, message): the message is none on success.
    using Completion = std::function<void(bool ok, std::optional<std::string> message)>;
    using RegisterCompletion =
        std::function<void(bool ok, std::optional<std::string> role, std::optional<std::string> message)>;
    using ProfileCompletion = std::function<void(bool ok)>;
    // The server's CloudUser objects as sent, or none with the error's text.
    using UsersCompletion = std::function<void(std::optional<Json> users, std::optional<std::string> error)>;

    static BVCloud& shared();

    // Observes local store writes and the app becoming active, applies the stored sign-in state,
    // and with a stored token refreshes the profile (and runs a first cycle when syncActive).
    void start();

    // ---- Server address
    // The build's server (KAVOLI_CLOUD_DEFAULT_URL); empty when the build has none.
    static std::string defaultBaseURL();
    // The typed address when there is one, else the default; without trailing "/".
    std::string baseURL() const;
    // Stores the trimmed address (empty or none removes it) and ends any stored sign-in; the local
    // store stays. An address that is neither https nor http to a loopback host, or names no host, is
    // refused: nothing changes and the answer is the refusal's text. nullopt when accepted.
    std::optional<std::string> setBaseURLOverride(const std::optional<std::string>& address);

    // ---- Requests
    // method on baseURL() + path, with the bearer token when one is stored and a JSON body when given.
    void apiRequest(const std::string& method, const std::string& path, const std::optional<Json>& body,
                    ApiCompletion completion);
    // The same with the body already encoded (JSON text).
    void apiRequestWithBytes(const std::string& method, const std::string& path, std::optional<std::string> body,
                             ApiCompletion completion);

    // ---- Sign-in state
    // A non-empty token is stored and "bv_cloud_username" is non-empty.
    bool isLoggedIn() const;
    // 0 owner, 1 editor, 2 viewer, 3 pending; 3 also while signed out.
    int role() const;
    // "Chủ dữ liệu", "Người chỉnh sửa", "Người xem" or "Chờ duyệt".
    std::string roleTitle() const;
    // Signed in with a role that receives the document (owner, editor, viewer).
    bool syncActive() const;
    std::string username() const;
    std::string displayName() const;
    // The settings card's lines.
    std::string statusText() const;

    void loginWithUsername(const std::string& username, const std::string& password, Completion completion);
    void registerWithUsername(const std::string& username, const std::string& password,
                              const std::string& displayName, RegisterCompletion completion);
    void logout();
    void refreshProfileWithCompletion(ProfileCompletion completion);
    // The sign-in ended by the server: the sign-in state goes, the store, owner and version stay.
    void expireSession();
    // A 401 outside "/api/me" ends nothing by itself: the profile refresh confirms it.
    void confirmSessionAfterDataAuthFailure();

    // ---- User administration (the owner's)
    void fetchUsersWithCompletion(UsersCompletion completion);
    void setRole(const std::string& role, const std::string& username, Completion completion);
    void removeUsername(const std::string& username, Completion completion);

    // ---- Versioned sync
    // Read-only flag of the Drive engine, the store's active settings account, the 30 s poll.
    void applySessionEffects();
    // A profile refresh and a cycle, at most once per 30 s of activations.
    void appBecameActive();
    // Observer of BVStoreDidChangeNotification: an owner's or editor's write drops the held copy,
    // marks the device's copy unsent and schedules a cycle 2.5 s later.
    void storeDidChange();
    void runSyncCycle();
    // Pushes the document a Drive restore just put in place, over whatever the server holds.
    void pushLocalStoreAfterDriveRestoreWithCompletion(Completion completion);

    // Takes the server's document: held, parsed, while the form is dirty (with its version),
    // applied otherwise. Without a document only the version moves.
    void adoptRemoteObject(const std::optional<Json>& object, std::int64_t version);
    // Applies the held copy when the form is clean, as a take: compared and written on the worker,
    // swapped in on the main thread. The copy is dropped whether or not the store takes it.
    void applyPendingRemoteIfPossible();
    bool hasPendingRemoteData() const;
    // Replaces the store with the empty document and forgets unsent changes and the held copy.
    // Only the records the document last agreed with the server lacks or holds changed (the unsent
    // ones) are kept aside; every record, when no agreed document reads. The agreed document is
    // read and compared, and the replacement written, on the background worker; done(wiped) runs
    // on the main thread once the store is replaced, with false when it could not be, and also when
    // the sign-in changed before the wipe was made. A local write meanwhile makes it compare again.
    void wipeLocalStoreInBackground(std::function<void(bool wiped)> done);

    // A change this device made that the server refused (its role no longer writes) and that the
    // server's copy has since replaced: the user's text, told once ("" when there is none).
    std::string takeRefusedChangeNotice();
    const std::string& refusedChangeNotice() const { return refusedChangeNotice_; }

    // Versioned-sync state.
    std::int64_t serverVersion() const;
    // None (0 or less) also queues the agreed document's removal on the worker.
    void setServerVersion(std::int64_t version);
    bool localDirty() const { return localDirty_; }
    bool syncInFlight() const { return syncInFlight_; }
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
    // Every 30 s: the profile (so that a role changed by the owner reaches open screens within one
    // poll) and a cycle.
    void pollFired();
    // refreshProfileWithCompletion; an answer that changes nothing is announced only when
    // announceUnchanged (the poll's is not: every open screen would refresh every 30 s).
    void refreshProfile(ProfileCompletion completion, bool announceUnchanged);
    void stopPollTimer();
    void scheduleDebouncedSync();
    void recordDataOwner();
    void setLocalDirty(bool dirty);
    // The last exchange left the store as the server's copy of this version (generation noted).
    void noteExchange();

    std::optional<std::string> keychainToken() const;
    bool keychainSaveToken(const std::optional<std::string>& token);
    bool saveSessionWithToken(const std::string& token, const std::string& username,
                              const std::string& displayName, const std::string& role);
    void clearSession();
    // The wipe rule at sign-in: done(failure) on the main thread once the store is ready for
    // username, at once when no wipe is needed; with the reason when a needed wipe was refused
    // (nothing changed then). During a wipe the secret store holds previousToken again.
    void prepareLocalStoreForUser(const std::string& username,
                                  const std::optional<std::string>& previousToken,
                                  std::function<void(std::optional<std::string> failure)> done);
    // Signs in with the answer's token and account once the store is ready for it; completion last.
    void finishLoginWithJSON(const Json& answer, Completion completion);

    // Sync internals.
    // The repair step's comparison of the store with the server's copy, made on the worker.
    struct RepairVerdict {
        bool localIsDocument = false; // the data file holds a JSON object
        bool same = false;            // ... equal to the server's copy
    };
    void handleDataAnswer(const std::shared_ptr<Json>& answer, long status, const std::optional<BVCloudError>& error,
                          std::optional<RepairVerdict> verdict);
    // Compares the store with the answer's document on the worker, then decides the cycle again
    // with the verdict (or without, when the store changed meanwhile).
    void compareWithServerCopyInBackground(std::shared_ptr<Json> answer, bool canWrite);
    // The cycle's take of the answer's document: on the worker, unless it is held for the form.
    void takeServerDocument(const std::shared_ptr<Json>& answer, std::int64_t version);
    // The one way a server document of version replaces the store: compared with the store, its
    // kept records, data file and agreed base staged on the worker; committed on the main thread
    // (a local save or another replacement meanwhile makes the cycle decide again). A take and a
    // held copy applied by a cycle are the cycle's flight; one applied outside a cycle is not.
    enum class Replacing { Take, Held, HeldThenCycle };
    void replaceWithServerDocument(std::shared_ptr<Json> document, std::int64_t version, Replacing how);
    // What follows a take the store accepted: version, agreed base (its commit queued on the
    // worker), sync time, data owner; and the word to the user when it replaced work the server
    // refused (kept: where that went).
    void tookServerDocument(std::int64_t version, std::optional<StagedFile> base,
                            const std::optional<std::filesystem::path>& kept);
    // The wipe's forgetting of unsent changes and the held copy, once the store is empty.
    bool wiped(const BVSyncGateResult& result);
    void wipeAttempt(int attempt, BVRequestToken::Ticket session, std::int64_t agreedOn,
                     std::function<void(bool)> done);
    // Holds the server's document of version for the form; applyHeldCopy puts it in when it may
    // (true when it began to; thenCycle: as a cycle's first step, in flight, the cycle after it).
    void holdRemoteDocument(std::shared_ptr<Json> document, std::int64_t version);
    bool applyHeldCopy(bool thenCycle);
    void dropHeldCopy();
    using PushCompletion = std::function<void(bool ok, bool retry)>;
    void pushWithBase(std::int64_t base, PushCompletion completion);
    void sendPush(std::string body, std::shared_ptr<const std::string> bytes, std::uint64_t marks,
                  std::uint64_t sentGeneration, PushCompletion completion);
    // Pushes on base as a cycle's last step: a 409 runs the cycle again.
    void pushThenFinishCycle(std::int64_t base);
    // Action 1 with unsent work: merged with the server's document of version (answer's "data") on
    // the background worker, the store taking the merged document (the device's records that lost
    // out kept aside); the server's document becomes the agreed base and its version the last seen,
    // and what remains unsent is pushed on it. Without anything agreed to merge on, the document is
    // taken whole. The cycle stays in flight until then; a local write meanwhile, or a form that
    // took unsaved edits, runs the cycle again.
    void mergeUnsentWith(std::shared_ptr<Json> answer, std::int64_t version);
    void pushRestoredAttempt(int attempt, Completion completion);
    // Sets syncInFlight for a cycle or restore push beginning now; answers its ticket.
    BVRequestToken::Ticket beginFlight();
    // A cycle or restore push that began more than 120 s ago on the run loop's clock is given up,
    // as the Drive engine gives up a job: the flag is cleared and its late answers are dropped.
    // True when nothing is in flight afterwards.
    bool abandonStaleFlight();
    bool localHasData() const;
    using AdminCompletion = std::function<void(std::optional<Json> json, std::optional<std::string> error)>;
    void adminRequest(const std::string& method, const std::string& path, const std::optional<Json>& body,
                      AdminCompletion completion);

    bool localDirty_ = false;
    BVRequestToken session_; // begins anew with every sign-in state change; stale answers are dropped
    std::string lastWipeError_;
    bool syncInFlight_ = false;
    BVRequestToken flight_;        // the latest cycle or restore push
    double flightSince_ = 0;       // when it began, on the run loop's clock
    std::uint64_t dirtyMarks_ = 0; // counts storeDidChange, to see a change made during a PUT
    int conflictReruns_ = 0;       // immediate re-runs after 409 in a row
    std::optional<double> lastActivation_;
    // The store generation and version right after the last exchange: while both still hold and
    // nothing is unsent, the store is the server's copy and needs no comparison.
    std::optional<std::uint64_t> exchangedGeneration_;
    std::int64_t exchangedVersion_ = -1;
    std::shared_ptr<Json> pendingRemoteData_; // the held copy, parsed
    std::int64_t pendingRemoteVersion_ = 0; // the server version of the held copy
    std::string lastNote_;
    // A push was refused (403) since the last accepted exchange: the take that follows, should the
    // role no longer write, tells the user once.
    bool pushRefused_ = false;
    std::string refusedChangeNotice_;
    RunLoop::TimerId pollTimer_ = 0;
    RunLoop::TimerId debounceTimer_ = 0;
};
