#pragma once
// The one way a sync engine replaces the store. It takes only a data document (an object with an
// "invoices" list, or the legacy top-level invoice list, which it turns into a document first),
// refuses anything larger than the transfer limit, and before replacing it keeps every record the
// replacement would remove or change in "sync-backups/" of the documents folder, so that a pull
// can never silently lose what the device held. Its operations are for the main thread, except
// the prepareReplacement, prepareReplacementOf and prepareMerge that prepareInBackground runs on the
// background worker.

#include "Files.h"
#include "Json.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

struct BVSyncGateResult {
    enum class Outcome {
        Replaced,    // the store now holds the document
        Refused,     // not a data document, or too large; nothing changed
        KeepFailed,  // the kept records could not be written; nothing replaced
        WriteFailed, // the store could not be written; records kept, store unchanged
        Stale,       // prepared against a store that has changed since; nothing changed
    };
    Outcome outcome = Outcome::Refused;
    std::string error; // the reason of KeepFailed and WriteFailed, for "Không ghi được dữ liệu vào máy: %@";
                       // for Refused, set only when the document was too large
    std::optional<std::filesystem::path> keptFile; // the kept records written, when there were any

    bool replaced() const { return outcome == Outcome::Replaced; }
    // The user's text for a document that was not taken: "" when it simply was no data document
    // (the caller names the format it expected).
    std::string message() const;
};

// A replacement made ready off the main thread (BVSyncGate::prepareReplacement): the document
// parsed and compared with the store as it was, the kept records and the new data file written
// beside their places. Committing it on the main thread is two renames.
struct BVSyncGatePrepared {
    BVSyncGateResult result;      // the outcome when it cannot be committed (refused, kept records not written)
    bool committable = false;
    std::string callerTag;                     // in the kept file's name and content (replaceStore)
    double preparedAt = 0;                     // the time the kept file is named after
    std::optional<FileIdentity> basedOn;       // the data file the comparison was made against
    std::optional<StagedFile> keptRecords;     // when the replacement removes or changes records
    std::optional<StagedFile> dataFile;        // none when it could not be written (dataError)
    std::string dataError;
    std::optional<Json> serving;               // the parse that serves the store's reads afterwards

    // A replacement that is not committed: its parse is freed off the main thread. Main thread only;
    // a worker resets serving instead.
    void releaseServing();
};

// A merge made ready (BVSyncGate::prepareMerge): the replacement, and what the merge came to.
struct BVSyncGateMerged {
    BVSyncGatePrepared replacement;
    bool keepsLocalWork = false;                    // the store then holds work the remote side lacks
    std::shared_ptr<const std::string> remoteBytes; // the remote document as received (the agreed base)

    void releaseServing() { replacement.releaseServing(); }
};

class BVSyncGate {
  public:
    // Newest kept-records files that stay; older ones are removed after each new one.
    static constexpr std::size_t kKeptFileLimit = 2000;
    // The reason of a replacement given up because another process kept writing the data file.
    static constexpr const char* kWrittenElsewhere = "tệp dữ liệu đang được ghi bởi phiên khác";
    // How many times a replacement is prepared while the store or the data file keeps changing
    // under it, before it is given up: one rule for every engine.
    static constexpr int kPrepareAttempts = 3;

    enum class Keep {
        Records, // keep what the replacement removes or changes
        Nothing, // a deliberate wipe of a device with nothing unsent: keep nothing
    };

    // Replaces the store with bytes. callerTag names the caller in the kept file's name and content
    // ("check", "restore", ...; letters, digits and "-" only, anything else becomes "-").
    // keptAgainst, when given, is what the kept records are told against instead of the incoming
    // document (a wipe keeps only what the document last agreed with the server lacks).
    static BVSyncGateResult replaceStore(const std::string& bytes, const std::string& callerTag,
                                         Keep keep = Keep::Records, const Json* keptAgainst = nullptr);

    // replaceStore in two steps, for a document received whole: prepareReplacement may run on a
    // worker thread, given the store's document as it was (current, normalised) and what else it
    // reads on the main thread (the data file's path and identity then, the kept-records folder,
    // the time); commitReplacement, on the main thread, replaces the store unless the data file
    // changed since (Stale: prepare again or drop).
    static BVSyncGatePrepared prepareReplacement(const std::string& bytes, const Json& current,
                                                 std::optional<FileIdentity> basedOn,
                                                 const std::filesystem::path& dataFile,
                                                 const std::filesystem::path& keptDir, double now,
                                                 const std::string& callerTag, Keep keep = Keep::Records,
                                                 const Json* keptAgainst = nullptr);
    // prepareReplacement of a document already parsed (an answer's), encoded straight into the
    // staged data file (whose bytes the agreed base can be copied from before the commit).
    static BVSyncGatePrepared prepareReplacementOf(Json document, const Json& current,
                                                   std::optional<FileIdentity> basedOn,
                                                   const std::filesystem::path& dataFile,
                                                   const std::filesystem::path& keptDir, double now,
                                                   const std::string& callerTag, Keep keep = Keep::Records);
    static BVSyncGateResult commitReplacement(BVSyncGatePrepared prepared);

    // The store replaced with the merge of its unsent work (current, against base, the document
    // last agreed) into remote (normalised; remoteBytes as received), made ready like a replacement
    // on any thread: merged, encoded, compared with current and staged; its replacement committed
    // through commitReplacement. With nothing of the store's left the result is the remote document
    // itself, taken as received. Whatever the store loses is kept aside.
    static BVSyncGateMerged prepareMerge(const Json& base, Json remote,
                                         std::shared_ptr<const std::string> remoteBytes, const Json& current,
                                         std::optional<FileIdentity> basedOn,
                                         const std::filesystem::path& dataFile,
                                         const std::filesystem::path& keptDir, double now,
                                         const std::string& callerTag);

    // Runs prepare on the background worker against the store as it is now (its document, the data
    // file's path and identity, the kept-records folder, the time, all read here on the main
    // thread); then gives its result to then on the main thread. None when prepare threw (a
    // document too large to hold), or when the store changed meanwhile (storeChanged: a local save
    // or another replacement came first; the prepared result has been let go). prepare answers a
    // BVSyncGatePrepared, or an engine's own result that holds one beside what the engine found,
    // with a releaseServing() that lets go of its parse:
    //   Result prepare(const Json& current, std::optional<FileIdentity> basedOn,
    //                  const std::filesystem::path& dataFile, const std::filesystem::path& keptDir,
    //                  double now)
    //   void then(std::optional<Result> prepared, bool storeChanged)
    template <class Prepare, class Then> static void prepareInBackground(Prepare prepare, Then then);

    // The records of current that incoming lacks or holds changed, as a StoreDocument: "invoices"
    // and "revenues" by "id", "biHistory" by "biId", "savedHouses" and "savedSellHouses" by house
    // name key, "settingsByUser" by account. A record without a text key, or whose key occurs
    // twice on either side, counts as kept only when incoming holds an equal record. Both are
    // normalised documents. Empty lists are left out except "invoices" and "revenues"; has no
    // record at all when nothing would be lost (see isEmptyLoss).
    static Json recordsLostTo(const Json& current, const Json& incoming);
    static bool isEmptyLoss(const Json& lost);
    // document (normalised) with the records of records (a StoreDocument as recordsLostTo makes it)
    // put in, by the same keys: each replaces the first record of its key, or is added at the end
    // of its list; a record without a key is added unless document holds an equal one. Accounts
    // of "settingsByUser" replace the account's settings.
    static Json withRecords(Json document, const Json& records);

    // "<documents>/sync-backups".
    static std::filesystem::path keptRecordsDir();
    // Removes what interrupted writes of kept records left there, unless another instance of the
    // app holds the data file's lock (under which every kept file is written) right now.
    static void removeLeftoverTemporaryFiles();

  private:
    using Preparation = std::function<void(const Json& current, std::optional<FileIdentity> basedOn,
                                           const std::filesystem::path& dataFile,
                                           const std::filesystem::path& keptDir, double now)>;
    // prepareInBackground whatever its result: then, also after prepare threw, learns whether the
    // store changed meanwhile.
    static void runPreparation(Preparation prepare, std::function<void(bool storeChanged)> then);
};

template <class Prepare, class Then> void BVSyncGate::prepareInBackground(Prepare prepare, Then then)
{
    using Result = std::invoke_result_t<Prepare&, const Json&, std::optional<FileIdentity>,
                                        const std::filesystem::path&, const std::filesystem::path&, double>;
    // Written on the worker, read on the main thread once the worker is done with it.
    auto made = std::make_shared<std::optional<Result>>();
    runPreparation(
        [prepare = std::move(prepare), made](const Json& current, std::optional<FileIdentity> basedOn,
                                             const std::filesystem::path& dataFile,
                                             const std::filesystem::path& keptDir, double now) mutable {
            made->emplace(prepare(current, basedOn, dataFile, keptDir, now));
        },
        [then = std::move(then), made](bool storeChanged) mutable {
            // What a preparation that threw left behind is no result: nothing to let go.
            storeChanged = storeChanged && made->has_value();
            if (storeChanged) {
                (*made)->releaseServing();
                made->reset();
            }
            then(std::move(*made), storeChanged);
        });
}
