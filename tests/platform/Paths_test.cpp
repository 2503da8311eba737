/*
 * Checks how the documents, config and temp folders follow from environment variables, and that a
 * resolved folder is kept until Paths::reset(). Both the variables and the kept folders belong to
 * the whole process, so the fixture saves the variables before each test, then restores them and
 * resets afterwards. A changed variable takes effect only if reset() is called before the folder
 * is asked for.
 */
#include "Paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {
// Sets the variables a case names (nullopt unsets) and puts the old values back afterwards.
class PathsEnvironment : public ::testing::Test {
protected:
    // A variable that a test sets has to be listed here, or its change would outlast the test.
    const std::vector<std::string> names{"KAVOLI_DATA_DIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "HOME", "TMPDIR"};
    std::map<std::string, std::optional<std::string>> saved;

    void SetUp() override
    {
        for (const auto& n : names) {
            const char* v = std::getenv(n.c_str());
            // Unset is kept apart from set but empty, and the text is copied because a later
            // setenv may invalidate the pointer.
            saved[n] = v ? std::optional<std::string>(v) : std::nullopt;
        }
    }
    void TearDown() override
    {
        for (const auto& [n, v] : saved) {
            if (v) setenv(n.c_str(), v->c_str(), 1);
            else unsetenv(n.c_str());
        }
        // Drops the folders resolved from the test's values, so the next request reads the
        // restored ones.
        Paths::reset();
    }
    void set(const std::string& name, std::optional<std::string> value)
    {
        if (value) setenv(name.c_str(), value->c_str(), 1);
        else unsetenv(name.c_str());
    }
};

struct PathsCase {
    const char* label;
    std::optional<std::string> dataDir, xdgData, xdgConfig;
    std::string documents, config;
};
} // namespace

TEST_F(PathsEnvironment, ResolvesFromTheEnvironment)
{
    // The data dir is used as it stands for both folders, while the other roots get a kavoli
    // folder below them.
    const PathsCase cases[] = {
        {"data dir wins for both", "/d/kav", "/x/data", "/x/conf", "/d/kav", "/d/kav"},
        {"xdg folders", std::nullopt, "/x/data", "/x/conf", "/x/data/kavoli", "/x/conf/kavoli"},
        {"empty data dir is unset", "", "/x/data", "/x/conf", "/x/data/kavoli", "/x/conf/kavoli"},
        {"home fallbacks", std::nullopt, std::nullopt, std::nullopt, "/h/.local/share/kavoli", "/h/.config/kavoli"},
        {"empty xdg is unset", std::nullopt, "", "", "/h/.local/share/kavoli", "/h/.config/kavoli"},
        {"relative xdg is ignored", std::nullopt, "rel/data", "rel/conf", "/h/.local/share/kavoli",
         "/h/.config/kavoli"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        set("HOME", "/h");
        set("KAVOLI_DATA_DIR", c.dataDir);
        set("XDG_DATA_HOME", c.xdgData);
        set("XDG_CONFIG_HOME", c.xdgConfig);
        Paths::reset();
        EXPECT_EQ(Paths::documentsDir(), fs::path(c.documents));
        EXPECT_EQ(Paths::configDir(), fs::path(c.config));
    }
}

TEST_F(PathsEnvironment, TempFolderIsUnderTheSystemTemp)
{
    // TMPDIR counts only when it names an existing folder, hence /usr; otherwise /tmp is used.
    const std::pair<std::optional<std::string>, const char*> cases[] = {
        {"/usr", "/usr/kavoli"},
        {std::nullopt, "/tmp/kavoli"},
        {"/no/such/folder", "/tmp/kavoli"},
    };
    for (const auto& [tmpdir, expected] : cases) {
        set("TMPDIR", tmpdir);
        Paths::reset();
        EXPECT_EQ(Paths::tempDir(), fs::path(expected)) << tmpdir.value_or("(unset)");
    }
}

TEST_F(PathsEnvironment, ResolvedOnceUntilReset)
{
    set("KAVOLI_DATA_DIR", "/first");
    Paths::reset();
    EXPECT_EQ(Paths::documentsDir(), fs::path("/first"));
    set("KAVOLI_DATA_DIR", "/second");
    // Still the first folder, because the environment is not read again after the first answer.
    EXPECT_EQ(Paths::documentsDir(), fs::path("/first"));
    Paths::reset();
    EXPECT_EQ(Paths::documentsDir(), fs::path("/second"));
}

TEST_F(PathsEnvironment, TestingFoldersHoldUntilReset)
{
    set("KAVOLI_DATA_DIR", "/env");
    Paths::setForTesting("/t/docs", "/t/conf", "/t/tmp");
    EXPECT_EQ(Paths::documentsDir(), fs::path("/t/docs"));
    EXPECT_EQ(Paths::configDir(), fs::path("/t/conf"));
    EXPECT_EQ(Paths::tempDir(), fs::path("/t/tmp"));
    Paths::reset();
    EXPECT_EQ(Paths::documentsDir(), fs::path("/env"));
}

TEST_F(PathsEnvironment, ResolvingCreatesNothing)
{
    set("KAVOLI_DATA_DIR", (fs::temp_directory_path() / "kavoli-paths-never-made").string());
    Paths::reset();
    // Asking for the path must not make the folder; creating it is left to whoever writes there.
    EXPECT_FALSE(fs::exists(Paths::documentsDir()));
}
