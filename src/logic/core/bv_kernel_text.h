#pragma once
// Small building blocks shared by the kernel's formatters: whole đồng, unsigned magnitudes,
// digits without printf (fast and locale-free) and the cut-to-fit copy every formatter ends with.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace bv_kernel {

// Rounds to whole đồng, halves away from zero; beyond the 64-bit range the nearest bound, NaN 0.
inline int64_t wholeDong(double amount)
{
    if (std::isnan(amount)) return 0;
    const double r = std::round(amount);
    if (r >= 9223372036854775808.0) return INT64_MAX;
    if (r <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(r);
}

// |v| as unsigned, defined for INT64_MIN too.
inline uint64_t magnitude(int64_t v)
{
    return v < 0 ? 0u - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}

// Writes the decimal digits of v at out (at least 20 bytes free); returns their number, no NUL.
inline size_t putDigits(char* out, uint64_t v)
{
    char tmp[20];
    size_t n = 0;
    do {
        tmp[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    for (size_t i = 0; i < n; ++i)
        out[i] = tmp[n - 1 - i];
    return n;
}

// Appends len bytes of text at out and returns the advanced pointer.
inline char* put(char* out, const char* text, size_t len)
{
    std::memcpy(out, text, len);
    return out + len;
}

// Copies len bytes of text into buf, cut to size - 1, always NUL-terminated; size 0 writes nothing.
inline void copyCut(char* buf, size_t size, const char* text, size_t len)
{
    if (size == 0 || buf == nullptr) return;
    if (len > size - 1) len = size - 1;
    std::memcpy(buf, text, len);
    buf[len] = '\0';
}

} // namespace bv_kernel
