#include "CloudBenchSignIn.h"

#include "BVCloud.h"
#include "HttpClient.h"
#include "RunLoop.h"
#include "SecretStore.h"
#include "SyncSettings.h"
#include "UserDefaults.h"

#include <cstdlib>
#include <memory>

void signInBenchOwner(const std::string& address)
{
    setenv("KAVOLI_CLOUD_DEFAULT_URL", address.c_str(), 1);
    SecretStore::setShared(std::make_shared<MemorySecretStore>());
    SecretStore::shared().set(SyncSettings::cloudSecretService(), "api_token", "bench-token");
    auto& defaults = UserDefaults::standard();
    defaults.set("bv_cloud_username", "chu");
    defaults.set("bv_cloud_role", "owner");
    defaults.set("bv_cloud_data_owner", "chu");
    defaults.remove("bv_cloud_dirty");
    BVCloud::shared().resetForTesting();
}

void signOutBenchOwner()
{
    BVCloud::shared().resetForTesting();
    HttpClient::shared().cancelAllForTesting();
    SecretStore::setShared(nullptr);
    RunLoop::install(nullptr);
    unsetenv("KAVOLI_CLOUD_DEFAULT_URL");
}
