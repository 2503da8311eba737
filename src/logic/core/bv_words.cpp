// Amounts written out in Vietnamese words.
#include "bv_core.h"
#include "bv_kernel_text.h"

#include <cstring>

using namespace bv_kernel;

// Spells an amount by splitting the rounded value into groups of three digits and reading them
// from highest to lowest into one caller buffer. bv_amount_words drives the loop, bv_read_group
// continues the text already in the buffer, and bv_words_append joins the pieces with spaces and
// keeps the terminator. A full buffer cuts the text silently, possibly inside a multi-byte letter.
const char* const bv_digit_words[10] = {"không", "một", "hai", "ba",  "bốn",
                                        "năm",   "sáu", "bảy", "tám", "chín"};
// The index is the group's power of one thousand; seven entries suffice because a 64-bit magnitude
// has at most 19 digits here. The empty first scale appends nothing.
const char* const bv_group_scales[7] = {"", "nghìn", "triệu", "tỷ", "nghìn tỷ", "triệu tỷ", "tỷ tỷ"};

size_t bv_words_append(char* buf, size_t size, size_t len, const char* word)
{
    if (word == nullptr || word[0] == '\0' || buf == nullptr || size == 0) return len;
    // A length past the buffer would write outside it; the text can hold at most size - 1 bytes.
    if (len > size - 1) len = size - 1;
    if (len > 0 && len + 1 < size) buf[len++] = ' ';
    for (const char* p = word; *p != '\0' && len + 1 < size; ++p)
        buf[len++] = *p;
    buf[len] = '\0';
    return len;
}

void bv_read_group(int group, int not_leading, int leading, char* buf, size_t size)
{
    (void)leading; // the leading group is the one that is not "not leading"
    if (buf == nullptr || size == 0) return;
    if (group < 0 || group > 999) return;
    size_t len = strnlen(buf, size);
    if (len == size) { // no terminator inside the buffer: start from an empty text
        buf[0] = '\0';
        len = 0;
    }
    const int h = group / 100, t = group / 10 % 10, u = group % 10;
    bool hundredsSaid = false;
    if (h >= 1) {
        len = bv_words_append(buf, size, len, bv_digit_words[h]);
        len = bv_words_append(buf, size, len, "trăm");
        hundredsSaid = true;
    } else if (not_leading) {
        // A later group names its missing hundreds: 45 after a higher group reads "không trăm bốn
        // mươi lăm".
        len = bv_words_append(buf, size, len, "không trăm");
        hundredsSaid = true;
    }
    if (t == 0 && u == 0) return;
    if (t >= 2) {
        len = bv_words_append(buf, size, len, bv_digit_words[t]);
        len = bv_words_append(buf, size, len, "mươi");
        // After "mươi" 1 and 5 change form, as in "hai mươi mốt"; after "mười" only 5 does, so 11
        // stays "mười một".
        if (u == 1)
            len = bv_words_append(buf, size, len, "mốt");
        else if (u == 5)
            len = bv_words_append(buf, size, len, "lăm");
        else if (u != 0)
            len = bv_words_append(buf, size, len, bv_digit_words[u]);
    } else if (t == 1) {
        len = bv_words_append(buf, size, len, "mười");
        if (u == 5)
            len = bv_words_append(buf, size, len, "lăm");
        else if (u != 0)
            len = bv_words_append(buf, size, len, bv_digit_words[u]);
    } else {
        // 305 reads "ba trăm lẻ năm", but a leading 5 is just "năm".
        if (hundredsSaid) len = bv_words_append(buf, size, len, "lẻ");
        len = bv_words_append(buf, size, len, bv_digit_words[u]);
    }
}

void bv_amount_words(char* buf, size_t size, double amount)
{
    if (buf == nullptr || size == 0) return;
    buf[0] = '\0';
    const int64_t v = wholeDong(amount);
    // Rounding comes first, so 0.4 and NaN also end here; zero would leave no group to read.
    if (v == 0) {
        copyCut(buf, size, "Không đồng", sizeof "Không đồng" - 1);
        return;
    }
    const bool negative = v < 0;
    uint64_t m = magnitude(v);
    int groups[7] = {0, 0, 0, 0, 0, 0, 0};
    int count = 0;
    while (m != 0 && count < 7) {
        groups[count++] = static_cast<int>(m % 1000);
        m /= 1000;
    }
    size_t len = 0;
    if (negative) len = bv_words_append(buf, size, len, "Âm");
    const int highest = count - 1;
    for (int i = highest; i >= 0; --i) {
        // An empty group drops its scale too: 1000005 reads "Một triệu không trăm lẻ năm đồng".
        if (groups[i] == 0) continue;
        bv_read_group(groups[i], i != highest, i == highest, buf, size);
        // bv_read_group returns no length, so it is measured again before the scale is appended.
        len = strnlen(buf, size);
        len = bv_words_append(buf, size, len, bv_group_scales[i]);
    }
    len = bv_words_append(buf, size, len, "đồng");
    if (!negative && magnitude(v) % 1000 == 0) len = bv_words_append(buf, size, len, "chẵn");
    // Every digit word that can open a positive amount starts with an ASCII letter, so changing
    // one byte is enough; "Âm" is already capitalised.
    if (buf[0] >= 'a' && buf[0] <= 'z') buf[0] = static_cast<char>(buf[0] - 'a' + 'A');
}
