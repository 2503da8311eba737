#pragma once
// Small stored records for the revenue tests (local time Asia/Ho_Chi_Minh): invoices with
// sections kept out of their totals, receipts with ticked and unticked cost lines, and an index
// over them that stands in for the store.

#include "BVRevenueIndex.h"
#include "Dates.h"
#include "Json.h"

#include <memory>
#include <string>
#include <vector>

namespace revenue_fixture {

// An invoice of one loading house; each (sectionKey, amount) of excluded is kept out of its total.
inline Json invoice(const std::string& id, double ts,
                    std::vector<std::pair<std::string, double>> excluded = {},
                    const std::string& house = "Nhà A")
{
    Json inv{{"id", id},
             {"ts", ts},
             {"sections", {{"muncua", Json::array({Json{{"name", house}, {"bagType", 0}}})}}}};
    if (!excluded.empty()) {
        inv["includeInTotal"] = Json::object();
        inv["subtotals"] = Json::object();
        for (const auto& [key, amount] : excluded) {
            inv["includeInTotal"][key] = false;
            inv["subtotals"][key] = amount;
        }
    }
    return inv;
}

inline Json chiLine(const std::string& title, double amount, Json included = nullptr)
{
    Json line{{"sectionTitle", title}, {"amount", amount}};
    if (!included.is_null()) line["included"] = std::move(included);
    return line;
}

// A computed receipt: revenue = tons × price, profit = revenue − chi.
inline Json receipt(const std::string& id, double ts, double tons, double price, double chi,
                    Json link = nullptr, Json chiLines = Json::array())
{
    return Json{{"id", id},
                {"ts", ts},
                {"tonsSold", tons},
                {"salePrice", price},
                {"revenue", tons * price},
                {"chi", chi},
                {"profit", tons * price - chi},
                {"linkedInvoiceId", std::move(link)},
                {"chiLines", std::move(chiLines)},
                {"houseName", "Nhà Bán"},
                {"note", ""}};
}

inline double at(int year, int month, int day, int hour = 0, int minute = 0)
{
    return makeLocalDate(year, month, day, hour, minute);
}

// An index that owns its lists, as the store's does.
struct Records {
    Records(Json invoices, Json revenues)
        : invoices(std::make_unique<Json>(std::move(invoices))),
          revenues(std::make_unique<Json>(std::move(revenues))),
          index(std::make_unique<BVRevenueIndex>(*this->invoices, *this->revenues))
    {
    }
    std::unique_ptr<Json> invoices;
    std::unique_ptr<Json> revenues;
    std::unique_ptr<BVRevenueIndex> index;
};

inline std::vector<std::string> column(const Json& rows, const char* key)
{
    std::vector<std::string> out;
    for (const Json& row : rows)
        out.push_back(row.at(key).is_string() ? row.at(key).get<std::string>() : row.at(key).dump());
    return out;
}

} // namespace revenue_fixture
