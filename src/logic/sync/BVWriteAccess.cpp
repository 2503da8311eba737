/*
 * Answers from the sync engines' current state at each call, storing nothing between calls.
 */
#include "BVWriteAccess.h"

#include "BVCloud.h"
#include "BVDrive.h"
#include "bv_core.h"

bool BVBusinessDataHidden()
{
    const BVCloud& cloud = BVCloud::shared();
    return cloud.isLoggedIn() && !bv_cloud_role_allows_data(cloud.role());
}

bool BVDeviceMayWrite()
{
    return !BVDrive::shared().readOnly() && !BVBusinessDataHidden();
}
