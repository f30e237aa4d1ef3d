#pragma once
// Sprites for the draw tests: random encoder sprites, a plain reference draw
// (decode, then place pixel by pixel) and surfaces with guard bands.
#include <random>
#include <string>
#include <vector>

#include "sprite_writer.h"

// A random picture with clear margins, flat areas, rows repeating the row
// above (op 0) and noise.
inline SpritePicture random_sprite_picture(std::mt19937 &rng, int w, int h) {
    SpritePicture p;
    p.width = w;
    p.height = h;
    p.hot_v = static_cast<int>(rng() % (h + 9)) - 4;
    p.hot_h = static_cast<int>(rng() % (w + 9)) - 4;
    for (uint32_t &c : p.palette) c = rng() & 0xFFFFFF;
    p.index.assign(static_cast<size_t>(w) * h, 0);
    p.opaque.assign(static_cast<size_t>(w) * h, 0);
    for (int r = 0; r < h; ++r) {
        const int style = static_cast<int>(rng() % 4);
        for (int c = 0; c < w; ++c) {
            const size_t i = static_cast<size_t>(r) * w + c;
            if (style == 0 && r > 0) {
                p.index[i] = p.index[i - w];
                p.opaque[i] = p.opaque[i - w];
                if (rng() % 11 == 0) p.index[i] = static_cast<uint8_t>(rng());
                continue;
            }
            p.opaque[i] = style == 1 ? (c % 23 > 4) : (rng() % 6 != 0);
            p.index[i] = style == 2 ? static_cast<uint8_t>(c / 5) : static_cast<uint8_t>(rng() % 9);
        }
    }
    return p;
}

inline std::vector<uint8_t> encode_sprite(const SpritePicture &p) {
    std::vector<uint8_t> d;
    std::string why;
    if (!sprite_encode(p, &d, &why)) d.clear();
    return d;
}

// A surface of W x H pixels inside a guard band of G pixels on every side,
// filled with a pattern; origin() is port (0, 0).
template <typename P>
struct GuardedSurface {
    static constexpr int G = 8;
    int width, height, pitch;
    std::vector<P> mem;
    GuardedSurface(int w, int h, uint32_t seed) : width(w), height(h), pitch(w + 2 * G), mem(static_cast<size_t>(pitch) * (h + 2 * G)) {
        std::mt19937 rng(seed);
        for (P &x : mem) x = static_cast<P>(rng());
    }
    P *origin() { return mem.data() + G * pitch + G; }
    P &at(int y, int x) { return origin()[static_cast<ptrdiff_t>(y) * pitch + x]; }
};
