// Counted strings, decimal conversions, the integer square root.
#include <cmath>
#include <cstring>

#include "host/strtab.h"
#include "platform/err.h"
#include "platform/puti.h"
#include "platform/wins.h"

void puti_copy_pstring(const PString *src, PString *dst) { std::memmove(dst, src, size_t{src[0]} + 1); }

void puti_append_pstring(const PString *src, PString *dst) {
    int sum = dst[0] + src[0];
    if (sum > PSTRING_MAX)
        ERR_FATAL(ERR_LOGIC, 0);
    std::memmove(dst + 1 + dst[0], src + 1, src[0]);
    dst[0] = static_cast<uint8_t>(sum);
}

void puti_pstring_from_cstring(const char *text, PString *out) {
    // A text that does not fit a counted string stops the program, by the
    // same rule as appending, instead of running past the 256-byte buffer.
    size_t n = std::strlen(text);
    if (n > PSTRING_MAX)
        ERR_FATAL(ERR_LOGIC, 0);
    std::memmove(out + 1, text, n);
    out[0] = static_cast<uint8_t>(n);
}

void puti_cstring_from_pstring(const PString *p, char *buffer) {
    std::memmove(buffer, p + 1, p[0]);
    buffer[p[0]] = 0;
}

void puti_number_to_pstring(int32_t n, PString *out) {
    char digits[12];
    int len = 0;
    // Work on the magnitude as unsigned so that -2147483648 converts.
    uint32_t mag = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    do {
        digits[len++] = static_cast<char>('0' + mag % 10);
        mag /= 10;
    } while (mag);
    int pos = 1;
    if (n < 0)
        out[pos++] = '-';
    while (len)
        out[pos++] = static_cast<uint8_t>(digits[--len]);
    out[0] = static_cast<uint8_t>(pos - 1);
}

int32_t puti_pstring_to_number(const PString *p) {
    // At most the first 19 characters are read, as "%ld" would: white space,
    // one sign, then digits up to the first non-digit. A value past the
    // 32-bit range gives the nearest end of it.
    int n = p[0] < 19 ? p[0] : 19;
    const uint8_t *s = p + 1;
    int i = 0;
    while (i < n && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r')))
        i++;
    bool negative = false;
    if (i < n && (s[i] == '-' || s[i] == '+'))
        negative = s[i++] == '-';
    int64_t v = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') {
        if (v <= INT64_C(2147483648))
            v = v * 10 + (s[i] - '0');
        i++;
    }
    if (negative)
        v = -v;
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

void puti_zero_memory(void *address, uint32_t n) { std::memset(address, 0, n); }

int32_t puti_sqrt(uint32_t n) {
    // The exact floor root for every 32-bit n. A double holds n exactly and
    // its square root is correctly rounded, so the estimate is off by at most
    // one; the two checks settle it.
    uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<double>(n)));
    while (r * r > n)
        r--;
    while ((r + 1) * (r + 1) <= n)
        r++;
    return static_cast<int32_t>(r);
}

void puti_load_string(int16_t base, int16_t index, PString *out) {
    wins_register_texts();
    const char *text = host_strtab_raw(int32_t{base} + index);
    size_t n = text ? std::strlen(text) : 0;
    if (n > 254)
        n = 254;
    if (n)
        std::memcpy(out + 1, text, n);
    out[0] = static_cast<uint8_t>(n);
}
