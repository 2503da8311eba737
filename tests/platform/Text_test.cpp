#include "Text.h"

#include <gtest/gtest.h>

TEST(FoldText, DropsCaseMarksAndBlanks)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Nhà Dầu", "nha dau"},
        {"Đá", "da"},
        {"đường ĐI", "duong di"},
        {"  Mùn cưa\t\n", "mun cua"},
        {"\u00A0\u3000Bảy\u2003", "bay"},               // no-break, ideographic and em spaces
        {"Nha\u0300 Dâ\u0300u", "nha dau"},            // already decomposed input
        {"Ấp Ưu Ơn Ỷ", "ap uu on y"},
        {"ABC-123", "abc-123"},
        {"", ""},
        {" \t ", ""},
        {"Nhà  dầu", "nha  dau"},                     // inner blanks stay
    };
    for (const auto& [text, folded] : cases) EXPECT_EQ(foldText(text), folded) << text;
}

TEST(FoldText, InvalidUtf8DoesNotBreakFolding)
{
    std::string folded = foldText("Nh\xE0 X");
    EXPECT_NE(folded.find('x'), std::string::npos);
}

TEST(TrimUnicode, TrimsOnlyTheEnds)
{
    EXPECT_EQ(trimUnicode("\u00A0 Nhà Dầu \u2028"), "Nhà Dầu");
    EXPECT_EQ(trimUnicode("Đá"), "Đá");
    EXPECT_EQ(trimUnicode("   "), "");
}

TEST(FoldedContains, IgnoresCaseAndDiacritics)
{
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"Nhà Dầu Tiếng", "nha dau", true},
        {"Nhà Dầu Tiếng", "DẦU TIẾNG", true},
        {"Đá Bàn", "da", true},
        {"Đá Bàn", "dan", false},
        {"Mùn cưa", "", true},
        {"Mùn cưa", "  ", true},
        {"", "a", false},
        {"Bến Cát", "ben cat x", false},
    };
    for (const auto& [haystack, needle, found] : cases)
        EXPECT_EQ(foldedContains(haystack, needle), found) << haystack << " / " << needle;
}

TEST(UpperCaseFirstCharacter, OnlyTheFirstCharacterChanges)
{
    const std::pair<const char*, const char*> cases[] = {
        {"thứ tư, 21/10", "Thứ tư, 21/10"},
        {"ưu tiên", "Ưu tiên"}, // a letter of two bytes
        {"đi", "Đi"},
        {"Chủ Nhật", "Chủ Nhật"},
        {"1 tấn", "1 tấn"},
        {"", ""},
    };
    for (const auto& [text, upper] : cases) EXPECT_EQ(upperCaseFirstCharacter(text), upper) << text;
}
