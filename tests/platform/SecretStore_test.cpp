#include "SecretStore.h"

#include "Log.h"
#include "ManualRunLoop.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <vector>

namespace {

TEST(SecretStoreTest, MemoryStoreKeepsOneSecretPerServiceAndAccount)
{
    MemorySecretStore store;
    EXPECT_EQ(store.get("cloud", "api_token"), std::nullopt);
    EXPECT_TRUE(store.set("cloud", "api_token", "first"));
    EXPECT_TRUE(store.set("cloud", "api_token", "second"));
    EXPECT_TRUE(store.set("drive", "refresh_token", "other"));
    EXPECT_TRUE(store.set("drive", "api_token", "same account, other service"));
    EXPECT_EQ(store.get("cloud", "api_token"), "second");
    EXPECT_EQ(store.get("drive", "api_token"), "same account, other service");
    EXPECT_TRUE(store.remove("cloud", "api_token"));
    EXPECT_EQ(store.get("cloud", "api_token"), std::nullopt);
    EXPECT_EQ(store.get("drive", "api_token"), "same account, other service");
    EXPECT_EQ(store.get("drive", "refresh_token"), "other");
    EXPECT_TRUE(store.remove("cloud", "never-set"));
}

TEST(SecretStoreTest, SharedStoreCanBeSwappedAndPutBack)
{
    auto installed = std::make_shared<MemorySecretStore>();
    installed->set("cloud", "api_token", "kept");
    SecretStore::setShared(installed);
    EXPECT_EQ(&SecretStore::shared(), installed.get());
    EXPECT_EQ(SecretStore::shared().get("cloud", "api_token"), "kept");

    SecretStore::setShared(nullptr); // a fresh, empty store
    EXPECT_NE(&SecretStore::shared(), installed.get());
    EXPECT_EQ(SecretStore::shared().get("cloud", "api_token"), std::nullopt);
}

class SecretStoreInstallTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        setLogSinkForTesting([this](const std::string& line) { lines.push_back(line); });
        SecretStore::setShared(nullptr);
    }
    void TearDown() override
    {
        setLogSinkForTesting(nullptr);
        SecretStore::setShared(nullptr);
    }
    bool usesSecretService()
    {
        return dynamic_cast<LibsecretSecretStore*>(&SecretStore::shared()) != nullptr;
    }

    std::vector<std::string> lines;
};

TEST_F(SecretStoreInstallTest, AnsweringServiceIsInstalledSilently)
{
    EXPECT_TRUE(SecretStore::installSystemOrMemory([] { return true; }, 5));
    EXPECT_TRUE(usesSecretService());
    EXPECT_TRUE(lines.empty());
}

TEST_F(SecretStoreInstallTest, RefusingServiceLeavesMemoryWithOneLogLine)
{
    EXPECT_FALSE(SecretStore::installSystemOrMemory([] { return false; }, 5));
    EXPECT_FALSE(usesSecretService());
    EXPECT_EQ(lines.size(), 1u);
}

TEST_F(SecretStoreInstallTest, SilentServiceIsGivenUpAfterTheWait)
{
    // The probe hangs until the test lets it go, long after the wait has ended.
    struct Gate {
        std::mutex m;
        std::condition_variable cv;
        bool open = false;
    };
    auto gate = std::make_shared<Gate>();
    auto hanging = [gate] {
        std::unique_lock lock(gate->m);
        gate->cv.wait(lock, [&] { return gate->open; });
        return true;
    };
    EXPECT_FALSE(SecretStore::installSystemOrMemory(hanging, 0.05));
    EXPECT_FALSE(usesSecretService());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("memory"), std::string::npos);
    {
        std::lock_guard lock(gate->m);
        gate->open = true;
    }
    gate->cv.notify_all();
    // A late answer changes nothing.
    EXPECT_FALSE(usesSecretService());
}

// Installing without waiting: the call returns while the probe still runs, and the store is put
// in place (or the log line written) on the main loop once the probe has answered.
TEST_F(SecretStoreInstallTest, InstallingInTheBackgroundLeavesTheMainThreadFree)
{
    auto loop = std::make_shared<ManualRunLoop>();
    RunLoop::install(loop);
    struct Case {
        bool answer;
        bool installed;
        std::size_t logLines;
    };
    for (const Case& c : {Case{true, true, 0}, Case{false, false, 1}}) {
        SCOPED_TRACE(c.answer);
        lines.clear();
        SecretStore::setShared(nullptr);
        auto gate = std::make_shared<std::promise<void>>();
        auto opened = gate->get_future().share();
        std::optional<bool> told;
        SecretStore::installSystemOrMemoryThen([&](bool installed) { told = installed; },
                                               [opened, answer = c.answer] {
                                                   opened.wait();
                                                   return answer;
                                               },
                                               5);
        // The probe has not answered: nothing changed yet, and the caller was not held up.
        loop->runPending();
        EXPECT_FALSE(told.has_value());
        EXPECT_FALSE(usesSecretService());
        EXPECT_TRUE(lines.empty());
        gate->set_value();
        ASSERT_TRUE(loop->runUntil([&] { return told.has_value(); }, 10));
        EXPECT_EQ(*told, c.installed);
        EXPECT_EQ(usesSecretService(), c.installed);
        EXPECT_EQ(lines.size(), c.logLines);
    }
    RunLoop::install(nullptr);
}

} // namespace
