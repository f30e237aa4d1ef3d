#pragma once
// Converts 8-bit palette pictures to the window's 32-bit pixels: the one
// conversion every presentation and every palette change goes through.
#include <cstdint>

// Converts a w x h block: each source byte becomes colours[byte].
void ConvertIndexedToXRGB(const uint8_t *src, int32_t srcPitch, uint32_t *dst, int32_t dstPitchBytes, int32_t w,
                          int32_t h, const uint32_t colours[256]);

// As ConvertIndexedToXRGB, also copying the source bytes to copy (copyPitch
// bytes per row): one pass for the window's 8-bit picture and its pixels.
void CopyAndConvertIndexed(const uint8_t *src, int32_t srcPitch, uint8_t *copy, int32_t copyPitch, uint32_t *dst,
                           int32_t dstPitchBytes, int32_t w, int32_t h, const uint32_t colours[256]);
