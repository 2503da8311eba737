// Payments of invoices and loading houses, house debts, costs kept out of invoice totals and the
// merge of those costs with the ones receipts keep out.

#include "BVStore.h"
#include "BVStoreNumbers.h"
#include "bv_core.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

namespace {

constexpr char kJumboBagName[] = "Bao Jumbo";
constexpr char kSmallBagName[] = "Bao nhỏ";

const Json& muncuaRowsOf(const Json& invoice)
{
    static const Json none = Json::array();
    const Json* sections = valueForKey(invoice, "sections");
    if (sections == nullptr) return none;
    const Json* rows = valueForKey(*sections, "muncua");
    return rows != nullptr && rows->is_array() ? *rows : none;
}

// A bag type read as a whole number: truncated toward zero, so 0.5 is still Jumbo.
bool isJumboBagType(const Json& row)
{
    return std::trunc(BVStore::num(row, "bagType")) == 0;
}

// The row's "name" when it is a non-empty text, else the name of its bag type.
std::string houseNameOfRow(const Json& row)
{
    const Json* name = valueForKey(row, "name");
    if (name != nullptr && name->is_string() && !name->get_ref<const std::string&>().empty())
        return name->get<std::string>();
    return isJumboBagType(row) ? kJumboBagName : kSmallBagName;
}

// A text under key as a C string for the kernel's code functions; null when missing or not a text.
const char* cTextForKey(const Json& obj, std::string_view key)
{
    const Json* value = valueForKey(obj, key);
    return value != nullptr && value->is_string() ? value->get_ref<const std::string&>().c_str() : nullptr;
}

// The status code of a stored payment: 1 only for a status of exactly "debt".
int paymentStatusCode(const Json* stored)
{
    if (stored == nullptr || !stored->is_object()) return 0;
    return bv_payment_status_code(cTextForKey(*stored, "status"));
}

// The effective payment: only exactly "debt" owes, only exactly "cash" is cash, and a debt
// carries no method.
Json effectivePayment(const Json* stored)
{
    if (paymentStatusCode(stored) == 1) return BVStore::paymentDictionaryWithStatus(1, 0);
    const char* method = stored != nullptr && stored->is_object() ? cTextForKey(*stored, "method") : nullptr;
    return BVStore::paymentDictionaryWithStatus(0, bv_payment_method_code(method));
}

std::string idOf(const Json& invoice)
{
    return stringForKey(invoice, "id").value_or("");
}

// The key by which an excluded line of a receipt repeats one of an invoice; none without an
// invoice number.
std::optional<std::string> excludedLineKey(const Json& line)
{
    const Json* number = valueForKey(line, "invoiceNumber");
    if (number == nullptr || !number->is_string() || number->get_ref<const std::string&>().empty())
        return std::nullopt;
    std::string key = number->get<std::string>();
    key += '\x1f';
    key += stringForKey(line, "sectionTitle").value_or("");
    return key;
}

} // namespace

Json BVStore::paymentDictionaryWithStatus(int status, int method)
{
    if (status == 1) return Json{{"status", "debt"}, {"method", nullptr}};
    return Json{{"status", "paid"}, {"method", method == 1 ? "cash" : "ck"}};
}

Json BVStore::storedPaymentOfInvoice(const Json& invoice)
{
    const Json* payment = valueForKey(invoice, "payment");
    return payment != nullptr && payment->is_object() ? *payment : Json();
}

Json BVStore::effectivePaymentOfInvoice(const Json& invoice)
{
    return effectivePayment(valueForKey(invoice, "payment"));
}

bool BVStore::isDebtInvoice(const Json& invoice)
{
    return paymentStatusCode(valueForKey(invoice, "payment")) == 1;
}

std::optional<std::string> BVStore::paymentMethodOfInvoice(const Json& invoice)
{
    return stringForKey(effectivePaymentOfInvoice(invoice), "method");
}

Json BVStore::defaultPaymentDictionary()
{
    const int status = bv_payment_initial_status(defaultPaymentPaid() ? 1 : 0);
    const int method = bv_payment_initial_method(defaultPaymentMethod() == 0 ? 1 : 0);
    return paymentDictionaryWithStatus(status, method);
}

Json BVStore::effectivePaymentOfMuncuaRow(const Json& row)
{
    return effectivePayment(valueForKey(row, "payment"));
}

bool BVStore::muncuaRowIsDebt(const Json& row)
{
    return paymentStatusCode(valueForKey(row, "payment")) == 1;
}

Json BVStore::unpaidHousesOfInvoice(const Json& invoice)
{
    Json houses = Json::array();
    const Json& rows = muncuaRowsOf(invoice);
    std::int64_t index = 0;
    for (const Json& row : rows) {
        if (row.is_object() && muncuaRowIsDebt(row)) {
            houses.push_back(Json{{"rowIndex", index},
                                  {"name", houseNameOfRow(row)},
                                  {"amount", bvFiniteOrZero(num(row, "amount"))}});
        }
        ++index;
    }
    return houses;
}

Json BVStore::houseDebtLinesOfInvoice(const Json& invoice)
{
    if (!invoice.is_object() || isDebtInvoice(invoice)) return Json::array();
    Json lines = unpaidHousesOfInvoice(invoice);
    if (lines.empty()) return lines;
    const double ts = num(invoice, "ts");
    const std::string invoiceId = idOf(invoice);
    const std::string invoiceNumber = invoiceNumberForDate(ts);
    for (Json& line : lines) {
        line["invoiceId"] = invoiceId;
        line["invoiceNumber"] = invoiceNumber;
        line["ts"] = ts;
    }
    return lines;
}

double BVStore::debtOfInvoice(const Json& invoice)
{
    const Json& rows = muncuaRowsOf(invoice);
    std::vector<double> amounts;
    std::vector<int> statuses;
    amounts.reserve(rows.size());
    statuses.reserve(rows.size());
    for (const Json& row : rows) {
        const bool isRow = row.is_object();
        amounts.push_back(isRow ? bvFiniteOrZero(num(row, "amount")) : 0.0);
        statuses.push_back(isRow && muncuaRowIsDebt(row) ? 1 : 0);
    }
    const int status = isDebtInvoice(invoice) ? 1 : 0;
    return bvFiniteOrZero(bv_invoice_debt(status, amounts.data(), statuses.data(),
                                          static_cast<int>(amounts.size()), num(invoice, "total")));
}

Json BVStore::excludedSectionLinesOfInvoices(const Json& invoices)
{
    Json lines = Json::array();
    if (!invoices.is_array()) return lines;
    for (const Json& invoice : invoices)
        appendExcludedSectionLinesOfInvoice(invoice, lines);
    return lines;
}

void BVStore::forEachExcludedSectionOfInvoice(
    const Json& invoice, const std::function<void(const std::string& sectionKey, double amount)>& visit)
{
    // Without an "includeInTotal" object every section counts and there is nothing to list.
    const Json* flags = valueForKey(invoice, "includeInTotal");
    if (flags == nullptr || !flags->is_object()) return;
    // Most invoices keep every section in: one walk over the flags they hold tells, without
    // looking each section up by name.
    const auto& held = flags->get_ref<const Json::object_t&>();
    if (std::all_of(held.begin(), held.end(), [](const auto& flag) { return truthValue(flag.second, true); })) return;
    const Json* subtotals = valueForKey(invoice, "subtotals");
    if (subtotals != nullptr && !subtotals->is_object()) subtotals = nullptr;

    static const std::vector<std::string> keys = sectionKeys(); // made once, not per invoice
    for (const auto& sectionKey : keys) {
        if (truthForKey(*flags, sectionKey, true)) continue;
        const double amount = subtotals ? bvFiniteOrZero(num(*subtotals, sectionKey)) : 0.0;
        if (!(std::fabs(amount) >= 0.5)) continue;
        visit(sectionKey, amount);
    }
}

void BVStore::appendExcludedSectionLinesOfInvoice(const Json& invoice, Json& lines)
{
    // Most invoices count every section; their number and house name are made only when needed.
    Json first;
    forEachExcludedSectionOfInvoice(invoice, [&](const std::string& sectionKey, double amount) {
        if (first.is_null()) {
            const double ts = num(invoice, "ts");
            const Json& rows = muncuaRowsOf(invoice);
            first = Json::object();
            first["invoiceId"] = idOf(invoice);
            first["ts"] = ts;
            first["invoiceNumber"] = invoiceNumberForDate(ts);
            first["houseName"] = rows.empty() ? std::string() : houseNameOfRow(rows.front());
        }
        Json line = first;
        line["sectionKey"] = sectionKey;
        line["sectionTitle"] = titleForSection(sectionKey);
        line["amount"] = amount;
        lines.push_back(std::move(line));
    });
}

double BVStore::excludedSectionsTotalOfInvoices(const Json& invoices)
{
    double total = 0;
    for (const Json& line : excludedSectionLinesOfInvoices(invoices))
        total += num(line, "amount");
    return bvFiniteOrZero(total);
}

Json BVStore::dedupedExcludedLinesFromInvoiceLines(Json invoiceLines, Json recordLines)
{
    // The lines are moved over, not copied: a report of all data hands in thousands.
    Json merged = Json::array();
    std::unordered_set<std::string> invoiceKeys;
    if (invoiceLines.is_array()) {
        for (Json& line : invoiceLines) {
            if (!line.is_object()) continue;
            if (auto key = excludedLineKey(line)) invoiceKeys.insert(std::move(*key));
            merged.push_back(std::move(line));
        }
    }
    if (recordLines.is_array()) {
        for (Json& line : recordLines) {
            if (!line.is_object()) continue;
            auto key = excludedLineKey(line);
            if (key && invoiceKeys.count(*key) != 0) continue;
            merged.push_back(std::move(line));
        }
    }
    return merged;
}
