#include "Json.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

TEST(ParseJson, AcceptsObjectsAndArraysOnly)
{
    const std::pair<std::string, bool> cases[] = {
        {R"({"a":1})", true},
        {"[1,2]", true},
        {" \n{} ", true},
        {"\xEF\xBB\xBF{}", true}, // a byte-order mark is not content
        {"", false},
        {"42", false},
        {"\"text\"", false},
        {"null", false},
        {"true", false},
        {"{", false},
        {"{} trailing", false},
        {"{\"a\":\"\xFF\"}", false}, // invalid UTF-8 inside a text
        {"{'a':1}", false},
        {std::string("{\"a\":1}\0", 8), false},
        {std::string("{}\0garbage", 10), false},
    };
    for (const auto& [bytes, ok] : cases) EXPECT_EQ(parseJson(bytes).has_value(), ok) << bytes;
}

namespace {
// An array or object nest of the given depth, e.g. [[[]]] or {"a":{"a":{}}}.
std::string nested(std::size_t depth, bool objects)
{
    std::string open = objects ? "{\"a\":" : "[";
    std::string bytes;
    for (std::size_t i = 1; i < depth; ++i) bytes += open;
    bytes += objects ? "{}" : "[]";
    bytes += std::string(depth - 1, objects ? '}' : ']');
    return bytes;
}
} // namespace

TEST(ParseJson, NestingDeeperThanTheLimitDoesNotParse)
{
    // Copying, encoding and comparing recurse; a value that parses must survive all three.
    for (bool objects : {false, true}) {
        const auto deepest = parseJson(nested(kJsonMaxDepth, objects));
        ASSERT_TRUE(deepest.has_value()) << objects;
        const Json copy = *deepest;
        EXPECT_EQ(copy, *deepest);
        EXPECT_EQ(dumpJson(copy), nested(kJsonMaxDepth, objects));

        for (std::size_t depth : {kJsonMaxDepth + 1, std::size_t{100000}})
            EXPECT_FALSE(parseJson(nested(depth, objects)).has_value()) << depth << objects;
    }
    // Unclosed, and nested deep inside a record beside ordinary keys.
    EXPECT_FALSE(parseJson(std::string(100000, '[')).has_value());
    EXPECT_FALSE(parseJson(R"({"version":2,"invoices":[{"note":)" + nested(600, true) + "}]}").has_value());
    EXPECT_TRUE(parseJson(R"({"version":2,"invoices":[{"note":)" + nested(500, true) + "}]}").has_value());
}

TEST(ParseJson, NotesATopLevelKeyThatAppearsTwice)
{
    const std::pair<std::string, bool> cases[] = {
        {R"({"a":1,"b":2})", false},
        {R"({"a":1,"a":2})", true},
        {R"({"invoices":[],"x":{"k":1,"k":2}})", false}, // only the top level counts
        {R"([{"a":1,"a":2}])", false},
        {R"({"a":{"a":1}})", false},
    };
    for (const auto& [bytes, repeated] : cases) {
        JsonParseNotes notes;
        ASSERT_TRUE(parseJson(bytes, &notes).has_value()) << bytes;
        EXPECT_EQ(notes.repeatedTopLevelKey, repeated) << bytes;
    }
    const auto last = parseJson(R"({"invoices":[1],"invoices":"x"})");
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ((*last)["invoices"], "x"); // the last one wins, as before
}

TEST(DumpJson, CompactAndReplacesInvalidUtf8)
{
    EXPECT_EQ(dumpJson(Json{{"a", 1}, {"b", {1, 2}}}), R"({"a":1,"b":[1,2]})");
    Json bad = {{"name", std::string("Nh\xE0 ok")}};
    std::string out = dumpJson(bad);
    EXPECT_EQ(out, "{\"name\":\"Nh\xEF\xBF\xBD ok\"}");
    EXPECT_TRUE(parseJson(out).has_value());
    EXPECT_EQ(dumpJson(Json{{"t", "Mùn cưa"}}), "{\"t\":\"Mùn cưa\"}");
}

TEST(JsonKeys, PresenceNeverInserts)
{
    const Json obj = {{"a", nullptr}, {"n", 3}};
    EXPECT_TRUE(hasKey(obj, "a"));
    EXPECT_FALSE(hasKey(obj, "b"));
    EXPECT_FALSE(hasKey(Json::array({1}), "a"));
    EXPECT_EQ(valueForKey(obj, "b"), nullptr);
    ASSERT_NE(valueForKey(obj, "n"), nullptr);
    EXPECT_EQ(*valueForKey(obj, "n"), 3);
    EXPECT_EQ(obj.size(), 2u);
}

TEST(JsonNumbers, TolerantRead)
{
    const std::pair<Json, double> cases[] = {
        {12, 12},
        {-3, -3},
        {2.5, 2.5},
        {std::numeric_limits<std::uint64_t>::max(), 18446744073709551615.0},
        {true, 1},
        {false, 0},
        {"12.5kg", 12.5},
        {"  \t-4.25", -4.25},
        {"+7", 7},
        {"+-7", 0},
        {".5", 0.5},
        {"1e3x", 1000},
        {"1,5", 1},
        {"abc", 0},
        {"", 0},
        {"0x1A", 0},
        {"nan", 0},
        {"inf", 0},
        {"1e999", 0},
        {nullptr, 0},
        {Json::array({1}), 0},
        {Json::object(), 0},
        {std::nan(""), 0},
        {std::numeric_limits<double>::infinity(), 0},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(numberValue(value), expected) << value.dump();
}

TEST(JsonNumbers, IntegerReadTruncatesAndSticksAtTheLimits)
{
    constexpr long long kMax = std::numeric_limits<long long>::max();
    constexpr long long kMin = std::numeric_limits<long long>::min();
    const std::pair<Json, long long> cases[] = {
        {7, 7},
        {2.9, 2},
        {-2.9, -2},
        {true, 1},
        {"12.9", 12},
        {"  -0042x", -42},
        {"+3", 3},
        {"1e3", 1},
        {"x12", 0},
        {"99999999999999999999", kMax},
        {"-99999999999999999999", kMin},
        {1e300, kMax},
        {-1e300, kMin},
        {std::numeric_limits<std::uint64_t>::max(), kMax},
        {nullptr, 0},
        {Json::array({5}), 0},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(integerValue(value), expected) << value.dump();
}

TEST(JsonNumbers, CommaDecimalLocaleDoesNotChangeTheRead)
{
    const char* previous = std::setlocale(LC_ALL, nullptr);
    std::string restore = previous ? previous : "C";
    ASSERT_NE(std::setlocale(LC_ALL, "vi_VN.UTF-8"), nullptr) << "locales-all is missing";
    EXPECT_EQ(numberValue("12.5"), 12.5);
    EXPECT_EQ(numberValue("12,5"), 12);
    EXPECT_EQ(numberForKey(Json{{"p", "0.75"}}, "p"), 0.75);
    std::setlocale(LC_ALL, restore.c_str());
}

TEST(JsonNumbers, ForKeyMissingOrNotAnObjectIsZero)
{
    EXPECT_EQ(numberForKey(Json{{"a", "3"}}, "a"), 3);
    EXPECT_EQ(numberForKey(Json{{"a", 3}}, "b"), 0);
    EXPECT_EQ(numberForKey(Json::array(), "a"), 0);
}

TEST(JsonTruth, TheTruthRule)
{
    const std::pair<Json, bool> cases[] = {
        {true, true},   {false, false}, {1, true},       {0, false},     {-2, true},    {0.0, false},
        {0.1, true},    {"Y", true},    {"yes", true},   {"T", true},    {"true", true}, {"1", true},
        {"9", true},    {"  +0007", true}, {"-1", true}, {"000", false}, {"0", false},  {"0.9", false},
        {"N", false},   {"no", false},  {"false", false}, {"", false},   {"   ", false}, {"x1", false},
        {"+-1", false},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(truthValue(value, false), expected) << value.dump();
        EXPECT_EQ(truthValue(value, true), expected) << value.dump();
    }
}

TEST(JsonTruth, OtherKindsAndMissingKeysGiveTheFallback)
{
    for (const Json& v : {Json(nullptr), Json::array({1}), Json::object({{"a", 1}})}) {
        EXPECT_TRUE(truthValue(v, true)) << v.dump();
        EXPECT_FALSE(truthValue(v, false)) << v.dump();
    }
    const Json obj = {{"off", "0"}, {"on", 1}, {"odd", nullptr}};
    EXPECT_FALSE(truthForKey(obj, "off", true));
    EXPECT_TRUE(truthForKey(obj, "on", false));
    EXPECT_TRUE(truthForKey(obj, "missing", true));
    EXPECT_TRUE(truthForKey(obj, "odd", true));
    EXPECT_TRUE(truthForKey(Json::array(), "on", true));
}

TEST(JsonTyped, WrongTypeCountsAsMissing)
{
    const Json obj = {{"s", "text"}, {"n", 5}, {"a", {1, 2}}, {"o", {{"k", 1}}}};
    EXPECT_EQ(stringForKey(obj, "s"), "text");
    EXPECT_EQ(stringForKey(obj, "n"), std::nullopt);
    EXPECT_EQ(stringForKey(obj, "x"), std::nullopt);
    EXPECT_EQ(arrayForKey(obj, "a"), Json({1, 2}));
    EXPECT_EQ(arrayForKey(obj, "o"), Json::array());
    EXPECT_EQ(arrayForKey(Json::array(), "a"), Json::array());
    EXPECT_EQ(objectForKey(obj, "o"), Json({{"k", 1}}));
    EXPECT_EQ(objectForKey(obj, "a"), Json::object());
    EXPECT_TRUE(objectForKey(obj, "x").is_object());
}
