/*
 * Checks that secrets written through one FileSecretStore are read back by later ones opened on
 * the same path, each found by its pair of names.
 */
#include "FileSecretStore.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

class FileSecretStoreTest : public KavoliTest {};

TEST_F(FileSecretStoreTest, KeepsSecretsAcrossInstances)
{
    const auto file = root() / "device" / "secrets.json";
    {
        FileSecretStore store(file);
        EXPECT_EQ(store.get("drive", "refresh_token"), std::nullopt);
        EXPECT_TRUE(store.set("drive", "refresh_token", "r1"));
        EXPECT_TRUE(store.set("cloud", "api_token", "c1"));
    }
    FileSecretStore again(file);
    EXPECT_EQ(again.get("drive", "refresh_token"), "r1");
    EXPECT_EQ(again.get("cloud", "api_token"), "c1");
    EXPECT_TRUE(again.remove("drive", "refresh_token"));
    // Removing a secret that was never stored also counts as success, and the other entries stay.
    EXPECT_TRUE(again.remove("nothing", "here"));
    EXPECT_EQ(FileSecretStore(file).get("drive", "refresh_token"), std::nullopt);
    EXPECT_EQ(FileSecretStore(file).get("cloud", "api_token"), "c1");
}

} // namespace
