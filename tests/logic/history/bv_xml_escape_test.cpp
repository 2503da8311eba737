#include "bv_xml_escape.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

const std::string kFFFD = "\xEF\xBF\xBD";

TEST(XmlEscape, Table)
{
    const struct {
        std::string input;
        std::string expected;
    } cases[] = {
        {"", ""},
        {"Mùn cưa – Nhà Dầu 1.234.567₫", "Mùn cưa – Nhà Dầu 1.234.567₫"},
        {"A & B", "A &amp; B"},
        {"&lt;", "&amp;lt;"}, // the ampersand goes first, so an entity in the text stays text
        {"<b>x</b>", "&lt;b&gt;x&lt;/b&gt;"},
        {"nói \"chắc\"", "nói &quot;chắc&quot;"},
        {"it's", "it's"},
        {"tab\tline\ncr\r", "tab\tline\ncr\r"},
        // XML 1.0 forbids the other control characters: they are dropped.
        {"a\001b\010c\013d\014e\037f", "abcdef"},
        {std::string("a\0b", 3), "ab"},
        {"<\x02&", "&lt;&amp;"},
        {"\x7F", "\x7F"},
        // U+FFFE and U+FFFF are well-formed UTF-8 but not XML characters; U+FFFD stays.
        {"x\xEF\xBF\xBEy\xEF\xBF\xBFz", "xyz"},
        {kFFFD, kFFFD},
        {"\xF0\x9F\x9A\x9A", "\xF0\x9F\x9A\x9A"}, // a four-byte character (U+1F69A)
        {"\xF4\x8F\xBF\xBD", "\xF4\x8F\xBF\xBD"}, // the last plane's U+10FFFD
        // Each ill-formed UTF-8 sequence becomes one U+FFFD (maximal subpart).
        {"a\377b", "a" + kFFFD + "b"},
        {"\x80", kFFFD},
        {"Nh\xC3", "Nh" + kFFFD},                            // cut at the end
        {"\342\202&", kFFFD + "&amp;"},                      // cut before an ampersand
        {"\xC0\xAF", kFFFD + kFFFD},                         // overlong "/"
        {"\xE0\x80\xAF", kFFFD + kFFFD + kFFFD},             // overlong, three bytes
        {"\xED\xA0\x80", kFFFD + kFFFD + kFFFD},             // an encoded surrogate
        {"\xF4\x90\x80\x80", kFFFD + kFFFD + kFFFD + kFFFD}, // above U+10FFFF
        {"\xF0\x9F\x9A", kFFFD},                             // four-byte character cut short
        {"\xE1\x80\xE1\xBA\xA1", kFFFD + "\xE1\xBA\xA1"},    // a cut sequence, then a good one
    };
    for (const auto& c : cases)
        EXPECT_EQ(bv_xml_escape(c.input), c.expected) << "input: " << c.input;
}

// True when text is well-formed UTF-8 of XML 1.0 characters with no raw markup characters.
bool isSafeCharacterData(const std::string& text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::uint32_t cp;
        std::size_t n;
        if (b < 0x80) {
            cp = b, n = 1;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F, n = 2;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F, n = 3;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07, n = 4;
        } else {
            return false;
        }
        if (i + n > text.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = cp << 6 | (c & 0x3F);
        }
        const std::uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < minimum[n]) return false;
        const bool xmlChar = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                             (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
        if (!xmlChar || cp == '<' || cp == '>' || cp == '"') return false;
        i += n;
    }
    return true;
}

TEST(XmlEscape, AnyBytesGiveSafeCharacterData)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 40);
    for (int round = 0; round < 3000; ++round) {
        std::string input(static_cast<std::size_t>(length(rng)), '\0');
        for (char& c : input)
            c = static_cast<char>(byte(rng));
        const std::string out = bv_xml_escape(input);
        ASSERT_TRUE(isSafeCharacterData(out)) << "round " << round;
        // An ampersand is only ever the start of one of the four entities.
        for (std::size_t at = out.find('&'); at != std::string::npos; at = out.find('&', at + 1)) {
            const std::string rest = out.substr(at, 6);
            ASSERT_TRUE(rest.rfind("&amp;", 0) == 0 || rest.rfind("&lt;", 0) == 0 ||
                        rest.rfind("&gt;", 0) == 0 || rest.rfind("&quot;", 0) == 0)
                << "round " << round;
        }
    }
}

} // namespace
