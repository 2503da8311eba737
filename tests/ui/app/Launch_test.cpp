// What the start-up sequence does to the store before anything observes it.
#include "ShellFixture.h"

#include <gtest/gtest.h>

namespace {

struct Launch : ShellTest {};

TEST_F(Launch, KilogramTonnageIsRepairedBeforeEitherEngineWatchesTheStore)
{
    // A signed-in Google account and a cloud editor whose settings already exist: any store write
    // the engines saw would be marked for upload.
    SecretStore::shared().set(SyncSettings::driveSecretService(), kBVDriveRefreshTokenAccount, "google-refresh");
    signInToCloud("editor");
    ASSERT_TRUE(BVStore::setActiveSettingsUsername(std::string("an")));
    BVStore::setActiveSettingsUsername(std::nullopt);
    ASSERT_TRUE(BVStore::saveRevenues(
        Json::array({{{"id", "kg"}, {"tonsSold", 3000}, {"salePriceT", 1}, {"salePriceUnit", 0}}})));

    launch();

    EXPECT_EQ(BVStore::loadRevenues()[0]["tonsSold"], 3.0);
    EXPECT_FALSE(BVDrive::shared().hasPendingUpload());
    EXPECT_FALSE(BVCloud::shared().localDirty());
    // The engines do watch from then on.
    ASSERT_TRUE(BVStore::saveRevenues(BVStore::loadRevenues()));
    EXPECT_TRUE(BVDrive::shared().hasPendingUpload());
    EXPECT_TRUE(BVCloud::shared().localDirty());
}

} // namespace
