#pragma once
// The calculation kernel: plain functions without state for weighing codes, typed numbers, price
// units, money and quantity texts, amounts in Vietnamese words and small decisions.
//
// Conventions every function keeps:
// - Texts are NUL-terminated UTF-8; every character test is made on single bytes.
// - Parsers and checks return 1 on success and 0 on failure; every out-parameter may be null
//   (the caller does not want that output).
// - Formatters write into the caller's buffer of `size` bytes: nothing at all when size is 0,
//   otherwise the text cut to fit and always ended with a NUL.
// - Nothing allocates, nothing keeps state, numbers are read and printed the same in every locale.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Weighing codes, numbers, price units, amounts ---- */

// Reads a weighing code (whole kilograms; blanks, tabs, "T" and "t" skipped). 1 and the total kg,
// kg / 1000 and kg % 1000 on success; 0 and nothing written for null, no digit, another byte or
// a value above 2,000,000,000 kg.
int bv_parse_weight_code(const char* text, int64_t* out_kg, int64_t* out_tons, int64_t* out_kg_rem);

// Reads a typed decimal number: blanks dropped, "," read as ".", the first 63 characters, the
// longest numeric prefix. 0 for null, blank, non-numeric, infinite or not-a-number texts.
double bv_parse_number(const char* text);

// 1,000 / 10,000 / 100,000 / 1,000,000 đồng for the units 0..3; 1,000 for any other index.
double bv_price_unit_multiplier(int unit);
// typed price × bv_price_unit_multiplier(unit).
double bv_price_to_dong(int unit, double price);
// One tenth of bv_price_unit_multiplier(unit) (the labour rate's shifted scale).
double bv_price_unit_multiplier_shifted(int unit);
// typed price × bv_price_unit_multiplier_shifted(unit).
double bv_price_to_dong_shifted(int unit, double price);
// The value itself when the legacy flag is non-zero (already đồng), else value × 1,000.
double bv_money_to_dong(int already_dong, double value);

// quantity × bv_money_to_dong(flag, price).
double bv_amount_qty_price(int already_dong, double qty, double price);
// Same as bv_amount_qty_price.
double bv_amount_bags(int already_dong, double bags, double price);
// Valid code: *out_kg = kg, result (kg / 1000) × bv_money_to_dong(flag, price); else *out_kg = 0, 0.
double bv_amount_tons_from_code(const char* code, int already_dong, int64_t* out_kg, double price);
// quantity × bv_price_to_dong(unit, price).
double bv_amount_qty_price_pu(int unit, double qty, double price);
// Same as bv_amount_qty_price_pu.
double bv_amount_bags_pu(int unit, double bags, double price);
// As bv_amount_tons_from_code, priced with bv_price_to_dong.
double bv_amount_tons_from_code_pu(const char* code, int unit, int64_t* out_kg, double price);
// quantity × bv_price_to_dong_shifted(unit, price).
double bv_amount_qty_price_pu_shifted(int unit, double qty, double price);
// Same as bv_amount_qty_price_pu_shifted.
double bv_amount_bags_shifted(int unit, double bags, double price);
// As bv_amount_tons_from_code, priced with bv_price_to_dong_shifted.
double bv_amount_tons_from_code_shifted(const char* code, int unit, int64_t* out_kg, double price);

/* ---- Tonnage of revenue receipts ---- */

// Tonnes typed in a receipt: a decimal number when the text holds "." or ",", else a valid
// weighing code's kg / 1000, else the number read by bv_parse_number.
double bv_revenue_tons_from_input(const char* text);
// Older receipts stored kilograms: a whole value of at least 2,000 becomes value / 1,000.
double bv_revenue_tons_from_stored(double tons);
// 1 when tonnes > 0 and tonnes × 1,000 lies within 0.01 of a whole number of kilograms.
int bv_revenue_tons_is_whole_kg(double tons);

/* ---- Tare ("Bì") checks ---- */

// 1 and *out_net_kg = gross − tare when both codes read and 0 < tare < gross; else 0, nothing written.
int bv_bi_net_kg(const char* gross_code, const char* tare_code, int64_t* out_net_kg);
// A standalone tare entry: neither present 0; gross only gross > 0; tare only tare > 0;
// both 0 < tare < gross.
int bv_bi_standalone_valid(int has_gross, int has_tare, int64_t gross_kg, int64_t tare_kg);
// 0 when both flags are set, else 1.
int bv_bi_is_pending(int first, int second);

/* ---- Money, quantity and amount-in-words texts ---- */

// Word tables: the digits 0..9 and the scale word of each group of three digits from the units up.
extern const char* const bv_digit_words[10];
extern const char* const bv_group_scales[7];

// Every money text is made from the amount rounded to whole đồng (halves away from zero, clamped
// to the 64-bit range, not-a-number as 0).

// "1.234.567 đ"; negative amounts "-1.234.567 đ".
void bv_format_full(char* buf, size_t size, double amount);
// "950đ", "12k500", "150k", "1Tr234k", "2Tr300", "12345Tr678k"; negative with "-" before.
void bv_format_compact(char* buf, size_t size, double amount);
// "%s (%s)" of the full and the compact text: "1.234.567 đ (1Tr234k)".
void bv_format_money(char* buf, size_t size, double amount);
// Spreadsheet money: "1.234.567₫", "-1.234.567₫".
void bv_format_excel_money(char* buf, size_t size, double amount);
// Three decimals, trailing zeros and a bare point dropped, decimal comma: "10,684", "12", "-2,5".
void bv_format_qty(char* buf, size_t size, double qty);
// The amount in Vietnamese words with a capital first letter: "Một triệu đồng chẵn".
void bv_amount_words(char* buf, size_t size, double amount);
// Decimal digits with "." before every group of three from the right: 1234567 -> "1.234.567".
void bv_group_digits(uint64_t value, char* buf, size_t size);
// Appends word (one space before it when the text is not empty) to the text of length len;
// a null or empty word changes nothing. Returns the new length.
size_t bv_words_append(char* buf, size_t size, size_t len, const char* word);
// Appends the words of one group of three digits (0..999, no scale word) to the NUL-terminated
// text already in buf; a group that is not the leading one says "không trăm" for no hundreds.
void bv_read_group(int group, int not_leading, int leading, char* buf, size_t size);

/* ---- Payments and totals ---- */

// 1 when the text is exactly "debt", else 0 (null included).
int bv_payment_status_code(const char* status);
// 1 when the text is exactly "cash", else 0 (null included).
int bv_payment_method_code(const char* method);
// 0 (paid) when the invoice starts paid, else 1 (debt).
int bv_payment_initial_status(int starts_paid);
// 0 (bank transfer) when the invoice starts as paid by transfer, else 1 (cash).
int bv_payment_initial_method(int starts_bank_transfer);
// Sum and count of the values whose status passes: filter 1 status 1 only, filter 0 every status
// but 1, any other filter all. Null arrays or count <= 0 give 0 and 0.
double bv_sum_totals_filtered(const double* values, const int* statuses, int count, int filter,
                              int* out_count);
// Sum and count of the values whose flag has the truth of the wanted flag.
double bv_sum_flagged(const double* values, const int* flags, int count, int wanted, int* out_count);
// Sum of the flagged values (all when flags is null); *out_other the sum of the unflagged ones.
double bv_grand_total(const double* values, const int* flags, int count, double* out_other);
// Invoice in debt (status 1): its total; else the sum of the house amounts whose status is 1.
double bv_invoice_debt(int invoice_status, const double* house_amounts, const int* house_statuses, int count,
                       double invoice_total);
// quantity × price when enabled, else 0.
double bv_sale_revenue(int enabled, double qty, double price);
// revenue − cost.
double bv_profit(double revenue, double cost);
// revenue − cost.
double bv_real_profit(double revenue, double cost);

/* ---- Roles and sync ---- */

// 0 when owned, else 1 when editable, else 2.
int bv_role_code(int owned, int can_edit);
// 1 for the roles 0 and 1 (read as unsigned, so negative codes give 0).
int bv_role_can_edit(int role);
// "owner" 0, "editor" 1, "viewer" 2; anything else and null 3 (exact comparison).
int bv_cloud_role_code(const char* role);
// 1 for the roles 0, 1 and 2.
int bv_cloud_role_allows_data(int role);
// 1 for the roles 0 and 1 (unsigned test).
int bv_cloud_role_can_write(int role);
// 0 nothing, 1 take the server's document, 2 send on the known version, 3 first send.
int bv_cloud_sync_action(int64_t server_version, int64_t known_version, int local_changes, int local_data);
// 1 only for status 401 with a response object and the confirmation flag.
int bv_cloud_auth_failure_is_real(int64_t status, int has_response, int confirmed);
// 0 device settings (no account), 1 the account's stored settings, 2 seed them from the device.
int bv_settings_source(int account_active, int account_has_settings);

/* ---- Reports and exports ---- */

// 1 when end > start and end − start <= 31,622,400 s (366 days).
int bv_custom_range_valid(double start, double end);
// 1 for the scopes 2 (one year) and 5 (all data).
int bv_aggregate_scope_monthly_prompt(int scope);
// 1 for the scope 5 (all data) only.
int bv_aggregate_scope_yearly_toggle_visible(int scope);
// 1 when either flag is set.
int bv_export_final_block_visible(int monthly, int yearly);
// Bits: 1 monthly, 2 yearly, 4 receipts, 8 monthly or yearly.
int bv_export_section_mask(int monthly, int yearly, int receipts);
// The workbook's fixed 904-byte stylesheet text.
void bv_excel_styles_xml(char* buf, size_t size);
// "modifiedTime%20desc", the Drive file-list order, newest first.
void bv_drive_order_by_value(char* buf, size_t size);
// 1 when the text is not null and holds a space character.
int bv_url_has_raw_space(const char* url);

/* ---- House lists ---- */

// "savedHouses", the document key of the saved loading houses.
const char* bv_saved_houses_key(void);
// "savedSellHouses", the document key of the saved selling houses.
const char* bv_saved_sell_houses_key(void);
// 1: the two lists are kept apart.
int bv_house_lists_are_separate(void);
// 0: loading-house rows suggest from the loading-house list.
int bv_muncua_house_list(void);
// 1: the revenue form suggests from the selling-house list.
int bv_revenue_house_list(void);
// 0 selling houses in a new document.
int bv_sell_houses_initial_count(void);
// The house name unchanged.
const char* bv_revenue_house_name_kept(const char* name);
// 1: the settings' house cards start collapsed.
int bv_settings_house_card_initial_collapsed(void);
// The opposite state: 1 when the flag is 0, else 0.
int bv_settings_house_card_toggle(int collapsed);

#ifdef __cplusplus
}
#endif
