#pragma once
// TEMPORARY: what the shell asks of the store's settings and of the sync engines, answered as on a
// fresh install until those land. Replaced by direct calls then.

inline constexpr const char BVDriveStatusChangedNotification[] = "BVDriveStatusChangedNotification";
inline constexpr const char BVCloudStatusChangedNotification[] = "BVCloudStatusChangedNotification";

namespace engine_bridge {
inline void registerSettingsDefaults() {}
inline void repairLegacyRevenueTons() {}
inline int themeMode() { return 0; }
inline void startCloud() {}
inline void startDrive() {}
inline bool cloudLoggedIn() { return false; }
inline int cloudRole() { return 3; }
inline bool driveReadOnly() { return false; }
inline void driveApplyPendingRemote() {}
inline void cloudApplyPendingRemote() {}
} // namespace engine_bridge
