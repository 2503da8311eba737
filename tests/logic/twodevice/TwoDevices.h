#pragma once
// Two headless devices on one fake Google account, with the oracle of the backup: no content a
// device saved is lost unless that device itself changed or deleted it, and once the faults are
// over both stores equal the Drive file.

#include "DeviceProcess.h"
#include "FakeAccountServer.h"
#include "FakeGoogle.h"
#include "Json.h"
#include "TestEnvironment.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class TwoDevicesTest : public KavoliTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    DeviceProcess& device(int i) { return *devices_[static_cast<std::size_t>(i)]; }
    static constexpr int kDevices = 2;

    // The user's edits, recorded for the oracle.
    void save(int d, const std::string& id, const std::string& note);
    void remove(int d, const std::string& id);

    // Time passes at Google, then on each device in turn, each running until nothing is in flight
    // before the next one's clock moves.
    void advanceAll(double seconds);
    // Time passes on device d alone; nothing waits for its requests.
    void advanceOnly(int d, double seconds);
    void settleAll();
    // Signs device d in and lets its first check and upload run.
    void signIn(int d);

    // Every device's "state" answer, with only the parts named (all when none).
    std::vector<Json> states(const std::string& parts = "");
    // The data file on Drive: the shared one when set, else exactly one live "brevana-data.json".
    std::optional<std::string> driveFileId() const;
    // Failures of the oracle in these states (their "notes" parts), one line each ("" when it holds).
    std::string lostContents(const std::vector<Json>& states) const;
    // An edit (note) or deletion (none) of id on device d that the oracle of live records follows.
    void edited(int d, const std::string& id, const std::optional<std::string>& note);
    // Device d's store was replaced on purpose (a restore): what it no longer holds is the user's choice.
    void replacedOnPurpose(int d);
    // Records saved on a device and not later changed or deleted anywhere that some store in these
    // states (their "notes" parts) does not hold live, one line each ("" when every one is live).
    std::string notLiveEverywhere(const std::vector<Json>& states) const;
    // Ends the faults' aftermath: forms clean, held copies applied, each device saves once more,
    // then time passes until both stores equal the Drive file (bounded). Records failures.
    void convergeAndCheck(const std::string& context);
    // Forms clean, each device saves once more: a failed automatic upload is not retried by a timer.
    void saveOnceMoreEverywhere();
    // Runs poll (which lets time pass) up to rounds times, until every device's store is the account
    // server's latest document with nothing unsent or held. The last round's states (with "store
    // notes cloud"); what was still off in why, empty once they met.
    std::vector<Json> convergeOnAccountServer(const FakeAccountServer& server, int rounds,
                                              const std::function<void()>& poll, std::string& why);

    // Time enough for every access token a device holds to run out on its own clock, so a token
    // that Google refused early has been replaced everywhere.
    void letTokensRunOut();

    FakeGoogle google;
    std::vector<std::unique_ptr<DeviceProcess>> devices_;
    // Per device: id -> the note it last saved there, while it neither changed nor deleted it since.
    std::vector<std::map<std::string, std::string>> live_;
    // id -> the note of its last save, while no later edit or deletion anywhere followed it; an
    // edit made on a device that had not yet seen that save leaves the id out for good (which of
    // two concurrent edits wins is the merge's call).
    std::map<std::string, std::string> settled_;
    std::set<std::string> contested_;
    int finalRound_ = 0;
    // The data file the devices share, when the accounts hold other data files too.
    std::optional<std::string> sharedDataFile_;
};

// Both devices signed in; the first one made the backup, the second pulled it.
class TwoDevicesOnDrive : public TwoDevicesTest {
  protected:
    void SetUp() override;

    std::string fileId; // the data file on Drive
};
