// Mac OS Roman and Windows-1252 to and from UTF-8.
#include "host/charset.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Code points of bytes 0x80..0xFF.
const uint16_t kMacRoman[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

// Code points of bytes 0x80..0x9F (0 = no character); 0xA0..0xFF are Latin-1.
const uint16_t kWin1252[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

// Bytes below 0x80 mean the same in both tables, so only the upper half is looked up. A charset
// other than Mac Roman is read as Windows-1252, where the five bytes without a character (0x81,
// 0x8D, 0x8F, 0x90, 0x9D) become U+FFFD.
uint32_t to_code_point(host_charset cs, uint8_t b) {
    if (b < 0x80) return b;
    if (cs == HOST_CHARSET_MAC_ROMAN) return kMacRoman[b - 0x80];
    if (b >= 0xA0) return b;
    uint16_t c = kWin1252[b - 0x80];
    return c ? c : 0xFFFD;
}

// Appends c to s in one to four bytes. U+20AC takes the three-byte branch: 0xE0 | 2, 0x80 | 2,
// 0x80 | 0x2C, which gives E2 82 AC. The values from to_code_point stay below 0x10000.
void put_utf8(std::string &s, uint32_t c) {
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes one UTF-8 character at s[i]; returns its length, 0 when broken.
size_t get_utf8(const uint8_t *s, size_t n, size_t i, uint32_t *c) {
    uint8_t b = s[i];
    // The top bits of the lead byte give the length: 110 is two bytes, 1110 three, 11110 four. A
    // stray continuation byte (0x80..0xBF) or a byte from 0xF8 up gives 0.
    size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    // Must come before the loop, which reads up to s[i + len - 1]. A character cut off by the end
    // of the text counts as broken.
    if (len == 0 || i + len > n) return 0;
    // Keeps the payload bits of the lead byte. For C3 A9 that is 3, and the loop then makes (3 <<
    // 6) | 0x29 = 0xE9.
    uint32_t v = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (size_t k = 1; k < len; ++k) {
        if ((s[i + k] & 0xC0) != 0x80) return 0;
        v = (v << 6) | (s[i + k] & 0x3F);
    }
    // The smallest value that needs each length, indexed by length. It rejects overlong forms: C0
    // AF decodes to 0x2F, which is below 0x80.
    static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (v < kMin[len] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    *c = v;
    return len;
}

}  // namespace

// Returns the full UTF-8 length whatever cap is, so a call with a null out measures the text, and
// a result of cap or more means that the output was cut.
size_t host_to_utf8(host_charset cs, const char *text, size_t n, char *out, size_t cap) {
    std::string r;
    const uint8_t *t = reinterpret_cast<const uint8_t *>(text ? text : "");
    if (cs == HOST_CHARSET_UTF8) {
        r.assign(reinterpret_cast<const char *>(t), n);
    } else {
        for (size_t i = 0; i < n; ++i) put_utf8(r, to_code_point(cs, t[i]));
    }
    if (out && cap) {
        size_t k = r.size();
        // One byte of cap is kept for the terminator. With cap 3 and the bytes 61 C3 A9, k starts
        // at 2, where A9 is a continuation byte, and steps back to 1, so only "a" is copied.
        if (k >= cap) {
            k = cap - 1;
            while (k > 0 && (static_cast<uint8_t>(r[k]) & 0xC0) == 0x80) --k;  // whole characters only
        }
        memcpy(out, r.data(), k);
        out[k] = 0;
    }
    return r.size();
}

// Converts as much as it can and returns false if a character was broken, had no byte in the
// charset, or did not fit. Each such character leaves '?' in the output, except those cut off at
// the end.
bool host_from_utf8(host_charset cs, const char *utf8, size_t n, char *out, size_t cap, size_t *out_len) {
    const uint8_t *s = reinterpret_cast<const uint8_t *>(utf8 ? utf8 : "");
    bool ok = true;
    std::string r;
    for (size_t i = 0; i < n;) {
        uint32_t c = 0;
        size_t len = get_utf8(s, n, i, &c);
        if (len == 0) {
            r += '?';
            ok = false;
            // Moves on by a single byte, so decoding picks up at the next good lead byte. A text
            // ending in E2 82 gives two question marks.
            ++i;
            continue;
        }
        i += len;
        if (cs == HOST_CHARSET_UTF8) {
            r.append(reinterpret_cast<const char *>(s + i - len), len);
            continue;
        }
        int byte = -1;
        if (c < 0x80) {
            byte = static_cast<int>(c);
        } else {
            // Searches the same tables that host_to_utf8 uses, so the two directions agree. U+20AC
            // is found at 0xDB in Mac Roman and at 0x80 in Windows-1252.
            for (int b = 0x80; b < 0x100; ++b) {
                if (to_code_point(cs, static_cast<uint8_t>(b)) == c) {
                    byte = b;
                    break;
                }
            }
        }
        if (byte < 0) {
            r += '?';
            ok = false;
        } else {
            r += static_cast<char>(byte);
        }
    }
    size_t k = 0;
    if (out && cap) {
        // A result exactly as long as cap loses its last byte to the terminator and is reported as
        // cut.
        k = r.size() < cap ? r.size() : cap - 1;
        if (r.size() >= cap) ok = false;
        memcpy(out, r.data(), k);
        out[k] = 0;
    }
    // The count excludes the terminator and is 0 when there is no buffer, so this call does not
    // measure.
    if (out_len) *out_len = k;
    return ok;
}

#include "internal.h"

// Measures first, then converts into a string of that size. The capacity is one more than the size
// because host_to_utf8 also writes a terminator, which lands on the string's own. Null gives an
// empty string.
std::string host_utf8(const char *text) {
    if (!text) return std::string();
    size_t n = strlen(text);
    std::string r(host_to_utf8(host_program_charset(), text, n, nullptr, 0), '\0');
    host_to_utf8(host_program_charset(), text, n, r.data(), r.size() + 1);
    return r;
}
