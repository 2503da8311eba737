#pragma once
#include <string>

// User-defaults keys of the store and of the settings, spelled as they are stored.

inline constexpr const char BVLocalStoreMtimeKey[] = "bv_local_store_mtime";
inline constexpr const char BVRevTonsRepairKey[] = "bv_rev_tons_repair_286";

inline constexpr const char BVRoundTotalKey[] = "bv_round_total";
inline constexpr const char BVDefaultPriceUnitKey[] = "bv_default_price_unit";
inline constexpr const char BVThemeModeKey[] = "bv_theme_mode";
inline constexpr const char BVMoneyUnitKey[] = "bv_money_unit";
inline constexpr const char BVMoneyUnitUserSetKey[] = "bv_money_unit_user_set";
inline constexpr const char BVDefPaymentPaidKey[] = "bv_def_payment_paid";
inline constexpr const char BVDefPaymentMethodKey[] = "bv_def_payment_method";
inline constexpr const char BVDefSaleEnabledKey[] = "bv_def_sale_enabled";
inline constexpr const char BVDefSalePriceTKey[] = "bv_def_sale_price_t";
inline constexpr const char BVDefSalePriceUnitKey[] = "bv_def_sale_price_unit";
inline constexpr const char BVDefDayMayPriceTKey[] = "bv_def_daymay_price_t";
inline constexpr const char BVDefDayMayPriceUnitKey[] = "bv_def_daymay_price_unit";
// Followed by a section key: "bv_def_include_can" (see BVIncludeDefaultsKey).
inline constexpr const char BVDefIncludePrefix[] = "bv_def_include_";


// "bv_def_include_" followed by the section key.
std::string BVIncludeDefaultsKey(const std::string& sectionKey);
