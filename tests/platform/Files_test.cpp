/*
 * Runs the file helpers against real files and folders under the fixture's root(), covering
 * writing, reading, removal, moving, timestamps, identity and the check on plain names. Each test
 * prepares a starting state, calls a helper, and then checks both the returned result and what is
 * on disk afterwards. Failed writes get the closest look: the old content must survive, and a
 * sorted listing of the folder must show no extra file. The test of names at the end works on
 * strings alone and needs no fixture.
 */
#include "Dates.h"
#include "Files.h"
#include "TestEnvironment.h"

#include <algorithm>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {
class FilesTest : public KavoliTest {
protected:
    // Anything but the target file in its folder: a leftover temporary file shows up here.
    std::vector<std::string> namesIn(const fs::path& folder)
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        // The order of directory_iterator is unspecified, so the names are sorted before they are
        // compared with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }
};
} // namespace

TEST_F(FilesTest, WritesCreatesFolderAndReplacesWhole)
{
    const fs::path file = documentsDir() / "sub" / "data.json";
    // No step here makes "sub", so this first write has to create the folder itself.
    ASSERT_TRUE(writeFileAtomically(file, "first version, longer").ok);
    // The second text has 6 bytes against 21 in the first, so overwriting in place without
    // truncating would leave a tail of the old text.
    ASSERT_TRUE(writeFileAtomically(file, "second").ok);
    EXPECT_EQ(readText(file), "second");
    EXPECT_EQ(namesIn(file.parent_path()), (std::vector<std::string>{"data.json"}));
}

TEST_F(FilesTest, KeepsBinaryBytesAndEmptyFiles)
{
    // The explicit length of 5 counts a, NUL, b, 0xFF and newline; without it the string would end
    // at the NUL and hold just "a".
    const std::string bytes("a\0b\xff\n", 5);
    ASSERT_TRUE(writeFileAtomically(root() / "bin", bytes).ok);
    EXPECT_EQ(readFile(root() / "bin"), bytes);
    ASSERT_TRUE(writeFileAtomically(root() / "empty", "").ok);
    // An empty file must read as an empty string, which differs from the nullopt given for a
    // missing file.
    EXPECT_EQ(readFile(root() / "empty"), std::string());
}

TEST_F(FilesTest, NewFilesGetOrdinaryPermissions)
{
    ASSERT_TRUE(writeFileAtomically(root() / "f", "x").ok);
    struct stat st{};
    ASSERT_EQ(stat((root() / "f").c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IRUSR);
    EXPECT_TRUE(st.st_mode & S_IWUSR);
}

TEST_F(FilesTest, FolderThatCannotBeCreatedFailsWithAReason)
{
    writeText(root() / "plain", "a regular file, not a folder");
    // A regular file stands where a folder is needed, so creating "docs" fails whatever
    // permissions the test runs with.
    const fs::path file = root() / "plain" / "docs" / "data.json";
    FileResult r = writeFileAtomically(file, "x");
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
    EXPECT_FALSE(fileExists(file));
    EXPECT_FALSE(createDirectories(root() / "plain" / "docs").ok);
}

TEST_F(FilesTest, FailedWriteKeepsTheOldFileAndLeavesNoTemporary)
{
    const fs::path file = documentsDir() / "data.json";
    writeText(file, "the old content");
    // Each value lies below the 200000 bytes written: a failure at the start, after a few bytes,
    // and halfway through.
    for (std::size_t failAfter : {0u, 3u, 100000u}) {
        SCOPED_TRACE(failAfter);
        setWriteFailureForTesting(failAfter);
        FileResult r = writeFileAtomically(file, std::string(200000, 'n'));
        // Cleared before the checks, so the forced failure covers this one write.
        setWriteFailureForTesting(std::nullopt);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find("data.json"), std::string::npos) << r.error;
        EXPECT_EQ(readText(file), "the old content");
        EXPECT_EQ(namesIn(documentsDir()), (std::vector<std::string>{"data.json"}));
    }
}

TEST_F(FilesTest, WriteOverAFolderFailsAndLeavesNoTemporary)
{
    ASSERT_TRUE(createDirectories(documentsDir() / "taken").ok);
    EXPECT_FALSE(writeFileAtomically(documentsDir() / "taken", "x").ok);
    EXPECT_EQ(namesIn(documentsDir()), (std::vector<std::string>{"taken"}));
}

TEST_F(FilesTest, ReadOfMissingOrFolderIsNothing)
{
    EXPECT_EQ(readFile(root() / "missing"), std::nullopt);
    EXPECT_EQ(readFile(root()), std::nullopt);
}

TEST_F(FilesTest, ReadsOnlyRegularFilesWithinTheLimit)
{
    ASSERT_TRUE(writeFileAtomically(root() / "doc", "0123456789").ok);
    ASSERT_EQ(::mkfifo((root() / "pipe").c_str(), 0600), 0); // no writer: an open that waits waits for ever
    fs::create_symlink("/dev/zero", root() / "endless");
    fs::create_symlink(root() / "doc", root() / "link");
    // The limit is inclusive and a longer file is refused, not cut: the 10 bytes of "doc" pass
    // with 10 and give nothing with 9. "endless" with the largest limit shows that size alone
    // can't decide, as that read would never finish.
    const struct {
        const char* name;
        std::size_t limit;
        std::optional<std::string> read;
    } cases[] = {
        {"doc", 10, "0123456789"},      {"doc", 9, std::nullopt},
        {"link", 100, "0123456789"}, // a link to a regular file reads as the file
        {"pipe", 100, std::nullopt},    {"endless", std::numeric_limits<std::size_t>::max(), std::nullopt},
        {"endless", 100, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.limit));
        EXPECT_EQ(readFile(root() / c.name, c.limit), c.read);
    }
}

TEST_F(FilesTest, RemoveIsTrueWhenTheFileIsGone)
{
    writeText(root() / "f", "x");
    EXPECT_TRUE(removeFile(root() / "f"));
    EXPECT_FALSE(fileExists(root() / "f"));
    // Removing what never existed counts as success, because the wanted end state already holds.
    EXPECT_TRUE(removeFile(root() / "never"));
}

TEST_F(FilesTest, MoveReplacesTheTargetAndReportsAMissingSource)
{
    writeText(root() / "a", "from a");
    writeText(root() / "b", "old b");
    ASSERT_TRUE(moveFile(root() / "a", root() / "b").ok);
    EXPECT_EQ(readText(root() / "b"), "from a");
    EXPECT_FALSE(fileExists(root() / "a"));

    // The first move took "a" away, so this one has no source.
    FileResult r = moveFile(root() / "a", root() / "c");
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
}

TEST_F(FilesTest, ModificationTimeAndIdentity)
{
    const fs::path file = root() / "f";
    EXPECT_EQ(modificationTime(file), std::nullopt);
    EXPECT_EQ(fileIdentity(file), std::nullopt);

    writeText(file, "one");
    auto first = fileIdentity(file);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size, 3u);
    EXPECT_EQ(fileIdentity(file), first);

    auto mtime = modificationTime(file);
    ASSERT_TRUE(mtime);
    EXPECT_NEAR(*mtime, systemNowSeconds(), 60);
    // Both calls must describe the same instant: 12 s and 500000000 ns in the identity would be
    // 12.5 as a modification time.
    EXPECT_DOUBLE_EQ(*mtime, static_cast<double>(first->mtimeSec) + first->mtimeNsec / 1e9);

    writeText(file, "two"); // same size, but a new file took its place
    EXPECT_NE(fileIdentity(file), first);
}

TEST(IsPlainFileName, AcceptsOnlyNamesThatStayInTheFolder)
{
    // "." and ".." are refused while "..." is an ordinary name. A backslash is refused too,
    // although Linux allows it in names.
    const std::pair<const char*, bool> cases[] = {
        {"abc.jpg", true},  {"3F2504E0-4F89.jpg", true}, {".hidden", true}, {"...", true},
        {"tệp ảnh.jpg", true}, {"", false},              {".", false},      {"..", false},
        {"a/b", false},     {"/etc", false},             {"..\\x", false},  {"a\\b", false},
        {"../x", false},
    };
    for (const auto& [name, plain] : cases) EXPECT_EQ(isPlainFileName(name), plain) << '"' << name << '"';
}
