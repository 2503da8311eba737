#pragma once
// A clean installation with the settings defaults registered, plus the few levers the
// computation, receipt and house tests pull: the rounding setting, counting change
// notifications, and writes that cannot succeed (tests run as root, so permission bits are no use).

#include "BVStore.h"
#include "NotificationCenter.h"
#include "Paths.h"
#include "TestEnvironment.h"

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <functional>

class StoreCalcFixture : public KavoliTest {
protected:
    void SetUp() override
    {
        KavoliTest::SetUp();
        BVStore::registerSettingsDefaults();
    }

    static void setRoundTotal(bool on) { BVStore::setRoundTotal(on); }

    // The BVStoreDidChangeNotification posts that action makes.
    static int countNotifications(const std::function<void()>& action)
    {
        int count = 0;
        static const int owner = 0;
        NotificationCenter::shared().addObserver(&owner, BVStoreDidChangeNotification,
                                                 [&count](const std::string&) { ++count; });
        action();
        NotificationCenter::shared().removeObserver(&owner);
        return count;
    }

    // Points the documents folder under a regular file: nothing can be read or written there.
    void breakDocumentsFolder()
    {
        writeText(root() / "blocker", "x");
        Paths::setForTesting(root() / "blocker" / "documents", configDir(), tempDir());
    }
};

// While alive, no file of the process can grow past a few bytes, so every write fails while the
// data file stays readable.
class FileSizeLimit {
public:
    FileSizeLimit()
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit tiny = saved_;
        tiny.rlim_cur = 8;
        setrlimit(RLIMIT_FSIZE, &tiny);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previous_)(int) = SIG_DFL;
};
