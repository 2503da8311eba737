/*
 * Turns weighing records into list rows, fills the editor from a record, comments on the codes
 * while they are typed, and checks and builds the record to save. A record holds gross and tare as
 * typed codes with tons derived from them; an empty or missing code means that this weight is
 * still awaited. Rows and live messages compute the net weight from the codes through the same
 * helper as saving does. The functions work on the values passed in and return new ones, so
 * storing a result is left to the caller.
 */
#include "BVBiHistory.h"

#include "BVText.h"
#include "Dates.h"
#include "Text.h"
#include "bv_core.h"

#include <cstdint>

namespace {

constexpr char kDatePattern[] = "dd/MM/yyyy";

// A missing value and an empty text come out the same, so callers need just one emptiness test.
std::string nonEmptyText(const Json& record, std::string_view key)
{
    return stringForKey(record, key).value_or("");
}

// A typed code's kilograms, or nullopt when the parser refuses it.
std::optional<int64_t> kilograms(const std::string& code)
{
    int64_t kg = 0;
    if (!bv_parse_weight_code(code.c_str(), &kg, nullptr, nullptr)) return std::nullopt;
    return kg;
}

std::optional<int64_t> netKilograms(const std::string& gross, const std::string& tare)
{
    int64_t net = 0;
    if (!bv_bi_net_kg(gross.c_str(), tare.c_str(), &net)) return std::nullopt;
    return net;
}

} // namespace

std::string BVBiCodeOf(const Json& record, std::string_view key)
{
    return nonEmptyText(record, key);
}

bool BVBiHasGross(const Json& record)
{
    return !BVBiCodeOf(record, "grossCode").empty();
}

bool BVBiHasTare(const Json& record)
{
    return !BVBiCodeOf(record, "tareCode").empty();
}

std::optional<std::string> BVBiIdOf(const Json& record)
{
    auto id = stringForKey(record, "biId");
    if (!id || id->empty()) return std::nullopt;
    return id;
}

// Reverses the stored order and does not look at "ts", so it relies on new records being appended
// at the end. A record whose date is edited keeps its place.
Json BVBiRecordsNewestFirst(const Json& history)
{
    Json newest = Json::array();
    if (!history.is_array()) return newest;
    for (auto it = history.rbegin(); it != history.rend(); ++it)
        if (it->is_object()) newest.push_back(*it);
    return newest;
}

BVBiRow BVBiRowOf(const Json& record)
{
    BVBiRow row;
    const std::string house = nonEmptyText(record, "houseName");
    row.title = formatDate(numberForKey(record, "ts"), "HH:mm dd/MM/yyyy") + " — " +
                (house.empty() ? "Không ghi tên nhà" : house);

    const std::string invoiceNumber = nonEmptyText(record, "invoiceNumber");
    // An invoice number takes precedence over the standalone mark; a record with neither has no
    // badge.
    if (!invoiceNumber.empty()) row.badge = " " + invoiceNumber + " ";
    else if (truthForKey(record, "standalone", false))
        row.badge = " Bì riêng ";

    const std::string gross = BVBiCodeOf(record, "grossCode");
    const std::string tare = BVBiCodeOf(record, "tareCode");
    if (!gross.empty()) row.detail = "Tổng: " + BVQtyStr(numberForKey(record, "grossTons")) + " tấn (" + gross + ")";
    if (!tare.empty()) {
        if (!row.detail.empty()) row.detail += " • ";
        row.detail += "Bì: " + BVQtyStr(numberForKey(record, "tareTons")) + " tấn (" + tare + ")";
    }

    if (!gross.empty() && !tare.empty()) {
        std::string net = "?";
        // The codes come first, the stored "netTons" serves when they give no result, and "?"
        // remains when that is missing too. A net of 6425 kg is shown from 6.425 tons.
        if (const auto kg = netKilograms(gross, tare)) net = BVQtyStr(static_cast<double>(*kg) / 1000.0);
        else if (hasKey(record, "netTons")) net = BVQtyStr(numberForKey(record, "netTons"));
        std::string line = "Thực: " + net + " tấn";
        const double price = numberForKey(record, "priceT");
        // The price appears only beside a net weight and only when above zero. Without a stored
        // unit, unit 0 is used.
        if (price > 0) {
            const Json* unit = valueForKey(record, "priceUnit");
            line += " • Giá " + BVQtyStr(price) + " " + BVPriceUnitName(unit ? integerValue(*unit) : 0) + "/tấn";
        }
        row.net = line;
    } else {
        // At least one code is missing here. With both missing, the row says that it waits for the
        // gross weight.
        row.pending = gross.empty() ? " Chờ lượng tổng " : " Chờ bì ";
    }
    return row;
}

// A record that is not an object means a new entry: the preset house is used and both codes stay
// empty. When editing, the preset is ignored, and the date still comes from referenceTs, not from
// the record's own "ts".
BVBiFields BVBiEditorOpening(const Json& record, const std::string& presetHouse, double referenceTs)
{
    BVBiFields fields;
    fields.date = formatDate(referenceTs, kDatePattern);
    if (!record.is_object()) {
        fields.house = presetHouse;
        return fields;
    }
    fields.house = nonEmptyText(record, "houseName");
    fields.gross = BVBiCodeOf(record, "grossCode");
    fields.tare = BVBiCodeOf(record, "tareCode");
    return fields;
}

// The codes are parsed only when both are present. A single code gets the waiting message whatever
// its text; its own check happens in BVBiEditorSave.
std::string BVBiLiveMessage(std::string_view grossText, std::string_view tareText)
{
    const std::string gross = trimUnicode(grossText);
    const std::string tare = trimUnicode(tareText);
    if (!gross.empty() && !tare.empty()) {
        if (const auto kg = netKilograms(gross, tare))
            return "Khối lượng thực: " + BVQtyStr(static_cast<double>(*kg) / 1000.0) + " tấn";
        return "Bì phải nhỏ hơn lượng tổng (và cả hai mã đều phải hợp lệ).";
    }
    if (!gross.empty()) return "Chưa đủ số liệu — chờ bì (chưa tính được lượng thực).";
    if (!tare.empty()) return "Chưa đủ số liệu — chờ lượng tổng (chưa tính được lượng thực).";
    return "Cần nhập ít nhất lượng tổng hoặc bì.";
}

// The checks run in the order date, gross code, tare code, the two together, then the id, and the
// first failure sets the message. result.record is set only after all have passed, and the record
// passed in is not changed.
BVBiSave BVBiEditorSave(const Json& record, const BVBiFields& typed, double referenceTs, const std::string& newId)
{
    BVBiSave result;
    const std::string house = trimUnicode(typed.house);
    const std::string dateText = trimUnicode(typed.date);
    const std::string gross = trimUnicode(typed.gross);
    const std::string tare = trimUnicode(typed.tare);

    // The pre-filled date is the reference's own day, whatever its year looks like.
    std::optional<DateParts> day;
    if (dateText == formatDate(referenceTs, kDatePattern)) day = localParts(referenceTs);
    else day = parseDayMonthYear(dateText);
    if (!day) {
        result.error = "Ngày không hợp lệ. Nhập theo dạng dd/MM/yyyy (vd: 30/10/2026).";
        return result;
    }
    // An empty field becomes 0 kg, so that nullopt is left to mean a code the parser refused.
    const std::optional<int64_t> grossKg = gross.empty() ? std::optional<int64_t>(0) : kilograms(gross);
    if (!grossKg) {
        result.error = "Mã lượng tổng không hợp lệ. Nhập mã cân như 6545 (= 6 tấn 545 kg).";
        return result;
    }
    const std::optional<int64_t> tareKg = tare.empty() ? std::optional<int64_t>(0) : kilograms(tare);
    if (!tareKg) {
        result.error = "Mã bì không hợp lệ. Nhập mã cân như 120 (= 120 kg).";
        return result;
    }
    // Presence is passed apart from the kilograms, because 0 also stands for an empty field. One
    // weight alone can thus be told from a pair.
    if (!bv_bi_standalone_valid(!gross.empty(), !tare.empty(), *grossKg, *tareKg)) {
        result.error = gross.empty() && tare.empty()
                           ? "Cần nhập ít nhất lượng tổng hoặc bì — không lưu được mục trống."
                           : "Bì phải nhỏ hơn lượng tổng. Kiểm tra lại hai mã cân rồi lưu lại.";
        return result;
    }
    const bool editing = record.is_object();
    // An existing record without a usable id is refused instead of being given newId, which is
    // meant for new entries.
    if (editing && !BVBiIdOf(record)) {
        result.error = BVBiMissingIdMessage;
        return result;
    }

    const DateParts at = localParts(referenceTs);
    // Editing starts from a copy, so keys that the editor does not show, such as the invoice
    // number and price, survive. Only a new entry gets the standalone mark.
    Json entry = editing ? record : Json{{"biId", newId}, {"standalone", true}};
    // The day comes from the field and the time of day from the reference. With a reference of 3
    // May at 14:25:10 and a typed 01/05/2026, the result is 1 May 2026 at 14:25:10.
    entry["ts"] = makeLocalDate(day->year, day->month, day->day, at.hour, at.minute, at.second);
    entry["houseName"] = house;
    if (!gross.empty()) {
        entry["grossCode"] = gross;
        // The code is kept as typed and the tons are derived from it: "6545" is 6545 kg, stored as
        // 6.545.
        entry["grossTons"] = static_cast<double>(*grossKg) / 1000.0;
    } else {
        // Code and tons are removed together, or a cleared field would leave the old weight in the
        // copied record.
        entry.erase("grossCode");
        entry.erase("grossTons");
    }
    if (!tare.empty()) {
        entry["tareCode"] = tare;
        entry["tareTons"] = static_cast<double>(*tareKg) / 1000.0;
    } else {
        entry.erase("tareCode");
        entry.erase("tareTons");
    }
    const auto net = gross.empty() || tare.empty() ? std::nullopt : netKilograms(gross, tare);
    // Rewritten or removed on each save, because BVBiRowOf falls back on "netTons" and would
    // otherwise show a net weight from earlier codes.
    if (net) entry["netTons"] = static_cast<double>(*net) / 1000.0;
    else entry.erase("netTons");
    result.record = std::move(entry);
    return result;
}

// The house is named in brackets only when there is one, so a record without it leaves no empty
// pair.
std::string BVBiDeleteMessage(const Json& record)
{
    const std::string house = nonEmptyText(record, "houseName");
    return "Xoá mục Bì" + (house.empty() ? std::string() : " (" + house + ")") +
           " khỏi lịch sử? Hoá đơn đã lưu không bị ảnh hưởng.";
}
