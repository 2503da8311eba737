#include "ScratchInstallation.h"

#include "BVStore.h"
#include "Paths.h"
#include "UserDefaults.h"

#include <unistd.h>

ScratchInstallation::ScratchInstallation(const std::string& name)
    : root_(std::filesystem::temp_directory_path() /
            ("kavoli-" + name + "-bench-" + std::to_string(getpid())))
{
    std::filesystem::remove_all(root_);
    Paths::setForTesting(root_ / "docs", root_ / "config", root_ / "tmp");
    UserDefaults::resetStandard();
    BVStore::registerSettingsDefaults();
}

ScratchInstallation::~ScratchInstallation()
{
    std::error_code ignored; // a folder left in /tmp is no reason to fail a benchmark
    std::filesystem::remove_all(root_, ignored);
}
