#pragma once
// The three-way merge of a device's unsent work with a remote document, record by record, for
// the record lists the sync gate knows (by the gate's keys) and "settingsByUser" by account,
// against the document last agreed with the remote side (the base):
//   changed on one side only -> that side's record; added on one side -> kept; deleted on one
//   side and unchanged on the other -> deleted; changed on both, or deleted on one and changed on
//   the other -> the remote record (or its deletion) wins and the device's record lost out.
// Every other top-level key takes the remote value. A record without a usable key (none, or one
// met twice in any of the three lists) is told by content: the device's is added when neither
// the remote list nor the base holds an equal one.
//
// Pure: reads only its const inputs (normalised documents), so it may run on any thread.

#include "Json.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

class BVSyncMerge {
  public:
    // Works out the merge; documentFrom then makes the merged document.
    static BVSyncMerge plan(const Json& base, const Json& local, const Json& remote);

    // The merged document, made from remote (moved in, records taken over without a copy) and
    // local (the records it contributes are copied). The same remote and local as given to plan.
    Json documentFrom(Json remote, const Json& local) const;

    // The device's records that lost out, as a StoreDocument in the shape of
    // BVSyncGate::recordsLostTo, for the kept-records file.
    const Json& lostLocal() const { return lostLocal_; }
    // The merged document holds device work the remote document lacks: it must be sent.
    bool keepsLocalWork() const { return keepsLocalWork_; }

  private:
    struct Pick {
        bool local;
        std::size_t index;
    };
    struct ListPlan {
        const char* name = nullptr;
        bool unchanged = true; // the merged list is the remote one as it stands
        std::vector<Pick> picks;
    };
    std::vector<ListPlan> lists_;
    bool settingsUnchanged_ = true;
    std::vector<std::pair<std::string, bool>> settings_; // account, taken from local
    Json lostLocal_;
    bool keepsLocalWork_ = false;
};
