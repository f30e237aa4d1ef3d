// Drawing a 640 x 480 8-bit picture through a palette into 32-bit and 565
// surfaces, one to one and scaled by 1.5, against pixman doing the same
// palette conversion and nearest-neighbour scaling in the same run. pixman
// truncates to 565 where our tables round, so there only speed compares.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <initializer_list>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/pdra_draw.h"
#include "platform/pdra_pixels.h"
#include "platform/pwin_blend.h"
#include "../common/ratio_reporter.h"
#include "../common/summary.h"

namespace {

// Scaled by 1.5 these give 960 x 720, so both the source and the enlarged sizes convert exactly to
// int and fit the int16_t fields of a Rect.
constexpr int kW = 640, kH = 480;

// The generator has a fixed seed, so each run and each benchmark draws the same pixels and
// colours. b points into the pixels vector, so a copied Picture would still draw from the first
// one's buffer; hand it round by reference.
struct Picture {
    std::vector<uint8_t> pixels;
    Bitmap8 b{};
    uint32_t palette[256];
    pixman_indexed_t indexed{};
    Picture() {
        std::mt19937 rng(7);
        pixels.resize(size_t(kW) * kH);
        for (auto &p : pixels)
            p = uint8_t(rng());
        // The vector must have its final size before this, since a later resize could move the
        // buffer that b points to. Height comes before width here.
        b = Bitmap8{kH, kW, pixels.data()};
        for (int i = 0; i < 256; ++i) {
            palette[i] = rng() & 0xFFFFFF;
            // pixman looks up full ARGB entries, so its copy of the palette gets an opaque alpha;
            // ours keeps the top byte zero. The colour bits must stay equal, or same_32bit_result
            // reports differences.
            indexed.rgba[i] = 0xFF000000u | palette[i];
        }
        indexed.color = 0;
    }
};

// The static is built on the first call and shared from then on. Callers fetch it before their
// timed loop, so filling it is not measured.
Picture &picture() {
    static Picture p;
    return p;
}

void ours(benchmark::State &state, host_pixel_format format, double scale) {
    Picture &p = picture();
    int dw = int(kW * scale), dh = int(kH * scale);
    // The surface is made once, outside the loop, so only the drawing is timed and not the
    // allocation.
    host_surface *s = host_surface_create(format, dw, dh);
    Rect src = {0, 0, kH, kW}, dst = {0, 0, int16_t(dh), int16_t(dw)};
    for (auto _ : state) {
        pdra_surface_draw_picture(&p.b, kW, p.palette, s, nullptr, &src, &dst);
        benchmark::DoNotOptimize(s->pixels);
    }
    // Items are destination pixels: 640 * 480 = 307200 a pass at 1:1, and 960 * 720 = 691200 at
    // 1.5.
    state.SetItemsProcessed(state.iterations() * dw * dh);
    host_surface_destroy(s);
}

// The display_format lambdas capture nothing, so the wanted format reaches them through this
// variable. It must be set before a port is opened.
host_pixel_format g_port_format = HOST_PIXEL_XRGB8888;

// The same through a port: an offscreen port of the display's format, held
// for each call, the Rects clipped to it.
void through_port(benchmark::State &state, host_pixel_format format, double scale) {
    Picture &p = picture();
    int dw = int(kW * scale), dh = int(kH * scale);
    g_port_format = format;
    // The hook is in place only while the port is opened, so the open has to stay between this
    // line and the reset.
    pdra_screen_hooks.display_format = [] { return g_port_format; };
    DrawPort port{};
    Rect bounds = {0, 0, int16_t(dh), int16_t(dw)};
    pdra_open_offscreen(&bounds, &port, 0);
    pdra_screen_hooks_reset();
    Rect src = {0, 0, kH, kW};
    for (auto _ : state) {
        // The port's own bounds serve as the destination, so the whole source is stretched over
        // the whole port.
        pdra_draw_picture_plain(&p.b, p.palette, &port, &src, &bounds);
        benchmark::DoNotOptimize(port.surface->pixels);
    }
    state.SetItemsProcessed(state.iterations() * dw * dh);
    pdra_close_port(&port);
}

void with_pixman(benchmark::State &state, pixman_format_code_t format, double scale) {
    Picture &p = picture();
    int dw = int(kW * scale), dh = int(kH * scale);
    // c8 has one byte a pixel, so the row stride is kW bytes; pixman needs a multiple of 4, which
    // 640 is. pixman uses the caller's pixels in place, so they must outlive the image, as the
    // static Picture does.
    pixman_image_t *src =
        pixman_image_create_bits(PIXMAN_c8, kW, kH, reinterpret_cast<uint32_t *>(p.pixels.data()), kW);
    // pixman keeps the pointer to the table, so the table too must live as long as the image.
    pixman_image_set_indexed(src, &p.indexed);
    pixman_transform_t t;
    // A pixman transform maps destination coordinates back to the source, hence the inverse:
    // enlarging by 1.5 needs 1 / 1.5, which is 43690 in 16.16 fixed point, and 1.0 gives 65536,
    // the identity.
    pixman_transform_init_scale(&t, pixman_double_to_fixed(1.0 / scale), pixman_double_to_fixed(1.0 / scale));
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
    // With null bits and a zero stride pixman allocates the pixels and picks the stride itself;
    // the unref below frees them.
    pixman_image_t *dst = pixman_image_create_bits(format, dw, dh, nullptr, 0);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, dw, dh);
        benchmark::DoNotOptimize(pixman_image_get_data(dst));
    }
    state.SetItemsProcessed(state.iterations() * dw * dh);
    pixman_image_unref(dst);
    pixman_image_unref(src);
}

// The two produce the same 32-bit pixels; checked once before timing.
bool same_32bit_result(double scale) {
    Picture &p = picture();
    int dw = int(kW * scale), dh = int(kH * scale);
    host_surface *s = host_surface_create(HOST_PIXEL_XRGB8888, dw, dh);
    Rect src = {0, 0, kH, kW}, dst = {0, 0, int16_t(dh), int16_t(dw)};
    pdra_surface_draw_picture(&p.b, kW, p.palette, s, nullptr, &src, &dst);
    pixman_image_t *pi = pixman_image_create_bits(PIXMAN_c8, kW, kH, reinterpret_cast<uint32_t *>(p.pixels.data()), kW);
    pixman_image_set_indexed(pi, &p.indexed);
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(1.0 / scale), pixman_double_to_fixed(1.0 / scale));
    pixman_image_set_transform(pi, &t);
    pixman_image_set_filter(pi, PIXMAN_FILTER_NEAREST, nullptr, 0);
    pixman_image_t *pd = pixman_image_create_bits(PIXMAN_x8r8g8b8, dw, dh, nullptr, 0);
    pixman_image_composite32(PIXMAN_OP_SRC, pi, nullptr, pd, 0, 0, 0, 0, 0, 0, dw, dh);
    const uint32_t *theirs = pixman_image_get_data(pd);
    // pixman gives the stride in bytes, while theirs is indexed in 32-bit words.
    int stride = pixman_image_get_stride(pd) / 4;
    long differ = 0;
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x) {
            // The rows are found by each side's own pitch, as either may be padded. The top byte
            // carries no colour in these formats and is masked off on both sides.
            uint32_t a = reinterpret_cast<const uint32_t *>(s->pixels + size_t(y) * s->pitch)[x] & 0xFFFFFF;
            if (a != (theirs[size_t(y) * stride + x] & 0xFFFFFF))
                ++differ;
        }
    pixman_image_unref(pd);
    pixman_image_unref(pi);
    host_surface_destroy(s);
    if (differ)
        std::fprintf(stderr, "scale %.1f: %ld of %d pixels differ from pixman\n", scale, differ, dw * dh);
    return differ == 0;
}

} // namespace

// The case names are keys: main joins a function name and a case name to find each pair, so both
// sides must spell a case alike.
BENCHMARK_CAPTURE(ours, to_32bit_1to1, HOST_PIXEL_XRGB8888, 1.0);
BENCHMARK_CAPTURE(with_pixman, to_32bit_1to1, PIXMAN_x8r8g8b8, 1.0);
BENCHMARK_CAPTURE(ours, to_32bit_scaled_1_5, HOST_PIXEL_XRGB8888, 1.5);
BENCHMARK_CAPTURE(with_pixman, to_32bit_scaled_1_5, PIXMAN_x8r8g8b8, 1.5);
BENCHMARK_CAPTURE(ours, to_565_1to1, HOST_PIXEL_RGB565, 1.0);
BENCHMARK_CAPTURE(with_pixman, to_565_1to1, PIXMAN_r5g6b5, 1.0);
BENCHMARK_CAPTURE(ours, to_565_scaled_1_5, HOST_PIXEL_RGB565, 1.5);
BENCHMARK_CAPTURE(through_port, to_32bit_1to1, HOST_PIXEL_XRGB8888, 1.0);
BENCHMARK_CAPTURE(through_port, to_32bit_scaled_1_5, HOST_PIXEL_XRGB8888, 1.5);
BENCHMARK_CAPTURE(through_port, to_565_1to1, HOST_PIXEL_RGB565, 1.0);
BENCHMARK_CAPTURE(through_port, to_565_scaled_1_5, HOST_PIXEL_RGB565, 1.5);
BENCHMARK_CAPTURE(with_pixman, to_565_scaled_1_5, PIXMAN_r5g6b5, 1.5);

namespace {

// One step of the slide movies' dissolve at 640 x 480: the old picture O and
// the new one N blended into M at step i of n, then M copied to the window,
// as the player does it through ports; against pixman doing the same (O
// copied into M, N composited OVER it through a solid mask of i/n, M copied
// to the window).
constexpr int kDissolveStep = 5, kDissolveSteps = 16;

// Filling by 32-bit words serves both formats: a 565 row of 1280 bytes is 320 words of two pixels
// each. Any padding counted in the pitch is filled as well.
void fill_random(host_surface *s, unsigned seed) {
    std::mt19937 rng(seed);
    for (int y = 0; y < s->height; ++y)
        for (int x = 0; x < s->pitch / 4; ++x) reinterpret_cast<uint32_t *>(s->pixels + size_t(y) * s->pitch)[x] = rng();
}

void dissolve_ours(benchmark::State &state, host_pixel_format format) {
    g_port_format = format;
    // The hook must last until all four ports are open, so that they share one format.
    pdra_screen_hooks.display_format = [] { return g_port_format; };
    Rect r = {0, 0, kH, kW};
    DrawPort o{}, n{}, m{}, w{};
    pdra_open_offscreen(&r, &o, 0);
    pdra_open_offscreen(&r, &n, 0);
    pdra_open_offscreen(&r, &m, 0);
    pdra_open_offscreen(&r, &w, 0);
    pdra_screen_hooks_reset();
    fill_random(o.surface, 1);
    fill_random(n.surface, 2);
    for (auto _ : state) {
        // The blend writes m from o and n alone, so each pass does the same work; the copy must
        // follow it, since it reads m.
        pwin_blend_ports(&o, &n, &m, kDissolveStep, kDissolveSteps, &r);
        pdra_copy_port(&m, &w, &r, &r);
        benchmark::DoNotOptimize(w.surface->pixels);
    }
    state.SetItemsProcessed(state.iterations() * kW * kH);
    for (DrawPort *p : {&o, &n, &m, &w}) pdra_close_port(p);
}

void dissolve_pixman(benchmark::State &state, pixman_format_code_t format) {
    pixman_image_t *o = pixman_image_create_bits(format, kW, kH, nullptr, 0);
    pixman_image_t *n = pixman_image_create_bits(format, kW, kH, nullptr, 0);
    pixman_image_t *m = pixman_image_create_bits(format, kW, kH, nullptr, 0);
    pixman_image_t *w = pixman_image_create_bits(format, kW, kH, nullptr, 0);
    std::mt19937 rng(3);
    for (pixman_image_t *img : {o, n}) {
        uint32_t *d = pixman_image_get_data(img);
        const size_t words = size_t(pixman_image_get_stride(img)) / 4 * kH;
        for (size_t i = 0; i < words; ++i) d[i] = rng();
    }
    // Multiplying first keeps the fraction: 65535 * 5 / 16 = 20479, about 0.3125 of full alpha,
    // while 5 / 16 alone would be 0. Only the alpha of the mask counts, so its colours stay zero.
    pixman_color_t alpha = {0, 0, 0, uint16_t(0xFFFF * kDissolveStep / kDissolveSteps)};
    pixman_image_t *mask = pixman_image_create_solid_fill(&alpha);
    for (auto _ : state) {
        // M must start again from O in each pass, or N would be blended over the last result. OVER
        // through the mask then gives about 0.31 N + 0.69 O.
        pixman_image_composite32(PIXMAN_OP_SRC, o, nullptr, m, 0, 0, 0, 0, 0, 0, kW, kH);
        pixman_image_composite32(PIXMAN_OP_OVER, n, mask, m, 0, 0, 0, 0, 0, 0, kW, kH);
        pixman_image_composite32(PIXMAN_OP_SRC, m, nullptr, w, 0, 0, 0, 0, 0, 0, kW, kH);
        benchmark::DoNotOptimize(pixman_image_get_data(w));
    }
    state.SetItemsProcessed(state.iterations() * kW * kH);
    for (pixman_image_t *img : {o, n, m, w, mask}) pixman_image_unref(img);
}

}  // namespace

BENCHMARK_CAPTURE(dissolve_ours, step_32bit, HOST_PIXEL_XRGB8888);
BENCHMARK_CAPTURE(dissolve_pixman, step_32bit, PIXMAN_x8r8g8b8);
BENCHMARK_CAPTURE(dissolve_ours, step_565, HOST_PIXEL_RGB565);
BENCHMARK_CAPTURE(dissolve_pixman, step_565, PIXMAN_r5g6b5);

int main(int argc, char **argv) {
    // A difference is only printed, and the benchmarks run either way. These calls also build the
    // shared picture before any timing.
    same_32bit_result(1.0);
    same_32bit_result(1.5);
    RatioReporter reporter;
    bench_run_all(argc, argv, 7, &reporter);
    // Of several cases the worst, by the median of its repetitions' ratios.
    auto worst_of = [&](const char *ours, const char *peer, std::initializer_list<const char *> cases,
                        std::string &which) {
        // A negative ratio in worst means that no case has been taken yet. Cases without a
        // positive ratio are skipped, so ratios of 1.4, 0.9 and 1.2 return 0.9 and leave its name
        // in which.
        BenchRatio worst;
        for (const char *c : cases) {
            BenchRatio r = reporter.Ratio(std::string(peer) + c, std::string(ours) + c);
            if (r.ratio <= 0) continue;
            std::printf("%s: pixman / ours = %.2f (spread %.0f%%, %d pairs)\n", c, r.ratio, r.spread * 100, r.pairs);
            if (worst.ratio < 0 || r.ratio < worst.ratio) {
                worst = r;
                which = c;
            }
        }
        return worst;
    };
    // The worst of the four cases through a port against pixman.
    std::string which;
    BenchRatio worst = worst_of("through_port/", "with_pixman/",
                                {"to_32bit_1to1", "to_32bit_scaled_1_5", "to_565_1to1", "to_565_scaled_1_5"}, which);
    // The ratio is positive only if some case was taken, and then which names it, so the lookups
    // below use a real case.
    if (worst.ratio > 0) {
        char o[64], t[64];
        std::snprintf(o, sizeof o, "%.0f us (%s)", reporter.times["through_port/" + which] / 1e3, which.c_str());
        std::snprintf(t, sizeof t, "pixman %.0f us", reporter.times["with_pixman/" + which] / 1e3);
        bench_summary("pictures through a port, worst of 32-bit/565 x 1:1/1.5", o, t, worst.ratio,
                      ">= 1.0 (pixman/ours)", worst.ratio >= 1.0, worst.spread);
    }
    // The dissolve step, the worse of 32-bit and 565.
    std::string step_which;
    // This has its own name string, so the picture result's case cannot leak into the dissolve
    // line.
    BenchRatio worst_step = worst_of("dissolve_ours/", "dissolve_pixman/", {"step_32bit", "step_565"}, step_which);
    if (worst_step.ratio > 0) {
        char o[64], t[64];
        std::snprintf(o, sizeof o, "%.0f us (%s)", reporter.times["dissolve_ours/" + step_which] / 1e3,
                      step_which.c_str());
        std::snprintf(t, sizeof t, "pixman %.0f us", reporter.times["dissolve_pixman/" + step_which] / 1e3);
        bench_summary("slide-movie dissolve step 640x480, worse of 32-bit/565", o, t, worst_step.ratio,
                      ">= 1.0 (pixman/ours)", worst_step.ratio >= 1.0, worst_step.spread);
    }
    benchmark::Shutdown();
    return 0;
}
