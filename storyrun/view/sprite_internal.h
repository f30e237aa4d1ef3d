#pragma once
// What the sprite draws share: header fields and the placement.
#include <cstdint>

#include "host/bytes.h"
#include "platform/spri.h"
#include "platform/types.h"

struct SpriteHeader {
    int32_t height, width, hot_v, hot_h;
};

inline SpriteHeader sprite_header(const uint8_t *s) {
    return SpriteHeader{le_load_i16(s + SPRI_OFF_HEIGHT), le_load_i16(s + SPRI_OFF_WIDTH), le_load_i16(s + SPRI_OFF_HOT_V),
                        le_load_i16(s + SPRI_OFF_HOT_H)};
}

inline bool sprite_version_ok(const uint8_t *s) { return le_load_i32(s + SPRI_OFF_VERSION) == SPRI_VERSION; }

// The codes of row r (2 bytes past its count).
inline const uint8_t *sprite_row_codes(const uint8_t *s, int32_t r) {
    const uint8_t *p = s + SPRI_OFF_ROWS;
    for (int32_t i = 0; i < r; ++i) p += SPRI_ROW_COUNT_BYTES + le_load_u16(p);
    return p + SPRI_ROW_COUNT_BYTES;
}
inline const uint8_t *sprite_next_row(const uint8_t *codes) { return codes + le_load_u16(codes - 2) + SPRI_ROW_COUNT_BYTES; }

// The placement in 32 bits: where the unflipped rows and columns land.
struct SpritePlace {
    int32_t top, left, bottom, right;
};
// The placement with the hot spot at (v, h), which may lie beyond 16 bits
// (the scaled hit test maps stage points into the sprite's own pixels).
inline SpritePlace sprite_place32(const SpriteHeader &h, bool hflip, int32_t v, int32_t hpos, bool vflip) {
    const int32_t hot_h = hflip ? h.width - h.hot_h : h.hot_h;
    const int32_t hot_v = vflip ? h.height - h.hot_v : h.hot_v;
    SpritePlace p;
    p.top = v - hot_v;
    p.left = hpos - hot_h;
    p.bottom = p.top + h.height;
    p.right = p.left + h.width;
    return p;
}
inline SpritePlace sprite_place(const SpriteHeader &h, bool hflip, Point where, bool vflip) {
    return sprite_place32(h, hflip, where.v, where.h, vflip);
}
