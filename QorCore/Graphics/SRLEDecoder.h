#pragma once
// Decodes one run-coded cel row into an 8-bit destination row.
//
// A row is byte pairs (n, v): n > 0 is a run of n pixels of colour v; n = 0
// with v >= 3 is a literal of the next v bytes; n = 0 with v = 0, 1 or 2 ends
// the row (1 also ends the picture). Rows are checked once when their cel
// loads, so nothing here checks the row itself; only the destination is
// clipped: on the left at x 0, on the right when the flag is set.
#include <cstdint>

class SRLEDecoder {
public:
    enum { kStoppedAtClip = 99 };

    // Filled by the sprite before each row.
    uint8_t *m_pDest = nullptr;   // the byte of x 0 in this destination row
    int32_t m_bClipRight = 0;     // set when the picture reaches past the clip
    int32_t m_nClipRight = 0;     // the last x that may be written (unscaled)
    int32_t m_nRowOffset = 0;     // x of the row's first pixel; may be negative

    // Each answers the row's end code, or 99 when it stopped at the right
    // clip. Transparent decoders leave colour 0 unwritten; opaque ones write
    // it and report in *stop the x just past the last pixel they placed.
    int32_t DrawTransparent(const uint8_t *row);
    int32_t DrawOpaque(const uint8_t *row, int32_t *stop);
    int32_t DrawScaledTransparent(const uint8_t *row, int32_t scale, int32_t accumulator);
    int32_t DrawScaledOpaque(const uint8_t *row, int32_t scale, int32_t accumulator, int32_t *stop);

    // The left-skip twins: consume the part of the row left of x 0 and write
    // the rest of the run or literal that crosses it. Each advances row and x
    // (and the accumulator) and answers 99 to go on with the next pair, or the
    // end code when the row ended left of x 0.
    int32_t SkipTransparent(const uint8_t *&row, int32_t &x);
    int32_t SkipOpaque(const uint8_t *&row, int32_t &x);
    int32_t SkipScaledTransparent(const uint8_t *&row, int32_t &x, int32_t scale, int32_t &accumulator);
    int32_t SkipScaledOpaque(const uint8_t *&row, int32_t &x, int32_t scale, int32_t &accumulator);

    // The number of pixels that 1/100 stepping at scale yields for count
    // source pixels, starting with the accumulator r.
    static int32_t ScaledLength(int32_t count, int32_t scale, int32_t r);

private:
    // Writes the visible part [max(from, 0), to) of an unscaled run or
    // literal; answers false when it reached past the right clip.
    bool PutRun(int32_t from, int32_t to, uint8_t colour);
    bool PutLiteral(int32_t from, int32_t to, const uint8_t *pixels, bool transparent);
    int32_t SkipUnscaled(const uint8_t *&row, int32_t &x, bool transparent);
    int32_t SkipScaled(const uint8_t *&row, int32_t &x, int32_t scale, int32_t &accumulator, bool transparent);
    int32_t DrawUnscaled(const uint8_t *row, int32_t *stop, bool transparent);
    int32_t DrawScaled(const uint8_t *row, int32_t scale, int32_t accumulator, int32_t *stop, bool transparent);
};
