#pragma once
// Where the Drive engine keeps its state: user-defaults keys and the secret-store account; and the
// texts several of its jobs answer with.

inline constexpr const char kBVDriveRefreshTokenAccount[] = "refresh_token";

inline constexpr const char kBVDrivePendingKey[] = "bv_drive_pending";
inline constexpr const char kBVDriveLastSyncKey[] = "bv_drive_last_sync";
inline constexpr const char kBVDriveRemoteMtimeKnownKey[] = "bv_drive_remote_mtime_known";
inline constexpr const char kBVDriveRemoteMtimeFileKey[] = "bv_drive_remote_mtime_file";
inline constexpr const char kBVDriveEmailKey[] = "bv_drive_email";
inline constexpr const char kBVDriveGrantedScopesKey[] = "bv_drive_granted_scopes";
inline constexpr const char kBVDriveFolderIdKey[] = "bv_drive_folder_id";
inline constexpr const char kBVDriveFolderFileIdKey[] = "bv_drive_folder_file_id";
inline constexpr const char kBVDriveFileIdKey[] = "bv_drive_file_id";
inline constexpr const char kBVDriveSharedFileIdKey[] = "bv_drive_shared_file_id";
inline constexpr const char kBVDriveSharedRoleKey[] = "bv_drive_shared_role";
inline constexpr const char kBVDriveSharedMineKey[] = "bv_drive_shared_mine";
inline constexpr const char kBVDriveSharedOwnerEmailKey[] = "bv_drive_shared_owner_email";
// Set when the device left someone else's shared file: the own backup is pulled before anything
// is uploaded into it. Kept through sign-out, like the pending flag.
inline constexpr const char kBVDrivePullOwnFirstKey[] = "bv_drive_pull_own_first";
// Set by a sign-in until its first check has taken the file in use; kept through sign-out.
inline constexpr const char kBVDriveCheckAfterSignInKey[] = "bv_drive_check_after_sign_in";
// The uploads the Drive version held by the agreed base holds (BVDriveVersion::text), and this
// device's last upload that Drive took. Kept through sign-out, like the agreed base.
inline constexpr const char kBVDriveAgreedVersionKey[] = "bv_drive_agreed_version";
inline constexpr const char kBVDriveOwnUploadKey[] = "bv_drive_own_upload";

// The data file could not be read for sending (a document too large to hold in memory).
inline constexpr const char kBVDriveStoreUnreadableText[] = "Không đọc được dữ liệu trên máy, hãy thử lại";
// A downloaded document the store does not take as data.
inline constexpr const char kBVDriveNotADocumentText[] = "File trên Drive không đúng định dạng dữ liệu của app";
// The own backup came down while the form has unsaved edits: held until it is saved or reset.
inline constexpr const char kBVDriveFormHoldsTheCopyText[] =
    "Đã tải bản sao lưu của bạn trên Drive nhưng phiếu đang sửa chưa lưu — hãy lưu hoặc làm mới phiếu rồi sao "
    "lưu lại.";
