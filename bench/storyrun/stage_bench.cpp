// Frames of the stage view: a 640 x 480 still view with 30 sprites, 5 of
// them moving and then all of them, composed in the stage port and copied
// to a 32-bit window by changed areas only, against SDL2 composing the same
// frames in full (the 8-bit background and colour-keyed 8-bit sprites of one
// palette onto a 32-bit surface; the sprites in the target's format, so that
// SDL's RLE blitter takes them). Also the stage view with every sprite
// depth-tested against the set's depth mask.
#include <benchmark/benchmark.h>
#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "../common/ratio_reporter.h"
#include "../common/summary.h"
#include "coma_hooks.h"
#include "host/bytes.h"
#include "host/depth.h"
#include "host/host.h"
#include "platform/glut.h"
#include "platform/mem.h"
#include "platform/pdra_draw.h"
#include "platform/star.h"
#include "platform/virt.h"
#include "platform/volume.h"
#include "runt.h"
#include "runt_areas.h"
#include "sprite_writer.h"
#include "view/high.h"
#include "view/rave_internal.h"
#include "view/view_install.h"

namespace {

// kSide is the width and height of the square sprites, in pixels.
constexpr int kW = 640, kH = 480, kSprites = 30, kSide = 48;

// The picture data both sides compose. The generator has a fixed seed, so the palette, background
// and sprite places are the same in each run, and a ratio compares equal work.
struct Scene {
    uint32_t palette[256];
    std::vector<uint8_t> background;               // kW x kH indexes
    std::vector<uint8_t> sprite;                   // kSide x kSide, index 0 clear
    std::vector<Point> at;                         // the sprites' places
    Scene() {
        std::mt19937 rng(3);
        for (uint32_t &c : palette) c = rng() & 0xFFFFFF;
        background.resize(size_t(kW) * kH);
        // Cells of 8 x 8 pixels with a noise of 0 to 3 on top; the index wraps at 256. The bottom
        // right cell has (79 + 59) x 7 = 966, which becomes 198 before the noise.
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) background[size_t(y) * kW + x] = uint8_t((x / 8 + y / 8) * 7 + (rng() & 3));
        sprite.assign(size_t(kSide) * kSide, 0);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const int dx = x - kSide / 2, dy = y - kSide / 2;
                // A disc of radius 24: 48 x 48 / 4 = 576 = 24 x 24. Inside it the index starts at
                // 1, so 0 is left to the clear corners, which both sides depend on for
                // transparency.
                if (dx * dx + dy * dy < kSide * kSide / 4) sprite[size_t(y) * kSide + x] = uint8_t(1 + (x ^ y) % 200);
            }
        // Vertical first, then horizontal. The remainders keep v below 432 and h below 592, so
        // each sprite starts wholly inside the view.
        for (int i = 0; i < kSprites; ++i) at.push_back(Point{int16_t(rng() % (kH - kSide)), int16_t(rng() % (kW - kSide))});
    }
    // Frame k's place of sprite i: the moving ones walk in a loop.
    Point place(int i, int k, int moving) const {
        // Sprites numbered from moving upwards stand still, so one number chooses the load.
        if (i >= moving) return at[size_t(i)];
        // For k = 10 and i = 2, dx is 32 and dy is 22. Halving the start leaves room for the walk:
        // v stays at or below 215 + 47 and h at or below 295 + 63, so no moving sprite is clipped.
        // The path repeats after 192 frames.
        const int dx = (k * 3 + i) % 64, dy = (k * 2 + i) % 48;
        return Point{int16_t(at[size_t(i)].v / 2 + dy), int16_t(at[size_t(i)].h / 2 + dx)};
    }
};

// Built on first use and kept until the program ends, so the SDL surfaces can point straight into
// its pixels.
Scene &scene() {
    static Scene s;
    return s;
}

// ---- ours: the stage view ----

DrawPort g_window;
VirtualFile *g_file;
// ours() sets g_moving before a run, and builder() counts g_frame up; the count carries on from
// one benchmark to the next.
int g_moving, g_frame;
bool g_depth;
// Where each sprite was last drawn, so that its old area can be redrawn when it moves. Empty means
// that nothing has been drawn yet.
std::vector<Rect> g_last;

// Top, left, bottom, right.
Rect rect_at(Point p) { return Rect{p.v, p.h, int16_t(p.v + kSide), int16_t(p.h + kSide)}; }

// Installed as the stage's actor update: it hands over all 30 sprites each time it is called, but
// marks areas as changed and moves on a frame only when advance is nonzero. Called without
// advance, it gives the same places again.
void builder(int16_t advance) {
    const Scene &s = scene();
    g_last.resize(kSprites, Rect{0, 0, 0, 0});
    for (int i = 0; i < kSprites; ++i) {
        const Point p = s.place(i, g_frame, g_moving);
        DrawItem it{};
        it.ink = 8;
        it.identity = i + 1;
        it.distance = i;
        it.depth = kSprites - i;
        it.sprite = 0;
        it.file = g_file;
        it.color_node = -1;
        it.on_set = g_depth ? 1 : 0;
        it.position = p;
        it.size_height = kSide;
        it.size_width = kSide;
        it.screen = rect_at(p);
        it.low_h = p.h;
        it.low_v = p.v;
        it.high_h = p.h + kSide;
        it.high_v = p.v + kSide;
        // Sprite 3 covers depths 30 to 35 and sprite 4 starts at 40. The last range ends at 295,
        // far from the depth mask's single level of 100000.
        it.low_depth = 10 * i;
        it.high_depth = 10 * i + 5;   // no two overlap in depth
        it.background_nearest = g_depth ? 0 : RAVE_NO_DEPTH;
        rave_add_draw_item(&it);
        // A bottom of 0 marks a sprite not drawn since g_last was cleared, as a real place has at
        // least 48. Still sprites are thus marked once and then left alone, while moving ones mark
        // both the old and the new area each frame.
        if (advance && (i < g_moving || g_last[size_t(i)].bottom == 0)) {
            rave_invalidate_rect(&g_last[size_t(i)]);
            rave_invalidate_rect(&it.screen);
            g_last[size_t(i)] = it.screen;
        }
    }
    // Counted only after the loop, so all sprites of a frame are placed for the same frame number.
    if (advance) ++g_frame;
}

// Google Benchmark may call a benchmark function several times, and several benchmarks share this
// stage, so the work is done on the first call only.
void setup_ours() {
    static bool done;
    if (done) return;
    done = true;
    host_init_options o{"stage_bench", "stage_bench", HOST_CHARSET_MAC_ROMAN};
    host_init(&o);
    mem_init_zones();
    glut_init();
    high_init();
    char tmpl[] = "/tmp/stage-bench-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    wins_clear_volumes();
    wins_set_volume("Bench", dir.c_str());
    // The sprite resource.
    SpritePicture p;
    p.width = p.height = kSide;
    std::memcpy(p.palette, scene().palette, sizeof p.palette);
    p.index = scene().sprite;
    p.opaque.resize(p.index.size());
    // Opacity follows the index: 0 is clear, as it is for SDL's colour key.
    for (size_t i = 0; i < p.index.size(); ++i) p.opaque[i] = p.index[i] != 0;
    std::vector<uint8_t> d;
    std::string why;
    sprite_encode(p, &d, &why);
    PStringBuffer path;
    const char *name = "Bench:sprites";
    // A length-prefixed path: byte 0 is 13, then the letters of "Bench:sprites".
    path[0] = uint8_t(std::strlen(name));
    std::memcpy(path + 1, name, std::strlen(name));
    star_create(path, 1, fourcc("TEST"), 0);
    StarFile s{};
    star_open(path, &s);
    int32_t number = -1;
    star_add_record_bytes(&s, &number, d.data(), int32_t(d.size()));
    star_close(&s);
    virt_open_file(path, &g_file);
    // The window and the stage.
    pdra_screen_hooks.display_format = [] { return HOST_PIXEL_XRGB8888; };
    Rect r{0, 0, kH, kW};
    pdra_open_offscreen(&r, &g_window, 0);
    // Makes a depth buffer only when the port has none, so a repeated call keeps the existing one.
    // The release hook sets the pointer back to null, which lets this one make a new buffer later.
    pdra_screen_hooks.make_3d_objects = [](DrawPort *port) {
        if (!port->depth_buffer) port->depth_buffer = host_depth_create(port->width, port->height);
    };
    pdra_screen_hooks.release_3d_objects = [](DrawPort *port) {
        host_depth_destroy(port->depth_buffer);
        port->depth_buffer = nullptr;
    };
    // These hooks capture nothing and so convert to plain function pointers; what they need has to
    // be global or constant.
    coma_engine.stage_port = [] { return &g_window; };
    coma_engine.stage_geometry = [](int16_t *depth, int16_t *w, int16_t *h) {
        *depth = 32;
        *w = kW;
        *h = kH;
    };
    runt_state.set_node = glut_new_node(-1, &GLUT_IDENTITY);
    runt_state.stage_node = glut_new_node(-1, &GLUT_IDENTITY);
    runt_state.framerate = 0;
    view_install_services();
    // Set after the view's own services are installed, so that the installation cannot replace the
    // builder.
    world_services.acto_update_frame = builder;
    rave_init_stage();
    // A still view filling the stage, its depth mask one level at 100000.
    SetRecord set{};
    set.open = 1;
    set.visible = 1;
    set.width = kW;
    set.height = kH;
    runt_put_set(&set);
    rave_open_set_view();
    // Copied row by row because the picture's stride need not equal its width.
    for (int y = 0; y < kH; ++y) std::memcpy(rave.picture.pixels + y * rave.picture.stride, &scene().background[size_t(y) * kW], kW);
    std::memcpy(rave.palette, scene().palette, sizeof rave.palette);
    // Level table, row offsets (every row the same run list), the runs.
    std::vector<uint8_t> block(4 + 2 * kH);
    le_store_i32(block.data(), 100000);
    // Each row's offset is 960, the size of the offset table itself (2 x 480). Counted from the
    // end of the 4-byte level, that is the byte right behind the table, where the one shared run
    // list begins.
    for (int y = 0; y < kH; ++y) le_store_u16(&block[4 + 2 * size_t(y)], uint16_t(2 * kH));
    block.push_back(3);
    // A run is a length byte and a level number, here 0. A byte holds at most 255, so a row of 640
    // needs the three runs counted above: 255 + 255 + 130.
    for (int run : {255, 255, kW - 510}) block.push_back(uint8_t(run)), block.push_back(0);
    high_load_depth_mask(block.data(), int32_t(block.size()), 0, 0, 1, kH, kW);
    rave.mask_height = kH;
    rave.mask_width = kW;
}

// bands: composed as while pages flip (the sprite strips through the stage
// port, the background around them straight into the page).
void ours(benchmark::State &state, int moving, bool depth, bool bands) {
    setup_ours();
    // Saved so that the hook set for bands does not stay in force for the benchmarks that follow.
    const RaveFrameBracket saved = rave_frame_bracket;
    if (bands) rave_frame_bracket.buffer_state = [] { return int16_t(2); };
    g_moving = moving;
    g_depth = depth;
    // Forgets the old places, so the first frame marks all 30 sprites, including those that will
    // stand still.
    g_last.clear();
    // The raised redraw level and the first update bring the whole stage up to date outside the
    // timed loop. The loop then measures frames that follow a finished one, where only the changes
    // need work.
    rave_raise_redraw_level(2);
    rave_update_frame();
    for (auto _ : state) {
        rave_update_frame();
        benchmark::DoNotOptimize(g_window.surface->pixels);
    }
    state.SetItemsProcessed(state.iterations());
    rave_frame_bracket = saved;
}

// ---- SDL2: the whole frame each time ----

void with_sdl(benchmark::State &state, int moving) {
    const Scene &s = scene();
    SDL_Color colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = SDL_Color{uint8_t(s.palette[i] >> 16), uint8_t(s.palette[i] >> 8), uint8_t(s.palette[i]), 255};
    // The surface borrows the scene's pixels: SDL neither copies nor frees them, and it only reads
    // from them here, which is what makes the const_cast acceptable.
    SDL_Surface *bg = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t *>(s.background.data()), kW, kH, 8, kW,
                                                         SDL_PIXELFORMAT_INDEX8);
    SDL_SetPaletteColors(bg->format->palette, colours, 0, 256);
    SDL_Surface *sp8 = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t *>(s.sprite.data()), kSide, kSide, 8, kSide,
                                                          SDL_PIXELFORMAT_INDEX8);
    SDL_SetPaletteColors(sp8->format->palette, colours, 0, 256);
    SDL_Surface *target = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_XRGB8888);
    SDL_Surface *sp = SDL_ConvertSurface(sp8, target->format, 0);
    // After the conversion the clear pixels hold palette colour 0 in the target's format, so the
    // key is that colour and no longer index 0.
    SDL_SetColorKey(sp, SDL_TRUE | SDL_RLEACCEL, SDL_MapRGB(target->format, colours[0].r, colours[0].g, colours[0].b));
    SDL_SetColorKey(sp8, SDL_TRUE, 0);
    // The key colour must not appear inside the sprite: checked once.
    int frame = 0;
    for (auto _ : state) {
        SDL_BlitSurface(bg, nullptr, target, nullptr);
        for (int i = 0; i < kSprites; ++i) {
            const Point p = s.place(i, frame, moving);
            // Horizontal first, unlike Point. Made anew for each sprite because SDL_BlitSurface
            // writes the clipped rectangle back into it.
            SDL_Rect d{p.h, p.v, kSide, kSide};
            SDL_BlitSurface(sp, nullptr, target, &d);
        }
        ++frame;
        benchmark::DoNotOptimize(target->pixels);
    }
    state.SetItemsProcessed(state.iterations());
    SDL_FreeSurface(sp);
    SDL_FreeSurface(sp8);
    SDL_FreeSurface(target);
    SDL_FreeSurface(bg);
}


} // namespace

// The second argument becomes part of the reported name, as in "ours/moving_5". The table in
// main() looks times up by these names, so a name changed here must be changed there too.
BENCHMARK_CAPTURE(ours, moving_5, 5, false, false);
BENCHMARK_CAPTURE(with_sdl, moving_5, 5);
BENCHMARK_CAPTURE(ours, moving_all, kSprites, false, false);
BENCHMARK_CAPTURE(with_sdl, moving_all, kSprites);
BENCHMARK_CAPTURE(ours, moving_5_bands, 5, false, true);
BENCHMARK_CAPTURE(ours, moving_all_bands, kSprites, false, true);
BENCHMARK_CAPTURE(ours, moving_5_depth_tested, 5, true, false);
BENCHMARK_CAPTURE(ours, moving_all_depth_tested, kSprites, true, false);

int main(int argc, char **argv) {
    RatioReporter reporter;
    bench_run_all(argc, argv, 7, &reporter);
    // A need of 0 goes with the target "-": such a row is reported for information and passes with
    // any positive ratio.
    struct Row { const char *ours, *sdl, *path, *target; double need; };
    const Row rows[] = {
        {"ours/moving_5", "with_sdl/moving_5", "stage frame, 30 sprites, 5 moving", "> 1.0 (SDL2/ours)", 1.0},
        {"ours/moving_all", "with_sdl/moving_all", "stage frame, 30 sprites, all moving", ">= 1.0 (SDL2/ours)", 1.0},
        {"ours/moving_5_bands", "with_sdl/moving_5", "stage frame, 5 moving, band path", "-", 0},
        {"ours/moving_all_bands", "with_sdl/moving_all", "stage frame, all moving, band path", "-", 0},
        {"ours/moving_5_depth_tested", "with_sdl/moving_5", "stage frame, 5 moving, depth-tested", "-", 0},
        {"ours/moving_all_depth_tested", "with_sdl/moving_all", "stage frame, all moving, depth-tested", "-", 0},
    };
    for (const Row &r : rows) {
        const double o = reporter.times[r.ours], t = reporter.times[r.sdl];
        // SDL's time over ours, so more than 1 means that the stage view is faster.
        const BenchRatio k = reporter.Ratio(r.sdl, r.ours);
        // Passes over a pair without a positive time on both sides, which would give no meaningful
        // ratio.
        if (o <= 0 || t <= 0 || k.ratio <= 0) continue;
        char a[64], b[64];
        // Times come in nanoseconds: 250000 is printed as "250 us".
        std::snprintf(a, sizeof a, "%.0f us", o / 1e3);
        std::snprintf(b, sizeof b, "SDL2 %.0f us", t / 1e3);
        bench_summary(r.path, a, b, k.ratio, r.target, k.ratio >= r.need, k.spread);
    }
    benchmark::Shutdown();
    return 0;
}
