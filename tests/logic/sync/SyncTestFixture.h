#pragma once
// A fresh device for each sync test: the clean installation of KavoliTest plus an empty in-memory
// secret store, both engines reset and a count of the sync notifications posted.

#include "BVCloud.h"
#include "BVDrive.h"
#include "BVStore.h"
#include "BVStoreDocument.h"
#include "BVSyncGate.h"
#include "BackgroundWork.h"
#include "Files.h"
#include "HttpClient.h"
#include "ManualRunLoop.h"
#include "NotificationCenter.h"
#include "SecretStore.h"
#include "SyncSettings.h"
#include "UserDefaults.h"

#include "TestEnvironment.h"

#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <string>

// Holds the background worker (tasks run in order) until released, so that a test can act while
// a take's preparation waits behind it. Released at the latest when it goes.
class WorkerHold {
  public:
    WorkerHold()
    {
        BackgroundWork::run([opened = opened_.get_future().share()] { opened.wait(); });
    }
    ~WorkerHold() { release(); }
    void release()
    {
        if (released_) return;
        released_ = true;
        opened_.set_value();
    }

  private:
    std::promise<void> opened_;
    bool released_ = false;
};

class SyncTest : public KavoliTest {
  protected:
    // Everything the kept-records files hold, as one text ("" when there are none).
    static std::string keptText()
    {
        std::string all;
        if (!std::filesystem::exists(BVSyncGate::keptRecordsDir())) return all;
        for (const auto& e : std::filesystem::directory_iterator(BVSyncGate::keptRecordsDir()))
            all += readFile(e.path()).value_or("");
        return all;
    }
    void SetUp() override
    {
        KavoliTest::SetUp();
        loop_ = &loop();
        SecretStore::setShared(std::make_shared<MemorySecretStore>());
        BVDrive::shared().resetForTesting();
        BVCloud::shared().resetForTesting();
        for (const char* name : {BVDriveStatusChangedNotification, BVDriveDidPullRemoteNotification,
                                 BVCloudStatusChangedNotification})
            NotificationCenter::shared().addObserver(this, name,
                                                     [this](const std::string& n) { ++posted_[n]; });
    }

    void TearDown() override
    {
        BVDrive::shared().resetForTesting();
        BVCloud::shared().resetForTesting();
        SecretStore::setShared(nullptr);
        KavoliTest::TearDown();
    }

    // Runs the loop until what the background worker was given (a downloaded document being
    // taken in) has landed on the main thread. The bound is wide for the sanitizer builds on a
    // loaded machine; a passing run never comes near it.
    void awaitWorker()
    {
        ASSERT_TRUE(loop_->runUntil([] { return HttpClient::shared().inFlightCount() == 0; }, 60));
    }

    int posted(const char* name) { return posted_[name]; }
    void clearPosted() { posted_.clear(); }

    // A StoreDocument holding one invoice with the given id.
    static std::string documentWithInvoice(const std::string& id)
    {
        return R"({"version":2,"invoices":[{"id":")" + id + R"("}],"revenues":[]})";
    }
    // A person's save while the worker is held: made without waiting for the disk (its write
    // queues behind what the worker holds); invoices take the place of the stored ones.
    static void saveInvoicesWithoutWaiting(const Json& invoices)
    {
        using Edit = bvstore::ListEdit;
        bvstore::rewriteDocumentWithEditThen(
            [&](Json& document) -> std::optional<Edit> {
                document[bvstore::kInvoicesKey] = invoices;
                return Edit{Edit::Kind::Set, bvstore::kInvoicesKey};
            },
            true, [](bool saved) { EXPECT_TRUE(saved) << BVStore::lastWriteError(); });
    }
    // The id of the first invoice in the store, or "" when it holds none.
    static std::string storedInvoiceId()
    {
        Json invoices = BVStore::loadInvoices();
        if (invoices.empty()) return "";
        return stringForKey(invoices[0], "id").value_or("");
    }

    // Stands in for the invoice form: its dirty check answers formDirty.
    void installForm()
    {
        BVDrive::shared().setFormDirtyChecker([this] { return formDirty; });
    }

    void signInToGoogle() { SecretStore::shared().set(SyncSettings::driveSecretService(), "refresh_token", "google-refresh"); }
    void signInToCloud(const std::string& user, const std::string& role)
    {
        SecretStore::shared().set(SyncSettings::cloudSecretService(), "api_token", "cloud-token");
        UserDefaults::standard().set("bv_cloud_username", user);
        UserDefaults::standard().set("bv_cloud_role", role);
    }

    ManualRunLoop* loop_ = nullptr;
    std::map<std::string, int> posted_;
    bool formDirty = false;
};
