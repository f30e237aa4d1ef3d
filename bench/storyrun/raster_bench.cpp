// The 2D raster core against its peers, in the same run as draw_bench.cpp:
// region operations against pixman's regions; a 256 x 256 sprite drawn
// unscaled into 32-bit and 565 against SDL2 blitting it colour-keyed from an
// 8-bit surface (SDL's RLE acceleration needs the target format, so both
// plain and RLE blits are measured); scaled draws (x0.5, x1.5, x3; inks 8
// and 4) against pixman's nearest-scaled OVER (ink 4 with a constant half
// mask); 640 x 480 delta-coded and literal pictures decoded against zlib
// inflating the same frames deflated at level 6. Each pair prints as
// ours_... and peer_...; their time ratio is the figure.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "panorama/step.h"
#include "platform/mem.h"
#include "sprite_writer.h"
#include "step_writer.h"
#include "view/rgn.h"
#include "view/sprite.h"

namespace {

// ---- regions: two regions of a few hundred rectangles ----

struct Regions {
    // a and b are the operands, built once and then only read; one holds a single rectangle while
    // they are built, and d is the scratch result every timed pass overwrites.
    Region a, b, one, d;
    // The same operands and scratch result as pixman regions, so both libraries work on equal
    // input.
    pixman_region32_t pa, pb, pd;
    Regions() {
        mem_init_zones();
        a = rgn_new(), b = rgn_new(), one = rgn_new(), d = rgn_new();
        pixman_region32_init(&pa);
        pixman_region32_init(&pb);
        pixman_region32_init(&pd);
        // The fixed seed gives the same rectangles on every run, which keeps figures from
        // different runs comparable.
        std::mt19937 rng(5);
        for (int i = 0; i < 300; ++i)
            for (int k = 0; k < 2; ++k) {
                // Heights and widths run from 5 to 64, so the largest coordinate is 1999 + 64 =
                // 2063, well inside int16_t.
                const int16_t t = int16_t(rng() % 2000), l = int16_t(rng() % 2000);
                const Rect r{t, l, int16_t(t + 5 + rng() % 60), int16_t(l + 5 + rng() % 60)};
                rgn_set_rect(one, &r);
                // k sends alternate rectangles to a and b, 300 each. Both libraries must receive a
                // rectangle in the same pass, or the two benchmarks would measure different
                // shapes.
                rgn_union(k ? b : a, k ? b : a, one);
                // pixman takes x, y, width and height where Rect holds top, left, bottom and
                // right: Rect{10, 20, 40, 70} becomes x 20, y 10, width 50, height 30.
                pixman_region32_union_rect(k ? &pb : &pa, k ? &pb : &pa, r.left, r.top, r.right - r.left, r.bottom - r.top);
            }
    }
};
// Built on the first call and shared by all the region benchmarks. They call it before their timed
// loop, so building is not measured.
Regions &regions() {
    static Regions r;
    return r;
}

// Op is a compile-time choice: 0 unions, 1 intersects, 2 subtracts. The peer below must keep the
// same numbering, since the registrations pair them by it.
template <int Op>
void ours_region(benchmark::State &state) {
    Regions &r = regions();
    for (auto _ : state) {
        // The operation works in place on d, so d is reloaded from a each time. Without this the
        // second union would add b to a region that already contains it. The copy is part of the
        // measured time on both sides.
        rgn_copy(r.d, r.a);
        if (Op == 0) rgn_union(r.d, r.d, r.b);
        if (Op == 1) rgn_intersect(r.d, r.d, r.b);
        if (Op == 2) rgn_subtract(r.d, r.d, r.b);
        benchmark::DoNotOptimize(r.d);
    }
}
template <int Op>
void peer_region(benchmark::State &state) {
    Regions &r = regions();
    for (auto _ : state) {
        pixman_region32_copy(&r.pd, &r.pa);
        if (Op == 0) pixman_region32_union(&r.pd, &r.pd, &r.pb);
        if (Op == 1) pixman_region32_intersect(&r.pd, &r.pd, &r.pb);
        if (Op == 2) pixman_region32_subtract(&r.pd, &r.pd, &r.pb);
        benchmark::DoNotOptimize(&r.pd);
    }
}
BENCHMARK(ours_region<0>)->Name("ours_region_union");
BENCHMARK(peer_region<0>)->Name("peer_region_union");
BENCHMARK(ours_region<1>)->Name("ours_region_intersect");
BENCHMARK(peer_region<1>)->Name("peer_region_intersect");
BENCHMARK(ours_region<2>)->Name("ours_region_subtract");
BENCHMARK(peer_region<2>)->Name("peer_region_subtract");

// ---- a 256 x 256 sprite: a disc with stripes, clear around ----

constexpr int kS = 256;
// One picture in the forms the contestants need: raw indices and an opacity mask for SDL and
// pixman, the encoded data for our drawing calls, and the palette as 32-bit and 565 tables.
struct Sprite {
    SpritePicture pic;
    std::vector<uint8_t> data;
    uint32_t t32[256];
    uint16_t t16[256];
    Sprite() {
        pic.width = pic.height = kS;
        pic.index.assign(kS * kS, 0);
        pic.opaque.assign(kS * kS, 0);
        // The mask cuts the carry out of the top byte: entry 255 multiplies to 0x010100FD and is
        // kept as 0x0100FD.
        for (int i = 0; i < 256; ++i) pic.palette[i] = uint32_t(i * 0x010203) & 0xFFFFFF;
        for (int y = 0; y < kS; ++y)
            for (int x = 0; x < kS; ++x) {
                const int dx = x - 128, dy = y - 128;
                // Comparing squares avoids a root. The test is strict, so row 128 is opaque from x
                // = 9 to x = 247 and a clear margin remains on every side.
                if (dx * dx + dy * dy < 120 * 120) {
                    pic.opaque[y * kS + x] = 1;
                    // The 1 + keeps opaque pixels off index 0, which the SDL benchmark uses as its
                    // colour key; an opaque 0 would vanish there.
                    pic.index[y * kS + x] = uint8_t(1 + (x / 8 + y / 16) % 200);
                }
            }
        std::string why;
        sprite_encode(pic, &data, &why);
        for (int i = 0; i < 256; ++i) {
            t32[i] = pic.palette[i];
            const uint32_t c = pic.palette[i];
            // Keeps the top 5, 6 and 5 bits of red, green and blue. Entry 100 is 0x64C92C, giving
            // 12, 50 and 5, packed as 0x6645.
            t16[i] = uint16_t(((c >> 19) & 31) << 11 | ((c >> 10) & 63) << 5 | ((c >> 3) & 31));
        }
    }
};
Sprite &sprite() {
    static Sprite s;
    return s;
}

constexpr int kDstW = 640, kDstH = 480;

// One iteration is 1,000 draws, as in the SDL benchmarks, so the milliseconds reported read
// directly as microseconds per sprite.
void ours_unscaled32(benchmark::State &state) {
    Sprite &s = sprite();
    std::vector<uint32_t> dst(kDstW * kDstH);
    const Rect clip{0, 0, kDstH, kDstW};
    for (auto _ : state)
        for (int i = 0; i < 1000; ++i) sprite_draw32(s.data.data(), &clip, Point{100, 200}, 0, 0, s.t32, dst.data(), kDstW);
}
void ours_unscaled565(benchmark::State &state) {
    Sprite &s = sprite();
    std::vector<uint16_t> dst(kDstW * kDstH);
    const Rect clip{0, 0, kDstH, kDstW};
    for (auto _ : state)
        for (int i = 0; i < 1000; ++i) sprite_draw16(s.data.data(), &clip, Point{100, 200}, 0, 0, s.t16, dst.data(), kDstW);
}

// SDL: the sprite as an 8-bit surface with colour key 0 (clear pixels are
// index 0 here), blitted into a 32-bit or 565 surface; with rle the
// surface is RLE-accelerated (SDL converts the RLE data to the target
// format on the first blit).
void peer_sdl(benchmark::State &state, uint32_t format, bool rle) {
    Sprite &s = sprite();
    SDL_Surface *src = SDL_CreateRGBSurfaceWithFormat(0, kS, kS, 8, SDL_PIXELFORMAT_INDEX8);
    SDL_Color colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = SDL_Color{uint8_t(s.pic.palette[i] >> 16), uint8_t(s.pic.palette[i] >> 8), uint8_t(s.pic.palette[i]), 255};
    SDL_SetPaletteColors(src->format->palette, colours, 0, 256);
    // Rows are placed by the surface's pitch, which may exceed the width. Clear pixels are written
    // as 0 so that they match the colour key.
    for (int y = 0; y < kS; ++y)
        for (int x = 0; x < kS; ++x)
            static_cast<uint8_t *>(src->pixels)[y * src->pitch + x] = s.pic.opaque[y * kS + x] ? s.pic.index[y * kS + x] : 0;
    SDL_SetColorKey(src, SDL_TRUE, 0);
    SDL_SetSurfaceRLE(src, rle ? 1 : 0);
    SDL_Surface *dst = SDL_CreateRGBSurfaceWithFormat(0, kDstW, kDstH, SDL_BITSPERPIXEL(format), format);
    // The blit covers x 72 to 327 and y 100 to 355, wholly inside the target, so SDL clips
    // nothing.
    SDL_Rect at{72, 100, kS, kS};
    for (auto _ : state)
        for (int i = 0; i < 1000; ++i) {
            // SDL_BlitSurface writes the clipped rectangle back through its last argument, so each
            // blit gets a fresh copy of the position.
            SDL_Rect r = at;
            SDL_BlitSurface(src, nullptr, dst, &r);
        }
    SDL_FreeSurface(dst);
    SDL_FreeSurface(src);
}
BENCHMARK(ours_unscaled32)->Name("ours_sprite_1000_unscaled_32")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(peer_sdl, x, SDL_PIXELFORMAT_RGB888, false)->Name("peer_sdl_1000_colorkey_32")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(peer_sdl, x, SDL_PIXELFORMAT_RGB888, true)->Name("peer_sdl_1000_colorkey_rle_32")->Unit(benchmark::kMillisecond);
BENCHMARK(ours_unscaled565)->Name("ours_sprite_1000_unscaled_565")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(peer_sdl, x, SDL_PIXELFORMAT_RGB565, false)->Name("peer_sdl_1000_colorkey_565")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(peer_sdl, x, SDL_PIXELFORMAT_RGB565, true)->Name("peer_sdl_1000_colorkey_rle_565")->Unit(benchmark::kMillisecond);

// ---- scaled draws against pixman's nearest-scaled OVER ----

void ours_scaled(benchmark::State &state, double scale, int ink) {
    Sprite &s = sprite();
    std::vector<uint32_t> dst(1024 * 1024);
    const Rect clip{0, 0, 1024, 1024};
    // The scales give sides of 128, 384 and 768: exact integers that fit the 1024 x 1024 target.
    const int16_t side = int16_t(kS * scale);
    for (auto _ : state) sprite_draw_scaled32(s.data.data(), &clip, Point{0, 0}, Point{side, side}, s.t32, dst.data(), 1024, int16_t(ink));
}
void peer_scaled(benchmark::State &state, double scale, int ink) {
    Sprite &s = sprite();
    std::vector<uint32_t> src(kS * kS), dst(1024 * 1024);
    // pixman expects premultiplied alpha. With alpha only 255 or 0, the colour can stay as it is
    // for opaque pixels and the whole word is 0 for clear ones.
    for (int i = 0; i < kS * kS; ++i) src[i] = s.pic.opaque[i] ? 0xFF000000u | s.pic.palette[s.pic.index[i]] : 0;
    // The image refers to the vector's memory rather than copying it, so src and dst must keep
    // their size and outlive the images. The last argument is the row length in bytes.
    pixman_image_t *si = pixman_image_create_bits(PIXMAN_a8r8g8b8, kS, kS, src.data(), kS * 4);
    pixman_image_t *di = pixman_image_create_bits(PIXMAN_x8r8g8b8, 1024, 1024, dst.data(), 1024 * 4);
    pixman_transform_t t;
    // A pixman transform maps destination to source, hence the inverse: drawing at x3 steps a
    // third of a source pixel per destination pixel, and x0.5 steps two.
    pixman_transform_init_scale(&t, pixman_double_to_fixed(1 / scale), pixman_double_to_fixed(1 / scale));
    pixman_image_set_transform(si, &t);
    pixman_image_set_filter(si, PIXMAN_FILTER_NEAREST, nullptr, 0);
    pixman_color_t half{0x8000, 0x8000, 0x8000, 0x8000};
    // The mask multiplies the source's alpha by about a half. For other inks it stays null, which
    // pixman takes as no mask.
    pixman_image_t *mask = ink == 4 ? pixman_image_create_solid_fill(&half) : nullptr;
    const int side = int(kS * scale);
    for (auto _ : state) pixman_image_composite32(PIXMAN_OP_OVER, si, mask, di, 0, 0, 0, 0, 0, 0, side, side);
    if (mask) pixman_image_unref(mask);
    pixman_image_unref(si);
    pixman_image_unref(di);
}
// Registers both sides with the same scale and ink, so a pair cannot drift apart. The name becomes
// the suffix of both reported names, and the semicolons are in the macro, so its uses need none.
#define RASTER_SCALED(name, scale, ink)                                                   \
    BENCHMARK_CAPTURE(ours_scaled, name, scale, ink)->Name("ours_scaled_" #name);         \
    BENCHMARK_CAPTURE(peer_scaled, name, scale, ink)->Name("peer_scaled_" #name);
RASTER_SCALED(x0_5_ink8, 0.5, 8)
RASTER_SCALED(x1_5_ink8, 1.5, 8)
RASTER_SCALED(x3_ink8, 3.0, 8)
RASTER_SCALED(x0_5_ink4, 0.5, 4)
RASTER_SCALED(x1_5_ink4, 1.5, 4)
RASTER_SCALED(x3_ink4, 3.0, 4)

// ---- 640 x 480 pictures against zlib ----

struct Frames {
    std::vector<uint8_t> literal, delta, previous;
    std::vector<uint8_t> raw, deflated;
    Frames() {
        std::mt19937 rng(9);
        StepImage a, b;
        a.width = b.width = 640;
        a.height = b.height = 480;
        a.pixels.resize(640 * 480);
        // Flat 16 x 12 blocks, with about one pixel in eight open to noise of 0 to 4, give the
        // coders both runs and breaks. Sums over 255 wrap: the last block's 78 * 7 = 546 becomes
        // 34.
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) a.pixels[y * 640 + x] = uint8_t((x / 16 + y / 12) * 7 + (rng() % 8 == 0 ? rng() % 5 : 0));
        b.pixels = a.pixels;
        for (int y = 100; y < 300; ++y)   // a moved block
            for (int x = 200; x < 420; ++x) b.pixels[y * 640 + x] = uint8_t(a.pixels[(y - 3) * 640 + x - 5] + 1);
        std::string why;
        // Both encodings describe picture b. The literal one gets no reference picture, while the
        // delta one is made against a and so needs a's pixels in the target when decoded.
        step_encode(b, nullptr, StepCoding::literal, nullptr, &literal, &why);
        step_encode(b, &a, StepCoding::delta, nullptr, &delta, &why);
        previous = a.pixels;
        raw = b.pixels;
        // compressBound gives the worst-case size for the buffer; compress2 then sets n to the
        // size used, and the second resize trims to it so that the bytes counter reports the real
        // stream.
        uLongf n = compressBound(raw.size());
        deflated.resize(n);
        compress2(deflated.data(), &n, raw.data(), raw.size(), 6);
        deflated.resize(n);
    }
};
Frames &frames() {
    static Frames f;
    return f;
}

void ours_decode(benchmark::State &state, bool delta) {
    Frames &f = frames();
    std::vector<uint8_t> dst = f.previous;
    // Bitmap8 holds a pointer into dst, so dst must not be resized while b is in use.
    Bitmap8 b{480, 640, dst.data()};
    const std::vector<uint8_t> &pic = delta ? f.delta : f.literal;
    for (auto _ : state) {
        // A delta applies to the earlier picture, and the last pass left the later one in dst, so
        // dst is restored first. The literal case does the same to keep the timings alike.
        std::copy(f.previous.begin(), f.previous.end(), dst.begin());
        step_decode_rows(pic.data(), int32_t(pic.size()), &b);
        benchmark::DoNotOptimize(dst.data());
    }
    state.counters["bytes"] = double(pic.size());
}
void peer_inflate(benchmark::State &state) {
    Frames &f = frames();
    std::vector<uint8_t> dst = f.previous;
    for (auto _ : state) {
        std::copy(f.previous.begin(), f.previous.end(), dst.begin());   // the same copy as ours
        // uncompress reads n as the room available and overwrites it with the bytes produced, so
        // it is set again on each pass.
        uLongf n = dst.size();
        uncompress(dst.data(), &n, f.deflated.data(), f.deflated.size());
        benchmark::DoNotOptimize(dst.data());
    }
    state.counters["bytes"] = double(f.deflated.size());
}
BENCHMARK_CAPTURE(ours_decode, delta, true)->Name("ours_step_640x480_delta");
BENCHMARK_CAPTURE(ours_decode, literal, false)->Name("ours_step_640x480_literal");
BENCHMARK(peer_inflate)->Name("peer_zlib_640x480_level6");

} // namespace
