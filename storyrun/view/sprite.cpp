// Sprite placement, pixel hit tests and the unscaled, clipped draws. The
// draws decode straight from the stored codes into the surface: no decoded
// copy of the picture, and rows below the visible part are never read.
#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "platform/err.h"
#include "view/sprite.h"
#include "view/sprite_internal.h"

namespace {

constexpr int kMaxSide = 32768;

// The colours the hidden rows above the visible part leave in each visible
// column, for op 0 of the first visible row (main thread only).
std::vector<uint32_t> g_above(kMaxSide);

int16_t hit_at(const uint8_t *sprite, const SpriteHeader &h, const SpritePlace &p, bool hflip, bool vflip,
               int32_t pv, int32_t ph, int16_t row_stop) {
    if (ph < p.left || pv < p.top || ph >= p.right || pv >= p.bottom) return 0;
    const int32_t column = hflip ? p.right - ph - 1 : ph - p.left;
    const int32_t row = vflip ? p.bottom - pv - 1 : pv - p.top;
    if (row >= h.height) ERR_FATAL(0, row_stop);
    return sprite_row_hit(sprite_row_codes(sprite, row), static_cast<int16_t>(h.width), static_cast<int16_t>(column));
}

// Columns [from, to) of a literal run that begins at column c, its indexes
// at codes (column k's is codes[k - c]): eight indexes are read as one word,
// the lookups and stores independent of one another, then the rest one by
// one.
template <int Dir, typename P>
inline void literal_run(const uint8_t *codes, int32_t c, int32_t from, int32_t to, const P *table, P *out) {
    int32_t k = from;
    for (; k + 8 <= to; k += 8) {
        uint64_t v;
        std::memcpy(&v, codes + (k - c), 8);
        for (int i = 0; i < 8; ++i)
            out[Dir * (k + i)] = table[(v >> (std::endian::native == std::endian::little ? 8 * i : 56 - 8 * i)) & 255];
    }
    for (; k < to; ++k) out[Dir * k] = table[codes[k - c]];
}

// Decodes the visible columns [c0, c1) of one row. Pixel c lands at
// out[Dir * c]; op 0 takes above(c), the pixel shown in the row before. The
// direction is a template argument so that the unflipped runs compile to
// plain forward loops.
template <int Dir, typename P, typename Above>
void decode_row(const uint8_t *code, int32_t c0, int32_t c1, const P *table, P *out, Above above) {
    int32_t c = 0;
    while (c < c1) {
        const uint8_t op = *code & 3;
        const int32_t n = *code++ >> 2;
        const int32_t from = std::max(c, c0), to = std::min(c + n, c1);
        switch (op) {
        case SPRITE_OP_ABOVE:
            for (int32_t k = from; k < to; ++k) out[Dir * k] = above(k);
            break;
        case SPRITE_OP_CLEAR:
            break;
        case SPRITE_OP_FILL: {
            const P v = table[*code++];
            for (int32_t k = from; k < to; ++k) out[Dir * k] = v;
            break;
        }
        case SPRITE_OP_LITERAL:
            literal_run<Dir>(code, c, from, to, table, out);
            code += n;
            break;
        }
        c += n;
    }
}

// The visible rows [r0, r1) of a sprite whose first visible row lands at
// `row`, later rows `row_step` further on.
template <int Dir, typename P>
void draw_rows(const uint8_t *code, int32_t r0, int32_t r1, int32_t c0, int32_t c1, const P *table, P *row,
               ptrdiff_t row_step, const P *above) {
    decode_row<Dir>(code, c0, c1, table, row, [above](int32_t k) { return above[k]; });
    for (int32_t r = r0 + 1; r < r1; ++r) {
        code = sprite_next_row(code);
        const P *prev = row;
        row += row_step;
        decode_row<Dir>(code, c0, c1, table, row, [prev](int32_t k) { return prev[Dir * k]; });
    }
}

template <typename P>
void draw(const uint8_t *sprite, const Rect *clip, Point where, bool hflip, bool vflip, const P *table, P *pixels,
          int32_t pitch) {
    const SpriteHeader h = sprite_header(sprite);
    const SpritePlace p = sprite_place(h, hflip, where, vflip);
    if (p.top >= clip->bottom || p.left >= clip->right || p.bottom <= clip->top || p.right <= clip->left) return;
    const int32_t vt = std::max<int32_t>(p.top, clip->top), vb = std::min<int32_t>(p.bottom, clip->bottom);
    const int32_t vl = std::max<int32_t>(p.left, clip->left), vr = std::min<int32_t>(p.right, clip->right);
    if (vt >= vb || vl >= vr) return;
    // Visible sprite columns and rows.
    const int32_t c0 = hflip ? p.right - vr : vl - p.left, c1 = hflip ? p.right - vl : vr - p.left;
    const int32_t r0 = vflip ? p.bottom - vb : vt - p.top, r1 = vflip ? p.bottom - vt : vb - p.top;
    const ptrdiff_t row_step = vflip ? -ptrdiff_t{pitch} : ptrdiff_t{pitch};
    // Hidden rows before the first visible one: their colours, for op 0.
    P *above = reinterpret_cast<P *>(g_above.data());
    std::fill(above + c0, above + c1, table[0]);
    const uint8_t *code = sprite_row_codes(sprite, 0);
    for (int32_t r = 0; r < r0; ++r, code = sprite_next_row(code))
        decode_row<1>(code, c0, c1, table, above, [above](int32_t k) { return above[k]; });
    P *row = pixels + static_cast<ptrdiff_t>(vflip ? p.bottom - 1 - r0 : p.top + r0) * pitch +
             (hflip ? p.right - 1 : p.left);
    if (hflip)
        draw_rows<-1>(code, r0, r1, c0, c1, table, row, row_step, above);
    else
        draw_rows<1>(code, r0, r1, c0, c1, table, row, row_step, above);
}

} // namespace

void sprite_bounds(const uint8_t *sprite, int16_t hflip, Point where, int16_t vflip, Rect *out) {
    if (!sprite_version_ok(sprite)) ERR_FATAL(0, 9001);
    const SpritePlace p = sprite_place(sprite_header(sprite), hflip, where, vflip);
    *out = Rect{static_cast<int16_t>(p.top), static_cast<int16_t>(p.left), static_cast<int16_t>(p.bottom),
                static_cast<int16_t>(p.right)};
}

int16_t sprite_hit_test(const uint8_t *sprite, int16_t hflip, Point where, int16_t vflip, Point point) {
    if (!sprite_version_ok(sprite)) ERR_FATAL(0, 9003);
    const SpriteHeader h = sprite_header(sprite);
    return hit_at(sprite, h, sprite_place(h, hflip, where, vflip), hflip, vflip, point.v, point.h, 9004);
}

int16_t sprite_hit_test_scaled(const uint8_t *sprite, Point where, Point size, Point point) {
    if (!sprite_version_ok(sprite)) ERR_FATAL(0, 9005);
    const SpriteHeader h = sprite_header(sprite);
    const bool hflip = size.h < 0, vflip = size.v < 0;
    const int32_t wd = std::abs(static_cast<int32_t>(size.h)), ht = std::abs(static_cast<int32_t>(size.v));
    if (wd == 0 || ht == 0) return 0;   // nothing drawn, nothing to hit
    // The drawn position and the point map alike into the sprite's own
    // pixels, in wide arithmetic: a shrunk sprite far out on the stage maps
    // both past 16 bits, and they must still agree.
    auto map = [](int32_t c, int32_t unscaled, int32_t scaled) {
        return static_cast<int32_t>(int64_t{unscaled} * c / scaled);
    };
    const SpritePlace p = sprite_place32(h, hflip, map(where.v, h.height, ht), map(where.h, h.width, wd), vflip);
    return hit_at(sprite, h, p, hflip, vflip, map(point.v, h.height, ht), map(point.h, h.width, wd), 9006);
}

int16_t sprite_row_hit(const uint8_t *codes, int16_t width, int16_t column) {
    int32_t col = column, left = width;
    for (;;) {
        const uint8_t op = *codes & 3;
        const int32_t n = *codes++ >> 2;
        col -= n;
        if (col < 0) return op == SPRITE_OP_CLEAR ? 0 : 1;
        left -= n;
        if (left <= 0) ERR_FATAL(0, 1125);
        codes += op == SPRITE_OP_FILL ? 1 : op == SPRITE_OP_LITERAL ? n : 0;
    }
}

void sprite_draw16(const uint8_t *sprite, const Rect *clip, Point where, int16_t hflip, int16_t vflip,
                   const uint16_t *table, uint16_t *pixels, int32_t pitch) {
    if (!sprite_version_ok(sprite)) ERR_FATAL(0, 9009);
    draw(sprite, clip, where, hflip != 0, vflip != 0, table, pixels, pitch);
}

void sprite_draw32(const uint8_t *sprite, const Rect *clip, Point where, int16_t hflip, int16_t vflip,
                   const uint32_t *table, uint32_t *pixels, int32_t pitch) {
    if (!sprite_version_ok(sprite)) ERR_FATAL(0, 9010);
    draw(sprite, clip, where, hflip != 0, vflip != 0, table, pixels, pitch);
}
