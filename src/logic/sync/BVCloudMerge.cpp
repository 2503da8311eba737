// Unsent work meeting a newer server document: merged with it record by record on the background
// worker, swapped in on the main thread, and what stays unsent pushed on the server's version.
#include "BVCloud.h"
#include "BVCloudKeys.h"

#include "BVDrive.h"
#include "BVStoreDocument.h"
#include "BVSyncBase.h"
#include "BVSyncGate.h"

#include <memory>
#include <utility>

namespace {

// Unsent work merged with the server's document on the worker.
struct ServerMerge {
    bool agreedBaseRead = false; // without it nothing is merged: the answer, left whole, is taken as it is
    BVSyncGateMerged merged;

    void releaseServing() { merged.releaseServing(); }
};

} // namespace

void BVCloud::mergeUnsentWith(std::shared_ptr<Json> answer, std::int64_t version)
{
    const auto session = session_.ticket();
    const auto flight = flight_.ticket();
    BVSyncGate::prepareInBackground(
        [answer, basePath = BVSyncBase::path(BVSyncBase::Side::Cloud), agreedOn = serverVersion()](
            const Json& current, std::optional<FileIdentity> basedOn, const std::filesystem::path& dataFile,
            const std::filesystem::path& keptDir, double now) {
            auto base = BVSyncBase::readOnWorker(basePath, agreedOn);
            if (!base) return ServerMerge{};
            // The answer is the worker's alone until its result lands: its document is moved out.
            Json remote = std::exchange((*answer)["data"], Json());
            auto remoteBytes = std::make_shared<const std::string>(dumpJson(remote));
            return ServerMerge{true, BVSyncGate::prepareMerge(base->document,
                                                              bvstore::normalisedDocument(std::move(remote)),
                                                              std::move(remoteBytes), current, basedOn,
                                                              dataFile, keptDir, now, "cloud-merge")};
        },
        [this, answer, version, session, flight](std::optional<ServerMerge> prepared,
                                                 bool storeChanged) mutable {
            // A whole answer is freed off the main thread.
            const bvstore::ReleasedOffMainThread<Json> release{std::move(answer)};
            auto dropped = [&] {
                if (prepared) prepared->releaseServing();
            };
            if (!flight.current()) return dropped(); // given up as stale meanwhile
            if (!session.current() || !syncActive()) {
                syncInFlight_ = false; // the sign-in changed meanwhile: this answer is not ours
                return dropped();
            }
            if (prepared && !prepared->agreedBaseRead) return takeServerDocument(release.held, version);
            // A local write, or unsaved edits in the form, since: the cycle decides again on what holds now.
            if (storeChanged || (prepared && BVDrive::shared().formIsDirty())) {
                dropped();
                syncInFlight_ = false;
                return runSyncCycle();
            }
            if (!prepared) { // too large to merge: nothing changed, the next cycle tries again
                syncInFlight_ = false;
                return notifyStatus();
            }
            const bool keepsLocalWork = prepared->merged.keepsLocalWork;
            auto remoteBytes = prepared->merged.remoteBytes;
            const BVSyncGateResult result =
                BVSyncGate::commitReplacement(std::move(prepared->merged.replacement));
            if (result.outcome == BVSyncGateResult::Outcome::Stale) { // another process wrote the data file
                syncInFlight_ = false;
                return runSyncCycle();
            }
            if (!result.replaced()) {
                syncInFlight_ = false;
                return notifyStatus();
            }
            setServerVersion(version);
            BVSyncBaseWriter::cloud().write(BVSyncBaseSource::bytes(version, std::move(remoteBytes)));
            dropHeldCopy();
            markSyncedNow();
            recordDataOwner();
            lastNote_ = kBVCloudTookServerCopyNote;
            if (!keepsLocalWork) {
                setLocalDirty(false); // nothing of the device's is left to send
                noteExchange();
            }
            if (localDirty_) return pushThenFinishCycle(serverVersion());
            syncInFlight_ = false;
            conflictReruns_ = 0;
            notifyStatus();
        });
}
