#pragma once
// Stored (uncompressed) ZIP archives, built whole in memory: the container of the workbooks.
// No compression, encryption, extra fields, comments or data descriptors; 32-bit sizes and 16-bit
// counts (no ZIP64), which the workbooks stay far below. Every entry carries the fixed date
// 1 January 1980, 00:00, so the same parts always give the same bytes.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The CRC-32 of ZIP, zlib and PNG (reflected polynomial 0xEDB88320); 0 for no bytes.
std::uint32_t bv_crc32(std::string_view bytes);

// Append the value's bytes, least significant first.
void bv_append_u32(std::string& buffer, std::uint32_t value);
void bv_append_u16(std::string& buffer, std::uint16_t value);

// The archive of the parts named by order, in that order, each name written as UTF-8 with the
// UTF-8 name flag. Parts the order does not name are left out; a name without bytes in parts is
// stored as an empty entry. An empty order gives an archive of the end record alone.
std::string bv_zip(const std::map<std::string, std::string>& parts, const std::vector<std::string>& order);
