#pragma once
// What the tare history screen shows and stores: each entry's row, the editor's fields, its live
// message, and the checks and record a save makes from the typed fields. No screen here: the
// screen only renders these and hands the record to the store.

#include "Json.h"

#include <optional>
#include <string>
#include <string_view>

inline constexpr char BVBiMissingIdMessage[] = "Mục Bì này thiếu mã nhận diện nên không sửa hay xoá được.";

// A weighing's code: the text under key ("grossCode" or "tareCode"), or "" when missing or not text.
std::string BVBiCodeOf(const Json& record, std::string_view key);
// A weighing is present when its code holds at least one character.
bool BVBiHasGross(const Json& record);
bool BVBiHasTare(const Json& record);
// The entry's "biId" when it is a non-empty text.
std::optional<std::string> BVBiIdOf(const Json& record);

// The stored history (oldest first) as the screen lists it, newest first.
Json BVBiRecordsNewestFirst(const Json& history);

// The texts of one row. With both weighings the net line shows; otherwise the pending mark.
struct BVBiRow {
    std::string title;
    std::string badge; // empty: hidden
    std::string detail;
    std::optional<std::string> net;
    std::string pending; // when net is absent
};
BVBiRow BVBiRowOf(const Json& record);

// The four editor fields, as typed or as the editor opens with them.
struct BVBiFields {
    std::string house;
    std::string date;
    std::string gross;
    std::string tare;
};
// record null: a new entry (house preset, or empty). referenceTs: the entry's "ts" when editing,
// the moment the editor opens for a new entry.
BVBiFields BVBiEditorOpening(const Json& record, const std::string& presetHouse, double referenceTs);

// The editor's message for the typed gross and tare codes.
std::string BVBiLiveMessage(std::string_view gross, std::string_view tare);

// The entry a save stores, or the message that stops it (nothing is stored then).
struct BVBiSave {
    Json record;
    std::string error;
    bool ok() const { return error.empty(); }
};
// Checks the typed fields in order (date, gross code, tare code, the pair, the entry's id) and builds
// the record: a copy of the edited one (every key it does not set kept), or for a new entry one with
// newId and "standalone". The day typed takes the reference time's hour, minute and second; the
// editor's own pre-filled date always reads as the reference's day.
BVBiSave BVBiEditorSave(const Json& record, const BVBiFields& typed, double referenceTs, const std::string& newId);

// The delete question, with " (house)" when the entry has a house name.
std::string BVBiDeleteMessage(const Json& record);
