#include "Files.h"
#include "Paths.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"

#include <algorithm>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace {
class UserDefaultsTest : public KavoliTest {
protected:
    UserDefaults& defaults() { return UserDefaults::standard(); }
    std::filesystem::path file() { return configDir() / "defaults.json"; }
    // What a new run of the app would read.
    void restart() { UserDefaults::resetStandard(); }
    Json stored() { return parseJson(readText(file())).value_or(Json("<not json>")); }
    std::vector<std::filesystem::path> keptCopies() const
    {
        std::vector<std::filesystem::path> kept;
        std::error_code missing; // no folder yet: no copies
        for (const auto& entry : std::filesystem::directory_iterator(configDir(), missing)) {
            if (entry.path().filename().string().rfind("defaults.json.unreadable-", 0) == 0) kept.push_back(entry.path());
        }
        return kept;
    }
};
} // namespace

TEST_F(UserDefaultsTest, FreshInstallReadsNothing)
{
    EXPECT_EQ(defaults().filePath(), file());
    EXPECT_TRUE(defaults().objectForKey("bv_round_total").is_null());
    EXPECT_FALSE(defaults().boolForKey("bv_round_total"));
    EXPECT_EQ(defaults().integerForKey("bv_theme_mode"), 0);
    EXPECT_EQ(defaults().doubleForKey("bv_def_sale_price_t"), 0);
    EXPECT_EQ(defaults().stringForKey("bv_drive_email"), std::nullopt);
    EXPECT_FALSE(fileExists(file()));
}

TEST_F(UserDefaultsTest, StoredValuesSurviveARestart)
{
    ASSERT_TRUE(defaults().set("bv_theme_mode", 2));
    ASSERT_TRUE(defaults().set("bv_drive_email", "a@b.vn"));
    restart();
    EXPECT_EQ(defaults().integerForKey("bv_theme_mode"), 2);
    EXPECT_EQ(defaults().stringForKey("bv_drive_email"), "a@b.vn");
    EXPECT_EQ(stored(), (Json{{"bv_theme_mode", 2}, {"bv_drive_email", "a@b.vn"}}));
}

TEST_F(UserDefaultsTest, RegisteredValuesRankBelowStoredAndAreNeverWritten)
{
    defaults().registerDefaults({{"bv_def_sale_price_t", 10.0}, {"bv_def_payment_paid", true}});
    EXPECT_EQ(defaults().doubleForKey("bv_def_sale_price_t"), 10.0);
    EXPECT_FALSE(defaults().hasStoredValue("bv_def_sale_price_t"));

    ASSERT_TRUE(defaults().set("bv_def_sale_price_t", 12.5));
    EXPECT_EQ(defaults().doubleForKey("bv_def_sale_price_t"), 12.5);
    EXPECT_TRUE(defaults().hasStoredValue("bv_def_sale_price_t"));
    EXPECT_EQ(stored(), (Json{{"bv_def_sale_price_t", 12.5}}));

    ASSERT_TRUE(defaults().remove("bv_def_sale_price_t"));
    EXPECT_EQ(defaults().doubleForKey("bv_def_sale_price_t"), 10.0);
    EXPECT_EQ(stored(), Json::object());

    restart(); // registration lasts one run only
    EXPECT_TRUE(defaults().objectForKey("bv_def_payment_paid").is_null());
}

TEST_F(UserDefaultsTest, SettingNullRemoves)
{
    ASSERT_TRUE(defaults().set("k", 1));
    ASSERT_TRUE(defaults().set("k", nullptr));
    EXPECT_FALSE(defaults().hasStoredValue("k"));
    EXPECT_EQ(stored(), Json::object());
}

TEST_F(UserDefaultsTest, TypedReadsConvertLikeThePhone)
{
    struct Case {
        Json value;
        bool asBool;
        long long asInteger;
        double asDouble;
        std::optional<std::string> asString;
    };
    const Case cases[] = {
        {true, true, 1, 1, "1"},
        {false, false, 0, 0, "0"},
        {3, true, 3, 3, "3"},
        {-2.9, true, -2, -2.9, "-2.9"},
        {0.4, true, 0, 0.4, "0.4"},
        {10.0, true, 10, 10, "10"},
        {"12.9", true, 12, 12.9, "12.9"},
        {" -7kg", true, -7, -7, " -7kg"},
        {"yes", true, 0, 0, "yes"},
        {"0", false, 0, 0, "0"},
        {"no", false, 0, 0, "no"},
        {"99999999999999999999", true, std::numeric_limits<long long>::max(), 1e20, "99999999999999999999"},
        {1e30, true, std::numeric_limits<long long>::max(), 1e30, "1e+30"},
        {Json::array({1}), false, 0, 0, std::nullopt},
        {Json::object({{"a", 1}}), false, 0, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump());
        ASSERT_TRUE(defaults().set("k", c.value));
        EXPECT_EQ(defaults().boolForKey("k"), c.asBool);
        EXPECT_EQ(defaults().integerForKey("k"), c.asInteger);
        EXPECT_EQ(defaults().doubleForKey("k"), c.asDouble);
        EXPECT_EQ(defaults().stringForKey("k"), c.asString);
    }
}

TEST_F(UserDefaultsTest, CorruptFileReadsEmptyAndIsKeptAsideBeforeTheFirstWrite)
{
    // Deeper nesting than any setting needs counts as corrupt too, and must not crash a write.
    std::string deep = "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    for (const std::string& bytes : {std::string("{not json"), std::string("[1,2]"), std::string("\"text\""), deep}) {
        SCOPED_TRACE(bytes.substr(0, 20));
        for (const auto& kept : keptCopies()) removeFile(kept);
        writeText(file(), bytes);
        restart();
        defaults().registerDefaults({{"bv_round_total", true}});
        EXPECT_TRUE(defaults().boolForKey("bv_round_total"));
        EXPECT_FALSE(defaults().hasStoredValue("bv_round_total"));
        EXPECT_EQ(readText(file()), bytes); // reading alone changes nothing
        EXPECT_TRUE(keptCopies().empty());

        ASSERT_TRUE(defaults().set("bv_theme_mode", 1));
        const auto kept = keptCopies();
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(readText(kept[0]), bytes);
        EXPECT_EQ(kept[0].filename().string().size(), std::string("defaults.json.unreadable-yyyyMMdd-HHmmss").size());
        EXPECT_EQ(stored(), (Json{{"bv_theme_mode", 1}}));
    }
}

TEST_F(UserDefaultsTest, TwoCorruptFilesAreKeptApartAndTheSameOneOnce)
{
    writeText(file(), "{first");
    restart();
    ASSERT_TRUE(defaults().set("a", 1));
    writeText(file(), "{second");
    restart();
    ASSERT_TRUE(defaults().set("a", 2)); // the same second of the clock: a name of its own
    writeText(file(), "{second");
    loop().advance(5);
    restart();
    ASSERT_TRUE(defaults().set("a", 3)); // the same bytes again: no second copy

    std::vector<std::string> contents;
    for (const auto& kept : keptCopies()) contents.push_back(readText(kept));
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"{first", "{second"}));
}

TEST_F(UserDefaultsTest, CorruptFileThatCannotBeKeptAsideIsNotReplaced)
{
    writeText(file(), "{broken");
    restart();
    setWriteFailureForTesting(0); // the copy cannot be written
    EXPECT_FALSE(defaults().set("bv_theme_mode", 1));
    setWriteFailureForTesting(std::nullopt);
    EXPECT_FALSE(defaults().lastError().empty());
    EXPECT_EQ(defaults().integerForKey("bv_theme_mode"), 1); // kept for this run
    EXPECT_EQ(readText(file()), "{broken");
    EXPECT_TRUE(keptCopies().empty());
}

TEST_F(UserDefaultsTest, AWriteKeepsWhatAnotherInstanceWroteMeanwhile)
{
    ASSERT_TRUE(defaults().set("mine", 1));
    // Another instance of the app on the same folder writes its own key.
    ASSERT_TRUE(writeFileAtomically(file(), R"({"mine":1,"theirs":2})").ok);
    ASSERT_TRUE(defaults().set("mine", 3));
    EXPECT_EQ(stored(), (Json{{"mine", 3}, {"theirs", 2}}));
    EXPECT_EQ(defaults().integerForKey("theirs"), 2);

    // A change whose write failed stays in this run and reaches the file with the next write.
    setWriteFailureForTesting(0);
    EXPECT_FALSE(defaults().set("pending", true));
    setWriteFailureForTesting(std::nullopt);
    ASSERT_TRUE(writeFileAtomically(file(), R"({"mine":3,"theirs":5})").ok);
    EXPECT_TRUE(defaults().boolForKey("pending"));
    ASSERT_TRUE(defaults().remove("mine"));
    EXPECT_EQ(stored(), (Json{{"theirs", 5}, {"pending", true}}));
}

TEST_F(UserDefaultsTest, LeftoversOfInterruptedWritesGoUnlessAnotherInstanceHoldsTheLock)
{
    ASSERT_TRUE(defaults().set("a", 1));
    const auto stale = configDir() / ".defaults.json.tmp-999-0-1";
    const auto staleCopy = configDir() / ".defaults.json.unreadable-20260101-000000.tmp-999-1-2";
    const auto other = configDir() / ".other.json.tmp-999-0-1";
    for (const auto& path : {stale, staleCopy, other}) writeText(path, "half");

    {
        // Another instance in the middle of a write.
        const int fd = ::open((configDir() / "defaults.json.lock").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        defaults().removeLeftoverTemporaryFiles();
        EXPECT_TRUE(fileExists(stale));
        ::close(fd);
    }
    defaults().removeLeftoverTemporaryFiles();
    EXPECT_FALSE(fileExists(stale));
    EXPECT_FALSE(fileExists(staleCopy));
    EXPECT_TRUE(fileExists(other)); // not a file this lock guards
    EXPECT_EQ(stored(), (Json{{"a", 1}}));
}

TEST_F(UserDefaultsTest, FolderThatCannotBeCreatedFailsTheWriteButKeepsTheValue)
{
    writeText(root() / "plain", "x");
    Paths::setForTesting(documentsDir(), root() / "plain" / "config", tempDir());
    restart();
    EXPECT_FALSE(defaults().set("bv_round_total", true));
    EXPECT_FALSE(defaults().lastError().empty());
    EXPECT_TRUE(defaults().boolForKey("bv_round_total"));

    Paths::setForTesting(documentsDir(), configDir(), tempDir());
    restart();
    EXPECT_TRUE(defaults().set("bv_round_total", true));
    EXPECT_TRUE(defaults().lastError().empty());
}

TEST_F(UserDefaultsTest, FailedWriteLeavesTheOldFile)
{
    ASSERT_TRUE(defaults().set("a", 1));
    setWriteFailureForTesting(2);
    EXPECT_FALSE(defaults().set("b", 2));
    setWriteFailureForTesting(std::nullopt);
    EXPECT_EQ(stored(), (Json{{"a", 1}}));
}

TEST_F(UserDefaultsTest, AReferenceKeptAcrossResetReadsTheNewFolder)
{
    UserDefaults& kept = UserDefaults::standard();
    ASSERT_TRUE(kept.set("k", "old folder"));
    Paths::setForTesting(documentsDir(), root() / "other-config", tempDir());
    UserDefaults::resetStandard();
    EXPECT_EQ(&kept, &UserDefaults::standard());
    EXPECT_EQ(kept.stringForKey("k"), std::nullopt);
    EXPECT_EQ(kept.filePath(), root() / "other-config" / "defaults.json");
}

TEST_F(UserDefaultsTest, ABatchReadsItsChangesAtOnceAndWritesThemOnceWhenTheLastEnds)
{
    ASSERT_TRUE(defaults().set("kept", 1));
    {
        const UserDefaults::Batch outer(defaults());
        {
            const UserDefaults::Batch inner(defaults());
            EXPECT_TRUE(defaults().set("version", 8));
            EXPECT_TRUE(defaults().remove("kept"));
        }
        EXPECT_TRUE(defaults().set("owner", "chu"));
        EXPECT_EQ(defaults().integerForKey("version"), 8);
        EXPECT_FALSE(defaults().hasStoredValue("kept"));
        // Another instance writes meanwhile; nothing of the batch is on disk yet.
        ASSERT_TRUE(writeFileAtomically(file(), R"({"kept":1,"theirs":2})").ok);
    }
    EXPECT_EQ(stored(), (Json{{"theirs", 2}, {"version", 8}, {"owner", "chu"}}));

    // A batch whose write fails leaves its changes set for this run, written with the next write.
    setWriteFailureForTesting(0);
    {
        const UserDefaults::Batch batch(defaults());
        EXPECT_TRUE(defaults().set("pending", true));
    }
    setWriteFailureForTesting(std::nullopt);
    EXPECT_TRUE(defaults().boolForKey("pending"));
    ASSERT_TRUE(defaults().set("later", 1));
    EXPECT_EQ(stored(), (Json{{"theirs", 2}, {"version", 8}, {"owner", "chu"}, {"pending", true}, {"later", 1}}));
}
