#pragma once
// A clean device for shell tests: the clean installation of KavoliTest, an empty in-memory secret
// store and both sync engines reset; launch() runs the start-up sequence and its first pass.

#include "AppDelegate.h"
#include "BVCloud.h"
#include "BVCloudKeys.h"
#include "BVDrive.h"
#include "BVDriveKeys.h"
#include "BVFormVC.h"
#include "BVHistoryVC.h"
#include "BVRevenueVC.h"
#include "BVStore.h"
#include "NavigationController.h"
#include "SecretStore.h"
#include "SyncSettings.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"

#include <memory>
#include <string>

class ShellTest : public KavoliTest {
  protected:
    std::unique_ptr<AppDelegate> app;

    void SetUp() override
    {
        KavoliTest::SetUp();
        SecretStore::setShared(std::make_shared<MemorySecretStore>());
        resetEngines();
    }
    void TearDown() override
    {
        app.reset();
        resetEngines();
        SecretStore::setShared(nullptr);
        KavoliTest::TearDown();
    }

    // The start-up sequence, the window's first frame, then whatever they queued on the main
    // queue (the first gating pass, the work after the first paint).
    void launch()
    {
        app = std::make_unique<AppDelegate>();
        ASSERT_TRUE(app->didFinishLaunching());
        paintFirstFrame();
        finishLaunching();
    }
    // Runs what the first paint queued, waiting for the data file's parse the work after it
    // waits for.
    void finishLaunching()
    {
        loop().runPending();
        ASSERT_TRUE(loop().runUntil([&] { return app->finishedLaunching(); }, 30));
        loop().runPending();
    }
    // Renders the window as the first frame would, which tells the shell it was painted.
    void paintFirstFrame() { app->window()->grab(); }

    // Signed in to the account server, as a login leaves the device.
    static void signInToCloud(const std::string& role)
    {
        SecretStore::shared().set(SyncSettings::cloudSecretService(), kBVCloudApiTokenAccount, "cloud-token");
        UserDefaults::standard().set(kBVCloudUsernameKey, "an");
        UserDefaults::standard().set(kBVCloudRoleKey, role);
    }
    // Using a shared Drive data file with this account's role (2 viewer, 1 editor).
    static void useSharedDriveFile(int role)
    {
        UserDefaults::standard().set(kBVDriveSharedFileIdKey, "shared-file");
        UserDefaults::standard().set(kBVDriveSharedRoleKey, role);
    }

    // The first screen of each of the first three tabs, by the shell's own names for them.
    std::string rootName(NavigationController* nav) const
    {
        ViewController* root = nav->rootViewController();
        if (root == app->formVC()) return "form";
        if (root == app->historyVC()) return "history";
        if (root == app->revenueVC()) return "revenue";
        if (root == app->readOnlyPlaceholder()) return "readOnly";
        if (root == app->pendingPlaceholderForm() || root == app->pendingPlaceholderHistory() ||
            root == app->pendingPlaceholderRevenue())
            return "pending";
        return "?";
    }
    std::string roots() const
    {
        return rootName(app->formNav()) + " " + rootName(app->historyNav()) + " " +
               rootName(app->revenueNav());
    }

  private:
    static void resetEngines()
    {
        BVDrive::shared().resetForTesting();
        BVCloud::shared().resetForTesting();
    }
};
