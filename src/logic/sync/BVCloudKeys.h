#pragma once
// Where the cloud engine keeps its state: user-defaults keys and the secret-store account.

inline constexpr const char kBVCloudApiTokenAccount[] = "api_token";

inline constexpr const char kBVCloudUsernameKey[] = "bv_cloud_username";
inline constexpr const char kBVCloudDisplayNameKey[] = "bv_cloud_display_name";
inline constexpr const char kBVCloudRoleKey[] = "bv_cloud_role";
inline constexpr const char kBVCloudBaseURLKey[] = "bv_cloud_base_url";
inline constexpr const char kBVCloudVersionKey[] = "bv_cloud_version";
inline constexpr const char kBVCloudLastSyncKey[] = "bv_cloud_last_sync";
inline constexpr const char kBVCloudDataOwnerKey[] = "bv_cloud_data_owner";
// The unsent-changes flag, so that changes not yet sent survive a restart.
inline constexpr const char kBVCloudDirtyKey[] = "bv_cloud_dirty";

// The note shown after the server's document was taken.
inline constexpr const char kBVCloudTookServerCopyNote[] = "Đã đồng bộ bản mới nhất từ máy chủ";
