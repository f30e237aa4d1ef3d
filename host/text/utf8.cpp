// UTF-8 decoding and encoding for the host boundary.
#include "host/text.h"

namespace {

// U+FFFD, the standard replacement character, stands in for malformed input when decoding and for
// invalid code points when encoding.
constexpr uint32_t kReplacement = 0xFFFD;

// Length of a well-formed sequence starting at pos, 0 when malformed.
size_t SequenceLength(std::string_view text, size_t pos, uint32_t *code_point) {
    // The cast matters because char may be signed, and bytes from 0x80 up would then compare as
    // negative.
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    uint8_t lead = byte(pos);
    if (lead < 0x80) {
        *code_point = lead;
        return 1;
    }
    size_t length;
    uint32_t value;
    uint32_t minimum;
    // The lead byte fixes the length, its own share of the bits and the smallest value that needs
    // that length.
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        // A continuation byte, or a byte from 0xF8 up, cannot start a sequence.
        return 0;
    }
    if (text.size() - pos < length) return 0;
    for (size_t i = 1; i < length; i++) {
        uint8_t next = byte(pos + i);
        if ((next & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes (3 << 6) | 0x29 =
        // 0xE9.
        value = (value << 6) | (next & 0x3F);
    }
    // Rejects values written longer than needed, such as C0 80 for 0, along with surrogates and
    // values past U+10FFFF.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    *code_point = value;
    return length;
}

}  // namespace

// Stops at the first malformed sequence. Empty text is valid.
bool host_utf8_valid(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size()) {
        uint32_t cp;
        size_t length = SequenceLength(text, pos, &cp);
        if (length == 0) return false;
        pos += length;
    }
    return true;
}

// Decodes one code point and moves *pos past it. The caller must ensure that *pos is below
// text.size(). Malformed input moves by a single byte, so a caller's loop still ends and decoding
// can resume at the next lead byte: a cut-off E2 82 gives two replacements.
uint32_t host_utf8_next(std::string_view text, size_t *pos) {
    uint32_t cp;
    size_t length = SequenceLength(text, *pos, &cp);
    if (length == 0) {
        *pos += 1;
        return kReplacement;
    }
    *pos += length;
    return cp;
}

// Appends the shortest encoding, the form SequenceLength accepts. U+20AC takes the three-byte
// branch and becomes E2 82 AC.
void host_utf8_append(std::string *out, uint32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if (cp < 0x80) {
        out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}
