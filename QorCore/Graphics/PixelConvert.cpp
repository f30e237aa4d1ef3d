#include "PixelConvert.h"

#include <algorithm>
#include <cstring>

namespace {

// Eight pixels: one 8-byte load, eight table reads, four 8-byte stores (two
// pixels each, so the stores keep pace with the table reads).
inline void ConvertEight(uint64_t v, uint32_t *d, const uint32_t colours[256]) {
    for (int k = 0; k < 8; k += 2) {
        uint64_t pair = colours[(v >> (8 * k)) & 0xFF] | uint64_t(colours[(v >> (8 * k + 8)) & 0xFF]) << 32;
        std::memcpy(d + k, &pair, 8);
    }
}

inline void ConvertRow(const uint8_t *s, uint8_t *copy, uint32_t *d, int32_t w, const uint32_t colours[256]) {
    int32_t x = 0;
    for (; x + 8 <= w; x += 8) {
        uint64_t v;
        std::memcpy(&v, s + x, 8);
        if (copy) std::memcpy(copy + x, &v, 8);
        ConvertEight(v, d + x, colours);
    }
    for (; x < w; ++x) {
        if (copy) copy[x] = s[x];
        d[x] = colours[s[x]];
    }
}

uint32_t *RowOf(uint32_t *dst, int32_t pitchBytes, int32_t y) {
    return reinterpret_cast<uint32_t *>(reinterpret_cast<uint8_t *>(dst) + static_cast<intptr_t>(y) * pitchBytes);
}

// A row of ConvertOverPrevious: the converted row is moved by shift as a
// whole (one block move, the fastest way to write it), then the pixels whose
// bytes differ from the kept ones shift pixels to their left, and those
// with no kept pixel there, are converted over it; the kept row takes the
// new bytes last, since the comparison reads the old ones.
void OverRow(const uint8_t *s, uint8_t *kept, uint32_t *d, int32_t w, int32_t shift, const uint32_t colours[256]) {
    const int32_t lo = std::max(0, shift), hi = std::min(w, w + shift);  // x - shift lies in the row
    if (shift != 0 && hi > lo)
        std::memmove(d + lo, d + lo - shift, static_cast<size_t>(hi - lo) * sizeof(uint32_t));
    for (int32_t x = 0; x < lo; ++x) d[x] = colours[s[x]];
    int32_t x = lo;
    for (; x + 8 <= hi; x += 8) {
        uint64_t now, before;
        std::memcpy(&now, s + x, 8);
        std::memcpy(&before, kept + x - shift, 8);
        if (now != before) ConvertEight(now, d + x, colours);
    }
    for (; x < hi; ++x)
        if (s[x] != kept[x - shift]) d[x] = colours[s[x]];
    for (x = std::max(hi, lo); x < w; ++x) d[x] = colours[s[x]];
    std::memcpy(kept, s, static_cast<size_t>(w));
}

}  // namespace

void ConvertOverPrevious(const uint8_t *src, int32_t srcPitch, uint8_t *kept, uint32_t *dst, int32_t dstPitchBytes,
                         int32_t w, int32_t h, int32_t shift, const uint32_t colours[256]) {
    // A shift of a whole row or more leaves nothing to move.
    if (shift >= w || shift <= -w) shift = w;
    for (int32_t y = 0; y < h; ++y)
        OverRow(src + static_cast<intptr_t>(y) * srcPitch, kept + static_cast<intptr_t>(y) * w,
                RowOf(dst, dstPitchBytes, y), w, shift, colours);
}

void ConvertIndexedToXRGB(const uint8_t *src, int32_t srcPitch, uint32_t *dst, int32_t dstPitchBytes, int32_t w,
                          int32_t h, const uint32_t colours[256]) {
    for (int32_t y = 0; y < h; ++y)
        ConvertRow(src + static_cast<intptr_t>(y) * srcPitch, nullptr, RowOf(dst, dstPitchBytes, y), w, colours);
}

void CopyAndConvertIndexed(const uint8_t *src, int32_t srcPitch, uint8_t *copy, int32_t copyPitch, uint32_t *dst,
                           int32_t dstPitchBytes, int32_t w, int32_t h, const uint32_t colours[256]) {
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t *s = src + static_cast<intptr_t>(y) * srcPitch;
        uint8_t *c = copy + static_cast<intptr_t>(y) * copyPitch;
        if (c < s + w && s < c + w) {
            // A copy onto its own source (within one picture): move the row
            // first, then convert the moved bytes.
            std::memmove(c, s, static_cast<size_t>(w));
            ConvertRow(c, nullptr, RowOf(dst, dstPitchBytes, y), w, colours);
        } else {
            // The source row is read once: its bytes go to the copy and
            // through the palette in the same pass.
            ConvertRow(s, c, RowOf(dst, dstPitchBytes, y), w, colours);
        }
    }
}
