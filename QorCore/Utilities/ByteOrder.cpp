/*
 * Reorders bytes in place in the caller's buffer and turns an 80-bit extended sample rate into
 * whole hertz. The swaps move single bytes, so the buffer needs no particular alignment.
 */
#include "ByteOrder.h"

#include <cstring>

void SwapWordBytes(void *buffer, int32_t wordCount) {
    uint8_t *p = static_cast<uint8_t *>(buffer);
    for (int32_t pair = 0; pair < wordCount / 2; ++pair, p += 4) {
        uint8_t t = p[0];
        p[0] = p[1];
        p[1] = t;
        t = p[2];
        p[2] = p[3];
        p[3] = t;
    }
}

void SwapWordBytesInBytes(void *buffer, int32_t byteCount) {
    if (byteCount < 4) return;
    // Works in whole groups of four bytes: 10 bytes give 4 words, and the last 2 bytes stay as
    // they are.
    SwapWordBytes(buffer, (byteCount / 4) * 2);
}

void SwapLongs(void *buffer, int32_t longCount) {
    uint8_t *p = static_cast<uint8_t *>(buffer);
    for (int32_t i = 0; i < longCount; ++i, p += 4) {
        uint8_t t = p[0];
        p[0] = p[3];
        p[3] = t;
        t = p[1];
        p[1] = p[2];
        p[2] = t;
    }
}

int32_t AIFFRateToHz(const uint16_t rate[3]) {
    // Sign bit, 15-bit exponent biased by 16383, then the mantissa with its
    // integer bit first: value = mantissa x 2^(exponent - 16383 - 63).
    if (rate[0] & 0x8000) return 0;
    int32_t exponent = static_cast<int32_t>(rate[0] & 0x7FFF) - 16383;
    if (exponent < 0 || exponent > 30) return 0;
    uint32_t mantissa = (static_cast<uint32_t>(rate[1]) << 16) | rate[2];
    // For 44100 Hz the exponent is 15 and the mantissa 0xAC440000; shifting right by 16 leaves
    // 0xAC44, which is 44100.
    return static_cast<int32_t>(mantissa >> (31 - exponent));
}
