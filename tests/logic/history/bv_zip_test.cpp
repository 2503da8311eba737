/*
 * Tests a writer of stored (uncompressed) zip archives on three levels: its CRC and little-endian
 * field helpers, whole archives compared byte for byte, and archives read back. readArchive is the
 * reader for the last: it starts from the end record, follows the central directory, compares each
 * entry with its local header and returns what it found as Entry values. The ReaderCheckTest cases
 * hand archives to outside zip readers instead, and one of them damages an archive to show that
 * such a reader would notice.
 */
#include "bv_zip.h"

#include "ReaderChecks.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// Builds the string value by value, so zero bytes inside it are kept; a string made from a plain
// literal would end at the first one.
std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

// Reads a little-endian field: the bytes 00 08 give 0x0800. The casts to unsigned char keep a byte
// above 0x7F from being sign-extended into the high half. There is no bounds check, so at + 1 must
// lie inside the string.
std::uint16_t u16At(const std::string& s, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) |
                                      static_cast<unsigned char>(s[at + 1]) << 8);
}

// The high half is widened to 32 bits before the shift; shifted as a promoted int, a half of
// 0x8000 or more would reach the sign bit.
std::uint32_t u32At(const std::string& s, std::size_t at)
{
    return static_cast<std::uint32_t>(u16At(s, at)) | static_cast<std::uint32_t>(u16At(s, at + 2)) << 16;
}

// One entry as both headers describe it, read back from an archive.
struct Entry {
    std::string name;
    std::string data;
    std::uint32_t crc = 0;
    std::size_t localOffset = 0;
};

// Walks the end record, the central directory and each local header, checking every fixed field
// and that the two headers of an entry agree.
std::vector<Entry> readArchive(const std::string& zip)
{
    std::vector<Entry> entries;
    EXPECT_GE(zip.size(), 22u);
    // EXPECT_GE records a failure but does not stop, and the unsigned subtraction below would wrap
    // around for a shorter string.
    if (zip.size() < 22) return entries;
    // The end record is 22 bytes when it carries no archive comment, so it can be found by
    // counting back from the end; the zero expected at end + 20 is that comment's length.
    const std::size_t end = zip.size() - 22;
    EXPECT_EQ(zip.substr(end, 4), "PK\x05\x06");
    EXPECT_EQ(u16At(zip, end + 4), 0);
    EXPECT_EQ(u16At(zip, end + 6), 0);
    const std::uint16_t count = u16At(zip, end + 8);
    EXPECT_EQ(u16At(zip, end + 10), count);
    const std::uint32_t dirSize = u32At(zip, end + 12);
    const std::uint32_t dirOffset = u32At(zip, end + 16);
    EXPECT_EQ(u16At(zip, end + 20), 0);
    // The directory must end exactly where the end record starts, with nothing in between.
    EXPECT_EQ(dirOffset + dirSize, end);

    std::size_t at = dirOffset;
    std::size_t expectedLocal = 0;
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(zip.substr(at, 4), "PK\x01\x02");
        EXPECT_EQ(u16At(zip, at + 4), 20);
        EXPECT_EQ(u16At(zip, at + 6), 20);
        // Bit 11 of the flags marks the name as UTF-8. Bit 3 is clear, so CRC and sizes must stand
        // in the local header rather than after the data.
        EXPECT_EQ(u16At(zip, at + 8), 0x0800);
        EXPECT_EQ(u16At(zip, at + 10), 0);
        EXPECT_EQ(u16At(zip, at + 12), 0);
        // A DOS date packs years since 1980, month and day: 0 << 9 | 1 << 5 | 1 = 0x0021, which is
        // 1 January 1980.
        EXPECT_EQ(u16At(zip, at + 14), 0x0021);
        Entry e;
        e.crc = u32At(zip, at + 16);
        const std::uint32_t size = u32At(zip, at + 20);
        EXPECT_EQ(u32At(zip, at + 24), size);
        const std::uint16_t nameLength = u16At(zip, at + 28);
        // Extra field length, comment length, disk number and internal attributes. The first two
        // being zero is what lets the step to the next header add the name length alone.
        for (std::size_t f : {30u, 32u, 34u, 36u})
            EXPECT_EQ(u16At(zip, at + f), 0) << "field at " << f;
        EXPECT_EQ(u32At(zip, at + 38), 0u);
        e.localOffset = u32At(zip, at + 42);
        e.name = zip.substr(at + 46, nameLength);
        at += 46 + nameLength;

        // Entries lie back to back from the start, in directory order.
        EXPECT_EQ(e.localOffset, expectedLocal);
        const std::size_t l = e.localOffset;
        EXPECT_EQ(zip.substr(l, 4), "PK\x03\x04");
        EXPECT_EQ(u16At(zip, l + 4), 20);
        EXPECT_EQ(u16At(zip, l + 6), 0x0800);
        EXPECT_EQ(u16At(zip, l + 8), 0);
        EXPECT_EQ(u16At(zip, l + 10), 0);
        EXPECT_EQ(u16At(zip, l + 12), 0x0021);
        EXPECT_EQ(u32At(zip, l + 14), e.crc);
        // Method 0 stores the bytes as they are, so the compressed and uncompressed sizes are the
        // same number in both headers.
        EXPECT_EQ(u32At(zip, l + 18), size);
        EXPECT_EQ(u32At(zip, l + 22), size);
        EXPECT_EQ(u16At(zip, l + 26), nameLength);
        EXPECT_EQ(u16At(zip, l + 28), 0);
        EXPECT_EQ(zip.substr(l + 30, nameLength), e.name);
        e.data = zip.substr(l + 30 + nameLength, size);
        // The next local header must follow this entry's data at once: a one-byte name with three
        // bytes of data ends at 30 + 1 + 3 = 34.
        expectedLocal = l + 30 + nameLength + size;
        entries.push_back(e);
    }
    // After the last entry the running offset must meet the directory, and the directory walk must
    // meet the end record, so no stray bytes can hide between the three areas.
    EXPECT_EQ(expectedLocal, dirOffset);
    EXPECT_EQ(at, end);
    return entries;
}

TEST(Crc32, KnownValues)
{
    const struct {
        std::string input;
        std::uint32_t crc;
    } cases[] = {
        {"", 0},
        {"abc", 0x352441C2},
        {"a", 0xE8B7BE43},
        {"123456789", 0xCBF43926},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339},
        {std::string(1, '\0'), 0xD202EF8D},
        {std::string(4, '\xFF'), 0xFFFFFFFF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bv_crc32(c.input), c.crc) << "input of " << c.input.size() << " bytes";
}

// zlib serves as the reference. The seed is fixed, so a failing length fails again with the same
// data, and the lengths lie on both sides of 256 and go past 65536.
TEST(Crc32, MatchesZlibOnRandomData)
{
    std::mt19937 rng(20240601);
    std::uniform_int_distribution<int> byte(0, 255);
    for (std::size_t length : {1u, 2u, 3u, 7u, 8u, 255u, 256u, 1000u, 4096u, 65537u}) {
        std::string data(length, '\0');
        for (char& c : data)
            c = static_cast<char>(byte(rng));
        const auto expected = static_cast<std::uint32_t>(
            crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
        EXPECT_EQ(bv_crc32(data), expected) << "length " << length;
    }
}

TEST(ZipFields, AppendLittleEndian)
{
    // Starting from a non-empty buffer shows that the helpers append and leave what is already
    // there.
    std::string buf = "x";
    bv_append_u16(buf, 0x0800);
    bv_append_u16(buf, 0xFFFF);
    bv_append_u32(buf, 0x352441C2);
    bv_append_u32(buf, 1);
    EXPECT_EQ(buf, "x" + bytes({0x00, 0x08, 0xFF, 0xFF, 0xC2, 0x41, 0x24, 0x35, 1, 0, 0, 0}));
}

// Pins the exact layout without going through readArchive. The CRC of "abc" is 0x352441C2, so it
// appears as C2 41 24 35 in both headers, and "aabc" is the name "a" followed directly by the
// data.
TEST(Zip, OnePartArchiveByteForByte)
{
    const std::string expected =
        // local header, name, data: 30 + 1 + 3 bytes
        bytes({0x50, 0x4B, 0x03, 0x04, 20, 0, 0x00, 0x08, 0, 0, 0, 0, 0x21, 0x00, 0xC2,
               0x41, 0x24, 0x35, 3,    0,  0, 0,    3,    0, 0, 0, 1, 0,    0,    0}) +
        "aabc" +
        // central directory: 46 + 1 bytes
        bytes({0x50, 0x4B, 0x01, 0x02, 20, 0, 20, 0, 0x00, 0x08, 0, 0, 0, 0, 0x21, 0x00,
               0xC2, 0x41, 0x24, 0x35, 3,  0, 0,  0, 3,    0,    0, 0, 1, 0, 0,    0,
               0,    0,    0,    0,    0,  0, 0,  0, 0,    0,    0, 0, 0, 0}) +
        "a" +
        // end record: one entry, a directory of 47 bytes at offset 34
        bytes({0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0, 1, 0, 1, 0, 47, 0, 0, 0, 34, 0, 0, 0, 0, 0});
    EXPECT_EQ(bv_zip({{"a", "abc"}}, {"a"}), expected);
}

TEST(Zip, EmptyOrderGivesTheEndRecordAlone)
{
    const std::string expected =
        bytes({0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(bv_zip({}, {}), expected);
    EXPECT_EQ(bv_zip({{"left/out.xml", "x"}}, {}), expected);
}

TEST(Zip, EntriesFollowTheGivenOrder)
{
    // The order is not the dictionary's sorted order; "unused" is not named and stays out;
    // "missing" has no bytes and is stored empty.
    const std::string vietnamese = "Hoá đơn/Mùn cưa.xml"; // 19 characters, 24 bytes
    // The 70000-byte part does not fit in 16 bits, so its sizes and the offset of the entry after
    // it are right only if the upper halves of those fields are written.
    const std::map<std::string, std::string> parts = {{"b.xml", "<b/>"},
                                                      {"a.xml", std::string(70000, 'z')},
                                                      {"empty", ""},
                                                      {vietnamese, "đ"},
                                                      {"unused", "u"}};
    const std::vector<std::string> order = {"b.xml", "empty", vietnamese, "a.xml", "missing"};
    const std::string zip = bv_zip(parts, order);

    const std::vector<Entry> entries = readArchive(zip);
    ASSERT_EQ(entries.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(entries[i].name, order[i]);
        const auto it = parts.find(order[i]);
        const std::string data = it == parts.end() ? "" : it->second;
        EXPECT_EQ(entries[i].data, data) << order[i];
        EXPECT_EQ(entries[i].crc, bv_crc32(data)) << order[i];
    }
    EXPECT_EQ(entries[1].crc, 0u);
    EXPECT_EQ(entries[2].name.size(), 24u);
    // No name or content of the other parts holds this word, so a search of the raw bytes is
    // enough to prove the part was left out.
    EXPECT_EQ(zip.find("unused"), std::string::npos);

    // Nothing of the moment of writing goes in: the same parts give the same bytes.
    EXPECT_EQ(bv_zip(parts, order), zip);
}

TEST_F(ReaderCheckTest, UnzipTestsAndListsTheArchive)
{
    const std::map<std::string, std::string> parts = {{"[Content_Types].xml", "<Types/>"},
                                                      {"xl/empty.xml", ""},
                                                      {"xl/Mùn cưa.xml", "Nhà Dầu – 1.234.567₫"},
                                                      {"_rels/.rels", std::string(5000, 'r')}};
    const std::vector<std::string> order = {"[Content_Types].xml", "_rels/.rels", "xl/Mùn cưa.xml",
                                            "xl/empty.xml"};
    const auto path = write("parts.zip", bv_zip(parts, order));

    const ReaderVerdict verdict = unzipTest(path);
    EXPECT_TRUE(verdict.ok) << verdict.output;
    const std::vector<UnzipEntry> listing = unzipListing(path);
    ASSERT_EQ(listing.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        // unzip re-codes the names of entries made on host 0 (MS-DOS) as an OEM code page, so
        // the UTF-8 name is checked below with a reader that honours the UTF-8 flag.
        if (i != 2) EXPECT_EQ(listing[i].name, order[i]);
        EXPECT_EQ(listing[i].method, "Stored");
        EXPECT_EQ(listing[i].length, parts.at(order[i]).size());
        EXPECT_EQ(listing[i].crc, bv_crc32(parts.at(order[i])));
        EXPECT_EQ(listing[i].dateTime, "1980-01-01 00:00");
    }
    // Compares the full list of names, including the one at index 2 that the loop passes over.
    EXPECT_EQ(zipfileNames(path), Json(order));
}

TEST_F(ReaderCheckTest, UnzipRejectsACorruptedPart)
{
    // Guards the reader check itself: a flipped byte in a part must fail its CRC.
    std::string zip = bv_zip({{"a.xml", "<a>abc</a>"}}, {"a.xml"});
    // Skips the 30-byte header, the 5-byte name and "<a>", so the first letter of "abc" changes.
    // The length stays right and the stored CRC no longer matches.
    zip[30 + 5 + 3] ^= 0x01;
    EXPECT_FALSE(unzipTest(write("bad.zip", zip)).ok);
}

} // namespace
