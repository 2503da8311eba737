// Where the single-instance socket may live: only in a folder of this user's that nobody else can
// enter, never in one someone else made first.
#include "RuntimeFolder.h"
#include "ScopedVariable.h"
#include "TestEnvironment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

class RuntimeFolderTest : public KavoliTest {
  protected:
    void SetUp() override
    {
        KavoliTest::SetUp();
        fs::create_directories(temp());
        tmpdir_.set(temp().string());
    }
    fs::path temp() const { return root() / "tmp"; }
    fs::path fallback() const { return temp() / ("kavoli-" + std::to_string(::geteuid())); }
    static fs::path folder(const fs::path& path, mode_t mode)
    {
        fs::create_directories(path);
        ::chmod(path.c_str(), mode);
        return path;
    }

    ScopedVariable runtime_{"XDG_RUNTIME_DIR", std::nullopt};
    ScopedVariable tmpdir_{"TMPDIR", std::nullopt};
};

TEST_F(RuntimeFolderTest, TheUsersOwnClosedFolderOrNone)
{
    struct Case {
        const char* name;
        std::function<std::optional<std::string>()> arrange; // the XDG_RUNTIME_DIR to set, if any
        bool needsRoot;                                      // gives a folder to another user
        std::function<std::optional<fs::path>()> expected;
    };
    const auto own = [&] { return std::optional<fs::path>(root() / "run"); };
    const auto ourFallback = [&] { return std::optional<fs::path>(fallback()); };
    const auto none = [] { return std::optional<fs::path>(); };
    const std::vector<Case> cases = {
        {"the session's runtime folder", [&] { return folder(root() / "run", 0700).string(); }, false, own},
        {"no runtime folder", [] { return std::nullopt; }, false, ourFallback},
        {"a runtime folder open to all", [&] { return folder(root() / "run", 0777).string(); }, false,
         ourFallback},
        {"a relative runtime folder", [] { return std::string("run"); }, false, ourFallback},
        {"a link to a closed folder",
         [&] {
             fs::create_directory_symlink(folder(root() / "real", 0700), root() / "link");
             return (root() / "link").string();
         },
         false, ourFallback},
        {"our fallback made open to all before",
         [&] {
             folder(fallback(), 0755);
             return std::nullopt;
         },
         false, none},
        {"our fallback name taken by a link",
         [&] {
             fs::create_directory_symlink(folder(root() / "real", 0700), fallback());
             return std::nullopt;
         },
         false, none},
        {"our fallback name taken by another user first",
         [&] {
             ::chown(folder(fallback(), 0700).c_str(), 65534, 65534);
             return std::nullopt;
         },
         true, none},
        {"a runtime folder of another user",
         [&] {
             const fs::path theirs = folder(root() / "run", 0700);
             ::chown(theirs.c_str(), 65534, 65534);
             return theirs.string();
         },
         true, ourFallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0) continue; // only root can give a folder away
        for (const fs::path& p : {root() / "run", root() / "real", root() / "link", fallback()})
            fs::remove_all(p);
        if (const auto runtime = c.arrange())
            ::setenv("XDG_RUNTIME_DIR", runtime->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        std::string why;
        const auto found = privateRuntimeFolder(&why);
        EXPECT_EQ(found, c.expected());
        EXPECT_EQ(why.empty(), found.has_value()) << why;
        if (found == ourFallback()) {
            struct stat info {};
            ASSERT_EQ(::lstat(found->c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0700u);
        }
    }
}

} // namespace
