/*
 * Writes a ZIP archive into one string. For each part bv_zip appends a local header, the name and
 * the bytes to the archive, and at the same time builds the matching entry of the central
 * directory in a second string. The directory follows the last part, and the end record after it
 * says where the directory starts and how long it is. All numbers go through the two append
 * functions, which fix the byte order whatever the machine.
 */
#include "bv_zip.h"

#include <array>

namespace {

// Entry i is i run through eight shifts of the reflected polynomial. Built at compile time, so
// there is no first-use step and any thread may read it.
constexpr std::array<std::uint32_t, 256> makeCrcTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1U) ? (c >> 1) ^ 0xEDB88320U : c >> 1;
        table[i] = c;
    }
    return table;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = makeCrcTable();

constexpr std::uint16_t kVersion = 20;
constexpr std::uint16_t kUtf8NameFlag = 0x0800;
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kTimeMidnight = 0;
// The day is in the low five bits, the month in the next four and the years since 1980 above them:
// 1 + (1 << 5) + 0 = 0x21.
constexpr std::uint16_t kDate1980Jan1 = 0x0021;

// The last two bytes tell the record: 3, 4 a local header, 1, 2 a directory entry, 5, 6 the end
// record.
void appendSignature(std::string& buffer, char third, char fourth)
{
    buffer += 'P';
    buffer += 'K';
    buffer += third;
    buffer += fourth;
}

} // namespace

std::uint32_t bv_crc32(std::string_view bytes)
{
    std::uint32_t crc = 0xFFFFFFFFU;
    // The unsigned type matters: a byte of 0x80 or more in a signed char would spread its sign
    // bits into the upper part of crc ^ b.
    for (unsigned char b : bytes)
        crc = kCrcTable[(crc ^ b) & 0xFFU] ^ (crc >> 8);
    return ~crc;
}

void bv_append_u32(std::string& buffer, std::uint32_t value)
{
    // 0x12345678 is appended as 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        buffer += static_cast<char>((value >> (8 * i)) & 0xFFU);
}

void bv_append_u16(std::string& buffer, std::uint16_t value)
{
    buffer += static_cast<char>(value & 0xFFU);
    buffer += static_cast<char>((value >> 8) & 0xFFU);
}

std::string bv_zip(const std::map<std::string, std::string>& parts, const std::vector<std::string>& order)
{
    // The end record takes 22 bytes, a local header 30 and a directory entry 46, and each name is
    // written twice. One part "a" of 5 bytes gives 22 + 30 + 46 + 2 + 5 = 105, the exact size, so
    // the archive is allocated once.
    std::size_t total = 22;
    for (const std::string& name : order) {
        auto it = parts.find(name);
        total += 30 + 46 + 2 * name.size() + (it == parts.end() ? 0 : it->second.size());
    }
    std::string archive;
    archive.reserve(total);
    std::string directory;

    for (const std::string& name : order) {
        auto it = parts.find(name);
        const std::string_view bytes = it == parts.end() ? std::string_view() : std::string_view(it->second);
        const std::uint32_t crc = bv_crc32(bytes);
        const auto size = static_cast<std::uint32_t>(bytes.size());
        const auto nameLength = static_cast<std::uint16_t>(name.size());
        // Read before the local header is appended, since the directory entry must point at the
        // header's first byte.
        const auto offset = static_cast<std::uint32_t>(archive.size());

        appendSignature(archive, 3, 4);
        bv_append_u16(archive, kVersion);
        bv_append_u16(archive, kUtf8NameFlag);
        bv_append_u16(archive, kStored);
        bv_append_u16(archive, kTimeMidnight);
        bv_append_u16(archive, kDate1980Jan1);
        bv_append_u32(archive, crc);
        bv_append_u32(archive, size);
        // The compressed size, then the full one; they are equal because the bytes are stored as
        // they are.
        bv_append_u32(archive, size);
        bv_append_u16(archive, nameLength);
        bv_append_u16(archive, 0); // extra field length
        archive += name;
        archive += bytes;

        appendSignature(directory, 1, 2);
        bv_append_u16(directory, kVersion); // made by
        bv_append_u16(directory, kVersion); // needed to extract
        bv_append_u16(directory, kUtf8NameFlag);
        bv_append_u16(directory, kStored);
        bv_append_u16(directory, kTimeMidnight);
        bv_append_u16(directory, kDate1980Jan1);
        bv_append_u32(directory, crc);
        bv_append_u32(directory, size);
        bv_append_u32(directory, size);
        bv_append_u16(directory, nameLength);
        bv_append_u16(directory, 0); // extra field length
        bv_append_u16(directory, 0); // file comment length
        bv_append_u16(directory, 0); // disk number start
        bv_append_u16(directory, 0); // internal attributes
        bv_append_u32(directory, 0); // external attributes
        bv_append_u32(directory, offset);
        directory += name;
    }

    // Must be read before the directory is appended; afterwards it would give the directory's end.
    const auto directoryOffset = static_cast<std::uint32_t>(archive.size());
    const auto entries = static_cast<std::uint16_t>(order.size());
    archive += directory;
    appendSignature(archive, 5, 6);
    bv_append_u16(archive, 0); // this disk
    bv_append_u16(archive, 0); // disk of the central directory
    bv_append_u16(archive, entries);
    bv_append_u16(archive, entries);
    bv_append_u32(archive, static_cast<std::uint32_t>(directory.size()));
    bv_append_u32(archive, directoryOffset);
    bv_append_u16(archive, 0); // comment length
    return archive;
}
