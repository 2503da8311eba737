#include "TestEnvironment.h"

#include "BVStore.h"
#include "Files.h"
#include "HttpClient.h"
#include "NotificationCenter.h"
#include "Paths.h"
#include "UserDefaults.h"

#include <cstdlib>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

void KavoliTest::SetUp()
{
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string pattern = (base / "kavoli-test-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    ASSERT_NE(mkdtemp(buffer.data()), nullptr) << "cannot make a temporary folder under " << base;
    root_ = buffer.data();

    Paths::setForTesting(documentsDir(), configDir(), tempDir());
    UserDefaults::resetStandard();
    NotificationCenter::shared().reset();
    setWriteFailureForTesting(std::nullopt);
    BVStore::setActiveSettingsUsername(std::nullopt);
    loop_ = std::make_shared<ManualRunLoop>();
    RunLoop::install(loop_);
}

void KavoliTest::TearDown()
{
    // A save of this test still queued lands in its own folder, before the folder goes.
    BVStore::finishQueuedWrites();
    // No answer of this test may reach the next one.
    HttpClient::shared().cancelAllForTesting();
    // Pending tasks may hold on to the test's objects: drop them with the loop.
    RunLoop::install(std::make_shared<ManualRunLoop>());
    loop_.reset();
    NotificationCenter::shared().reset();
    UserDefaults::resetStandard();
    setWriteFailureForTesting(std::nullopt);
    BVStore::setActiveSettingsUsername(std::nullopt);
    Paths::reset();
    if (!root_.empty()) {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
}

void KavoliTest::writeText(const fs::path& path, std::string_view text)
{
    FileResult r = writeFileAtomically(path, text);
    ASSERT_TRUE(r.ok) << r.error;
}

std::string KavoliTest::readText(const fs::path& path) const
{
    return readFile(path).value_or("<missing>");
}
