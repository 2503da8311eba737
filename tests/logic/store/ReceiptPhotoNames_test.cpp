// Receipt photo names come from documents that other devices write: only a plain file name ever
// becomes a path in the photo folder.

#include "BVStore.h"
#include "StoreCalcFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ReceiptPhotoNamesTest : public StoreCalcFixture {};

TEST_F(ReceiptPhotoNamesTest, OnlyPlainNamesBecomePhotoPaths)
{
    const std::vector<std::string> refused = {"../brevana-data.json", "", ".", "..", "a/b.jpg", "a\\b.jpg",
                                              "/etc/passwd"};
    for (const auto& name : refused) EXPECT_FALSE(BVStore::revenueImagePathForFileName(name)) << name;

    const auto path = BVStore::revenueImagePathForFileName("R1.jpg");
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, documentsDir() / "revenue-images" / "R1.jpg");
    EXPECT_EQ(path->parent_path(), BVStore::revenueImagesDirectory());
}

TEST_F(ReceiptPhotoNamesTest, DeletingAReceiptHandsBackOnlyAPlainPhotoName)
{
    struct Case {
        Json imageFile;
        std::optional<std::string> handedBack;
    };
    const std::vector<Case> cases = {
        {"R1.jpg", "R1.jpg"},
        {"../brevana-data.json", std::nullopt},
        {"revenue-images/../../x", std::nullopt},
        {"..", std::nullopt},
        {nullptr, std::nullopt},
        {7, std::nullopt},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(BVStore::saveRevenues(Json::array({{{"id", "R1"}, {"imageFile", c.imageFile}}, {{"id", "R2"}}})));
        EXPECT_EQ(BVStore::deleteRevenueWithId("R1"), c.handedBack) << c.imageFile.dump();
        // The receipt goes either way; only the name is withheld.
        EXPECT_EQ(BVStore::loadRevenues(), Json::array({{{"id", "R2"}}})) << c.imageFile.dump();
    }
}

} // namespace
