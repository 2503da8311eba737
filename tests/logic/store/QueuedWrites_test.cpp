// Saves whose durable write runs on the background worker: reads see them at once, the file and
// the change notice follow, a failure takes the change back, and nothing writes in between.
#include "DataFileFixture.h"

#include "BVSettingsKeys.h"
#include "BVStoreDocument.h"
#include "BVStoreGeneration.h"
#include "BVStoreWriteQueue.h"
#include "BVSyncGate.h"
#include "FileLock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace {

// Holds the worker before each durable write until opened; notes the thread of each, and fails
// those whose number (from 1) is in failing.
class WriteHook {
  public:
    explicit WriteHook(bool closed = false, std::set<int> failing = {})
        : closed_(closed), failing_(std::move(failing))
    {
        bvstore::setDurableWriteHookForTesting([this] {
            std::unique_lock lock(mutex_);
            opened_.wait(lock, [this] { return !closed_; });
            threads_.push_back(std::this_thread::get_id());
            return failing_.count(static_cast<int>(threads_.size())) == 0;
        });
    }
    ~WriteHook()
    {
        open();
        BVStore::finishQueuedWrites(); // no write of this test waits for a hook that is gone
        bvstore::setDurableWriteHookForTesting(nullptr);
    }
    void open()
    {
        {
            const std::lock_guard lock(mutex_);
            closed_ = false;
        }
        opened_.notify_all();
    }
    std::vector<std::thread::id> threads()
    {
        const std::lock_guard lock(mutex_);
        return threads_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool closed_;
    std::set<int> failing_;
    std::vector<std::thread::id> threads_;
};

class QueuedWritesTest : public DataFileFixture {
  protected:
    // The answers of done, in the order they came.
    BVStoreWriteDone noting()
    {
        return [this](bool saved) { answers.push_back(saved); };
    }
    bool answered(std::size_t count)
    {
        return loop().runUntil([&] { return answers.size() >= count; }, 20);
    }
    double stamp() { return UserDefaults::standard().doubleForKey(BVLocalStoreMtimeKey); }
    std::vector<std::string> idsOnDisk(const char* list = "invoices")
    {
        std::vector<std::string> ids;
        const Json document = fileDocument();
        for (const Json& record : document.value(list, Json::array()))
            ids.push_back(record.value("id", ""));
        return ids;
    }
    std::vector<std::string> storedIds()
    {
        std::vector<std::string> ids;
        for (const Json& record : BVStore::loadInvoices())
            ids.push_back(record.value("id", ""));
        return ids;
    }

    std::vector<bool> answers;
};

Json queuedInvoice(const std::string& id, const std::string& note = "")
{
    return Json{{"id", id}, {"ts", 1.7e9}, {"note", note}};
}

// Either save without waiting: what it saves is read back by readBack.
struct ThenSave {
    const char* name;
    std::function<void(BVStoreWriteDone)> save;
    std::function<bool()> readBack;
    const char* list;
};

TEST_F(QueuedWritesTest, ReadsShowTheSaveAtOnceAndTheFileAndNoticeFollow)
{
    const ThenSave saves[] = {
        {"upsertInvoiceWithThen",
         [](BVStoreWriteDone done) {
             BVStore::upsertInvoiceWithThen(
                 queuedInvoice("new"), Json::array({Json{{"name", "Nhà Bảy"}, {"priceT", 900}}}),
                 Json::array({Json{{"biId", "bi-1"}, {"houseName", "Nhà Bảy"}}}), std::move(done));
         },
         [] {
             return BVStore::invoiceWithId("new").value("note", "?") == "" &&
                    BVStore::loadSavedHouses().size() == 1 && BVStore::loadBiHistory().size() == 1;
         },
         "invoices"},
        {"upsertRevenueThen",
         [](BVStoreWriteDone done) {
             BVStore::upsertRevenueThen(Json{{"id", "new"}, {"ts", 1.7e9}}, std::move(done));
         },
         [] { return BVStore::revenueWithId("new").contains("revenue"); }, // computed before it is kept
         "revenues"},
    };
    for (const ThenSave& each : saves) {
        SCOPED_TRACE(each.name);
        writeRaw(R"({"version":2,"invoices":[{"id":"old"}],"revenues":[{"id":"old"}]})");
        BVStore::loadInvoices();
        const int changesBefore = changes;
        UserDefaults::standard().set(BVLocalStoreMtimeKey, 0.0);
        answers.clear();
        WriteHook hook(true);
        each.save(noting());
        EXPECT_TRUE(answers.empty()); // never inside the call
        EXPECT_TRUE(each.readBack());
        EXPECT_EQ(idsOnDisk(each.list), std::vector<std::string>{"old"}); // the worker waits
        EXPECT_EQ(changes, changesBefore);
        loop().runPending();
        EXPECT_TRUE(answers.empty());

        hook.open();
        ASSERT_TRUE(answered(1));
        EXPECT_EQ(answers, std::vector<bool>{true});
        EXPECT_EQ(idsOnDisk(each.list), (std::vector<std::string>{"old", "new"}));
        EXPECT_EQ(changes, changesBefore + 1);
        EXPECT_GT(stamp(), 0.0);
        loop().runPending();
        EXPECT_EQ(answers.size(), 1u); // once
        EXPECT_TRUE(each.readBack());
        EXPECT_EQ(fileDocument(), BVStore::loadRootDictionary());
    }
}

TEST_F(QueuedWritesTest, QueuedWritesLandInOrderAndEachKeepsWhatTheOneBeforeWrote)
{
    ASSERT_TRUE(BVStore::upsertInvoice(queuedInvoice("a"))); // the next writes splice into these bytes
    WriteHook hook(true);
    BVStore::upsertInvoiceWithThen(queuedInvoice("b", "first"), Json(), Json(), noting());
    BVStore::upsertInvoiceWithThen(queuedInvoice("b", "second"), Json(), Json(), noting());
    BVStore::upsertRevenueThen(Json{{"id", "r"}}, noting());
    EXPECT_EQ(BVStore::invoiceWithId("b")["note"], "second");
    EXPECT_EQ(idsOnDisk(), std::vector<std::string>{"a"});
    hook.open();
    // A write that waits for the disk lands after those queued before it.
    ASSERT_TRUE(BVStore::writeTopLevelKey("savedHouses", Json::array({Json{{"name", "Nhà Tám"}}})));
    ASSERT_TRUE(answered(3));
    EXPECT_EQ(answers, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(idsOnDisk(), (std::vector<std::string>{"a", "b"}));
    const Json onDisk = fileDocument();
    EXPECT_EQ(onDisk["invoices"][1]["note"], "second");
    EXPECT_EQ(onDisk["revenues"].size(), 1u);
    EXPECT_EQ(onDisk["savedHouses"].size(), 1u);
    EXPECT_EQ(onDisk, BVStore::loadRootDictionary());
    EXPECT_EQ(changes, 5);
}

TEST_F(QueuedWritesTest, AFailedWriteIsTakenBackWithTheWritesQueuedOnIt)
{
    ASSERT_TRUE(BVStore::upsertInvoice(queuedInvoice("old")));
    const std::string before = rawFile();
    const int changesBefore = changes;
    UserDefaults::standard().set(BVLocalStoreMtimeKey, 0.0);
    {
        // The first write fails; the second would succeed, but was made on the first.
        WriteHook hook(true, {1});
        BVStore::upsertInvoiceWithThen(queuedInvoice("a"), Json(), Json(), noting());
        BVStore::upsertInvoiceWithThen(queuedInvoice("b"), Json(), Json(), noting());
        EXPECT_EQ(storedIds(), (std::vector<std::string>{"old", "a", "b"}));
        hook.open();
        ASSERT_TRUE(answered(2));
        EXPECT_EQ(answers, (std::vector<bool>{false, false}));
        EXPECT_EQ(hook.threads().size(), 1u); // the second never reached the disk
    }
    EXPECT_FALSE(BVStore::lastWriteError().empty());
    EXPECT_EQ(rawFile(), before);
    EXPECT_EQ(storedIds(), std::vector<std::string>{"old"});
    EXPECT_EQ(changes, changesBefore);
    EXPECT_EQ(stamp(), 0.0);

    // A write after the failure is made on the file as it is, and lands.
    answers.clear();
    BVStore::upsertInvoiceWithThen(queuedInvoice("c"), Json(), Json(), noting());
    ASSERT_TRUE(answered(1));
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_EQ(idsOnDisk(), (std::vector<std::string>{"old", "c"}));
}

TEST_F(QueuedWritesTest, AWriteThatCannotBeginAnswersOnTheLoop)
{
    ASSERT_TRUE(writeFileAtomically(root() / "blocker", "a file, not a folder").ok);
    Paths::setForTesting(root() / "blocker" / "docs", configDir(), tempDir()); // no lock file can be made
    BVStore::upsertRevenueThen(Json{{"id", "r"}}, noting());
    EXPECT_TRUE(answers.empty());
    ASSERT_TRUE(answered(1));
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_FALSE(BVStore::lastWriteError().empty());
    EXPECT_EQ(changes, 0);
}

TEST_F(QueuedWritesTest, EveryDurableWriteRunsOffTheMainThread)
{
    WriteHook hook;
    ASSERT_TRUE(BVStore::upsertInvoice(queuedInvoice("a")));
    ASSERT_TRUE(BVStore::writeTopLevelKey("savedHouses", Json::array()));
    ASSERT_TRUE(BVStore::saveRootDictionary(BVStore::loadRootDictionary()));
    BVStore::upsertInvoiceWithThen(queuedInvoice("b"), Json(), Json(), noting());
    BVStore::finishQueuedWrites();
    const auto threads = hook.threads();
    EXPECT_EQ(threads.size(), 4u);
    for (const auto& thread : threads)
        EXPECT_NE(thread, std::this_thread::get_id());
}

TEST_F(QueuedWritesTest, NoOtherWriterGetsInWhileWritesAreQueued)
{
    ASSERT_TRUE(BVStore::upsertInvoice(queuedInvoice("a")));
    WriteHook hook(true);
    BVStore::upsertInvoiceWithThen(queuedInvoice("b"), Json(), Json(), noting());
    // Another writer (its own descriptor of the lock file, as another process has) adds "x".
    std::atomic<bool> wrote{false};
    std::thread other([&] {
        const auto lock = FileLock::acquire(bvstore::dataFileLockPath());
        Json document = parseJson(readFile(dataFile()).value_or("{}")).value_or(Json::object());
        document["invoices"].push_back(queuedInvoice("x"));
        wrote = writeFileAtomically(dataFile(), dumpJson(document)).ok;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(wrote); // it waits for the queue
    hook.open();
    ASSERT_TRUE(answered(1));
    other.join();
    ASSERT_TRUE(wrote);
    EXPECT_EQ(idsOnDisk(), (std::vector<std::string>{"a", "b", "x"})); // it wrote on ours
    ASSERT_TRUE(BVStore::upsertInvoice(queuedInvoice("c")));           // and ours on it
    EXPECT_EQ(idsOnDisk(), (std::vector<std::string>{"a", "b", "x", "c"}));
}

TEST_F(QueuedWritesTest, AReplacementPreparedBeforeAQueuedSaveDoesNotLandOnIt)
{
    ASSERT_TRUE(BVStore::upsertInvoice(queuedInvoice("a")));
    const std::string remote = R"({"version":2,"invoices":[{"id":"remote"}],"revenues":[]})";
    const auto prepare = [&](const Json& current, std::optional<FileIdentity> basedOn,
                             const std::filesystem::path& file, const std::filesystem::path& kept,
                             double now) {
        return BVSyncGate::prepareReplacement(remote, current, basedOn, file, kept, now, "check");
    };

    // Prepared on the worker, with the save queued meanwhile: dropped as the store changed.
    std::optional<bool> storeChanged;
    {
        WriteHook hook(true);
        BVSyncGate::prepareInBackground(
            prepare, [&](std::optional<BVSyncGatePrepared> prepared, bool changed) {
                storeChanged = changed;
                if (prepared)
                    EXPECT_NE(BVSyncGate::commitReplacement(std::move(*prepared)).outcome,
                              BVSyncGateResult::Outcome::Replaced);
            });
        const auto generation = bvStoreGeneration();
        BVStore::upsertInvoiceWithThen(queuedInvoice("b"), Json(), Json(), noting());
        EXPECT_NE(bvStoreGeneration(), generation); // before the save reaches the file
        ASSERT_TRUE(loop().runUntil([&] { return storeChanged.has_value(); }, 20));
        EXPECT_TRUE(*storeChanged);
        hook.open();
        ASSERT_TRUE(answered(1));
    }
    EXPECT_EQ(idsOnDisk(), (std::vector<std::string>{"a", "b"}));

    // Prepared on the main thread before the save, committed while it is queued: stale.
    const auto dataFile = BVStore::syncFilePath();
    BVSyncGatePrepared prepared = prepare(BVStore::loadRootDictionary(), fileIdentity(dataFile), dataFile,
                                          BVSyncGate::keptRecordsDir(), loop().now());
    BVStore::upsertInvoiceWithThen(queuedInvoice("c"), Json(), Json(), noting());
    EXPECT_EQ(BVSyncGate::commitReplacement(std::move(prepared)).outcome, BVSyncGateResult::Outcome::Stale);
    EXPECT_EQ(idsOnDisk(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(storedIds(), (std::vector<std::string>{"a", "b", "c"}));
}

} // namespace
