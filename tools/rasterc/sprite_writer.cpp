// Writes and reads 'SPRI' sprite resources.
#include "sprite_writer.h"

#include <cstring>
#include <unordered_map>

#include "host/bytes.h"
#include "platform/spri.h"

namespace {

constexpr int kMaxSide = 32767;
constexpr size_t kMaxRowBytes = 32767;

bool fail(std::string *error, const std::string &why) {
    if (error) *error = why;
    return false;
}

// Codes one row. Each step takes the cheapest of: a clear run, a run of the
// colour above (no data byte), a fill (one data byte) or a literal that
// stretches until a run worth its own code begins.
void encode_row(const SpritePicture &p, int r, std::vector<uint8_t> *codes) {
    const int w = p.width;
    const uint8_t *idx = p.index.data() + static_cast<size_t>(r) * w;
    const uint8_t *opq = p.opaque.data() + static_cast<size_t>(r) * w;
    // Row 0 has nothing above it; the null pointers make above_run return 0 there.
    const uint8_t *up_idx = r > 0 ? idx - w : nullptr;
    const uint8_t *up_opq = r > 0 ? opq - w : nullptr;
    // Both pixels must be opaque: the reader gives op 0 the index last shown in the column, which
    // is sure to be the row above's where that row is opaque.
    auto above_run = [&](int c) {
        int n = 0;
        while (c + n < w && n < SPRI_MAX_COUNT && up_opq && opq[c + n] && up_opq[c + n] && up_idx[c + n] == idx[c + n])
            ++n;
        return n;
    };
    auto fill_run = [&](int c) {
        int n = 0;
        while (c + n < w && n < SPRI_MAX_COUNT && opq[c + n] && idx[c + n] == idx[c]) ++n;
        return n;
    };
    int c = 0;
    // Every branch codes at least one pixel, so c advances until the row is covered exactly.
    while (c < w) {
        if (!opq[c]) {
            int n = 0;
            while (c + n < w && n < SPRI_MAX_COUNT && !opq[c + n]) ++n;
            codes->push_back(spri_code(SPRITE_OP_CLEAR, n));
            c += n;
            continue;
        }
        const int a = above_run(c);
        const int f = fill_run(c);
        // On a tie the colour above wins, as it takes one byte and a fill takes two; a longer fill
        // wins over a shorter run from above.
        if (a > 0 && a >= f) {
            codes->push_back(spri_code(SPRITE_OP_ABOVE, a));
            c += a;
        } else if (f >= 2) {
            codes->push_back(spri_code(SPRITE_OP_FILL, f));
            codes->push_back(idx[c]);
            c += f;
        } else {
            // The first pixel is taken unasked. A run from above of 1 or a fill of 2 would cost as
            // many bytes as leaving the pixels in the literal, so only 2 and 3 stop it: with
            // nothing opaque above, 5 6 7 7 7 becomes a literal of 2 and a fill of 3, five bytes
            // in all.
            int n = 1;
            while (c + n < w && n < SPRI_MAX_COUNT && opq[c + n] && above_run(c + n) < 2 && fill_run(c + n) < 3) ++n;
            codes->push_back(spri_code(SPRITE_OP_LITERAL, n));
            codes->insert(codes->end(), idx + c, idx + c + n);
            c += n;
        }
    }
}

} // namespace

// Goes over the pixels twice, because the first index depends on the number of colours: one pass
// counts them, the next hands out indexes. *out is replaced only on success.
bool sprite_picture_from_rgba(const uint8_t *rgba, int width, int height, SpritePicture *out, std::string *error) {
    if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide)
        return fail(error, "a sprite's sides must lie within 0..32767");
    SpritePicture p;
    p.width = width;
    p.height = height;
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    p.index.assign(n, 0);
    p.opaque.assign(n, 0);
    auto colour_of = [&](size_t i) {
        const uint8_t *px = rgba + 4 * i;
        return (uint32_t{px[0]} << 16) | (uint32_t{px[1]} << 8) | px[2];
    };
    std::unordered_map<uint32_t, int> seen;
    for (size_t i = 0; i < n; ++i) {
        if (rgba[4 * i + 3] == 0) continue;
        if (seen.emplace(colour_of(i), 0).second && seen.size() > 256) return fail(error, "more than 256 colours");
    }
    // Index 0 is what clear pixels decode to, and a sprite drawn in true 3D
    // keys it out; opaque colours start at 1 unless all 256 are needed.
    const int first = seen.size() < 256 ? 1 : 0;
    seen.clear();
    for (size_t i = 0; i < n; ++i) {
        if (rgba[4 * i + 3] == 0) continue;
        const uint32_t colour = colour_of(i);
        auto it = seen.find(colour);
        if (it == seen.end()) {
            // The map's size is read before the insertion: with first at 1 the colours get 1, 2, 3
            // and so on, up to 255 for 255 colours, and with first at 0 the 256 colours get 0 to
            // 255.
            it = seen.emplace(colour, first + static_cast<int>(seen.size())).first;
            p.palette[it->second] = colour;
        }
        p.index[i] = static_cast<uint8_t>(it->second);
        p.opaque[i] = 1;
    }
    *out = std::move(p);
    return true;
}

// Lays down header and palette, then appends the rows one after another, each as a 16-bit byte
// count followed by its codes.
bool sprite_encode(const SpritePicture &p, std::vector<uint8_t> *out, std::string *error) {
    if (p.width < 0 || p.height < 0 || p.width > kMaxSide || p.height > kMaxSide)
        return fail(error, "a sprite's sides must lie within 0..32767");
    const size_t n = static_cast<size_t>(p.width) * static_cast<size_t>(p.height);
    // encode_row goes through these arrays by pointer, without testing their length.
    if (p.index.size() != n || p.opaque.size() != n) return fail(error, "the pixel arrays do not match the sides");
    if (p.hot_v < INT16_MIN || p.hot_v > INT16_MAX || p.hot_h < INT16_MIN || p.hot_h > INT16_MAX)
        return fail(error, "the hot spot lies outside -32768..32767");
    std::vector<uint8_t> d(SPRI_OFF_ROWS, 0);
    le_store_i32(&d[SPRI_OFF_VERSION], SPRI_VERSION);
    le_store_u32(&d[SPRI_OFF_KIND], static_cast<uint32_t>(SPRI_KIND));
    le_store_i16(&d[SPRI_OFF_HEIGHT], static_cast<int16_t>(p.height));
    le_store_i16(&d[SPRI_OFF_WIDTH], static_cast<int16_t>(p.width));
    le_store_i16(&d[SPRI_OFF_HOT_V], static_cast<int16_t>(p.hot_v));
    le_store_i16(&d[SPRI_OFF_HOT_H], static_cast<int16_t>(p.hot_h));
    for (int i = 0; i < SPRI_PALETTE_ENTRIES; ++i) le_store_u32(&d[SPRI_OFF_PALETTE + 4 * i], p.palette[i] & 0xFFFFFF);
    std::vector<uint8_t> codes;
    for (int r = 0; r < p.height; ++r) {
        codes.clear();
        encode_row(p, r, &codes);
        // Tested before the count is narrowed to 16 bits. Literals cost one extra byte for each 63
        // pixels, so a row of 32767 pixels all in literals would take 33288 bytes.
        if (codes.size() > kMaxRowBytes) return fail(error, "row " + std::to_string(r) + " codes to over 32767 bytes");
        // An offset, since growing d may move its storage.
        const size_t at = d.size();
        d.resize(at + SPRI_ROW_COUNT_BYTES);
        le_store_i16(&d[at], static_cast<int16_t>(codes.size()));
        d.insert(d.end(), codes.begin(), codes.end());
    }
    *out = std::move(d);
    return true;
}

// Follows the rows by their byte counts and holds each one to both its count and the width, so
// that codes neither run over nor fall short.
bool sprite_decode(const uint8_t *data, size_t size, SpritePicture *out, std::string *error) {
    if (size < static_cast<size_t>(SPRI_OFF_ROWS)) return fail(error, "shorter than a sprite header");
    if (le_load_u32(data + SPRI_OFF_KIND) != static_cast<uint32_t>(SPRI_KIND)) return fail(error, "not a 'SPRI' resource");
    if (le_load_i32(data + SPRI_OFF_VERSION) != SPRI_VERSION) return fail(error, "not version 0x50000");
    SpritePicture p;
    p.height = le_load_i16(data + SPRI_OFF_HEIGHT);
    p.width = le_load_i16(data + SPRI_OFF_WIDTH);
    p.hot_v = le_load_i16(data + SPRI_OFF_HOT_V);
    p.hot_h = le_load_i16(data + SPRI_OFF_HOT_H);
    if (p.height < 0 || p.width < 0) return fail(error, "negative sides");
    for (int i = 0; i < SPRI_PALETTE_ENTRIES; ++i) p.palette[i] = le_load_u32(data + SPRI_OFF_PALETTE + 4 * i);
    const size_t w = static_cast<size_t>(p.width);
    p.index.assign(w * static_cast<size_t>(p.height), 0);
    p.opaque.assign(w * static_cast<size_t>(p.height), 0);
    // Survives clear pixels: a column with 9 in row 0, clear in row 1 and op 0 in row 2 shows 9
    // again.
    std::vector<uint8_t> last(w, 0);   // the index shown last in each column
    size_t at = SPRI_OFF_ROWS;
    for (int r = 0; r < p.height; ++r) {
        // at never passes size, because each row's length is tested below before it is added; the
        // subtraction therefore cannot wrap.
        if (size - at < SPRI_ROW_COUNT_BYTES) return fail(error, "row " + std::to_string(r) + " lies past the end");
        const int len = le_load_i16(data + at);
        at += SPRI_ROW_COUNT_BYTES;
        if (len < 0 || static_cast<size_t>(len) > size - at)
            return fail(error, "row " + std::to_string(r) + " runs past the end");
        const uint8_t *code = data + at;
        const uint8_t *end = code + len;
        uint8_t *idx = p.index.data() + static_cast<size_t>(r) * w;
        uint8_t *opq = p.opaque.data() + static_cast<size_t>(r) * w;
        size_t c = 0;
        while (code < end) {
            // The low two bits are the op and the upper six the count: 22 is op 2 for 5 pixels.
            const uint8_t op = *code & 3;
            const size_t n = *code++ >> 2;
            if (n > w - c) return fail(error, "row " + std::to_string(r) + " has more pixels than the width");
            const size_t data_bytes = op == SPRITE_OP_FILL ? 1 : op == SPRITE_OP_LITERAL ? n : 0;
            if (data_bytes > static_cast<size_t>(end - code))
                return fail(error, "row " + std::to_string(r) + " has codes past its byte count");
            for (size_t k = 0; k < n; ++k, ++c) {
                // A clear pixel leaves last alone and keeps the index and mask at 0.
                if (op == SPRITE_OP_CLEAR) continue;
                if (op == SPRITE_OP_FILL) last[c] = code[0];
                if (op == SPRITE_OP_LITERAL) last[c] = code[k];
                idx[c] = last[c];
                opq[c] = 1;
            }
            code += data_bytes;
        }
        if (c != w) return fail(error, "row " + std::to_string(r) + " covers fewer pixels than the width");
        at += static_cast<size_t>(len);
    }
    *out = std::move(p);
    return true;
}
