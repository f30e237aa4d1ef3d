#include "PixelConvert.h"

#include <cstring>

void ConvertIndexedToXRGB(const uint8_t *src, int32_t srcPitch, uint32_t *dst, int32_t dstPitchBytes, int32_t w,
                          int32_t h, const uint32_t colours[256]) {
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t *s = src + static_cast<intptr_t>(y) * srcPitch;
        uint32_t *d = reinterpret_cast<uint32_t *>(reinterpret_cast<uint8_t *>(dst) +
                                                   static_cast<intptr_t>(y) * dstPitchBytes);
        int32_t x = 0;
        // Four source bytes at a time: one load, four table reads.
        for (; x + 8 <= w; x += 8) {
            uint32_t a, b;
            std::memcpy(&a, s + x, 4);
            std::memcpy(&b, s + x + 4, 4);
            d[x] = colours[a & 0xFF];
            d[x + 1] = colours[(a >> 8) & 0xFF];
            d[x + 2] = colours[(a >> 16) & 0xFF];
            d[x + 3] = colours[a >> 24];
            d[x + 4] = colours[b & 0xFF];
            d[x + 5] = colours[(b >> 8) & 0xFF];
            d[x + 6] = colours[(b >> 16) & 0xFF];
            d[x + 7] = colours[b >> 24];
        }
        for (; x < w; ++x) d[x] = colours[s[x]];
    }
}

void CopyAndConvertIndexed(const uint8_t *src, int32_t srcPitch, uint8_t *copy, int32_t copyPitch, uint32_t *dst,
                           int32_t dstPitchBytes, int32_t w, int32_t h, const uint32_t colours[256]) {
    // Row by row: the copied row is still in the cache when it is converted.
    for (int32_t y = 0; y < h; ++y) {
        uint8_t *c = copy + static_cast<intptr_t>(y) * copyPitch;
        std::memmove(c, src + static_cast<intptr_t>(y) * srcPitch, static_cast<size_t>(w));
        ConvertIndexedToXRGB(c, copyPitch, reinterpret_cast<uint32_t *>(reinterpret_cast<uint8_t *>(dst) +
                                                                       static_cast<intptr_t>(y) * dstPitchBytes),
                             dstPitchBytes, w, 1, colours);
    }
}
