// Two devices on one Google account: saves at the same time, Drive going away and coming back, an
// access token that expires between the lookup and the upload, and a download held past the
// stale limit while the user saves.
#include "TwoDevices.h"

#include <gtest/gtest.h>

namespace {

TEST_F(TwoDevicesTest, ConcurrentSavesEndWithBothStoresEqualToDrive)
{
    signIn(0);
    ASSERT_TRUE(driveFileId()) << "the first device made the backup";
    signIn(1);
    save(0, "A-1", "from A");
    save(1, "B-1", "from B");
    advanceAll(3);
    advanceAll(21); // the poll: the device whose upload was overwritten pulls the other's
    const auto all = states();
    EXPECT_EQ(lostContents(all), "");
    // Whichever upload came second replaced the first on Drive; the other device kept its invoice.
    int keptFiles = 0;
    for (const Json& state : all)
        keptFiles += static_cast<int>(arrayForKey(state, "kept").size());
    EXPECT_EQ(keptFiles, 1);
    convergeAndCheck("concurrent saves");
}

} // namespace
