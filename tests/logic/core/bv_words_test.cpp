/*
 * Checks how an amount is spelled out in Vietnamese, from whole sentences down to the helpers.
 * bv_amount_words is tested on complete texts and on the smallest buffers. bv_read_group is tested
 * on one group of up to three digits, and bv_words_append on adding one word with its separator.
 * Buffers here belong to the tests, which also look at the byte past the given size.
 */
#include "bv_core.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string words(double v)
{
    char b[1024];
    bv_amount_words(b, sizeof b, v);
    return std::string(b);
}

TEST(AmountWords, VietnameseReadingOfTheRoundedAmount)
{
    // "chẵn" closes a positive amount of 1000 or more whose last three digits are zero, so 100 and
    // -1000 go without it. After a higher group a missing hundred is read out: 1005 has "không
    // trăm lẻ năm". One becomes "mốt" in 21 but stays "một" in 11, and five becomes "lăm" in 15
    // and 25 but stays "năm" in 105. Amounts beyond 64 bits are read as the nearest bound.
    const struct {
        double amount;
        const char* text;
    } cases[] = {
        {0, "Không đồng"},
        {0.4, "Không đồng"},
        {0.5, "Một đồng"},
        {5, "Năm đồng"},
        {10, "Mười đồng"},
        {11, "Mười một đồng"},
        {14, "Mười bốn đồng"},
        {15, "Mười lăm đồng"},
        {20, "Hai mươi đồng"},
        {21, "Hai mươi mốt đồng"},
        {24, "Hai mươi bốn đồng"},
        {25, "Hai mươi lăm đồng"},
        {100, "Một trăm đồng"},
        {101, "Một trăm lẻ một đồng"},
        {105, "Một trăm lẻ năm đồng"},
        {110, "Một trăm mười đồng"},
        {115, "Một trăm mười lăm đồng"},
        {1000, "Một nghìn đồng chẵn"},
        {1005, "Một nghìn không trăm lẻ năm đồng"},
        {1050, "Một nghìn không trăm năm mươi đồng"},
        {1000.4, "Một nghìn đồng chẵn"},
        {1000.5, "Một nghìn không trăm lẻ một đồng"},
        {15000, "Mười lăm nghìn đồng chẵn"},
        {105000, "Một trăm lẻ năm nghìn đồng chẵn"},
        {1001000, "Một triệu không trăm lẻ một nghìn đồng chẵn"},
        {2000001, "Hai triệu không trăm lẻ một đồng"},
        {1234567, "Một triệu hai trăm ba mươi bốn nghìn năm trăm sáu mươi bảy đồng"},
        {1e9, "Một tỷ đồng chẵn"},
        {1e12, "Một nghìn tỷ đồng chẵn"},
        {1000000000005, "Một nghìn tỷ không trăm lẻ năm đồng"},
        {1e15, "Một triệu tỷ đồng chẵn"},
        {1e18, "Một tỷ tỷ đồng chẵn"},
        {-1500, "Âm một nghìn năm trăm đồng"},
        {-1000, "Âm một nghìn đồng"},
        {-0.5, "Âm một đồng"},
        {1e30,
         "Chín tỷ tỷ hai trăm hai mươi ba triệu tỷ ba trăm bảy mươi hai nghìn tỷ không trăm ba mươi sáu tỷ "
         "tám trăm năm mươi bốn triệu bảy trăm bảy mươi lăm nghìn tám trăm lẻ bảy đồng"},
        {-1e30, "Âm chín tỷ tỷ hai trăm hai mươi ba triệu tỷ ba trăm bảy mươi hai nghìn tỷ không trăm ba "
                "mươi sáu tỷ "
                "tám trăm năm mươi bốn triệu bảy trăm bảy mươi lăm nghìn tám trăm lẻ tám đồng"},
        {NAN, "Không đồng"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(words(c.amount), c.text) << c.amount;
}

TEST(AmountWords, TinyBuffers)
{
    // With size 1 only the terminator fits and the second byte must survive; with size 0 not even
    // the terminator may be written.
    char one[2] = {'x', 'y'};
    bv_amount_words(one, 1, 1234567);
    EXPECT_EQ(one[0], '\0');
    EXPECT_EQ(one[1], 'y');
    char zero[1] = {'x'};
    bv_amount_words(zero, 0, 1234567);
    EXPECT_EQ(zero[0], 'x');
}

TEST(ReadGroup, AppendsTheWordsOfOneGroup)
{
    // With notLeading set, an absent hundred is spoken, so 5 turns from "năm" into "không trăm lẻ
    // năm". Groups outside 0 to 999 append nothing and leave the earlier words as they were.
    const struct {
        const char* before;
        int group, notLeading;
        const char* after;
    } cases[] = {
        {"", 5, 0, "năm"},
        {"", 5, 1, "không trăm lẻ năm"},
        {"", 10, 0, "mười"},
        {"", 40, 1, "không trăm bốn mươi"},
        {"", 100, 1, "một trăm"},
        {"", 301, 0, "ba trăm lẻ một"},
        {"", 999, 0, "chín trăm chín mươi chín"},
        {"một nghìn", 21, 1, "một nghìn không trăm hai mươi mốt"},
        {"hai", 1000, 1, "hai"},
        {"hai", -1, 1, "hai"},
    };
    for (const auto& c : cases) {
        char b[128];
        std::snprintf(b, sizeof b, "%s", c.before);
        bv_read_group(c.group, c.notLeading, !c.notLeading, b, sizeof b);
        EXPECT_STREQ(b, c.after) << c.group;
    }
}

TEST(WordsAppend, OneSpaceBetweenWordsAndCutToFit)
{
    // The separating space goes in only before a real word, so null and empty words change
    // nothing. It is subject to the same cut: with size 4, "ab" has room for the space but not for
    // "cd", giving "ab ".
    const struct {
        const char* before;
        size_t size;
        const char* word;
        const char* after;
    } cases[] = {
        {"", 32, "một", "một"},      {"một", 32, "trăm", "một trăm"},
        {"một", 32, nullptr, "một"}, {"một", 32, "", "một"},
        {"ab", 4, "cd", "ab "},      {"ab", 3, "cd", "ab"},
        {"ab", 6, "cdef", "ab cd"},  {"", 1, "cd", ""},
    };
    for (const auto& c : cases) {
        char b[64];
        std::memset(b, 'x', sizeof b);
        std::snprintf(b, sizeof b, "%s", c.before);
        // The caller passes the current length and gets the new one back, so it must equal strlen
        // of the cut text for the next append to start in the right place.
        const size_t len = bv_words_append(b, c.size, std::strlen(c.before), c.word);
        EXPECT_STREQ(b, c.after);
        EXPECT_EQ(len, std::strlen(c.after));
        EXPECT_EQ(b[c.size], 'x') << "wrote past size " << c.size;
    }
}

TEST(WordsAppend, LengthPastTheBufferIsHeldInside)
{
    char b[8] = "abcdefg";
    // The claimed length of 100 is pulled back to size - 1 = 3. The terminator lands at index 3 in
    // place of 'd', and 'e' at index 4 lies past the size and stays.
    const size_t len = bv_words_append(b, 4, 100, "x");
    EXPECT_EQ(len, 3u);
    EXPECT_STREQ(b, "abc");
    EXPECT_EQ(b[4], 'e');
}

} // namespace
