#include "SecretStore.h"

#include <gtest/gtest.h>

namespace {

TEST(SecretStoreTest, MemoryStoreKeepsOneSecretPerAccount)
{
    MemorySecretStore store;
    EXPECT_EQ(store.get("api_token"), std::nullopt);
    EXPECT_TRUE(store.set("api_token", "first"));
    EXPECT_TRUE(store.set("api_token", "second"));
    EXPECT_TRUE(store.set("refresh_token", "other"));
    EXPECT_EQ(store.get("api_token"), "second");
    EXPECT_TRUE(store.remove("api_token"));
    EXPECT_EQ(store.get("api_token"), std::nullopt);
    EXPECT_EQ(store.get("refresh_token"), "other");
    EXPECT_TRUE(store.remove("never-set"));
}

TEST(SecretStoreTest, SharedStoreCanBeSwappedAndPutBack)
{
    auto installed = std::make_shared<MemorySecretStore>();
    installed->set("api_token", "kept");
    SecretStore::setShared(installed);
    EXPECT_EQ(&SecretStore::shared(), installed.get());
    EXPECT_EQ(SecretStore::shared().get("api_token"), "kept");

    SecretStore::setShared(nullptr); // a fresh, empty store
    EXPECT_NE(&SecretStore::shared(), installed.get());
    EXPECT_EQ(SecretStore::shared().get("api_token"), std::nullopt);
}

} // namespace
