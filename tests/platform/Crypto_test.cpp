/*
 * Checks base64 coding, SHA-256 and random bytes, the first two against published vectors. The
 * cases share no state and need no fixture.
 */
#include "Crypto.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Makes the unpadded URL-safe form from the standard one: 32 bytes encode to 44 characters ending
// in one "=", which leaves 43.
std::string base64url(const std::string& bytes)
{
    std::string s = base64Encode(bytes);
    std::replace(s.begin(), s.end(), '+', '-');
    std::replace(s.begin(), s.end(), '/', '_');
    s.erase(std::remove(s.begin(), s.end(), '='), s.end());
    return s;
}

TEST(CryptoTest, ProofKeyExampleOfTheOAuthStandard)
{
    const unsigned char octets[] = {116, 24,  223, 180, 151, 153, 224, 37,  79,  250, 96,
                                    125, 216, 173, 187, 186, 22,  212, 37,  77,  105, 214,
                                    191, 240, 91,  88,  5,   88,  83,  132, 141, 121};
    // The array has no terminating zero, so the length must be passed.
    const std::string verifier = base64url(std::string(reinterpret_cast<const char*>(octets), sizeof octets));
    EXPECT_EQ(verifier, "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
    // The hash covers the verifier's text, not the 32 octets, and sha256 must return raw bytes
    // rather than hex.
    EXPECT_EQ(base64url(sha256(verifier)), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(CryptoTest, Base64FollowsTheStandardVectors)
{
    // The last case passes its length because the literal would otherwise end at its zero byte.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xff\xfe\x00", 3), "//4A"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(base64Encode(bytes), text);
        EXPECT_EQ(base64Decode(text), bytes) << text;
    }
    // A lone character carries only 6 bits, less than a byte; white space is refused, not skipped.
    for (const char* bad : {"Zm9v!", "Z", "Zm 9v", "Zm9v\n"})
        EXPECT_EQ(base64Decode(bad), std::nullopt) << bad;
}

TEST(CryptoTest, SecureRandomBytesHaveTheAskedLengthAndDiffer)
{
    EXPECT_EQ(secureRandomBytes(0), "");
    for (std::size_t n : {12u, 16u, 48u}) {
        auto a = secureRandomBytes(n), b = secureRandomBytes(n);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->size(), n);
        EXPECT_NE(*a, *b);
    }
    EXPECT_EQ(sha256("").size(), 32u);
}

} // namespace
