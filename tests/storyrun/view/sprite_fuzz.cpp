// 'SPRI' resources from the fuzzer: the check, then, for what it accepts,
// hit tests and draws at random places, sizes, inks and formats over a
// random depth buffer. Nothing may read or write outside the resource or
// the surfaces.
#include <cstring>
#include <vector>

#include "host/bytes.h"
#include "platform/mem.h"
#include "view/sprite.h"
#include "view/sprite_scaler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool started = (mem_init_zones(), true);
    (void)started;
    if (size < 16) return 0;
    // The first 16 bytes choose the draw; the rest is the resource, given
    // the right header so that the checks after it are reached.
    const uint8_t *knobs = data;
    std::vector<uint8_t> d(data + 16, data + size);
    if (d.size() < 8) return 0;
    le_store_i32(d.data(), 0x50000);
    le_store_u32(d.data() + 4, fourcc("SPRI"));
    if (sprite_check_data(d.data(), d.size()) != 0) return 0;
    constexpr int W = 96, H = 64;
    std::vector<uint32_t> px32(W * H);
    std::vector<uint16_t> px16(W * H), depth(W * H);
    for (size_t i = 0; i < depth.size(); ++i) depth[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
    uint32_t t32[256];
    uint16_t t16[256];
    for (int i = 0; i < 256; ++i) t32[i] = 0x10101u * i, t16[i] = static_cast<uint16_t>(i * 257);
    const Rect clip{static_cast<int16_t>(knobs[0] % 20), static_cast<int16_t>(knobs[1] % 30),
                    static_cast<int16_t>(H - knobs[2] % 20), static_cast<int16_t>(W - knobs[3] % 30)};
    const Point where{static_cast<int16_t>(static_cast<int8_t>(knobs[4]) + 32), static_cast<int16_t>(static_cast<int8_t>(knobs[5]) + 48)};
    const Point drawn{static_cast<int16_t>(le_load_i16(knobs + 6) % 300), static_cast<int16_t>(le_load_i16(knobs + 8) % 300)};
    const int16_t ink = static_cast<int16_t>(knobs[10] % 11);
    const uint16_t z = le_load_u16(knobs + 11);
    const int16_t layout = knobs[13] & 1;
    const int16_t hflip = knobs[14] & 1, vflip = (knobs[14] >> 1) & 1;
    Rect r;
    sprite_bounds(d.data(), hflip, where, vflip, &r);
    sprite_hit_test(d.data(), hflip, where, vflip, Point{static_cast<int16_t>(knobs[15] % H), static_cast<int16_t>(knobs[15] % W)});
    sprite_hit_test_scaled(d.data(), where, drawn, Point{static_cast<int16_t>(knobs[12] % H), static_cast<int16_t>(knobs[13] % W)});
    sprite_draw32(d.data(), &clip, where, hflip, vflip, t32, px32.data(), W);
    sprite_draw16(d.data(), &clip, where, hflip, vflip, t16, px16.data(), W);
    switch (knobs[15] & 3) {
    case 0: sprite_draw_scaled32(d.data(), &clip, where, drawn, t32, px32.data(), W, ink); break;
    case 1: sprite_draw_scaled16(d.data(), &clip, where, drawn, t16, px16.data(), W, layout, ink); break;
    case 2: sprite_draw_scaled_depth32(d.data(), &clip, where, drawn, t32, px32.data(), W, ink, depth.data(), W, z); break;
    default: sprite_draw_scaled_depth16(d.data(), &clip, where, drawn, t16, px16.data(), W, layout, ink, depth.data(), W, z); break;
    }
    return 0;
}
