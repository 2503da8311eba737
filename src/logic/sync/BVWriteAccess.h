#pragma once
// Whether this device may change the business data now, asked of both sync engines at the moment
// of use. A viewer (of the account server or of a shared Drive file) may only look; an account the
// owner has not approved, or has removed, sees no business data at all. A change made locally in
// either state would be overwritten by the next pull, or pushed once the role comes back.

// The refusal shown when a write is asked for while the device may only look.
inline constexpr const char kBVReadOnlyRefusal[] =
    "Bạn đang ở chế độ xem — không có quyền chỉnh sửa dữ liệu này";

// Signed in to the account server with no role that receives the data (pending, or removed).
bool BVBusinessDataHidden();
// Neither engine is read-only and the business data is not hidden.
bool BVDeviceMayWrite();
