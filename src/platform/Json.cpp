#include "Json.h"

#include "JsonEncode.h"

#include <simdjson.h>

#include <charconv>
#include <cstdint>
#include <functional>
#include <cmath>
#include <limits>
#include <set>

namespace {
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view skipBlanks(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    return text.substr(i);
}

// The leading decimal of a text, read the same in every locale.
double leadingDecimal(std::string_view text)
{
    text = skipBlanks(text);
    // from_chars takes no plus sign; a second sign after it is not a number.
    if (!text.empty() && text[0] == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text[0] == '-' || text[0] == '+')) return 0;
    }
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (ec != std::errc() || !std::isfinite(value)) return 0;
    return value;
}

// A text's leading integer; beyond the range it sticks at the limit.
long long leadingInteger(std::string_view text)
{
    text = skipBlanks(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    if (digits == 0) return 0;
    std::string number = (negative ? "-" : "") + std::string(text.substr(0, digits));
    long long value = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec == std::errc::result_out_of_range)
        return negative ? std::numeric_limits<long long>::min() : std::numeric_limits<long long>::max();
    return value;
}

long long truncated(double d)
{
    if (std::isnan(d)) return 0;
    if (d >= 9.2233720368547758e18) return std::numeric_limits<long long>::max();
    if (d <= -9.2233720368547758e18) return std::numeric_limits<long long>::min();
    return static_cast<long long>(d);
}

bool leadingTruth(std::string_view text)
{
    text = skipBlanks(text);
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
    while (!text.empty() && text[0] == '0') text.remove_prefix(1);
    if (text.empty()) return false;
    char c = text[0];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}
} // namespace

namespace {
// What the built value takes, as glibc's allocator hands memory out: 8 bytes of its own to a
// block, in steps of 16, 32 at least. An estimate, made before anything is built.
std::size_t heapBytes(std::size_t n)
{
    return n == 0 ? 0 : std::max<std::size_t>(32, (n + 8 + 15) & ~std::size_t{15});
}
// A text's own block: none while it fits in the string itself.
std::size_t textBytes(std::size_t length)
{
    return length < 16 ? 0 : heapBytes(length + 1);
}
std::size_t stringValueBytes(std::size_t length)
{
    return heapBytes(sizeof(Json::string_t)) + textBytes(length);
}
std::size_t arrayBytes(std::size_t items)
{
    return heapBytes(sizeof(Json::array_t)) + heapBytes(items * sizeof(Json));
}
std::size_t objectBytes(std::size_t members)
{
    return heapBytes(sizeof(Json::object_t)) + heapBytes(members * sizeof(Json::object_t::value_type));
}

// Adds what a value and everything in it will take once built (not the slot it sits in) to
// total; false as soon as total passes limit.
bool addTreeBytes(simdjson::dom::element from, std::size_t& total, std::size_t limit)
{
    using Kind = simdjson::dom::element_type;
    switch (from.type()) {
    case Kind::ARRAY: {
        const simdjson::dom::array items = from.get_array().value_unsafe();
        total += arrayBytes(items.size());
        if (total > limit) return false;
        for (simdjson::dom::element item : items)
            if (!addTreeBytes(item, total, limit)) return false;
        return true;
    }
    case Kind::OBJECT: {
        const simdjson::dom::object members = from.get_object().value_unsafe();
        total += objectBytes(members.size());
        if (total > limit) return false;
        for (simdjson::dom::key_value_pair member : members) {
            total += textBytes(member.key.size());
            if (!addTreeBytes(member.value, total, limit)) return false;
        }
        return true;
    }
    case Kind::STRING:
        total += stringValueBytes(from.get_string_length().value_unsafe());
        return total <= limit;
    default:
        return true;
    }
}

// The JSON library's own tree builder behind a depth count: one pass, and a document nested too
// deep stops the parse at the first level too many instead of building it. Used for what the
// fast reader below refuses, so that the library stays the judge of what is JSON.
class DepthLimitedBuilder {
public:
    using Builder = nlohmann::detail::json_sax_dom_parser<Json>;

    // notes, when given, holds the bound and gets what the parse saw.
    DepthLimitedBuilder(Json& result, JsonParseNotes* notes) : builder_(result, false), notes_(notes) {}

    bool null() { return counted(0) && builder_.null(); }
    bool boolean(bool value) { return counted(0) && builder_.boolean(value); }
    bool number_integer(Json::number_integer_t value) { return counted(0) && builder_.number_integer(value); }
    bool number_unsigned(Json::number_unsigned_t value)
    {
        return counted(0) && builder_.number_unsigned(value);
    }
    bool number_float(Json::number_float_t value, const Json::string_t& text)
    {
        return counted(0) && builder_.number_float(value, text);
    }
    bool string(Json::string_t& value)
    {
        return counted(stringValueBytes(value.size())) && builder_.string(value);
    }
    bool binary(Json::binary_t& value) { return builder_.binary(value); }

    bool start_object(std::size_t elements)
    {
        if (++depth_ > kJsonMaxDepth || !counted(objectBytes(0))) return false;
        inArray_.push_back(false);
        return builder_.start_object(elements);
    }
    bool key(Json::string_t& value)
    {
        if (notes_ && depth_ == 1 && !notes_->repeatedTopLevelKey) {
            notes_->repeatedTopLevelKey = !topLevelKeys_.insert(value).second;
        }
        // The member's slot in its object, and its name's own block.
        if (!add(sizeof(Json::object_t::value_type) + textBytes(value.size()))) return false;
        return builder_.key(value);
    }
    bool end_object()
    {
        --depth_;
        inArray_.pop_back();
        return builder_.end_object();
    }
    bool start_array(std::size_t elements)
    {
        if (++depth_ > kJsonMaxDepth || !counted(arrayBytes(0))) return false;
        inArray_.push_back(true);
        return builder_.start_array(elements);
    }
    bool end_array()
    {
        --depth_;
        inArray_.pop_back();
        return builder_.end_array();
    }
    bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& error)
    {
        return builder_.parse_error(position, token, error);
    }

private:
  // A value of bytes of its own, in an array's slot when it sits in one (an object's member was
  // counted with its name).
  bool counted(std::size_t bytes)
  {
      return add(bytes + (!inArray_.empty() && inArray_.back() ? sizeof(Json) : 0));
  }
  bool add(std::size_t bytes)
  {
      built_ += bytes;
      if (!notes_ || notes_->treeLimit == 0 || built_ <= notes_->treeLimit) return true;
      notes_->tooLarge = true;
      return false;
  }

    Builder builder_;
    JsonParseNotes* notes_;
    std::size_t depth_ = 0;
    std::size_t built_ = 0;
    std::vector<bool> inArray_;
    std::set<std::string, std::less<>> topLevelKeys_;
};

std::optional<Json> parseWithLibrary(std::string_view bytes, JsonParseNotes* notes)
{
    JsonParseNotes seen;
    if (notes) seen.treeLimit = notes->treeLimit;
    Json value;
    DepthLimitedBuilder builder(value, notes ? &seen : nullptr);
    const bool parsed = Json::sax_parse(bytes.begin(), bytes.end(), &builder);
    if (notes && seen.tooLarge) notes->tooLarge = true;
    if (!parsed) return std::nullopt;
    if (notes) *notes = seen;
    return value;
}

// Copies a value the fast reader parsed into out; false when it nests deeper than the limit.
// Numbers take the kinds the JSON library gives them (a non-negative integer is unsigned), so
// both readers hand out the same values.
bool copyParsed(simdjson::dom::element from, Json& out, std::size_t depth, JsonParseNotes* notes)
{
    using Kind = simdjson::dom::element_type;
    switch (from.type()) {
    case Kind::ARRAY: {
        if (depth + 1 > kJsonMaxDepth) return false;
        const simdjson::dom::array items = from.get_array().value_unsafe();
        out = Json::value_t::array;
        auto& array = out.get_ref<Json::array_t&>();
        array.reserve(items.size());
        for (simdjson::dom::element item : items) {
            array.emplace_back();
            if (!copyParsed(item, array.back(), depth + 1, nullptr)) return false;
        }
        return true;
    }
    case Kind::OBJECT: {
        if (depth + 1 > kJsonMaxDepth) return false;
        const simdjson::dom::object members = from.get_object().value_unsafe();
        out = Json::value_t::object;
        auto& object = out.get_ref<Json::object_t&>();
        object.reserve(members.size());
        for (simdjson::dom::key_value_pair member : members) {
            object.appendUnsorted(std::string(member.key), Json());
            if (!copyParsed(member.value, object.back().second, depth + 1, nullptr)) return false;
        }
        const std::size_t written = object.size();
        object.finishAppending();
        if (notes && object.size() != written) notes->repeatedTopLevelKey = true;
        return true;
    }
    case Kind::INT64: {
        const std::int64_t number = from.get_int64().value_unsafe();
        if (number >= 0) out = static_cast<std::uint64_t>(number);
        else out = number;
        return true;
    }
    case Kind::UINT64:
        out = from.get_uint64().value_unsafe();
        return true;
    case Kind::DOUBLE:
        out = from.get_double().value_unsafe();
        return true;
    case Kind::STRING:
        out = std::string(from.get_string().value_unsafe());
        return true;
    case Kind::BOOL:
        out = from.get_bool().value_unsafe();
        return true;
    case Kind::NULL_VALUE:
        out = nullptr;
        return true;
    }
    return false;
}

// The fast reader: several times quicker than the library on a large document. It refuses a
// few things the library accepts (a leading byte order mark, integers beyond 64 bits, numbers
// beyond the range of a double), so a refusal is not the last word: the caller asks the library.
// padded: SIMDJSON_PADDING bytes may be read past the end (else the reader copies the input).
// releaseInput, when given, is called once the reader holds its own copy of every text and the
// input is no longer read: a large input need not sit in memory beside the tree being built.
std::optional<Json> parseFast(std::string_view bytes, bool padded, JsonParseNotes* notes,
                              const std::function<void()>& releaseInput)
{
    JsonParseNotes seen;
    if (notes) seen.treeLimit = notes->treeLimit;
    Json value;
    {
        simdjson::dom::document parsed;
        simdjson::dom::element root;
        {
            // The reader's indexes of the input go with it, before the tree is built.
            simdjson::dom::parser parser;
            if (parser.parse_into_document(parsed, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                                           !padded)
                    .get(root) != simdjson::SUCCESS)
                return std::nullopt;
        }
        if (notes && notes->treeLimit != 0) {
            std::size_t total = sizeof(Json);
            if (!addTreeBytes(root, total, notes->treeLimit)) {
                notes->tooLarge = true;
                return std::nullopt;
            }
        }
        if (releaseInput) {
            if (!root.is_array() && !root.is_object()) return std::nullopt; // refused whole; the input stays
            releaseInput();
        }
        if (!copyParsed(root, value, 0, notes ? &seen : nullptr)) return std::nullopt;
    } // the reader's own buffers go before the caller gets the value
    if (notes) *notes = seen;
    return value;
}

std::optional<Json> objectOrArray(std::optional<Json> value)
{
    if (!value || (!value->is_object() && !value->is_array())) return std::nullopt;
    return value;
}
} // namespace

std::size_t jsonAnswerTreeLimit(std::size_t answerBytes)
{
    constexpr std::size_t kTimesItsSize = 6;
    constexpr std::size_t kFloor = std::size_t(16) * 1024 * 1024;
    return std::max(kFloor, answerBytes * kTimesItsSize);
}

std::optional<Json> parseJson(std::string_view bytes, JsonParseNotes* notes)
{
    // A raw NUL is never JSON, and the parser would stop at one and accept what came before.
    if (bytes.find('\0') != std::string_view::npos) return std::nullopt;
    try {
        std::optional<Json> value = parseFast(bytes, false, notes, nullptr);
        if (!value && !(notes && notes->tooLarge)) value = parseWithLibrary(bytes, notes);
        return objectOrArray(std::move(value));
    } catch (...) {
        // Out of memory on a huge document: it reads as not JSON, like any other bad input.
    }
    return std::nullopt;
}

std::optional<Json> parseJsonConsuming(std::string& bytes, JsonParseNotes* notes)
{
    if (bytes.find('\0') != std::string::npos) return std::nullopt;
    const std::size_t size = bytes.size();
    try {
        static_assert(kJsonParsePadding >= simdjson::SIMDJSON_PADDING);
        bytes.append(kJsonParsePadding, ' '); // the reader's padding, instead of its own copy
        bool released = false;
        std::optional<Json> value = parseFast(std::string_view(bytes.data(), size), true, notes, [&] {
            std::string().swap(bytes);
            released = true;
        });
        if (!released) {
            // Refused before the texts were copied: the library judges the input as parseJson does.
            bytes.resize(size);
            if (!value && !(notes && notes->tooLarge)) value = parseWithLibrary(bytes, notes);
            if (value && value->is_structured()) std::string().swap(bytes);
        }
        return objectOrArray(std::move(value));
    } catch (...) {
        if (bytes.size() > size) bytes.resize(size);
    }
    return std::nullopt;
}

namespace {
std::string libraryDump(const Json& value, Json::error_handler_t handler)
{
    return value.dump(-1, ' ', false, handler);
}
} // namespace

std::string dumpJson(const Json& value)
{
    try {
        std::string out;
        if (appendCompactJson(value, out)) return out;
        return libraryDump(value, Json::error_handler_t::replace);
    } catch (...) {
        return "null";
    }
}

std::string dumpJson(const Json& value, bool& textsValid)
{
    // The encoder finds invalid texts as it writes them, so no walk of its own is needed; what it
    // leaves, the library's strict encoder judges as before.
    textsValid = true;
    try {
        std::string out;
        if (appendCompactJson(value, out)) return out;
        return libraryDump(value, Json::error_handler_t::strict);
    } catch (const Json::type_error&) {
        textsValid = false;
        return dumpJson(value);
    }
}

bool writeJson(const Json& value, const std::function<bool(std::string_view)>& sink, bool& textsValid)
{
    textsValid = true;
    try {
        return writeCompactJson(value, sink, [&](const Json& refused) {
            if (refused.is_string()) textsValid = false; // what the strict encoder throws on
            return libraryDump(refused, Json::error_handler_t::replace);
        });
    } catch (...) {
        return false;
    }
}

const Json* valueForKey(const Json& obj, std::string_view key)
{
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

bool hasKey(const Json& obj, std::string_view key)
{
    return valueForKey(obj, key) != nullptr;
}

double numberValue(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::number_integer:
        return static_cast<double>(value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
        return static_cast<double>(value.get<std::uint64_t>());
    case Json::value_t::number_float: {
        double d = value.get<double>();
        return std::isfinite(d) ? d : 0;
    }
    case Json::value_t::boolean:
        return value.get<bool>() ? 1 : 0;
    case Json::value_t::string:
        return leadingDecimal(value.get_ref<const std::string&>());
    default:
        return 0;
    }
}

double numberForKey(const Json& obj, std::string_view key)
{
    const Json* v = valueForKey(obj, key);
    return v ? numberValue(*v) : 0;
}

long long integerValue(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::number_integer:
        return value.get<std::int64_t>();
    case Json::value_t::number_unsigned:
        return truncated(static_cast<double>(value.get<std::uint64_t>()));
    case Json::value_t::number_float:
        return truncated(value.get<double>());
    case Json::value_t::boolean:
        return value.get<bool>() ? 1 : 0;
    case Json::value_t::string:
        return leadingInteger(value.get_ref<const std::string&>());
    default:
        return 0;
    }
}

bool truthValue(const Json& value, bool fallback)
{
    switch (value.type()) {
    case Json::value_t::number_integer:
        return value.get<std::int64_t>() != 0;
    case Json::value_t::number_unsigned:
        return value.get<std::uint64_t>() != 0;
    case Json::value_t::number_float:
        return value.get<double>() != 0;
    case Json::value_t::boolean:
        return value.get<bool>();
    case Json::value_t::string:
        return leadingTruth(value.get_ref<const std::string&>());
    default:
        return fallback;
    }
}

bool truthForKey(const Json& obj, std::string_view key, bool fallback)
{
    const Json* v = valueForKey(obj, key);
    return v ? truthValue(*v, fallback) : fallback;
}

std::optional<std::string> stringForKey(const Json& obj, std::string_view key)
{
    const Json* v = valueForKey(obj, key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

Json arrayForKey(const Json& obj, std::string_view key)
{
    const Json* v = valueForKey(obj, key);
    return v && v->is_array() ? *v : Json::array();
}

Json objectForKey(const Json& obj, std::string_view key)
{
    const Json* v = valueForKey(obj, key);
    return v && v->is_object() ? *v : Json::object();
}
