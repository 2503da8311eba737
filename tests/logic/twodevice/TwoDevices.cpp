/*
 * Drives two device processes against one fake Google and keeps the books that tell whether a
 * saved record was lost. Each save or deletion goes through the records first and then to the
 * device: live_ remembers what each device last saved, settled_ the last undisputed save of an id,
 * and contested_ the ids edited on both sides unseen. Time moves only when a test asks for it, for
 * Google first and then for the devices. The checks at the end ask the devices for their state and
 * compare it with these records and with the file on Drive or the account server's document.
 */
#include "TwoDevices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>

namespace {

constexpr const char kDataFileName[] = "brevana-data.json";

// True when id carries exactly this note among possibly several. An id can appear more than once
// because lostContents pools the copies of both devices, so looking at the first match alone would
// not do.
bool holds(const std::multimap<std::string, std::string>& notes, const std::string& id,
           const std::string& note)
{
    auto [from, to] = notes.equal_range(id);
    for (auto it = from; it != to; ++it)
        if (it->second == note) return true;
    return false;
}

} // namespace

void TwoDevicesTest::SetUp()
{
    KavoliTest::SetUp();
    google.setClient("kavoli-test-client", "desktop-secret");
    ASSERT_TRUE(google.start());
    google.pointSettingsHere();
    // Taken once before the loop, so both devices start from the same moment of Google's clock.
    char clock[32];
    std::snprintf(clock, sizeof clock, "%.3f", google.now());
    live_.resize(kDevices);
    for (int d = 0; d < kDevices; ++d) {
        const std::string name = std::string("device ") + char('A' + d);
        devices_.push_back(std::make_unique<DeviceProcess>(
            name, root() / ("device-" + std::to_string(d)),
            std::map<std::string, std::string>{{"KAVOLI_DEVICE_CLOCK", clock}}));
        ASSERT_TRUE(devices_.back()->alive());
    }
}

void TwoDevicesTest::TearDown()
{
    // The devices stop before Google does, so none is left running against a server that has gone.
    for (auto& device : devices_)
        EXPECT_EQ(device->stop(), 0) << device->name() << " did not end cleanly";
    devices_.clear();
    google.stop();
    KavoliTest::TearDown();
}

void TwoDevicesTest::save(int d, const std::string& id, const std::string& note)
{
    // Must come before the command: edited asks what the store holds now, and after the save it
    // would find the new note instead of the one the device had seen.
    edited(d, id, note);
    Json answer = device(d).expectOk("save " + id + " " + note);
    if (answer.value("ok", false)) live_[static_cast<std::size_t>(d)][id] = note;
}

void TwoDevicesTest::remove(int d, const std::string& id)
{
    edited(d, id, std::nullopt);
    Json answer = device(d).expectOk("delete " + id);
    if (answer.value("ok", false)) live_[static_cast<std::size_t>(d)].erase(id);
}

namespace {

std::multimap<std::string, std::string> storeNotes(const Json& state)
{
    std::multimap<std::string, std::string> notes;
    // Each entry is an [id, note] pair of strings; anything of another shape is passed over.
    for (const Json& pair : arrayForKey(objectForKey(state, "notes"), "store"))
        if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string())
            notes.emplace(pair[0].get<std::string>(), pair[1].get<std::string>());
    return notes;
}

} // namespace

void TwoDevicesTest::edited(int d, const std::string& id, const std::optional<std::string>& note)
{
    // Once contested, an id stays out of settled_ for the rest of the test, whatever is saved
    // later. Example: A saves X "1", and B saves X "2" before pulling it. B's store lacks "1", so
    // X becomes contested. Had B pulled first, settled_ would simply move on to "2".
    if (contested_.count(id)) return;
    auto known = settled_.find(id);
    // Called before the edit: the device saw the last save of id when its store holds it.
    if (known != settled_.end() && !holds(storeNotes(device(d).expectOk("state notes")), id, known->second)) {
        settled_.erase(known);
        contested_.insert(id);
        return;
    }
    if (note)
        settled_[id] = *note;
    else if (known != settled_.end())
        settled_.erase(known);
}

// Call this after the restore, since it reads the store as it is now. Only settled_ is trimmed:
// live_ stays as it was, so lostContents still expects the replaced notes in some store or kept
// file.
void TwoDevicesTest::replacedOnPurpose(int d)
{
    const auto notes = storeNotes(device(d).expectOk("state notes"));
    for (auto it = settled_.begin(); it != settled_.end();) {
        if (holds(notes, it->first, it->second)) {
            ++it;
            continue;
        }
        contested_.insert(it->first);
        // erase returns the next entry, so the loop must not step forward again here.
        it = settled_.erase(it);
    }
}

// Stricter than lostContents: a settled note has to be in the store of each device, and a copy in
// a kept file does not count.
std::string TwoDevicesTest::notLiveEverywhere(const std::vector<Json>& all) const
{
    std::ostringstream missing;
    for (std::size_t d = 0; d < all.size(); ++d) {
        const auto notes = storeNotes(all[d]);
        for (const auto& [id, note] : settled_)
            if (!holds(notes, id, note))
                missing << "device " << char('A' + d) << " does not hold " << id << " \"" << note << "\" live\n";
    }
    return missing.str();
}

void TwoDevicesTest::advanceAll(double seconds)
{
    google.setNow(google.now() + seconds);
    // One device after the other: jobs that fall due in the same step run in turn, never at the
    // same real time. A Drive upload has no conflict test, so the later of two uploads whose
    // lookups both came before either PATCH replaces the earlier one unseen, whichever the load
    // lets finish first; in turn, the second upload finds the file changed and merges.
    for (int d = 0; d < kDevices; ++d) {
        device(d).expectOk("advance " + std::to_string(seconds));
        device(d).expectOk("settle");
    }
}

void TwoDevicesTest::advanceOnly(int d, double seconds)
{
    device(d).expectOk("advance " + std::to_string(seconds));
}

void TwoDevicesTest::letTokensRunOut()
{
    // In steps, so that the poll's checks run one after another rather than pile up.
    for (int i = 0; i < 7; ++i)
        advanceAll(600);
}

void TwoDevicesTest::settleAll()
{
    for (int d = 0; d < kDevices; ++d)
        device(d).expectOk("settle");
}

void TwoDevicesTest::signIn(int d)
{
    Json answer = device(d).expectOk("signin");
    // A null or absent message means the sign-in reported nothing to the user.
    EXPECT_TRUE(answer.value("message", Json()).is_null()) << answer.dump();
    device(d).expectOk("settle");
    // The upload debounce after sign-in.
    advanceAll(3);
}

// Answers come in device order, so index 0 is device A; the checks rely on this when they name a
// device.
std::vector<Json> TwoDevicesTest::states(const std::string& parts)
{
    std::vector<Json> all;
    for (int d = 0; d < kDevices; ++d)
        all.push_back(device(d).expectOk(parts.empty() ? "state" : "state " + parts));
    return all;
}

std::optional<std::string> TwoDevicesTest::driveFileId() const
{
    if (sharedDataFile_) return sharedDataFile_;
    std::optional<std::string> live;
    for (const std::string& id : google.filesNamed(kDataFileName)) {
        auto metadata = google.metadata(id);
        // A file in the trash is not a candidate, so one trashed and one live file still give an
        // answer.
        if (metadata && truthForKey(*metadata, "trashed", false)) continue;
        if (live) return std::nullopt; // two data files: the devices may never meet
        live = id;
    }
    return live;
}

// A note counts as kept wherever it turns up: what A saved may survive only in B's kept files. The
// states must include the "notes" part, or every recorded save would look lost.
std::string TwoDevicesTest::lostContents(const std::vector<Json>& all) const
{
    // id -> notes found in a store or a kept file of any device.
    std::multimap<std::string, std::string> somewhere;
    for (const Json& state : all) {
        const Json notes = objectForKey(state, "notes");
        for (const char* where : {"store", "kept"})
            for (const Json& pair : arrayForKey(notes, where))
                if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string())
                    somewhere.emplace(pair[0].get<std::string>(), pair[1].get<std::string>());
    }
    std::ostringstream lost;
    for (std::size_t d = 0; d < live_.size(); ++d)
        for (const auto& [id, note] : live_[d])
            if (!holds(somewhere, id, note))
                lost << "device " << char('A' + d) << " saved " << id << " \"" << note << "\", now nowhere\n";
    return lost.str();
}

void TwoDevicesTest::saveOnceMoreEverywhere()
{
    // The round number keeps the ids new on each call: final-a-1 and final-b-1, then final-a-2 and
    // final-b-2. A repeated id would be an edit of an old record rather than a fresh save.
    ++finalRound_;
    for (int d = 0; d < kDevices; ++d) {
        device(d).expectOk("clean");
        device(d).expectOk("tab");
        save(d, std::string("final-") + char('a' + d) + "-" + std::to_string(finalRound_), "last words");
        // Lets this device's upload go out before the next device saves.
        advanceAll(3);
    }
}

namespace {

// The top-level keys in which two documents differ, with both values (cut short).
std::string differingKeys(const Json& a, const Json& b)
{
    std::string keys;
    for (auto it = a.begin(); it != a.end(); ++it)
        if (!b.contains(it.key()) || b.at(it.key()) != *it)
            keys += it.key() + "(" +
                    (b.contains(it.key())
                         ? dumpJson(*it).substr(0, 600) + " vs " + dumpJson(b.at(it.key())).substr(0, 600)
                         : std::string("only in store")) +
                    ") ";
    // The first loop walks a and cannot see keys that exist in b alone. The wording expects a to
    // be the store and b the server.
    for (auto it = b.begin(); it != b.end(); ++it)
        if (!a.contains(it.key())) keys += it.key() + "(only on server) ";
    return keys;
}

} // namespace

std::vector<Json> TwoDevicesTest::convergeOnAccountServer(const FakeAccountServer& server, int rounds,
                                                          const std::function<void()>& poll, std::string& why)
{
    std::vector<Json> all;
    // Not empty, so that the loop starts; it also remains as the answer when rounds is 0.
    why = "no round ran";
    for (int round = 0; round < rounds && !why.empty(); ++round) {
        poll();
        all = states("store notes cloud");
        const auto latest = server.data();
        why = latest ? "" : "no document on the server";
        for (const Json& state : all) {
            const Json cloud = objectForKey(state, "cloud");
            const Json store = objectForKey(state, "store");
            // A matching store is not enough: an unsent change or a held copy could still alter it
            // later. A missing version reads as -1, which matches no real server version.
            if (latest && store == *latest && !truthForKey(cloud, "dirty", false) &&
                !truthForKey(cloud, "heldRemote", false) && cloud.value("version", -1) == server.version())
                continue;
            why = "round " + std::to_string(round) + ", server version " + std::to_string(server.version()) +
                  (latest && store != *latest ? ", store differs in " + differingKeys(store, *latest) + ": "
                                              : ": ") +
                  dumpJson(cloud);
        }
    }
    return all;
}

void TwoDevicesTest::convergeAndCheck(const std::string& context)
{
    saveOnceMoreEverywhere();
    bool converged = false;
    std::vector<Json> all;
    std::string why;
    for (int round = 0; round < 8 && !converged; ++round) {
        // Each round gives both devices time for their next check; eight rounds allow 168 s in all
        // before the test gives up.
        advanceAll(21);
        all = states();
        const auto fileId = driveFileId();
        auto content = fileId ? google.content(*fileId) : std::nullopt;
        auto drive = content ? parseJson(*content) : std::nullopt;
        if (!drive) {
            why = "no single data file on Drive";
            continue;
        }
        converged = true;
        for (const Json& state : all) {
            const Json sync = objectForKey(state, "drive");
            // One device that differs, still has something to send or holds a remote copy back
            // spoils the round for both.
            if (objectForKey(state, "store") != *drive || truthForKey(sync, "pending", false) ||
                truthForKey(sync, "heldRemote", false)) {
                converged = false;
                why = "store differs from Drive: " + dumpJson(sync);
            }
        }
    }
    // Does not end the test, so the search for lost notes still runs on the last states when the
    // stores never met.
    EXPECT_TRUE(converged) << context << ": " << why;
    EXPECT_EQ(lostContents(all), "") << context;
}

void TwoDevicesOnDrive::SetUp()
{
    TwoDevicesTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so without this check the
    // sign-in would go on with devices that may not exist.
    if (HasFatalFailure()) return;
    signIn(0);
    fileId = driveFileId().value_or("");
    ASSERT_FALSE(fileId.empty()) << "the first device made the backup";
    // Only after the file is known to exist, so that the second device finds the first one's
    // backup.
    signIn(1);
}
