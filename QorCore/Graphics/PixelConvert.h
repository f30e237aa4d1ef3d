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

// Converts a w x h block of src again over its previous conversion: on entry
// each row of dst holds colours[] of the same row of kept (kept's rows are w
// bytes apart), the picture last converted here with these colours. The new
// picture is expected to be the kept one moved right by shift pixels (left
// for a negative shift) with some parts redrawn: wherever a byte of src
// equals the kept byte shift pixels to its left, the pixel already converted
// there is moved instead of looked up again. On return dst holds colours[]
// of src and kept holds src's bytes, exactly as a fresh conversion and copy
// leave them.
void ConvertOverPrevious(const uint8_t *src, int32_t srcPitch, uint8_t *kept, uint32_t *dst, int32_t dstPitchBytes,
                         int32_t w, int32_t h, int32_t shift, const uint32_t colours[256]);
