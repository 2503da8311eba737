#pragma once
// A throwaway installation for a benchmark: data, settings and temporary folders under one new
// folder, fresh settings with the app's defaults, so a benchmark never touches the user's own. The
// folder goes with the object.

#include <filesystem>
#include <string>

class ScratchInstallation {
  public:
    explicit ScratchInstallation(const std::string& name);
    ~ScratchInstallation();
    ScratchInstallation(const ScratchInstallation&) = delete;
    ScratchInstallation& operator=(const ScratchInstallation&) = delete;

    const std::filesystem::path& root() const { return root_; }

  private:
    std::filesystem::path root_;
};
