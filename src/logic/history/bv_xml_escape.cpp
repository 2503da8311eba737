#include "bv_xml_escape.h"

#include <cstddef>

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

bool isContinuation(unsigned char b, unsigned char low = 0x80, unsigned char high = 0xBF)
{
    return b >= low && b <= high;
}

// Length of the well-formed UTF-8 sequence at text[i] (lead byte >= 0x80), or 0 when it is
// ill-formed; then *bad is the length of its maximal ill-formed prefix, which is replaced as one.
std::size_t sequenceLength(std::string_view text, std::size_t i, std::size_t* bad)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;  // no overlong forms
        if (lead == 0xED) high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;  // no overlong forms
        if (lead == 0xF4) high = 0x8F; // nothing above U+10FFFF
    } else {
        *bad = 1;
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (i + k >= text.size() || !isContinuation(static_cast<unsigned char>(text[i + k]),
                                                    k == 1 ? low : 0x80, k == 1 ? high : 0xBF)) {
            *bad = k;
            return 0;
        }
    }
    return length;
}

} // namespace

std::string bv_xml_escape(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    std::size_t start = 0; // first byte not yet copied
    std::size_t i = 0;
    auto flushTo = [&](std::size_t end) { out.append(text.data() + start, end - start); };
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b >= 0x80) {
            std::size_t bad = 0;
            const std::size_t length = sequenceLength(text, i, &bad);
            if (length == 0) {
                flushTo(i);
                out += kReplacement;
                i += bad;
                start = i;
                continue;
            }
            // U+FFFE and U+FFFF are well-formed UTF-8 but not XML characters.
            if (length == 3 && b == 0xEF && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
                static_cast<unsigned char>(text[i + 2]) >= 0xBE) {
                flushTo(i);
                i += 3;
                start = i;
                continue;
            }
            i += length;
            continue;
        }
        const char* entity = nullptr;
        switch (b) {
        case '&':
            entity = "&amp;";
            break;
        case '<':
            entity = "&lt;";
            break;
        case '>':
            entity = "&gt;";
            break;
        case '"':
            entity = "&quot;";
            break;
        case '\t':
        case '\n':
        case '\r':
            break;
        default:
            if (b < 0x20) entity = ""; // dropped
        }
        if (entity) {
            flushTo(i);
            out += entity;
            start = i + 1;
        }
        ++i;
    }
    flushTo(text.size());
    return out;
}
