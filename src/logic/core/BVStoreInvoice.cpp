// Invoice computation: prices every cost row, totals the sections, applies the rounding setting
// and works out the trip's sale revenue and profit.

#include "BVStore.h"
#include "BVStoreNumbers.h"
#include "bv_core.h"

#include <cmath>
#include <cstdint>

namespace {

// Kilograms of a WeightCode text; nullopt when the value is missing, not a text or not a valid
// code. A text with an embedded NUL is not a code, whatever precedes the NUL.
std::optional<std::int64_t> weightCodeKg(const Json& obj, std::string_view key)
{
    const Json* value = valueForKey(obj, key);
    if (value == nullptr || !value->is_string()) return std::nullopt;
    const std::string& code = value->get_ref<const std::string&>();
    if (code.find('\0') != std::string::npos) return std::nullopt;
    std::int64_t kg = 0;
    if (bv_parse_weight_code(code.c_str(), &kg, nullptr, nullptr) == 0) return std::nullopt;
    return kg;
}

struct InvoiceSums {
    double counted = 0, excluded = 0, tons = 0, bags = 0, jumboBags = 0;
};

// Prices one loading-house row; returns its amount.
double priceMuncuaRow(Json& row, InvoiceSums& sums)
{
    const double price = bvMoneyOrZero(BVStore::resolvedPriceForRow(row, "priceT", "price"));
    row["price"] = price;
    if (BVStore::num(row, "bagType") == 0) {
        const std::int64_t kg = weightCodeKg(row, "weightCode").value_or(0);
        const double tons = static_cast<double>(kg) / 1000.0;
        row["weightKg"] = kg;
        row["tons"] = tons;
        sums.tons += tons;
        sums.jumboBags += BVStore::num(row, "jumboBags");
        return tons * price;
    }
    const double bags = BVStore::num(row, "bags");
    sums.bags += bags;
    return bags * price;
}

// Prices one loading-labour row, by tonnes of "qtyCode" or by the bags typed; returns its amount.
double priceCongBocRow(Json& row)
{
    double qty = 0;
    if (BVStore::num(row, "basis") == 0) {
        qty = static_cast<double>(weightCodeKg(row, "qtyCode").value_or(0)) / 1000.0;
    } else {
        qty = BVStore::num(row, "qty");
    }
    const double rateT = BVStore::num(row, "rateT");
    double rate = 0;
    if (hasKey(row, "priceUnit")) {
        rate = BVStore::priceInDong(bvPriceUnitIndex(BVStore::num(row, "priceUnit")), rateT,
                                    BVStore::num(row, "rateScale") == 2);
    } else if (hasKey(row, "rate")) {
        rate = BVStore::num(row, "rate");
    } else {
        rate = rateT * 1000.0;
    }
    rate = bvMoneyOrZero(rate);
    row["qty"] = qty;
    row["rate"] = rate;
    return qty * rate;
}

double priceSimpleRow(Json& row)
{
    const double qty = BVStore::num(row, "qty");
    const double price = bvMoneyOrZero(BVStore::resolvedPriceForRow(row, "priceT", "price"));
    row["price"] = price;
    return qty * price;
}

// The counted sum rounded to whole thousands, halves away from zero. The sum is first rounded to
// cents so that floating-point noise (244,499.99999999997 for 1.63 t × 150,000) cannot pull a
// half thousand down.
double roundedToThousands(double counted, double& centsOut)
{
    const double scaled = counted * 100.0;
    centsOut = std::isfinite(scaled) ? std::round(scaled) / 100.0 : counted;
    return bvMoneyOrZero(std::round(centsOut / 1000.0) * 1000.0);
}

void computeSale(Json& invoice, const InvoiceSums& sums, double total)
{
    const double salePriceT = BVStore::num(invoice, "salePriceT");
    if (!BVStore::saleEnabledForInvoice(invoice) || !(salePriceT > 0) || !hasKey(invoice, "saleBasis")) {
        invoice["salePrice"] = 0;
        invoice["revenue"] = 0;
        invoice["profit"] = 0;
        return;
    }
    double price = 0;
    if (hasKey(invoice, "salePriceUnit")) {
        price = BVStore::priceInDong(bvPriceUnitIndex(BVStore::num(invoice, "salePriceUnit")), salePriceT,
                                     false, true);
    } else if (hasKey(invoice, "salePrice")) {
        price = BVStore::num(invoice, "salePrice");
    } else {
        price = salePriceT * 1000.0;
    }
    price = bvMoneyOrZero(price);

    double qty = 0;
    if (BVStore::num(invoice, "saleBasis") == 0) {
        qty = sums.tons;
        const Json* code = valueForKey(invoice, "saleQtyCode");
        if (code != nullptr && code->is_string() && !code->get_ref<const std::string&>().empty()) {
            if (auto kg = weightCodeKg(invoice, "saleQtyCode")) qty = static_cast<double>(*kg) / 1000.0;
        }
        qty = bvFiniteOrZero(qty);
        invoice["saleQtyTons"] = qty;
    } else {
        qty = hasKey(invoice, "saleQtyBags") ? BVStore::num(invoice, "saleQtyBags") : sums.bags;
        qty = bvFiniteOrZero(qty);
    }
    const double revenue = bvMoneyOrZero(bv_sale_revenue(1, qty, price));
    invoice["salePrice"] = price;
    invoice["revenue"] = revenue;
    invoice["profit"] = bvMoneyOrZero(bv_profit(revenue, total));
}

} // namespace

double BVStore::num(const Json& obj, std::string_view key)
{
    return numberForKey(obj, key);
}

double BVStore::resolvedPriceForRow(const Json& row, std::string_view typedKey, std::string_view resolvedKey)
{
    const double typed = numberForKey(row, typedKey);
    if (hasKey(row, "priceUnit")) return priceInDong(bvPriceUnitIndex(numberForKey(row, "priceUnit")), typed);
    if (hasKey(row, resolvedKey)) return numberForKey(row, resolvedKey);
    return typed * 1000.0;
}

double BVStore::priceInDong(int unit, double typed, bool shifted, bool onlyAboveZero)
{
    if (onlyAboveZero) typed = bvPositiveOrZero(typed);
    return bvMoneyOrZero(shifted ? bv_price_to_dong_shifted(unit, typed) : bv_price_to_dong(unit, typed));
}

bool BVStore::invoice(const Json& invoice, std::string_view includesInTotal)
{
    const Json* flags = valueForKey(invoice, "includeInTotal");
    if (flags == nullptr || !flags->is_object()) return true;
    return truthForKey(*flags, includesInTotal, true);
}

bool BVStore::saleEnabledForInvoice(const Json& invoice)
{
    return truthForKey(invoice, "saleEnabled", true);
}

void BVStore::recomputeInvoice(Json& invoice)
{
    if (!invoice.is_object()) return;

    // The rows are moved, not copied: the sections object is rebuilt from scratch below, and the
    // caller's invoice is the one being changed.
    Json given = Json::object();
    if (auto it = invoice.find("sections"); it != invoice.end() && it->is_object()) given = std::move(*it);

    Json sections = Json::object();
    Json subtotals = Json::object();
    InvoiceSums sums;
    for (const auto& key : sectionKeys()) {
        const std::string& sectionKey = key;
        Json rows = Json::array();
        double subtotal = 0;
        if (auto it = given.find(sectionKey); it != given.end() && it->is_array()) {
            for (Json& element : *it) {
                if (!element.is_object()) continue;
                Json row = std::move(element);
                double amount = 0;
                if (sectionKey == "muncua") {
                    amount = priceMuncuaRow(row, sums);
                } else if (sectionKey == "congboc") {
                    amount = priceCongBocRow(row);
                } else {
                    amount = priceSimpleRow(row);
                }
                amount = bvMoneyOrZero(amount);
                row["amount"] = amount;
                subtotal += amount;
                rows.push_back(std::move(row));
            }
        }
        subtotal = bvMoneyOrZero(subtotal);
        if (BVStore::invoice(invoice, sectionKey)) {
            sums.counted += subtotal;
        } else {
            sums.excluded += subtotal;
        }
        sections[sectionKey] = std::move(rows);
        subtotals[sectionKey] = subtotal;
    }
    sums.counted = bvMoneyOrZero(sums.counted);
    sums.tons = bvFiniteOrZero(sums.tons);
    sums.bags = bvFiniteOrZero(sums.bags);

    invoice["sections"] = std::move(sections);
    invoice["subtotals"] = std::move(subtotals);
    invoice["excludedTotal"] = bvMoneyOrZero(sums.excluded);
    invoice["totalTons"] = sums.tons;
    invoice["totalBags"] = sums.bags;
    invoice["totalJumboBags"] = bvFiniteOrZero(sums.jumboBags);

    double total = sums.counted;
    bool rounded = false;
    if (roundTotal()) {
        double cents = 0;
        total = roundedToThousands(sums.counted, cents);
        rounded = total != cents;
    }
    invoice["total"] = total;
    invoice["rounded"] = rounded;

    computeSale(invoice, sums, total);
}
