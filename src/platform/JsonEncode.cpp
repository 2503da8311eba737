#include "JsonEncode.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// What a byte of a text needs: copied as it is, escaped, or the start of a multi-byte character
// to be checked.
enum ByteKind : std::uint8_t { Plain, Escape, Wide };

constexpr std::array<ByteKind, 256> kByteKinds = [] {
    std::array<ByteKind, 256> kinds{};
    for (int c = 0; c < 256; ++c) {
        if (c < 0x20 || c == '"' || c == '\\') kinds[c] = Escape;
        else if (c >= 0x80) kinds[c] = Wide;
        else kinds[c] = Plain;
    }
    return kinds;
}();

// The length of the valid UTF-8 character at p (end excluded), or 0: the same sequences the
// library accepts (no overlong forms, no surrogates, nothing beyond U+10FFFF).
std::size_t utf8Length(const unsigned char* p, const unsigned char* end)
{
    const unsigned char lead = p[0];
    const auto continuation = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    const std::size_t left = static_cast<std::size_t>(end - p);
    if (lead >= 0xC2 && lead <= 0xDF) return left >= 2 && continuation(p[1]) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (left < 3 || !continuation(p[1]) || !continuation(p[2])) return 0;
        if (lead == 0xE0 && p[1] < 0xA0) return 0;
        if (lead == 0xED && p[1] > 0x9F) return 0;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (left < 4 || !continuation(p[1]) || !continuation(p[2]) || !continuation(p[3])) return 0;
        if (lead == 0xF0 && p[1] < 0x90) return 0;
        if (lead == 0xF4 && p[1] > 0x8F) return 0;
        return 4;
    }
    return 0;
}

// Writes into a buffer grown ahead of need, so that each piece is a bounds check and a copy.
// With a sink, what is written goes to it whenever the buffer holds a megabyte, and the buffer
// is used again: the whole encoding is never held at once.
class Writer {
public:
    using Sink = std::function<bool(std::string_view)>;
    static constexpr std::size_t kFlushAt = std::size_t{1} << 20;

    explicit Writer(std::string& out, const Sink* sink = nullptr) : out_(out), used_(out.size()), sink_(sink) {}
    ~Writer() { out_.resize(used_); }

    char* room(std::size_t n)
    {
        if (sink_ && used_ > 0 && used_ + n > kFlushAt) flush();
        if (out_.size() - used_ < n) grow(n);
        return out_.data() + used_;
    }
    void advance(std::size_t n) { used_ += n; }
    std::size_t used() const { return used_; }
    void put(char c) { *room(1) = c, ++used_; }
    void put(const char* text, std::size_t n)
    {
        std::memcpy(room(n), text, n);
        used_ += n;
    }
    // Hands what is left to the sink; false once the sink has refused a piece.
    bool finish()
    {
        if (sink_ && used_ > 0) flush();
        return !failed_;
    }
    bool failed() const { return failed_; }

private:
    void grow(std::size_t n) { out_.resize(std::max(out_.size() * 2, used_ + n + 4096)); }
    void flush()
    {
        if (!failed_ && !(*sink_)(std::string_view(out_.data(), used_))) failed_ = true;
        used_ = 0;
    }

    std::string& out_;
    std::size_t used_;
    const Sink* sink_;
    bool failed_ = false;
};

class Encoder {
public:
    using Fallback = std::function<std::string(const Json&)>;

    explicit Encoder(std::string& out) : writer_(out) {}
    // Streaming: pieces go to sink; what the encoder leaves to the library is written as
    // fallback encodes it instead of failing the whole encoding.
    Encoder(std::string& buffer, const Writer::Sink& sink, const Fallback& fallback)
        : writer_(buffer, &sink), fallback_(&fallback)
    {
    }

    bool streamed(const Json& value) { return this->value(value) && writer_.finish(); }

    bool value(const Json& value)
    {
        if (writer_.failed()) return false;
        switch (value.type()) {
        case Json::value_t::object:
            return object(value, nullptr);
        case Json::value_t::array:
            return array(value, nullptr);
        case Json::value_t::string:
            return text(value.get_ref<const std::string&>());
        case Json::value_t::boolean:
            if (value.get<bool>()) writer_.put("true", 4);
            else writer_.put("false", 5);
            return true;
        case Json::value_t::number_integer:
            integer(value.get<std::int64_t>());
            return true;
        case Json::value_t::number_unsigned:
            integer(value.get<std::uint64_t>());
            return true;
        case Json::value_t::number_float:
            number(value.get<double>());
            return true;
        case Json::value_t::null:
            writer_.put("null", 4);
            return true;
        case Json::value_t::binary:
        case Json::value_t::discarded:
            return fellBack(value);
        }
        return false;
    }

    // A value with where it lies (and, for a list, its elements) recorded in laid.
    bool member(const Json& node, EncodedList& laid)
    {
        laid.begin = writer_.used();
        if (!(node.is_array() ? array(node, &laid) : value(node))) return false;
        laid.end = writer_.used();
        return true;
    }

    bool document(const Json& document, EncodedLayout& layout)
    {
        return document.is_object() ? object(document, &layout) : value(document);
    }

private:
    // An object; with layout, where each of its members (and the elements of its lists) lie in
    // the encoding is recorded.
    bool object(const Json& node, EncodedLayout* layout)
    {
        writer_.put('{');
        bool first = true;
        for (const auto& [key, member] : node.get_ref<const Json::object_t&>()) {
            if (!first) writer_.put(',');
            first = false;
            const std::size_t keyBegin = writer_.used();
            if (!text(key)) return false;
            writer_.put(':');
            if (!layout) {
                if (!value(member)) return false;
                continue;
            }
            EncodedList& laid = (*layout)[key];
            laid.keyBegin = keyBegin;
            if (!this->member(member, laid)) return false;
        }
        writer_.put('}');
        return true;
    }

    // A list; with list, the bounds of its elements and of its end are recorded.
    bool array(const Json& node, EncodedList* list)
    {
        const auto& elements = node.get_ref<const Json::array_t&>();
        if (list) list->elements.reserve(elements.size());
        writer_.put('[');
        bool first = true;
        for (const Json& element : elements) {
            if (!first) writer_.put(',');
            first = false;
            const std::size_t begin = writer_.used();
            if (!value(element)) return false;
            if (list) list->elements.emplace_back(begin, writer_.used());
        }
        if (list) list->close = writer_.used();
        writer_.put(']');
        return true;
    }

    template <class Integer> void integer(Integer number)
    {
        char* at = writer_.room(24);
        writer_.advance(static_cast<std::size_t>(std::to_chars(at, at + 24, number).ptr - at));
    }

    void number(double number)
    {
        if (!std::isfinite(number)) {
            writer_.put("null", 4);
            return;
        }
        char* at = writer_.room(40);
        // A whole number the library writes as its digits and ".0" (below 1e15 it never takes
        // the exponent form); written here without the shortest-digits search.
        if (number == std::trunc(number) && std::fabs(number) < 1e15 && !(number == 0 && std::signbit(number))) {
            char* end = std::to_chars(at, at + 40, static_cast<std::int64_t>(number)).ptr;
            end[0] = '.', end[1] = '0';
            writer_.advance(static_cast<std::size_t>(end + 2 - at));
            return;
        }
        // Any other number through the library's own digit writer, for the same bytes.
        writer_.advance(static_cast<std::size_t>(nlohmann::detail::to_chars(at, at + 40, number) - at));
    }

    // A text in quotes, escaped as the library escapes it; false when it is not valid UTF-8.
    bool text(const std::string& text)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        const auto* const end = p + text.size();
        // At most six bytes out for each byte in, and the quotes.
        char* out = writer_.room(text.size() * 6 + 2);
        char* const start = out;
        *out++ = '"';
        while (p < end) {
            const unsigned char c = *p;
            switch (kByteKinds[c]) {
            case Plain:
                *out++ = static_cast<char>(c);
                ++p;
                break;
            case Wide: {
                const std::size_t n = utf8Length(p, end);
                if (n == 0) return fellBack(Json(text)); // nothing of it was kept
                std::memcpy(out, p, n);
                out += n, p += n;
                break;
            }
            case Escape:
                out = escaped(c, out);
                ++p;
                break;
            }
        }
        *out++ = '"';
        writer_.advance(static_cast<std::size_t>(out - start));
        return true;
    }

    // A value only the library encodes: false without a fallback, else written as it encodes it
    // (alone, a value's compact encoding is the same as within its container).
    bool fellBack(const Json& value)
    {
        if (!fallback_) return false;
        const std::string bytes = (*fallback_)(value);
        writer_.put(bytes.data(), bytes.size());
        return !writer_.failed();
    }

    static char* escaped(unsigned char c, char* out)
    {
        *out++ = '\\';
        switch (c) {
        case '\b': *out++ = 'b'; return out;
        case '\t': *out++ = 't'; return out;
        case '\n': *out++ = 'n'; return out;
        case '\f': *out++ = 'f'; return out;
        case '\r': *out++ = 'r'; return out;
        case '"': *out++ = '"'; return out;
        case '\\': *out++ = '\\'; return out;
        default: {
            static constexpr char kHex[] = "0123456789abcdef";
            out[0] = 'u', out[1] = '0', out[2] = '0', out[3] = kHex[c >> 4], out[4] = kHex[c & 0xF];
            return out + 5;
        }
        }
    }

    Writer writer_;
    const Fallback* fallback_ = nullptr;
};

} // namespace

bool appendCompactJson(const Json& value, std::string& out)
{
    return Encoder(out).value(value);
}

bool writeCompactJson(const Json& value, const std::function<bool(std::string_view)>& sink,
                      const std::function<std::string(const Json&)>& fallback)
{
    std::string buffer;
    buffer.reserve(Writer::kFlushAt + 4096);
    return Encoder(buffer, sink, fallback).streamed(value);
}

bool appendCompactMember(const Json& value, std::string& out, EncodedList& laid)
{
    laid.elements.clear();
    return Encoder(out).member(value, laid);
}

bool appendCompactDocument(const Json& document, std::string& out, EncodedLayout& layout)
{
    layout.clear();
    return Encoder(out).document(document, layout);
}
