/*
 * Drives the one-at-a-time rule for Drive operations by hand, on a clock the tests move
 * themselves. beginDriveOp returns a generation, and endDriveOp frees the drive and starts the
 * next queued job if that generation is still the current one. An operation that has run for more
 * than 120 seconds can be abandoned, which raises the generation, so its late end has no effect.
 * The remaining tests feed in metadata, scopes and store changes and check the role, the read-only
 * state and the pending upload that follow.
 */
#include "SyncTestFixture.h"

#include <vector>

namespace {

class BVDriveQueueTest : public SyncTest {
  protected:
    BVDrive& drive = BVDrive::shared();
};

TEST_F(BVDriveQueueTest, StaleOnlyAfterStrictlyMoreThan120Seconds)
{
    const struct {
        double age;
        bool abandoned;
    } cases[] = {{119, false}, {120, false}, {121, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age);
        // The drive is one shared object, and in the cases of 119 and 120 seconds the operation is
        // still running when the round ends.
        drive.resetForTesting();
        const auto generation = drive.beginDriveOp(2);
        loop_->advance(c.age);
        drive.resetStaleDriveOpIfNeeded();
        EXPECT_EQ(drive.driveBusy(), !c.abandoned);
        EXPECT_EQ(drive.driveOpGen(), c.abandoned ? generation + 1 : generation);
    }
}

TEST_F(BVDriveQueueTest, AnOutdatedGenerationLeavesTheNewerJobRunning)
{
    const auto abandoned = drive.beginDriveOp(1);
    loop_->advance(121);
    drive.resetStaleDriveOpIfNeeded();
    const auto current = drive.beginDriveOp(2);
    int ran = 0;
    // The queued job stands behind the newer operation, so it shows whether the outdated end below
    // wrongly drains the queue.
    drive.enqueueDriveOp([&] { ++ran; });

    drive.endDriveOp(abandoned);
    EXPECT_EQ(drive.activeDriveOp(), 2);
    EXPECT_EQ(ran, 0);
    drive.endDriveOp(current);
    EXPECT_EQ(drive.activeDriveOp(), 0);
    EXPECT_EQ(ran, 1);
}

TEST_F(BVDriveQueueTest, QueuedJobsRunOnePerDrainInOrder)
{
    std::vector<int> order;
    const auto first = drive.beginDriveOp(1);
    // Each queued job starts a job of its own, as the public operations do.
    std::vector<std::uint64_t> generations;
    for (int i = 1; i <= 3; ++i)
        drive.enqueueDriveOp([&, i] {
            // Beginning an operation inside the job is what stops the drain after one job; the
            // next has to wait for this one's end.
            order.push_back(i);
            generations.push_back(drive.beginDriveOp(1));
        });
    EXPECT_EQ(drive.queuedDriveOpCount(), 3u);
    drive.endDriveOp(first);
    EXPECT_EQ(order, (std::vector<int>{1}));
    // The last generation stored belongs to the job that has just started, so ending it releases
    // exactly one more.
    drive.endDriveOp(generations.back());
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    drive.endDriveOp(generations.back());
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(drive.queuedDriveOpCount(), 0u);
}

TEST_F(BVDriveQueueTest, ActivationChecksAtMostOnceIn30Seconds)
{
    signInToGoogle();
    drive.setPending(true); // the check itself stops at once: this test looks at the stale rule
    const double t0 = loop_->now();
    drive.appBecameActive();

    // The clock is set back so that the operation begins at t0 - 200. At t0 + 29 it is 229 seconds
    // old, well past the limit of 120, so it survives because the activation is ignored and not
    // because it is fresh. At t0 + 30 the check runs and abandons it.
    loop_->setNow(t0 - 200);
    drive.beginDriveOp(1);
    loop_->setNow(t0 + 29);
    drive.appBecameActive();
    EXPECT_TRUE(drive.driveBusy()) << "a second activation within 30 s does nothing";
    loop_->setNow(t0 + 30);
    drive.appBecameActive();
    EXPECT_FALSE(drive.driveBusy());
}

TEST_F(BVDriveQueueTest, RoleFactsFromMetadata)
{
    // A stored shared file id is what puts the drive into shared mode; without it the metadata
    // would be ignored.
    UserDefaults::standard().set("bv_drive_shared_file_id", "SHARED1");
    const struct {
        const char* name;
        Json metadata;
        int role;
        bool mine;
        bool readOnly;
    } cases[] = {
        {"owner whatever canEdit says", {{"ownedByMe", true}, {"capabilities", {{"canEdit", false}}}}, 0, true, false},
        {"editor", {{"ownedByMe", false}, {"capabilities", {{"canEdit", true}}}}, 1, false, false},
        {"viewer", {{"ownedByMe", false}, {"capabilities", {{"canEdit", false}}}}, 2, false, true},
        {"wrong types count as missing", {{"ownedByMe", "yes"}, {"capabilities", "all"}}, 2, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        drive.updateSharedFactsFromMetadata(c.metadata);
        EXPECT_EQ(drive.sharedRole(), c.role);
        EXPECT_EQ(UserDefaults::standard().boolForKey("bv_drive_shared_mine"), c.mine);
        EXPECT_EQ(drive.readOnly(), c.readOnly);
    }

    // The owner's address is kept from the last metadata that had one.
    drive.updateSharedFactsFromMetadata({{"owners", {{{"emailAddress", "chu@example.com"}}}}});
    drive.updateSharedFactsFromMetadata({{"owners", "nobody"}});
    EXPECT_EQ(drive.sharedOwnerEmail(), "chu@example.com");

    // Outside shared mode nothing is stored; a cloud viewer is read-only anyway.
    drive.clearSharedPrefs();
    drive.updateSharedFactsFromMetadata({{"ownedByMe", true}});
    EXPECT_FALSE(UserDefaults::standard().hasStoredValue("bv_drive_shared_role"));
    EXPECT_FALSE(drive.readOnly());
    drive.setExternalReadOnly(true);
    EXPECT_TRUE(drive.readOnly());
}

TEST_F(BVDriveQueueTest, RoleChangePostsTheStatusOnce)
{
    UserDefaults::standard().set("bv_drive_shared_file_id", "SHARED1");
    const Json editor = {{"ownedByMe", false}, {"capabilities", {{"canEdit", true}}}};
    // Going from no stored role to editor counts as a change. The notification is delivered
    // through the loop, which is why the pending work runs before counting.
    drive.updateSharedFactsFromMetadata(editor);
    loop_->runPending();
    const int after = posted(BVDriveStatusChangedNotification);
    EXPECT_EQ(after, 1);
    drive.updateSharedFactsFromMetadata(editor);
    loop_->runPending();
    EXPECT_EQ(posted(BVDriveStatusChangedNotification), after);
}

TEST_F(BVDriveQueueTest, PerFileScopeFromTheGrantedScopes)
{
    EXPECT_FALSE(drive.canUseSharedFeatures());
    // The granted scopes are one string separated by spaces. Access to the app's own data is not
    // enough for shared files; the drive.file scope has to be among them.
    UserDefaults::standard().set("bv_drive_granted_scopes", "https://x/auth/drive.appdata email");
    EXPECT_FALSE(drive.canUseSharedFeatures());
    UserDefaults::standard().set("bv_drive_granted_scopes", "https://x/auth/drive.appdata https://x/auth/drive.file");
    EXPECT_TRUE(drive.canUseSharedFeatures());
}

TEST_F(BVDriveQueueTest, StoreChangeWhileSignedOutOrReadOnlyChangesNothing)
{
    drive.start();
    BVStore::saveInvoices(Json::array({{{"id", "A"}}}));
    EXPECT_FALSE(drive.hasPendingUpload());
    // No timer means that the debounced upload was not even armed, so nothing is left to go off
    // after a later sign-in.
    EXPECT_EQ(loop_->pendingTimerCount(), 0u);

    signInToGoogle();
    drive.setExternalReadOnly(true);
    BVStore::saveInvoices(Json::array({{{"id", "B"}}}));
    EXPECT_FALSE(drive.hasPendingUpload());
    EXPECT_EQ(loop_->pendingTimerCount(), 0u);
}

} // namespace
