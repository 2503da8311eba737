#pragma once
// Records are JSON values kept exactly as stored. These reads are tolerant and never throw:
// a value of the wrong type counts as missing.

#include "JsonObject.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Objects keep their members sorted by key in one vector (see JsonObject.h).
using Json = nlohmann::basic_json<JsonSortedObject>;

// The deepest nesting of arrays and objects a parse accepts: far beyond any record, and shallow
// enough that copying, encoding and comparing the value (recursive in the JSON library) stay safe.
inline constexpr std::size_t kJsonMaxDepth = 512;

// What a parse saw beyond the value itself, and the bound it was given.
struct JsonParseNotes {
    // Given: the most memory the value may take once built, in bytes as the allocator hands them
    // out, reckoned from the document before anything is built; 0 for no bound.
    std::size_t treeLimit = 0;
    // A key of the top-level object appeared more than once; the value keeps only the last one.
    bool repeatedTopLevelKey = false;
    // The value would have taken more than treeLimit: refused without being built.
    bool tooLarge = false;
};

// The bound of the parse of a document from outside (an answer, a download): a realistic document
// takes three to four times its size once parsed, one of nothing but empty objects over fifteen;
// a small one is never refused for its shape.
std::size_t jsonAnswerTreeLimit(std::size_t answerBytes);

// Parses bytes; nullopt for anything that is not JSON, whose top level is neither object nor
// array, that nests deeper than kJsonMaxDepth, or whose value would pass notes->treeLimit. Every
// parse of bytes from outside goes through here. notes, when given, is filled in (tooLarge also
// on failure).
std::optional<Json> parseJson(std::string_view bytes, JsonParseNotes* notes = nullptr);
// What parseJsonConsuming appends to its bytes while it reads them: bytes with this much spare
// room past their end are read without being moved.
inline constexpr std::size_t kJsonParsePadding = 64;
// parseJson that lets bytes go: a large answer is read without a second copy and freed as soon
// as the reader no longer needs it, before the value is built. On success bytes are left empty;
// otherwise as they were, except for a document that reads whole but nests too deep (empty).
std::optional<Json> parseJsonConsuming(std::string& bytes, JsonParseNotes* notes = nullptr);
// Compact encoding; invalid UTF-8 in texts is replaced (U+FFFD) rather than throwing.
std::string dumpJson(const Json& value);
// The same, telling whether every text (keys too) was valid UTF-8 and so was written as it is.
std::string dumpJson(const Json& value, bool& textsValid);

// dumpJson(value, textsValid)'s bytes handed to sink piece by piece instead of returned whole,
// for a large document written to a file. False as soon as sink answers false (or memory ran out).
bool writeJson(const Json& value, const std::function<bool(std::string_view)>& sink, bool& textsValid);

// True when obj is an object holding key (even with a null value). Never inserts.
bool hasKey(const Json& obj, std::string_view key);
// The value under key, or nullptr when obj is not an object or lacks key.
const Json* valueForKey(const Json& obj, std::string_view key);

// The tolerant number: a number or boolean gives its value, a text its leading decimal
// (C locale, leading blanks skipped, "12.5kg" -> 12.5), anything else 0. Never NaN or infinite.
double numberValue(const Json& value);
double numberForKey(const Json& obj, std::string_view key);
// The integer read: a number truncated toward zero, a boolean 0 or 1, a text its leading integer
// ("12.9" -> 12), anything else 0. Beyond the range of long long it sticks at the limit.
long long integerValue(const Json& value);

// The truth rule: a number or boolean is true when non-zero; a text is true when, after leading
// blanks, an optional sign and leading zeros, it begins with Y, y, T, t or a digit 1 to 9.
// Any other kind (null, array, object) gives fallback.
bool truthValue(const Json& value, bool fallback = false);
// As truthValue of the value under key; fallback when obj is not an object or lacks key.
bool truthForKey(const Json& obj, std::string_view key, bool fallback);

// A text under key, or nullopt when missing or not a text.
std::optional<std::string> stringForKey(const Json& obj, std::string_view key);
// An array under key, or an empty array when missing or not an array.
Json arrayForKey(const Json& obj, std::string_view key);
// An object under key, or an empty object when missing or not an object.
Json objectForKey(const Json& obj, std::string_view key);
