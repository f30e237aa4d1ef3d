/*
 * Packs rows of colour indexes into run codes and wraps them with their headers in one chunk.
 * EncodeCelRow codes each row on its own and hands stretches without long runs to PutLiteral.
 * BuildCelChunk codes all rows first, because the table of row offsets stands before the data in
 * the output, and fills in the total length last.
 */
#include "cel_writer.h"

#include "host/bytes.h"

namespace {
void PutWord(std::vector<uint8_t> &out, uint32_t v, bool bigEndian) {
    uint8_t b[4];
    if (bigEndian)
        be_store_u32(b, v);
    else
        le_store_u32(b, v);
    out.insert(out.end(), b, b + 4);
}

// Codes n pixels as blocks of 0, count and the pixels themselves; nothing is written when n is 0.
void PutLiteral(std::vector<uint8_t> &out, const uint8_t *p, int32_t n) {
    while (n > 0) {
        // A count below 3 cannot follow the 0, and (0, 0) already ends the row. Pixels 7 and 9
        // become 1 7 1 9.
        if (n < 3) {  // a literal needs three bytes at least: single-pixel runs
            for (int32_t i = 0; i < n; ++i) {
                out.push_back(1);
                out.push_back(p[i]);
            }
            return;
        }
        int32_t take = n > 255 ? 255 : n;
        // With n = 257, taking 255 would leave 2, so 252 are taken and 5 are left for the next
        // block.
        if (n - take > 0 && n - take < 3) take -= 3;  // leave a literal-sized rest
        out.push_back(0);
        out.push_back(static_cast<uint8_t>(take));
        out.insert(out.end(), p, p + take);
        p += take;
        n -= take;
    }
}
}  // namespace

// literalStart marks the first pixel not yet written; runs of one or two just stay in that pending
// stretch. The row 5 5 5 7 9 0 loses its last pixel and gives 3 5 1 7 1 9 0 0. An empty or
// all-zero row gives only 0 0.
std::vector<uint8_t> EncodeCelRow(const uint8_t *pixels, int32_t width) {
    std::vector<uint8_t> out;
    int32_t end = width;
    while (end > 0 && pixels[end - 1] == 0) --end;
    int32_t x = 0, literalStart = 0;
    while (x < end) {
        int32_t run = 1;
        while (x + run < end && pixels[x + run] == pixels[x]) ++run;
        if (run >= 3) {
            PutLiteral(out, pixels + literalStart, x - literalStart);
            // The count is one byte, so a run of 300 becomes 255 and 45. A rest of 1 or 2 is fine
            // here, as runs have no least length.
            for (int32_t left = run; left > 0;) {
                int32_t take = left > 255 ? 255 : left;
                out.push_back(static_cast<uint8_t>(take));
                out.push_back(pixels[x]);
                left -= take;
            }
            x += run;
            literalStart = x;
        } else {
            x += run;
        }
    }
    PutLiteral(out, pixels + literalStart, end - literalStart);
    out.push_back(0);
    out.push_back(0);
    return out;
}

// The picture must hold width x height pixels, and the palette three bytes for each entry up to
// lastEntry. A picture of height 0 is valid and gives no offsets and no data.
std::vector<uint8_t> BuildCelChunk(const CelPicture &picture, const std::vector<uint8_t> *palette, int firstEntry,
                                   int lastEntry, bool bigEndian) {
    std::vector<uint8_t> data;
    std::vector<uint32_t> offsets;
    for (int32_t y = 0; y < picture.height; ++y) {
        // Offsets count from the first coded byte, not from the DATA header.
        offsets.push_back(static_cast<uint32_t>(data.size()));
        std::vector<uint8_t> row = EncodeCelRow(&picture.pixels[static_cast<size_t>(y) * picture.width], picture.width);
        data.insert(data.end(), row.begin(), row.end());
    }
    std::vector<uint8_t> out;
    PutWord(out, fourcc("CEL "), bigEndian);
    PutWord(out, 0, bigEndian);  // length, patched below
    PutWord(out, fourcc("INFO"), bigEndian);
    // Section lengths include their own tag and length word: 8 + 7 x 4 = 36.
    PutWord(out, 36, bigEndian);
    const int32_t info[7] = {0, 0, 0, picture.originX, picture.originY, picture.width, picture.height};
    for (int32_t w : info) PutWord(out, static_cast<uint32_t>(w), bigEndian);
    if (palette && lastEntry >= firstEntry) {
        int32_t count = lastEntry - firstEntry + 1;
        PutWord(out, fourcc("PAL "), bigEndian);
        // Three header words, then four bytes an entry, its index and RGB: entries 10..245 are
        // 236, so 12 + 944 = 956.
        PutWord(out, static_cast<uint32_t>(12 + 4 * count), bigEndian);
        PutWord(out, static_cast<uint32_t>(count), bigEndian);
        for (int i = firstEntry; i <= lastEntry; ++i) {
            out.push_back(static_cast<uint8_t>(i));
            for (int c = 0; c < 3; ++c) out.push_back((*palette)[static_cast<size_t>(i) * 3 + c]);
        }
    }
    PutWord(out, fourcc("LINZ"), bigEndian);
    PutWord(out, static_cast<uint32_t>(12 + 4 * offsets.size()), bigEndian);
    PutWord(out, static_cast<uint32_t>(offsets.size()), bigEndian);
    for (uint32_t o : offsets) PutWord(out, o, true);
    PutWord(out, fourcc("DATA"), bigEndian);
    PutWord(out, static_cast<uint32_t>(8 + data.size()), bigEndian);
    out.insert(out.end(), data.begin(), data.end());
    uint8_t length[4];
    if (bigEndian)
        be_store_u32(length, static_cast<uint32_t>(out.size()));
    else
        le_store_u32(length, static_cast<uint32_t>(out.size()));
    // The length covers the whole chunk, tag and length word included, and replaces the zero word
    // behind the tag.
    std::copy(length, length + 4, out.begin() + 4);
    return out;
}
