#pragma once
// KavoliTest: a fixture base for tests against a clean installation. Each test gets a fresh folder
// root() with Paths at root()/documents, /config and /temp (not created: code makes what it writes
// into), a fresh UserDefaults::standard() with no account's settings active, a NotificationCenter without observers and a new
// ManualRunLoop as the main loop (loop()); all is undone and the folder removed afterwards.
// Overriding SetUp/TearDown? Call KavoliTest::SetUp() first and KavoliTest::TearDown() last.

#include "ManualRunLoop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

class KavoliTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path documentsDir() const { return root_ / "documents"; }
    std::filesystem::path configDir() const { return root_ / "config"; }
    std::filesystem::path tempDir() const { return root_ / "temp"; }
    ManualRunLoop& loop() { return *loop_; }

    // Writes a file (creating its folder) for a test's starting state; fails the test otherwise.
    void writeText(const std::filesystem::path& path, std::string_view text);
    // The file's bytes, or "<missing>" when it cannot be read.
    std::string readText(const std::filesystem::path& path) const;

private:
    std::filesystem::path root_;
    std::shared_ptr<ManualRunLoop> loop_;
};
