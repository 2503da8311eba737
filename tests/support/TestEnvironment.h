#pragma once
// KavoliTest: derive a test fixture from it to run against a clean installation. Each test gets a
// fresh temporary folder with Paths pointed at root()/documents, root()/config and root()/temp
// (not created: code creates what it writes into), a fresh UserDefaults::standard(), a
// NotificationCenter without observers and a new ManualRunLoop installed as the main loop (loop()).
// Everything is undone and the folder removed afterwards; a fixture overriding SetUp or TearDown
// calls KavoliTest::SetUp() first / KavoliTest::TearDown() last.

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
