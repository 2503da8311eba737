// Payment codes, totals, roles, sync and house-list decisions, kept here so every caller decides alike.
#include "bv_core.h"

#include <cstring>

namespace {

// Turns status texts, flags and parallel arrays into small integer codes and sums, keeping no
// state between calls. Text mappings share one exact comparison that accepts null, so a null,
// unknown or differently cased text falls to the caller's fallback code. The summing functions
// read count entries from the caller's arrays and give 0 when the values are null. Role codes run
// from most to least rights, which lets the permission checks be simple upper bounds.
bool textIs(const char* text, const char* expected)
{
    return text != nullptr && std::strcmp(text, expected) == 0;
}

} // namespace

int bv_payment_status_code(const char* status)
{
    // The code 1 given here is the one the filtered sum and the invoice debt test for; null or
    // "Debt" counts as 0.
    return textIs(status, "debt") ? 1 : 0;
}

int bv_payment_method_code(const char* method)
{
    return textIs(method, "cash") ? 1 : 0;
}

int bv_payment_initial_status(int starts_paid)
{
    return starts_paid ? 0 : 1;
}

int bv_payment_initial_method(int starts_bank_transfer)
{
    return starts_bank_transfer ? 0 : 1;
}

double bv_sum_totals_filtered(const double* values, const int* statuses, int count, int filter,
                              int* out_count)
{
    double sum = 0;
    int n = 0;
    if (values != nullptr && statuses != nullptr) {
        for (int i = 0; i < count; ++i) {
            // Filter 1 keeps status 1, filter 0 keeps every other status, and any other filter
            // keeps all rows. Statuses 1, 0, 7 with filter 0 sum two rows.
            const bool passes = filter == 1 ? statuses[i] == 1 : filter == 0 ? statuses[i] != 1 : true;
            if (!passes) continue;
            sum += values[i];
            ++n;
        }
    }
    if (out_count) *out_count = n;
    return sum;
}

double bv_sum_flagged(const double* values, const int* flags, int count, int wanted, int* out_count)
{
    double sum = 0;
    int n = 0;
    if (values != nullptr && flags != nullptr) {
        for (int i = 0; i < count; ++i) {
            // Both sides are reduced to true or false first, so a flag of 2 matches a wanted of 1.
            if ((flags[i] != 0) != (wanted != 0)) continue;
            sum += values[i];
            ++n;
        }
    }
    if (out_count) *out_count = n;
    return sum;
}

double bv_grand_total(const double* values, const int* flags, int count, double* out_other)
{
    double total = 0;
    double other = 0;
    if (values != nullptr) {
        for (int i = 0; i < count; ++i) {
            // The null test must come before the indexing; without flags every value joins the
            // total and the other sum stays 0.
            if (flags == nullptr || flags[i] != 0)
                total += values[i];
            else
                other += values[i];
        }
    }
    if (out_other) *out_other = other;
    return total;
}

double bv_invoice_debt(int invoice_status, const double* house_amounts, const int* house_statuses, int count,
                       double invoice_total)
{
    // Status 1 on the invoice makes the whole total owed and skips the houses. Otherwise amounts
    // 100 and 50 with statuses 1 and 0 owe 100, whatever invoice_total says.
    if (invoice_status == 1) return invoice_total;
    double owed = 0;
    if (house_amounts != nullptr && house_statuses != nullptr) {
        for (int i = 0; i < count; ++i) {
            if (house_statuses[i] == 1) owed += house_amounts[i];
        }
    }
    return owed;
}

double bv_sale_revenue(int enabled, double qty, double price)
{
    return enabled ? qty * price : 0;
}

double bv_profit(double revenue, double cost)
{
    return revenue - cost;
}

double bv_real_profit(double revenue, double cost)
{
    return revenue - cost;
}

int bv_role_code(int owned, int can_edit)
{
    if (owned) return 0;
    return can_edit ? 1 : 2;
}

int bv_role_can_edit(int role)
{
    // The cast turns a negative role into a huge number, so one comparison refuses both -1 and 2.
    return static_cast<unsigned>(role) <= 1u ? 1 : 0;
}

int bv_cloud_role_code(const char* role)
{
    if (textIs(role, "owner")) return 0;
    if (textIs(role, "editor")) return 1;
    if (textIs(role, "viewer")) return 2;
    // 3 lies outside both range checks below, so an unknown role gets neither data nor writing.
    return 3;
}

int bv_cloud_role_allows_data(int role)
{
    return static_cast<unsigned>(role) <= 2u ? 1 : 0;
}

int bv_cloud_role_can_write(int role)
{
    return static_cast<unsigned>(role) <= 1u ? 1 : 0;
}

int bv_cloud_sync_action(int64_t server_version, int64_t known_version, int local_changes, int local_data)
{
    // The order of the tests decides: a server version of 0 or less is settled before any
    // comparison, and a mismatch then wins over local changes. Server 5 with known 4 gives 1 even
    // when local_changes is set.
    if (server_version <= 0) return local_changes || local_data ? 3 : 0;
    if (server_version != known_version) return 1;
    return local_changes ? 2 : 0;
}

int bv_cloud_auth_failure_is_real(int64_t status, int has_response, int confirmed)
{
    return status == 401 && has_response && confirmed ? 1 : 0;
}

int bv_settings_source(int account_active, int account_has_settings)
{
    if (!account_active) return 0;
    return account_has_settings ? 1 : 2;
}

const char* bv_saved_houses_key(void)
{
    return "savedHouses";
}

const char* bv_saved_sell_houses_key(void)
{
    return "savedSellHouses";
}

int bv_house_lists_are_separate(void)
{
    // Compares the characters, since two equal literals may have different addresses.
    return std::strcmp(bv_saved_houses_key(), bv_saved_sell_houses_key()) != 0 ? 1 : 0;
}

int bv_muncua_house_list(void)
{
    return 0;
}

int bv_revenue_house_list(void)
{
    return 1;
}

int bv_sell_houses_initial_count(void)
{
    return 0;
}

const char* bv_revenue_house_name_kept(const char* name)
{
    // Hands back the caller's own pointer, null included, so the result lives only as long as the
    // argument.
    return name;
}

int bv_settings_house_card_initial_collapsed(void)
{
    return 1;
}

int bv_settings_house_card_toggle(int collapsed)
{
    return collapsed ? 0 : 1;
}
