/*
 * Checks the encoders, the random texts, the date parser and the id test used for Drive requests
 * against tables of input and expected result. The functions are called directly, with no loop,
 * store or network.
 */
#include "BVDriveEncoders.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(BVDriveEncoders, Base64URLHasNoPaddingAndURLSafeLetters)
{
    const struct {
        // The byte cases carry an explicit length because a C string would end at the zero byte,
        // leaving the last input empty.
        std::string bytes;
        std::string text;
    } cases[] = {
        {"", ""},
        {"f", "Zg"},
        {"fo", "Zm8"},
        {"foo", "Zm9v"},
        {std::string("\xfb\xff\xbf", 3), "-_-_"},
        {std::string("\x00\x10\x83", 3), "ABCD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(BVBase64URL(c.bytes), c.text);
    }
}

TEST(BVDriveEncoders, PkceChallengeOfTheStandardExample)
{
    // The verifier and challenge of RFC 7636, appendix B.
    EXPECT_EQ(BVSHA256Base64URL("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    // A SHA-256 digest has 32 bytes, 256 bits; at 6 bits a letter that takes 43 letters without
    // padding, whatever the input.
    EXPECT_EQ(BVSHA256Base64URL("anything").size(), 43u);
}

TEST(BVDriveEncoders, RandomTextsHaveTheirLengthsAndDiffer)
{
    const struct {
        std::size_t bytes;
        // Unpadded length is the bit count divided by 6, rounded up: 16 bytes are 128 bits, so 22
        // letters.
        std::size_t characters;
    } cases[] = {{48, 64}, {16, 22}, {12, 16}};
    for (const auto& c : cases) {
        std::set<std::string> seen;
        for (int i = 0; i < 20; ++i) {
            auto text = BVRandomBase64URL(c.bytes);
            ASSERT_TRUE(text);
            EXPECT_EQ(text->size(), c.characters);
            EXPECT_EQ(text->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                      std::string::npos);
            seen.insert(*text);
        }
        EXPECT_EQ(seen.size(), 20u);
    }
}

// Text is encoded byte by byte in UTF-8, so one Vietnamese letter becomes three escapes. A space
// becomes %20 and not a plus sign.
TEST(BVDriveEncoders, URLEncodeLeavesOnlyUnreservedCharacters)
{
    const struct {
        std::string text;
        std::string encoded;
    } cases[] = {
        {"name='brevana-data.json'", "name%3D%27brevana-data.json%27"},
        {"a b", "a%20b"},
        {"(x)", "%28x%29"},
        {"ố", "%E1%BB%91"},
        {"AZaz09-._~", "AZaz09-._~"},
        {"a+b/c&d", "a%2Bb%2Fc%26d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(BVURLEncode(c.text), c.encoded);
    }
    // Keys are encoded like values, pairs keep their order, and the joining = and & stay plain.
    EXPECT_EQ(BVFormBody({{"grant_type", "refresh_token"}, {"redirect uri", "http://127.0.0.1:8/x"}}),
              "grant_type=refresh_token&redirect%20uri=http%3A%2F%2F127.0.0.1%3A8%2Fx");
}

// A zone is required. An offset is subtracted to reach UTC: 10:20:30.5 at -01:30 is 5400 seconds
// later than the same clock time in Z.
TEST(BVDriveEncoders, ParsesInternetDateTimes)
{
    const double base = 1714558830; // 2024-05-01T10:20:30Z
    const struct {
        std::optional<std::string> text;
        std::optional<double> seconds;
    } cases[] = {
        {"2024-05-01T10:20:30.123Z", base + 0.123},
        {"2024-05-01T10:20:30Z", base},
        {"2024-05-01T17:20:30+07:00", base},
        {"2024-05-01T10:20:30.5-01:30", base + 5400 + 0.5},
        {"2024-05-01", std::nullopt},
        {"2024-05-01T10:20:30", std::nullopt},
        {"2024-02-30T10:20:30Z", std::nullopt},
        {"2024-05-01T10:20:30Zjunk", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.value_or("<none>"));
        auto got = BVParseISO8601(c.text);
        // Has to be fatal, as the next line dereferences both optionals.
        ASSERT_EQ(got.has_value(), c.seconds.has_value());
        if (got) EXPECT_NEAR(*got, *c.seconds, 1e-6);
    }
}

TEST(BVDriveEncoders, DriveIdsThatMayStandInAnAddress)
{
    for (const char* ok : {"1AbC_-x9", "a"}) EXPECT_TRUE(BVIsDriveId(ok)) << ok;
    // A percent sign is refused too, so an already encoded slash cannot pass.
    for (const char* bad : {"", "a/b", "a?b", "../x", "a b", "a%2F", "ố"}) EXPECT_FALSE(BVIsDriveId(bad)) << bad;
}

} // namespace
