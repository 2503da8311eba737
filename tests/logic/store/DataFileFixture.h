#pragma once
// The store on a clean installation (KavoliTest), with the settings defaults registered and the
// store's notifications counted.

#include "BVStore.h"
#include "Files.h"
#include "NotificationCenter.h"
#include "Paths.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"

#include <filesystem>
#include <string>

class DataFileFixture : public KavoliTest {
protected:
    void SetUp() override
    {
        KavoliTest::SetUp();
        docs = documentsDir();
        BVStore::registerSettingsDefaults();
        auto& center = NotificationCenter::shared();
        center.addObserver(this, BVStoreDidChangeNotification, [this](const std::string&) { ++changes; });
        center.addObserver(this, BVStoreDidReloadNotification, [this](const std::string&) { ++reloads; });
        center.addObserver(this, BVThemeDidChangeNotification, [this](const std::string&) { ++themeChanges; });
    }

    std::filesystem::path dataFile() const { return docs / "brevana-data.json"; }

    // Puts bytes in the data file as another program would.
    void writeRaw(const std::string& bytes) { writeText(dataFile(), bytes); }

    std::string rawFile() const { return readText(dataFile()); }

    Json fileDocument() const { return parseJson(rawFile()).value_or(Json()); }

    std::filesystem::path docs;
    int changes = 0;
    int reloads = 0;
    int themeChanges = 0;
};
