/*
 * Holds the JSON helpers to the nlohmann library and to each other. parseJson and dumpJson are
 * compared with the library's own parse and dump, on tables of edge cases and on seeded random
 * data. The consuming parse and the piecewise write are then compared with parseJson and dumpJson,
 * so a mistake in those two shows up first in the earlier tests. The remaining tests pin down the
 * tolerant readers, which turn a value of the wrong kind into a number, a truth or an empty
 * container instead of failing. Most tests walk a table and print the offending input on failure.
 */
#include "Json.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

TEST(ParseJson, AcceptsObjectsAndArraysOnly)
{
    // Inputs are std::string because a char pointer would end at the first zero byte. The last two
    // rows give their length: 8 is the seven characters of {"a":1} plus its zero, 10 is {} plus
    // the zero and "garbage". A parser that stopped at the zero would take both for complete
    // documents.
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
    // Runs depth - 1 times, as the innermost pair added below is itself one level: depth 3 gives
    // "[[", then "[]", then "]]". The depth must be at least 1, because depth - 1 is unsigned and
    // would wrap around for 0.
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
        // The limit is inclusive: a nest of exactly kJsonMaxDepth levels has to parse.
        const auto deepest = parseJson(nested(kJsonMaxDepth, objects));
        ASSERT_TRUE(deepest.has_value()) << objects;
        const Json copy = *deepest;
        EXPECT_EQ(copy, *deepest);
        EXPECT_EQ(dumpJson(copy), nested(kJsonMaxDepth, objects));

        // One level more pins the boundary. The far deeper nest could overflow the stack of a
        // parser that checked the depth only after recursing.
        for (std::size_t depth : {kJsonMaxDepth + 1, std::size_t{100000}})
            EXPECT_FALSE(parseJson(nested(depth, objects)).has_value()) << depth << objects;
    }
    // Unclosed, and nested deep inside a record beside ordinary keys.
    EXPECT_FALSE(parseJson(std::string(100000, '[')).has_value());
    // The root object, the invoices array and the record add three levels, so these are 603 and
    // 503 deep. The limit has to lie between them, and these numbers must move along if it is ever
    // set outside that range.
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
        // A repeated key is only noted and never makes the parse fail. The notes are fresh for
        // each input, so a flag set by one row cannot carry over into the next.
        ASSERT_TRUE(parseJson(bytes, &notes).has_value()) << bytes;
        EXPECT_EQ(notes.repeatedTopLevelKey, repeated) << bytes;
    }
    const auto last = parseJson(R"({"invoices":[1],"invoices":"x"})");
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ((*last)["invoices"], "x"); // the last one wins, as before
}

namespace {
// The kinds of a value and everything in it, e.g. "[u,i,f,s]", to see that numbers come out as
// the same kind (unsigned, integer, float) as the JSON library's own parse makes them.
template <class J> std::string kinds(const J& value)
{
    // A template, since it is called with both Json and nlohmann::json. Dumped bytes alone would
    // miss a wrong kind: a signed 5 and an unsigned 5 both print as 5.
    switch (value.type()) {
    case J::value_t::array: {
        std::string out = "[";
        for (const auto& item : value) out += kinds(item) + ",";
        return out + "]";
    }
    case J::value_t::object: {
        std::string out = "{";
        // Keys go in as they are iterated, so equal results also show that both types walk their
        // members in the same order.
        for (auto it = value.begin(); it != value.end(); ++it) out += it.key() + ":" + kinds(it.value()) + ",";
        return out + "}";
    }
    case J::value_t::number_unsigned: return "u";
    case J::value_t::number_integer: return "i";
    case J::value_t::number_float: return "f";
    case J::value_t::string: return "s";
    // Null and the booleans come out as their type names. True and false look alike here and are
    // told apart by the dumped bytes.
    default: return std::string(value.type_name());
    }
}
} // namespace

TEST(ParseJson, AcceptsAndReadsExactlyWhatTheJsonLibraryDoes)
{
    // The store's reader takes a faster path than the library; both must agree on every input.
    const std::string cases[] = {
        "[0,1,-1,1.0,1e2,1E-2,-0.0,0.1]",
        "[9223372036854775807,9223372036854775808,18446744073709551615,-9223372036854775808]",
        "[18446744073709551616,-9223372036854775809,123456789012345678901234567890]",
        "[1e400,-1e400,1.7976931348623157e308,5e-324,1e-400]",
        R"(["\u0000","\ud83d\ude00","\n\t\"\\\/","\u00e9"])",
        R"(["\ud800"])",
        R"(["\udc00x"])",
        R"(["\ud800\u0041"])",
        "[\"a\tb\"]",
        "[\"a\x01b\"]",
        "[\"\x7f\"]",
        "[\"\xC0\x80\"]",
        "[\"\xED\xA0\x80\"]",
        "[\"\xF4\x90\x80\x80\"]",
        "[\"\xE1\xBB\"]",
        "\xEF\xBB\xBF[1]",
        "\xEF\xBB[1]",
        "[1]\xEF\xBB\xBF",
        "\t[\r\n1 ]\n",
        "\f[1]",
        "[1,]", "[01]", "[.5]", "[1.]", "[+1]", "[-]", "[1e]", "[1e+]", "[-01]", "[0x1]",
        "[tru]", "[nul]", "[truex]", "[NaN]", "[Infinity]",
        "/*c*/[]", "[]//c", "[] /**/",
        R"({"a":1,})", R"({"a" 1})", R"({1:2})", R"({"a":1 "b":2})",
        R"({"b":1,"a":{"d":[1,{"z":0,"y":1}],"c":null},"a2":true})",
        R"({"k":1,"k":2,"j":3})",
        "[[],{},[{}],{\"\":[]}]",
        "[\"\\x\"]", "[\"\\u12\"]", "[\"\\uZZZZ\"]", "[\"abc]",
    };
    for (const std::string& bytes : cases) {
        // The last argument turns exceptions off, so broken input gives a discarded value that can
        // be asked about instead of a throw.
        const nlohmann::json reference = nlohmann::json::parse(bytes, nullptr, false);
        // The library also accepts a bare number or text as a whole document, which parseJson
        // refuses, so its verdict is narrowed to objects and arrays before the two are compared.
        const bool libraryAccepts = !reference.is_discarded() && (reference.is_object() || reference.is_array());
        const auto parsed = parseJson(bytes);
        ASSERT_EQ(parsed.has_value(), libraryAccepts) << bytes;
        if (!parsed) continue;
        EXPECT_EQ(dumpJson(*parsed), reference.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))
            << bytes;
        EXPECT_EQ(kinds(*parsed), kinds(reference)) << bytes;
    }
    // The one difference: -0 comes out an unsigned zero rather than a signed one; the same value,
    // encoded the same and equal to it.
    const auto minusZero = parseJson("[-0]");
    ASSERT_TRUE(minusZero.has_value());
    EXPECT_EQ(dumpJson(*minusZero), "[0]");
    EXPECT_EQ((*minusZero)[0], Json(std::int64_t{0}));
}

TEST(JsonObjects, EqualWhateverTheOrderAndEncodedWithSortedKeys)
{
    // The same members in two orders, at the top level and inside "a", so sorting has to reach
    // nested objects as well.
    const auto one = parseJson(R"({"b":1,"a":{"y":[1,2],"x":null},"c":"t"})");
    const auto other = parseJson(R"({"c":"t","a":{"x":null,"y":[1,2]},"b":1})");
    ASSERT_TRUE(one && other);
    EXPECT_EQ(*one, *other);
    EXPECT_EQ(dumpJson(*one), R"({"a":{"x":null,"y":[1,2]},"b":1,"c":"t"})");

    Json built = Json::object();
    built["c"] = "t";
    // The library turns a braced list into an object when each item is a pair that starts with a
    // text, and otherwise into an array. So the outer list here is an object while {1, 2} stays an
    // array.
    built["a"] = {{"y", {1, 2}}, {"x", nullptr}};
    built["b"] = 1;
    EXPECT_EQ(built, *one);
    EXPECT_EQ(dumpJson(built), dumpJson(*one));
    // Changes a value and no key, so an equality that looked at the keys alone would be caught.
    built["b"] = 2;
    EXPECT_NE(built, *one);
}

TEST(JsonObjects, BehaveAsAMapUnderInsertionsAndErasures)
{
    // Random edits against a tree map: same members, in key order, found the same way.
    std::mt19937 random(20261217);
    Json object = Json::object();
    std::map<std::string, int> reference;
    for (int step = 0; step < 4000; ++step) {
        // With 60 keys over 4000 steps each key comes up about 66 times, which makes overwriting,
        // erasing and inserting again the same key common.
        const std::string key = "k" + std::to_string(random() % 60);
        const int value = static_cast<int>(random() % 1000);
        switch (random() % 4) {
        // Two of the four draws write, against one that erases by key and one that looks up, so
        // the object stays populated.
        case 0:
        case 1:
            object[key] = value;
            reference[key] = value;
            break;
        case 2:
            // Both calls return how many members went, 0 or 1, so erasing an absent key is
            // compared too.
            EXPECT_EQ(object.erase(key), reference.erase(key)) << step;
            break;
        default:
            // Leaves the switch only; the size comparison below still runs for this step.
            if (reference.empty()) break;
            auto found = object.find(key);
            ASSERT_EQ(found == object.end(), !reference.count(key)) << step;
            if (found != object.end()) EXPECT_EQ(*found, reference[key]) << step;
            // Erases through the iterator, the other way to remove a member, on about half of the
            // lookups that find something.
            if (found != object.end() && random() % 2) {
                object.erase(found);
                reference.erase(key);
            }
        }
        ASSERT_EQ(object.size(), reference.size()) << step;
    }
    // Walks both in step. The map sorts keys as text, so "k10" comes before "k2", and the object
    // has to do the same.
    auto it = object.begin();
    for (const auto& [key, value] : reference) {
        ASSERT_NE(it, object.end());
        EXPECT_EQ(it.key(), key);
        EXPECT_EQ(*it, value);
        ++it;
    }
    EXPECT_TRUE(hasKey(object, reference.begin()->first));
    EXPECT_EQ(valueForKey(object, "missing"), nullptr);
}

TEST(DumpJson, CompactAndReplacesInvalidUtf8)
{
    EXPECT_EQ(dumpJson(Json{{"a", 1}, {"b", {1, 2}}}), R"({"a":1,"b":[1,2]})");
    Json bad = {{"name", std::string("Nh\xE0 ok")}};
    std::string out = dumpJson(bad);
    // \xE0 opens a three-byte character, but a space follows. That one byte becomes U+FFFD,
    // written EF BF BD, and the space is kept.
    EXPECT_EQ(out, "{\"name\":\"Nh\xEF\xBF\xBD ok\"}");
    // The replacement is what keeps the output readable, since parseJson refuses a document with
    // invalid UTF-8.
    EXPECT_TRUE(parseJson(out).has_value());
    EXPECT_EQ(dumpJson(Json{{"t", "Mùn cưa"}}), "{\"t\":\"Mùn cưa\"}");

    // The checked form writes the same bytes and tells whether any text (or key) was replaced.
    const std::vector<std::pair<Json, bool>> cases{
        {Json{{"t", "Mùn cưa"}, {"n", {1.5, "ok"}}}, true},
        {bad, false},
        {Json{{std::string("k\xC0\xAF"), 1}}, false}, // an overlong key
        {Json::array({"a", std::string("\xED\xA0\x80")}), false}, // a surrogate
    };
    for (const auto& [value, valid] : cases) {
        // Starts as the opposite of the expected answer, so a call that never sets the flag fails
        // in either direction.
        bool textsValid = !valid;
        EXPECT_EQ(dumpJson(value, textsValid), dumpJson(value));
        EXPECT_EQ(textsValid, valid) << dumpJson(value);
    }
}

namespace {
std::string libraryBytes(const Json& value)
{
    // -1 asks for the compact form, false leaves characters beyond ASCII unescaped, and the
    // replace handler writes U+FFFD for invalid UTF-8 where the default would throw.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A document shaped as the store's, from a seed: records of texts, whole and fractional amounts,
// tonnages and nested rows.
Json generatedDocument(unsigned seed)
{
    std::mt19937_64 random(seed);
    // Between them these reach the accented and four-byte characters, the empty text, and the
    // quote, backslash, tab and newline that must be escaped.
    const char* const texts[] = {"Mùn cưa", "Nhà Hoà", "xe 29C-123.45", "", "a\"b\\c", "tab\there", "😀 ✓",
                                 "dòng\nmới"};
    auto text = [&] { return std::string(texts[random() % std::size(texts)]); };
    Json invoices = Json::array();
    for (int i = 0; i < 200; ++i) {
        Json rows = Json::array();
        for (int r = 0; r < 3; ++r) {
            // Thousandths from 0 to 39.999: a draw of 12345 gives 12.345, and the amount below
            // becomes about 1882612.5.
            const double tons = static_cast<double>(random() % 40000) / 1000.0;
            rows.push_back({{"tons", tons}, {"price", static_cast<double>(random() % 500) * 1000.0},
                            {"amount", tons * 152500.0}, {"weightCode", text()}, {"bags", random() % 90}});
        }
        // Dividing by 7 gives fractions that rarely end, so the timestamps need many digits. The
        // total is cast to a signed type before it is negated, as negating the unsigned draw would
        // wrap to a huge number.
        invoices.push_back({{"id", "inv-" + std::to_string(random())}, {"ts", 1.7e9 + static_cast<double>(random() % 100000) / 7.0},
                            {"note", text()}, {"rows", rows}, {"total", -static_cast<std::int64_t>(random() % 100000)},
                            {"paid", random() % 2 == 0}, {"extra", nullptr}});
    }
    return Json{{"invoices", invoices}, {"revenues", Json::array()}, {"version", 2}};
}
} // namespace

TEST(DumpJson, WritesTheSameBytesAsTheJsonLibrary)
{
    // The store's encoder is its own; readers of the file see exactly what the library wrote.
    const double max = std::numeric_limits<double>::max(), min = std::numeric_limits<double>::denorm_min();
    // The doubles lie on both sides of where the library changes notation: 999999999999999.0 is
    // written out in full but 1e15 as 1e+15, and 1e-4 as 0.0001 but 2.5e-5 as 2.5e-05. NaN and the
    // infinities have no JSON form and come out as null. The texts include the first and last
    // characters of several UTF-8 lengths, all of them valid.
    const Json table[] = {
        Json::array({0.1, 0.2, 0.30000000000000004, 1e21, 1e-7, 1e15, 999999999999999.0, 1e16, -1e15, 123456789.125,
                     -0.0, 0.0, 1.0, -1.0, 5e-324, min, max, -max, 1.7976931348623157e308, 2.5e-5, 1e-4, 0.001,
                     4503599627370496.0, 9007199254740993.0, 1.63 * 150000, 244499.99999999997}),
        Json::array({std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()}),
        Json::array({std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
                     std::numeric_limits<std::uint64_t>::max(), std::int64_t{-1}, std::uint64_t{0}, std::int64_t{0}}),
        Json::array({"", "Mùn cưa", "\xF0\x9F\x98\x80", "\x7F", std::string("a\0b", 3), "\x01\x1F\b\f\n\r\t",
                     "\"\\/", "\xEF\xBF\xBF", "\xF4\x8F\xBF\xBF", "\xE0\xA0\x80", "\xED\x9F\xBF"}),
        Json{{"", Json::object()}, {"k\n", Json::array()}, {"ư", {{"z", {1, {{"y", nullptr}}}}, {"a", true}}}},
        Json::object(),
        Json::array(),
    };
    for (const Json& value : table) {
        EXPECT_EQ(dumpJson(value), libraryBytes(value)) << libraryBytes(value);
        // Starts false because every text in the table is valid, so the true expected below can
        // only come from the call.
        bool textsValid = false;
        EXPECT_EQ(dumpJson(value, textsValid), libraryBytes(value));
        EXPECT_TRUE(textsValid);
    }
    for (unsigned seed : {1U, 2U}) {
        const Json document = generatedDocument(seed);
        EXPECT_EQ(dumpJson(document), libraryBytes(document));
    }

    // Numbers at random: any bit pattern, and whole numbers on both sides of where the library
    // turns to the exponent form.
    std::mt19937_64 random(7);
    Json numbers = Json::array();
    for (int i = 0; i < 3000; ++i) {
        const std::uint64_t bits = random();
        double d;
        // Copies the 64 bits as they are. A cast would convert the integer's value instead and
        // reach whole numbers only.
        std::memcpy(&d, &bits, sizeof d);
        numbers.push_back(d);
        // An integer below 2^53 fits a double exactly, and ldexp then scales it by 2^-30 up to
        // 2^29. The cast to int comes before the subtraction, since an unsigned draw below 30
        // would wrap.
        numbers.push_back(std::ldexp(static_cast<double>(random() % (1ULL << 53)), static_cast<int>(random() % 60) - 30));
        // Divides a draw of up to 16 digits by 10^0 to 10^15 and drops the fraction, so whole
        // numbers of every length turn up: 1234567890123456 over 10^3 becomes 1234567890123.
        numbers.push_back(std::trunc(static_cast<double>(random() % 2000000000000000ULL) / std::pow(10.0, random() % 16)));
    }
    EXPECT_EQ(dumpJson(numbers), libraryBytes(numbers));
}

TEST(WriteJson, HandsOverExactlyDumpJsonsBytesInPieces)
{
    // A data file written piece by piece must hold what the whole encoding would have held.
    const std::string wide(3u << 20, 'x'); // beyond one piece
    Json large = Json::array();
    for (int i = 0; i < 40000; ++i) large.push_back({{"id", "r-" + std::to_string(i)}, {"t", 1.25 * i}, {"n", -i}});
    const std::vector<std::pair<std::string, Json>> cases{
        {"invalid UTF-8 in a text", Json{{"a", std::string("Nh\xE0 ok")}, {"b", "Mùn cưa"}}},
        {"invalid UTF-8 in a key", Json{{std::string("k\xC0\xAF"), 1}, {"z", std::string("\xED\xA0\x80")}}},
        {"truncated character at the end", Json::array({std::string("\xE1\xBB"), "ok"})},
        {"escapes", Json::array({std::string("a\0b", 3), "\x01\x1F\b\f\n\r\t", "\"\\/", "\x7F"})},
        {"big and negative numbers", Json::array({std::numeric_limits<std::int64_t>::min(),
                                                  std::numeric_limits<std::uint64_t>::max(), std::int64_t{-1}})},
        {"doubles", Json::array({0.1, -0.0, 1e21, 1e-7, 999999999999999.0, 1e16, 5e-324,
                                 std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity()})},
        {"nesting", *parseJson(R"({"a":[[[{"b":{"c":[]}}]],{}],"d":{"e":[null,true,false]}})")},
        {"a text larger than a piece", Json::array({wide, std::string("\xFF") + wide, wide})},
        {"many records", Json{{"invoices", large}, {"version", 2}}},
        {"empty", Json::object()},
    };
    for (const auto& [name, value] : cases) {
        std::string written;
        std::size_t pieces = 0;
        bool textsValid = false;
        // The sink's result decides whether writing goes on. The comma expression appends the
        // piece, counts it and then yields true.
        ASSERT_TRUE(writeJson(value, [&](std::string_view piece) { return written.append(piece), ++pieces, true; },
                              textsValid))
            << name;
        bool expectedValid = false;
        EXPECT_EQ(written, dumpJson(value, expectedValid)) << name;
        EXPECT_EQ(textsValid, expectedValid) << name;
        // Allows one call per 64 KiB written plus two, so a short value may take up to two calls.
        // The three wide texts come to a little over 9437184 bytes, which allows 146 pieces.
        EXPECT_LE(pieces, written.size() / 65536 + 2) << name; // pieces, not a call per value
    }

    // A sink that refuses (a full disk) stops the encoding at once.
    std::size_t offered = 0;
    bool textsValid = true;
    // The value is far larger than one piece, so going on after the refusal would show as a second
    // offer. The count of exactly one also rules out a last flush of what was left.
    EXPECT_FALSE(writeJson(Json{{"invoices", large}, {"x", wide}}, [&](std::string_view) { return ++offered, false; },
                           textsValid));
    EXPECT_EQ(offered, 1u);
}

TEST(ParseJsonConsuming, ReadsAsParseJsonAndLetsTheBytesGoOnlyOnSuccess)
{
    const std::string cases[] = {
        R"({"a":[1,-2,3.5,"Mùn cưa"],"b":{"c":null}})",
        "[18446744073709551616,1e400]", // beyond the fast reader: the library decides
        "\xEF\xBB\xBF{\"bom\":true}",
        R"({"k":1,"k":2})",
        "42",
        "{\"a\":",
        std::string("{\"a\":1}\0", 8),
        "{\"a\":\"\xFF\"}",
        "",
    };
    for (const std::string& original : cases) {
        JsonParseNotes expectedNotes, notes;
        const auto expected = parseJson(original, &expectedNotes);
        // A copy, because parseJsonConsuming takes the string by reference and empties it when it
        // succeeds. The original is still needed for the messages and for the check after a
        // refusal.
        std::string bytes = original;
        const auto parsed = parseJsonConsuming(bytes, &notes);
        ASSERT_EQ(parsed.has_value(), expected.has_value()) << original;
        if (parsed) {
            EXPECT_EQ(dumpJson(*parsed), dumpJson(*expected)) << original;
            EXPECT_EQ(notes.repeatedTopLevelKey, expectedNotes.repeatedTopLevelKey) << original;
            // A caller must not count on the bytes after a successful parse.
            EXPECT_TRUE(bytes.empty()) << original;
        } else {
            EXPECT_EQ(bytes, original); // left for whoever reads the failed answer
        }
    }
}

TEST(ParseJson, RefusesUnbuiltAValueThatWouldPassItsBound)
{
    std::string records = "[";
    for (int i = 0; i < 4000; ++i)
        records +=
            (i ? "," : "") + std::string(R"({"id":"HD-)") + std::to_string(100000 + i) +
            R"(-mun-cua","house":"Nhà bà Tư","note":"Mùn cưa khô, giao tận nơi","total":4850000,"ts":1.7e9,"tons":12.5})";
    records += "]";
    // Worst case for size: 60004 bytes hold 20001 empty objects, so a bound of six times leaves
    // about 18 bytes for each value in the tree.
    std::string empties = "[{}";
    for (int i = 0; i < 20000; ++i)
        empties += ",{}";
    empties += "]";
    const std::string bom = "\xEF\xBB\xBF"; // read by the library, not the fast reader
    const struct {
        const char* name;
        std::string bytes;
        std::size_t timesItsSize; // the bound, in times the bytes' size; 0: none
        bool parses;
    } cases[] = {
        {"records within six times", records, 6, true},
        {"records within four times", records, 4, false},
        {"empty objects, sixteen times", empties, 6, false},
        {"empty objects, no bound", empties, 0, true},
        {"records read by the library", bom + records, 6, true},
        {"empty objects read by the library", bom + empties, 6, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JsonParseNotes notes, consumingNotes;
        // Both notes get the same limit, as each call reports into its own. A multiplier of 0
        // gives a limit of 0, which means no bound.
        notes.treeLimit = consumingNotes.treeLimit = c.timesItsSize * c.bytes.size();
        EXPECT_EQ(parseJson(c.bytes, &notes).has_value(), c.parses);
        // All the inputs are well-formed, so any refusal here is about size, and the flag has to
        // tell it apart from a syntax error.
        EXPECT_EQ(notes.tooLarge, !c.parses);
        std::string bytes = c.bytes;
        EXPECT_EQ(parseJsonConsuming(bytes, &consumingNotes).has_value(), c.parses);
        EXPECT_EQ(consumingNotes.tooLarge, !c.parses);
        if (!c.parses) EXPECT_EQ(bytes, c.bytes); // left whole, as for any refused answer
    }
    // An answer's bound: six times its size, never under 16 MiB.
    EXPECT_EQ(jsonAnswerTreeLimit(1000), std::size_t(16) << 20);
    // For 1000 bytes six times is only 6000, so the floor applies. The multiple takes over at
    // about 2.7 MiB, well below this 64 MiB.
    EXPECT_EQ(jsonAnswerTreeLimit(std::size_t(64) << 20), std::size_t(384) << 20);
}

TEST(JsonKeys, PresenceNeverInserts)
{
    const Json obj = {{"a", nullptr}, {"n", 3}};
    // A key that holds null is present: the answer is about the key and not its value.
    EXPECT_TRUE(hasKey(obj, "a"));
    EXPECT_FALSE(hasKey(obj, "b"));
    EXPECT_FALSE(hasKey(Json::array({1}), "a"));
    EXPECT_EQ(valueForKey(obj, "b"), nullptr);
    // A missing key gives a null pointer, so this has to stop the test before the next line
    // dereferences it.
    ASSERT_NE(valueForKey(obj, "n"), nullptr);
    EXPECT_EQ(*valueForKey(obj, "n"), 3);
    EXPECT_EQ(obj.size(), 2u);
}

TEST(JsonNumbers, TolerantRead)
{
    // A text counts for its longest numeric start after blanks and one optional sign: "12.5kg"
    // gives 12.5, "1e3x" gives 1000, and "0x1A" stops after its 0. Whatever has no such start, or
    // no finite result, reads as 0, so "+-7", "1e999" and NaN all do.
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
    // Fractions are cut towards zero, so -2.9 gives -2 and not -3. Texts are read as digits only,
    // which makes "1e3" 1 here although numberValue takes the exponent into account. Values out of
    // range stick at the nearest limit, because casting such a double is undefined in C++ and the
    // largest unsigned value would wrap to -1.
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
    // Copied before the change, since a later setlocale call may overwrite the text that the
    // pointer refers to.
    std::string restore = previous ? previous : "C";
    ASSERT_NE(std::setlocale(LC_ALL, "vi_VN.UTF-8"), nullptr) << "locales-all is missing";
    // This locale writes decimals with a comma, so a reader built on strtod would stop at the
    // point and give 12.
    EXPECT_EQ(numberValue("12.5"), 12.5);
    EXPECT_EQ(numberValue("12,5"), 12);
    EXPECT_EQ(numberForKey(Json{{"p", "0.75"}}, "p"), 0.75);
    // The locale belongs to the whole process, so leaving it changed would reach the tests that
    // run after this one.
    std::setlocale(LC_ALL, restore.c_str());
}

TEST(JsonNumbers, ForKeyMissingOrNotAnObjectIsZero)
{
    EXPECT_EQ(numberForKey(Json{{"a", "3"}}, "a"), 3);
    EXPECT_EQ(numberForKey(Json{{"a", 3}}, "b"), 0);
    // Zero is also the answer for something that is not an object, so a caller who must tell a
    // stored 0 from a missing key has to ask hasKey.
    EXPECT_EQ(numberForKey(Json::array(), "a"), 0);
}

TEST(JsonTruth, TheTruthRule)
{
    // Numbers are true unless zero, so 0.1 is true. A text of digits goes by its whole part, which
    // makes "0.9" false and "  +0007" true.
    const std::pair<Json, bool> cases[] = {
        {true, true},   {false, false}, {1, true},       {0, false},     {-2, true},    {0.0, false},
        {0.1, true},    {"Y", true},    {"yes", true},   {"T", true},    {"true", true}, {"1", true},
        {"9", true},    {"  +0007", true}, {"-1", true}, {"000", false}, {"0", false},  {"0.9", false},
        {"N", false},   {"no", false},  {"false", false}, {"", false},   {"   ", false}, {"x1", false},
        {"+-1", false},
    };
    for (const auto& [value, expected] : cases) {
        // Asked with both fallbacks to show that neither has a say once the value is a boolean, a
        // number or a text.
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
    // In these two the fallback is the opposite of the right answer, so returning it by mistake
    // would fail.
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
    // The result is optional and not an empty text, so a stored "" stays distinct from a missing
    // or mistyped one.
    EXPECT_EQ(stringForKey(obj, "n"), std::nullopt);
    EXPECT_EQ(stringForKey(obj, "x"), std::nullopt);
    EXPECT_EQ(arrayForKey(obj, "a"), Json({1, 2}));
    // A mismatch gives an empty array, so callers can loop over the result without checking first.
    EXPECT_EQ(arrayForKey(obj, "o"), Json::array());
    EXPECT_EQ(arrayForKey(Json::array(), "a"), Json::array());
    EXPECT_EQ(objectForKey(obj, "o"), Json({{"k", 1}}));
    EXPECT_EQ(objectForKey(obj, "a"), Json::object());
    EXPECT_TRUE(objectForKey(obj, "x").is_object());
}
