// Cel chunks of any bytes: either the load-time check stops them, or every
// row decodes, at several scales and offsets, inside a destination exactly as
// wide as the cel's bounds.
#include <cstring>
#include <vector>

#include "CCelData.h"
#include "PMemory.h"
#include "SRLEDecoder.h"
#include "host/fatal.h"

// Copies the input into an allocated block, builds a cel over it and decodes at most its first 64
// rows, with a new decoder for each scale. The line buffers are sized from the cel's own width,
// and a stop reported beyond the line traps. A fatal stop arrives as an exception and is an
// accepted outcome. The cel is gone by the time the block is freed, on either path.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 16)) return 0;
    host_fatal_throw(true);
    PMemHandle *handle = PMemory::AllocHandle(static_cast<int32_t>(size), 0);
    if (size) std::memcpy(PMemory::Lock(handle), data, size);
    PMemory::Unlock(handle);
    try {
        CCelData cel(handle, "fuzz", "0");
        int32_t width = cel.GetWidth();
        if (width >= 0 && width <= 4096) {
            cel.Lock();
            for (int32_t y = 0; y < 64; ++y) {
                const uint8_t *row = cel.GetRow(y);
                if (!row) break;
                for (int32_t scale : {100, 37, 150}) {
                    int32_t out = scale == 100 ? width : SRLEDecoder::ScaledLength(width, scale, 0);
                    // The extra byte gives a line of length 0 a real address to point at.
                    std::vector<uint8_t> line(static_cast<size_t>(out) + 1);
                    SRLEDecoder d;
                    d.m_pDest = line.data();
                    for (int32_t offset : {0, -3}) {
                        d.m_nRowOffset = offset;
                        int32_t stop = 0;
                        if (scale == 100) {
                            d.DrawTransparent(row);
                            d.DrawOpaque(row, &stop);
                        } else {
                            d.DrawScaledTransparent(row, scale, 0);
                            d.DrawScaledOpaque(row, scale, 0, &stop);
                        }
                        if (stop > out) __builtin_trap();
                    }
                    // Here the unscaled row goes into a line sized for the scale. At scale 37 that
                    // line is shorter than the row, so only the clip at half its length keeps the
                    // writes inside.
                    d.m_bClipRight = 1;
                    d.m_nClipRight = out / 2;
                    d.m_nRowOffset = 0;
                    d.DrawTransparent(row);
                }
            }
            cel.Unlock();
        }
    } catch (const host_fatal_error &) {
    }
    PMemory::FreeHandle(handle);
    return 0;
}
