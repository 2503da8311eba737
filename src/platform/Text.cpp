#include "Text.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace {
icu::UnicodeString fromUtf8(std::string_view text)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text)
{
    std::string out;
    text.toUTF8String(out);
    return out;
}

icu::UnicodeString trimmed(const icu::UnicodeString& text)
{
    int32_t start = 0, end = text.length();
    while (start < end) {
        UChar32 c = text.char32At(start);
        if (!u_isUWhiteSpace(c)) break;
        start += U16_LENGTH(c);
    }
    while (end > start) {
        UChar32 c = text.char32At(end - 1);
        if (!u_isUWhiteSpace(c)) break;
        end -= U16_LENGTH(c);
    }
    return icu::UnicodeString(text, start, end - start);
}
} // namespace

std::string trimUnicode(std::string_view text)
{
    return toUtf8(trimmed(fromUtf8(text)));
}

std::string foldText(std::string_view text)
{
    icu::UnicodeString s = trimmed(fromUtf8(text));
    // Lower case first: some capitals lower to a letter plus a mark, which the next steps drop.
    s.toLower(icu::Locale::getRoot());
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_SUCCESS(status)) {
        icu::UnicodeString decomposed = nfd->normalize(s, status);
        if (U_SUCCESS(status)) s = decomposed;
    }
    icu::UnicodeString folded;
    for (int32_t i = 0; i < s.length();) {
        UChar32 c = s.char32At(i);
        i += U16_LENGTH(c);
        if (u_charType(c) == U_NON_SPACING_MARK) continue;
        // "đ" has no decomposition, so the marks step leaves it; searches type it as "d".
        if (c == 0x0111) c = 'd';
        folded.append(c);
    }
    return toUtf8(folded);
}

bool foldedContains(std::string_view haystack, std::string_view needle)
{
    std::string n = foldText(needle);
    if (n.empty()) return true;
    return foldText(haystack).find(n) != std::string::npos;
}

std::string upperCaseFirstCharacter(std::string_view text)
{
    icu::UnicodeString u = fromUtf8(text);
    if (u.isEmpty()) return std::string(text);
    const UChar32 first = u.char32At(0);
    icu::UnicodeString upper;
    upper.append(u_toupper(first));
    u.replace(0, U16_LENGTH(first), upper);
    return toUtf8(u);
}
