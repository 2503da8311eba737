#include "BVSyncGate.h"

#include "BVStore.h"
#include "Dates.h"
#include "Files.h"
#include "NotificationCenter.h"
#include "TestEnvironment.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

class BVSyncGateTest : public KavoliTest {
  protected:
    static Json doc(const Json& extra)
    {
        Json d = {{"version", 2}, {"invoices", Json::array()}, {"revenues", Json::array()}};
        for (auto it = extra.begin(); it != extra.end(); ++it) d[it.key()] = it.value();
        return d;
    }
    void storeLocally(const Json& document) { ASSERT_TRUE(BVStore::replaceStoreWithSyncData(dumpJson(document))); }

    std::vector<std::filesystem::path> keptFiles() const
    {
        std::vector<std::filesystem::path> files;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(BVSyncGate::keptRecordsDir(), ec))
            files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        return files;
    }
};

TEST_F(BVSyncGateTest, KeepsWhatTheReplacementRemovesOrChanges)
{
    const Json inv1 = {{"id", "A"}, {"total", 1}};
    const Json inv1Changed = {{"id", "A"}, {"total", 2}};
    const Json inv2 = {{"id", "B"}, {"total", 5}};
    const Json noId = {{"total", 7}};
    const Json dupA1 = {{"id", "D"}, {"n", 1}};
    const Json dupA2 = {{"id", "D"}, {"n", 2}};
    struct Case {
        const char* name;
        Json current;
        Json incoming;
        Json expectedLost; // the lists expected in the kept document (null: nothing kept)
    };
    const Case cases[] = {
        {"same document", doc({{"invoices", {inv1, inv2}}}), doc({{"invoices", {inv2, inv1}}}), nullptr},
        {"invoice only remote", doc({{"invoices", {inv1}}}), doc({{"invoices", {inv1, inv2}}}), nullptr},
        {"invoice removed", doc({{"invoices", {inv1, inv2}}}), doc({{"invoices", {inv1}}}), {{"invoices", {inv2}}}},
        {"invoice changed keeps the local one", doc({{"invoices", {inv1}}}), doc({{"invoices", {inv1Changed}}}),
         {{"invoices", {inv1}}}},
        {"receipt by id", doc({{"revenues", {inv2}}}), doc({}), {{"revenues", {inv2}}}},
        {"tare entry by biId", doc({{"biHistory", {{{"biId", "X"}, {"netTons", 1}}, {{"biId", "Y"}}}}}),
         doc({{"biHistory", {{{"biId", "Y"}}, {{"biId", "X"}, {"netTons", 2}}}}}),
         {{"biHistory", {{{"biId", "X"}, {"netTons", 1}}}}}},
        {"house matched by name key", doc({{"savedHouses", {{{"name", "Nhà Ánh"}, {"priceT", 5}}}}}),
         doc({{"savedHouses", {{{"name", "Nhà Ánh"}, {"priceT", 5}}}}}), nullptr},
        {"house price changed", doc({{"savedSellHouses", {{{"name", "Nhà Ánh"}, {"priceT", 5}}}}}),
         doc({{"savedSellHouses", {{{"name", "Nhà Ánh"}, {"priceT", 6}}}}}),
         {{"savedSellHouses", {{{"name", "Nhà Ánh"}, {"priceT", 5}}}}}},
        {"house gone", doc({{"savedHouses", {{{"name", "Nhà Dầu"}}}}}), doc({}), {{"savedHouses", {{{"name", "Nhà Dầu"}}}}}},
        {"settings of an account changed", doc({{"settingsByUser", {{"an", {{"x", 1}}}, {"binh", {{"x", 1}}}}}}),
         doc({{"settingsByUser", {{"an", {{"x", 2}}}, {"binh", {{"x", 1}}}}}}),
         {{"settingsByUser", {{"an", {{"x", 1}}}}}}},
        {"record without id found by content", doc({{"invoices", {noId}}}), doc({{"invoices", {inv1, noId}}}), nullptr},
        {"record without id lost", doc({{"invoices", {noId}}}), doc({{"invoices", {inv1}}}), {{"invoices", {noId}}}},
        {"shared id compared by content", doc({{"invoices", {dupA1, dupA2}}}), doc({{"invoices", {dupA2}}}),
         {{"invoices", {dupA1}}}},
        {"id shared only remotely", doc({{"invoices", {dupA1}}}), doc({{"invoices", {dupA2, dupA1}}}), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Json lost = BVSyncGate::recordsLostTo(c.current, c.incoming);
        if (c.expectedLost.is_null()) {
            EXPECT_TRUE(BVSyncGate::isEmptyLoss(lost)) << lost.dump();
            continue;
        }
        EXPECT_FALSE(BVSyncGate::isEmptyLoss(lost));
        for (const char* key : {"invoices", "revenues", "biHistory", "savedHouses", "savedSellHouses", "settingsByUser"}) {
            SCOPED_TRACE(key);
            const Json* got = valueForKey(lost, key);
            const Json* want = valueForKey(c.expectedLost, key);
            if (want) {
                ASSERT_NE(got, nullptr);
                EXPECT_EQ(*got, *want);
            } else {
                EXPECT_TRUE(got == nullptr || got->empty()) << got->dump();
            }
        }
    }
}

TEST_F(BVSyncGateTest, RecordsArePutInByTheKeysTheyAreComparedBy)
{
    const Json a = {{"id", "A"}, {"total", 1}};
    const Json aEdited = {{"id", "A"}, {"total", 9}};
    const Json b = {{"id", "B"}};
    const Json noId = {{"total", 7}};
    struct Case {
        const char* name;
        Json document;
        Json records;
        Json expected;
    };
    const Case cases[] = {
        {"nothing to put in", doc({{"invoices", {a}}}), doc({}), doc({{"invoices", {a}}})},
        {"an edited invoice replaces its id, a new one goes last", doc({{"invoices", {a, b}}}),
         doc({{"invoices", {{{"id", "C"}}, aEdited}}}), doc({{"invoices", {aEdited, b, {{"id", "C"}}}}})},
        {"receipts by id", doc({}), doc({{"revenues", {b}}}), doc({{"revenues", {b}}})},
        {"a record without a key is added once", doc({{"invoices", {noId}}}),
         doc({{"invoices", {noId, {{"total", 8}}}}}), doc({{"invoices", {noId, {{"total", 8}}}}})},
        {"tare entries by biId", doc({{"biHistory", {{{"biId", "X"}, {"netTons", 1}}}}}),
         doc({{"biHistory", {{{"biId", "X"}, {"netTons", 2}}}}}),
         doc({{"biHistory", {{{"biId", "X"}, {"netTons", 2}}}}})},
        {"houses by name without case and diacritics",
         doc({{"savedHouses", {{{"name", "Nhà Hòa"}, {"priceT", 1}}}}}),
         doc({{"savedHouses", {{{"name", "nha hoa"}, {"priceT", 2}}}}}),
         doc({{"savedHouses", {{{"name", "nha hoa"}, {"priceT", 2}}}}})},
        {"a selling-house list that was missing", doc({}), doc({{"savedSellHouses", {{{"name", "X"}}}}}),
         doc({{"savedSellHouses", {{{"name", "X"}}}}})},
        {"settings by account", doc({{"settingsByUser", {{"an", {{"round", true}}}, {"binh", {{"round", true}}}}}}),
         doc({{"settingsByUser", {{"an", {{"round", false}}}}}}),
         doc({{"settingsByUser", {{"an", {{"round", false}}}, {"binh", {{"round", true}}}}}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BVSyncGate::withRecords(c.document, c.records), c.expected);
        // What was put in is no longer lost to the result.
        EXPECT_TRUE(BVSyncGate::isEmptyLoss(BVSyncGate::recordsLostTo(c.records, BVSyncGate::withRecords(c.document, c.records))));
    }
}

TEST_F(BVSyncGateTest, ReplacementWritesTheKeptRecordsFirstAndNamesThemUniquely)
{
    storeLocally(doc({{"invoices", {{{"id", "LOCAL"}}}}}));
    int reloads = 0;
    NotificationCenter::shared().addObserver(this, BVStoreDidReloadNotification, [&](const std::string&) { ++reloads; });

    const std::string remote = dumpJson(doc({{"invoices", {{{"id", "REMOTE"}}}}}));
    auto first = BVSyncGate::replaceStore(remote, "check");
    ASSERT_TRUE(first.replaced());
    ASSERT_TRUE(first.keptFile);
    EXPECT_EQ(readText(BVStore::syncFilePath()), remote); // written as received
    EXPECT_EQ(reloads, 1);

    auto kept = parseJson(readText(*first.keptFile));
    ASSERT_TRUE(kept);
    EXPECT_EQ((*kept)["invoices"], Json::array({{{"id", "LOCAL"}}}));
    EXPECT_EQ((*kept)["reason"], "check");
    EXPECT_DOUBLE_EQ((*kept)["replacedAt"].get<double>(), loop().now());
    EXPECT_EQ(first.keptFile->filename().string(), formatDate(loop().now(), "yyyyMMdd-HHmmss") + "-check.json");

    // The same second again, with something to keep: a suffix, nothing overwritten.
    storeLocally(doc({{"invoices", {{{"id", "LOCAL2"}}}}}));
    auto second = BVSyncGate::replaceStore(remote, "check");
    ASSERT_TRUE(second.keptFile);
    EXPECT_EQ(second.keptFile->filename().string(), formatDate(loop().now(), "yyyyMMdd-HHmmss") + "-check-2.json");
    // Nothing to lose: no file.
    auto third = BVSyncGate::replaceStore(remote, "check");
    EXPECT_TRUE(third.replaced());
    EXPECT_FALSE(third.keptFile);
    EXPECT_EQ(keptFiles().size(), 2u);
}

TEST_F(BVSyncGateTest, AMergePreparedOnTheWorkerKeepsBothSidesRecords)
{
    const Json a = {{"id", "A"}, {"total", 1}};
    const Json aMine = {{"id", "A"}, {"total", 2}};
    const Json aTheirs = {{"id", "A"}, {"total", 3}};
    const Json mine = {{"id", "MINE"}};
    const Json theirs = {{"id", "THEIRS"}};
    struct Case {
        const char* name;
        Json base, local, remote;
        Json invoicesAfter;
        bool keepsLocalWork;
        Json keptInvoices; // null: no kept file
    };
    const Case cases[] = {
        {"added on both sides", doc({{"invoices", {a}}}), doc({{"invoices", {a, mine}}}),
         doc({{"invoices", {a, theirs}}}), {a, theirs, mine}, true, nullptr},
        {"nothing unsent", doc({{"invoices", {a}}}), doc({{"invoices", {a}}}), doc({{"invoices", {a, theirs}}}),
         {a, theirs}, false, nullptr},
        {"changed on both sides", doc({{"invoices", {a}}}), doc({{"invoices", {aMine}}}),
         doc({{"invoices", {aTheirs}}}), {aTheirs}, false, {aMine}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storeLocally(c.local);
        std::filesystem::remove_all(BVSyncGate::keptRecordsDir());
        const auto remoteBytes = std::make_shared<const std::string>(dumpJson(c.remote) + " ");
        std::optional<BVSyncGateMerged> prepared;
        bool changed = true;
        BVSyncGate::prepareInBackground(
            [&](const Json& current, std::optional<FileIdentity> basedOn, const std::filesystem::path& dataFile,
                const std::filesystem::path& keptDir, double now) {
                return BVSyncGate::prepareMerge(c.base, c.remote, remoteBytes, current, basedOn, dataFile, keptDir,
                                                now, "check-merge");
            },
            [&](std::optional<BVSyncGateMerged> made, bool storeChanged) {
                prepared = std::move(made);
                changed = storeChanged;
            });
        ASSERT_TRUE(loop().runUntil([&] { return prepared.has_value(); }, 10));
        EXPECT_FALSE(changed);
        EXPECT_EQ(prepared->keepsLocalWork, c.keepsLocalWork);
        EXPECT_EQ(prepared->remoteBytes, remoteBytes);
        EXPECT_EQ(BVStore::loadInvoices(), c.local["invoices"]); // nothing changed before the commit

        const BVSyncGateResult result = BVSyncGate::commitReplacement(std::move(prepared->replacement));
        ASSERT_TRUE(result.replaced());
        EXPECT_EQ(BVStore::loadInvoices(), c.invoicesAfter);
        // Taken whole, the remote document is written exactly as received.
        if (!c.keepsLocalWork) {
            EXPECT_EQ(readText(BVStore::syncFilePath()), *remoteBytes);
        }
        EXPECT_EQ(result.keptFile.has_value(), !c.keptInvoices.is_null());
        if (result.keptFile) {
            EXPECT_EQ(parseJson(readText(*result.keptFile)).value()["invoices"], c.keptInvoices);
        }
    }
}

TEST_F(BVSyncGateTest, APreparedTakeIsDroppedAfterALocalSaveOrAnotherProcesssWrite)
{
    const Json remote = doc({{"invoices", {{{"id", "REMOTE"}}}}});
    auto prepareRemote = [&](std::optional<BVSyncGatePrepared>& prepared, bool& changed, bool& done) {
        BVSyncGate::prepareInBackground(
            [&](const Json& current, std::optional<FileIdentity> basedOn, const std::filesystem::path& dataFile,
                const std::filesystem::path& keptDir, double now) {
                return BVSyncGate::prepareReplacement(dumpJson(remote), current, basedOn, dataFile, keptDir, now,
                                                      "check");
            },
            [&](std::optional<BVSyncGatePrepared> made, bool storeChanged) {
                prepared = std::move(made);
                changed = storeChanged;
                done = true;
            });
    };

    // A save while the worker prepares: nothing prepared reaches the store.
    storeLocally(doc({{"invoices", {{{"id", "LOCAL"}}}}}));
    std::optional<BVSyncGatePrepared> prepared;
    bool changed = false, done = false;
    prepareRemote(prepared, changed, done);
    ASSERT_TRUE(BVStore::saveInvoices(Json::array({{{"id", "LOCAL"}}, {{"id", "SAVED"}}})));
    ASSERT_TRUE(loop().runUntil([&] { return done; }, 10));
    EXPECT_TRUE(changed);
    EXPECT_FALSE(prepared);
    EXPECT_EQ(BVStore::loadInvoices().size(), 2u);

    // Another process writes the data file between the preparation and the commit: Stale.
    done = false;
    prepareRemote(prepared, changed, done);
    ASSERT_TRUE(loop().runUntil([&] { return done; }, 10));
    ASSERT_TRUE(prepared);
    const std::string other = dumpJson(doc({{"invoices", {{{"id", "OTHER-PROCESS"}}}}}));
    ASSERT_TRUE(writeFileAtomically(BVStore::syncFilePath(), other).ok);
    const BVSyncGateResult result = BVSyncGate::commitReplacement(std::move(*prepared));
    EXPECT_EQ(result.outcome, BVSyncGateResult::Outcome::Stale);
    EXPECT_EQ(readText(BVStore::syncFilePath()), other);
    EXPECT_TRUE(keptFiles().empty());
}

TEST_F(BVSyncGateTest, LegacyListBecomesADocument)
{
    storeLocally(doc({}));
    auto result = BVSyncGate::replaceStore(R"([{"id":"OLD"}])", "check");
    ASSERT_TRUE(result.replaced());
    EXPECT_EQ(*parseJson(readText(BVStore::syncFilePath())),
              Json::parse(R"({"version":2,"invoices":[{"id":"OLD"}],"revenues":[]})"));
}

TEST_F(BVSyncGateTest, AReplacementThatReadsCutDownIsKeptAsideByTheNextLocalWrite)
{
    // The gate parses once and hands its parse to the store, except for what does not read whole.
    for (const std::string received : {R"({"invoices":[{"id":"A"}],"revenues":{"R":1}})",
                                       R"({"invoices":[{"id":"A"}],"extra":1,"extra":2})"}) {
        SCOPED_TRACE(received);
        storeLocally(doc({}));
        ASSERT_TRUE(BVSyncGate::replaceStore(received, "check").replaced());
        EXPECT_EQ(BVStore::loadInvoices(), (Json{{{"id", "A"}}}));
        ASSERT_TRUE(BVStore::upsertInvoice(Json{{"id", "B"}}));
        std::vector<std::string> copies;
        for (const auto& entry : std::filesystem::directory_iterator(BVStore::documentsDir()))
            if (entry.path().filename().string().rfind("brevana-data.json.unreadable-", 0) == 0)
                copies.push_back(readText(entry.path()));
        EXPECT_EQ(copies, std::vector<std::string>{received});
        for (const auto& entry : std::filesystem::directory_iterator(BVStore::documentsDir()))
            if (entry.path().filename().string().rfind("brevana-data.json.unreadable-", 0) == 0)
                std::filesystem::remove(entry.path());
    }
}

TEST_F(BVSyncGateTest, RefusesAnythingButADataDocument)
{
    storeLocally(doc({{"invoices", {{{"id", "LOCAL"}}}}}));
    const std::string before = readText(BVStore::syncFilePath());
    const std::string cases[] = {
        "", "not json", "42", R"({"revenues":[]})", R"({"invoices":{}})", R"({"invoices":"x"})",
        std::string(256 * 1024 * 1024 + 1, ' '),
    };
    for (const auto& bytes : cases) {
        SCOPED_TRACE(bytes.substr(0, 20));
        auto result = BVSyncGate::replaceStore(bytes, "check");
        EXPECT_EQ(result.outcome, BVSyncGateResult::Outcome::Refused);
    }
    EXPECT_EQ(readText(BVStore::syncFilePath()), before);
    EXPECT_TRUE(keptFiles().empty());
}

TEST_F(BVSyncGateTest, KeepNothingModeWritesNoRecords)
{
    storeLocally(doc({{"invoices", {{{"id", "LOCAL"}}}}}));
    auto result = BVSyncGate::replaceStore(dumpJson(doc({})), "wipe", BVSyncGate::Keep::Nothing);
    EXPECT_TRUE(result.replaced());
    EXPECT_FALSE(result.keptFile);
    EXPECT_TRUE(keptFiles().empty());
}

TEST_F(BVSyncGateTest, NothingIsReplacedWhenTheRecordsCannotBeKept)
{
    storeLocally(doc({{"invoices", {{{"id", "LOCAL"}}}}}));
    const std::string before = readText(BVStore::syncFilePath());
    writeText(BVSyncGate::keptRecordsDir(), "a file where the folder should be");
    auto result = BVSyncGate::replaceStore(dumpJson(doc({})), "restore");
    EXPECT_EQ(result.outcome, BVSyncGateResult::Outcome::KeepFailed);
    EXPECT_FALSE(result.error.empty());
    EXPECT_EQ(readText(BVStore::syncFilePath()), before);
}

TEST_F(BVSyncGateTest, OnlyTheNewestKeptFilesStay)
{
    const auto dir = BVSyncGate::keptRecordsDir();
    std::filesystem::create_directories(dir);
    // Plain writes: two thousand synced ones would take most of a minute.
    for (std::size_t i = 0; i < BVSyncGate::kKeptFileLimit; ++i)
        std::ofstream(dir / ("20000101-000000-check-" + std::to_string(i + 2) + ".json")) << "{}";
    std::ofstream(dir / "19991231-235959-check.json") << "{}";
    // What a write cut short left is no kept file: it does not count, and pruning leaves it.
    const auto leftover = dir / ".19991231-235958-check.json.tmp-4242-0-17";
    std::ofstream(leftover) << "{";
    storeLocally(doc({{"invoices", {{{"id", "LOCAL"}}}}}));
    auto result = BVSyncGate::replaceStore(dumpJson(doc({})), "check");
    ASSERT_TRUE(result.keptFile);
    const auto files = keptFiles();
    EXPECT_EQ(files.size(), BVSyncGate::kKeptFileLimit + 1);
    EXPECT_FALSE(fileExists(dir / "19991231-235959-check.json"));
    EXPECT_FALSE(fileExists(dir / "20000101-000000-check-2.json"));
    EXPECT_TRUE(fileExists(dir / "20000101-000000-check-3.json"));
    EXPECT_TRUE(fileExists(leftover));
    EXPECT_TRUE(fileExists(*result.keptFile));
}

TEST_F(BVSyncGateTest, AKeptFileWhoseWriteWasKilledGoesAtLaunchUnlessAWriteIsUnderWay)
{
    storeLocally(doc({{"invoices", {{{"id", "LOCAL"}, {"note", std::string(256 * 1024, 'x')}}}}}));

    // A process killed while writing its kept records: the file size limit kills it at 128 KiB.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit noCore{0, 0}, limit{128 * 1024, 128 * 1024};
        setrlimit(RLIMIT_CORE, &noCore);
        setrlimit(RLIMIT_FSIZE, &limit);
        BVSyncGate::replaceStore(dumpJson(doc({})), "check");
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    const auto leftovers = keptFiles();
    ASSERT_EQ(leftovers.size(), 1u);
    EXPECT_EQ(leftovers[0].filename().string().front(), '.');
    EXPECT_EQ(std::filesystem::file_size(leftovers[0]), 128u * 1024);

    auto result = BVSyncGate::replaceStore(dumpJson(doc({})), "check");
    ASSERT_TRUE(result.keptFile);
    {
        // Another instance of the app, writing right now, holds the data file's lock.
        const int fd = ::open((BVStore::syncFilePath().string() + ".lock").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        BVSyncGate::removeLeftoverTemporaryFiles();
        EXPECT_TRUE(fileExists(leftovers[0]));
        ::close(fd);
    }
    BVSyncGate::removeLeftoverTemporaryFiles();
    EXPECT_FALSE(fileExists(leftovers[0]));
    EXPECT_EQ(keptFiles(), std::vector{*result.keptFile});
}

} // namespace
