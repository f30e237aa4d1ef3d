#include "SRLEDecoder.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {
// Runs are written a word at a time: short ones with overlapping 4- or
// 8-byte stores, long ones with the library's fill.
inline void FillRun(uint8_t *d, int32_t n, uint8_t colour) {
    if (n <= 20) {
        // Short runs: overlapping word stores instead of a call.
        uint64_t word8 = colour * 0x0101010101010101ull;
        if (n >= 8) {
            for (int32_t i = 0; i + 8 <= n; i += 8) std::memcpy(d + i, &word8, 8);
            std::memcpy(d + n - 8, &word8, 8);
        } else if (n >= 4) {
            std::memcpy(d, &word8, 4);
            std::memcpy(d + n - 4, &word8, 4);
        } else {
            for (int32_t i = 0; i < n; ++i) d[i] = colour;
        }
        return;
    }
    // Long runs: the library's fill, which writes the widest words the
    // machine has.
    std::memset(d, colour, static_cast<size_t>(n));
}

inline void CopyLiteral(uint8_t *d, const uint8_t *s, int32_t n, bool transparent) {
    if (!transparent) {
        std::memcpy(d, s, static_cast<size_t>(n));
        return;
    }
    int32_t i = 0;
    // Eight bytes at a time where none is transparent.
    for (; i + 8 <= n; i += 8) {
        uint64_t v;
        std::memcpy(&v, s + i, 8);
        if (((v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull) == 0) {
            std::memcpy(d + i, s + i, 8);
        } else {
            for (int32_t k = i; k < i + 8; ++k)
                if (s[k]) d[k] = s[k];
        }
    }
    for (; i < n; ++i)
        if (s[i]) d[i] = s[i];
}
}  // namespace

// ---- unscaled ---------------------------------------------------------------

int32_t SRLEDecoder::SkipUnscaled(const uint8_t *&row, int32_t &x, bool transparent) {
    int32_t end = m_bClipRight ? m_nClipRight + 1 : INT32_MAX;
    while (x < 0) {
        uint8_t n = row[0], v = row[1];
        row += 2;
        if (n) {
            int32_t to = x + n;
            int32_t last = to < end ? to : end;
            if (last > 0 && (!transparent || v)) FillRun(m_pDest, last, v);
            x = to;
        } else if (v < 3) {
            return v;
        } else {
            int32_t to = x + v;
            int32_t last = to < end ? to : end;
            if (last > 0) CopyLiteral(m_pDest, row - x, last, transparent);
            row += v;
            x = to;
        }
    }
    return kStoppedAtClip;
}

int32_t SRLEDecoder::SkipTransparent(const uint8_t *&row, int32_t &x) { return SkipUnscaled(row, x, true); }

int32_t SRLEDecoder::SkipOpaque(const uint8_t *&row, int32_t &x) { return SkipUnscaled(row, x, false); }

int32_t SRLEDecoder::DrawUnscaled(const uint8_t *row, int32_t *stop, bool transparent) {
    int32_t x = m_nRowOffset;
    int32_t end = m_bClipRight ? m_nClipRight + 1 : INT32_MAX;
    if (x < 0) {
        int32_t code = SkipUnscaled(row, x, transparent);
        if (code != kStoppedAtClip) {
            if (stop) *stop = 0;
            return code;
        }
        if (x > end) {
            if (stop) *stop = end;
            return kStoppedAtClip;
        }
    }
    uint8_t *d = m_pDest;
    for (;;) {
        uint8_t n = row[0], v = row[1];
        row += 2;
        if (n) {
            if (x + n > end) {
                if (x < end && (!transparent || v)) FillRun(d + x, end - x, v);
                if (stop) *stop = end;
                return kStoppedAtClip;
            }
            if (!transparent || v) FillRun(d + x, n, v);
            x += n;
        } else if (v < 3) {
            if (stop) *stop = x;
            return v;
        } else {
            if (x + v > end) {
                if (x < end) CopyLiteral(d + x, row, end - x, transparent);
                if (stop) *stop = end;
                return kStoppedAtClip;
            }
            CopyLiteral(d + x, row, v, transparent);
            row += v;
            x += v;
        }
    }
}

int32_t SRLEDecoder::DrawTransparent(const uint8_t *row) { return DrawUnscaled(row, nullptr, true); }

int32_t SRLEDecoder::DrawOpaque(const uint8_t *row, int32_t *stop) { return DrawUnscaled(row, stop, false); }

// ---- scaled -------------------------------------------------------------------

int32_t SRLEDecoder::SkipScaled(const uint8_t *&row, int32_t &x, int32_t scale, int32_t &a, bool transparent) {
    while (x < 0) {
        uint8_t n = row[0], v = row[1];
        row += 2;
        if (n == 0 && v < 3) return v;
        const uint8_t *literal = n ? nullptr : row;
        int32_t count = n ? n : v;
        if (!n) row += v;
        for (int32_t i = 0; i < count; ++i) {
            uint8_t colour = literal ? literal[i] : v;
            a -= scale;
            while (a < 0) {
                if (x >= 0) {
                    if (m_bClipRight && x >= m_nClipRight) return kStoppedAtClip;
                    if (!transparent || colour) m_pDest[x] = colour;
                }
                ++x;
                a += 100;
            }
        }
    }
    return kStoppedAtClip;
}

int32_t SRLEDecoder::SkipScaledTransparent(const uint8_t *&row, int32_t &x, int32_t scale, int32_t &accumulator) {
    return SkipScaled(row, x, scale, accumulator, true);
}

int32_t SRLEDecoder::SkipScaledOpaque(const uint8_t *&row, int32_t &x, int32_t scale, int32_t &accumulator) {
    return SkipScaled(row, x, scale, accumulator, false);
}

int32_t SRLEDecoder::DrawScaled(const uint8_t *row, int32_t scale, int32_t a, int32_t *stop, bool transparent) {
    int32_t x = m_nRowOffset;
    if (x < 0) {
        int32_t code = SkipScaled(row, x, scale, a, transparent);
        if (code != kStoppedAtClip) {
            if (stop) *stop = 0;
            return code;
        }
        if (m_bClipRight && x >= m_nClipRight) {
            if (stop) *stop = x;
            return kStoppedAtClip;
        }
    }
    // Without the clip, opaque decoding leaves a trailing colour-0 run unwritten.
    bool endEarly = !transparent && !m_bClipRight && m_nRowOffset >= 0;
    int32_t end = m_bClipRight ? m_nClipRight : INT32_MAX;
    uint8_t *d = m_pDest;
    for (;;) {
        uint8_t n = row[0], v = row[1];
        row += 2;
        if (n == 0 && v < 3) {
            if (stop) *stop = x;
            return v;
        }
        if (n && v == 0 && endEarly && row[0] == 0 && row[1] < 3) {
            if (stop) *stop = x;
            return row[1];
        }
        const uint8_t *literal = n ? nullptr : row;
        int32_t count = n ? n : v;
        if (!n) row += v;
        for (int32_t i = 0; i < count; ++i) {
            uint8_t colour = literal ? literal[i] : v;
            a -= scale;
            while (a < 0) {
                if (x >= end) {
                    if (stop) *stop = x;
                    return kStoppedAtClip;
                }
                if (!transparent || colour) d[x] = colour;
                ++x;
                a += 100;
            }
        }
    }
}

int32_t SRLEDecoder::DrawScaledTransparent(const uint8_t *row, int32_t scale, int32_t accumulator) {
    return DrawScaled(row, scale, accumulator, nullptr, true);
}

int32_t SRLEDecoder::DrawScaledOpaque(const uint8_t *row, int32_t scale, int32_t accumulator, int32_t *stop) {
    return DrawScaled(row, scale, accumulator, stop, false);
}

// Stepping pixel by pixel costs as many steps as the cel is wide, and a
// cel's width word comes from outside (up to 2^31), so the count is worked
// out at once. Without the 100s added, the accumulator after i steps is
// r - i x scale; each output adds 100 just so far as keeps it at 0 or more,
// so the outputs are those that lift its lowest point to 0. That point is
// after the first step or after the last (the steps all go one way).
int32_t SRLEDecoder::ScaledLength(int32_t count, int32_t scale, int32_t r) {
    if (count <= 0) return 0;
    int64_t deepest = std::max(int64_t(scale) - r, int64_t(count) * scale - r);
    if (deepest <= 0) return 0;
    int64_t sum = (deepest + 99) / 100;
    return sum > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sum);
}
