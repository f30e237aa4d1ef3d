// Composing and presenting frames of 40 unscaled 8-bit sprites that share
// one palette (5 of them animating), with the camera still and panning:
// the compositor's dirty cells against SDL2 blitting the same sprites as
// colour-keyed RLE surfaces with a full redraw, both presented through the
// same 8-to-32 conversion. Then converting 640 x 480 8-bit frames through a
// changing palette, against pixman. Ends with the ratios (SDL2 or pixman
// time / ours; above 1 means ours is faster). The judged ratios come from
// paired runs: blocks of frames of the two sides alternate, and the median
// of the per-pair ratios is taken, with their spread, so both sides see the
// same load on a shared machine.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <pixman.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "CCelData.h"
#include "PMemory.h"
#include "PixelConvert.h"
#include "SCompositor.h"
#include "SFrame.h"
#include "SOSBuffer.h"
#include "SPalette.h"
#include "SSprite.h"
#include "SViewport.h"
#include "SWindowDC.h"
#include "cel_writer.h"
#include "host/host.h"
#include "host/window.h"
#include "../common/alternate.h"
#include "../common/ratio_reporter.h"
#include "../common/summary.h"

namespace {

constexpr int kW = 640, kH = 480, kSceneW = 1280, kSprites = 40, kAnimating = 5;

// One picture, run-coded for the framework and as an 8-bit surface for SDL.
struct Picture {
    CelPicture pixels;
    // A plain pointer: moving a Picture copies it, so the struct itself does not free it; ~Scene
    // does.
    PMemHandle *handle = nullptr;
    std::unique_ptr<CCelData> cel;
};

// Cartoon-like sprites: flat colour bands about 10 pixels wide, with a
// speckle every few rows, as the game's flat-shaded art.
int Band(int dx, int dy) {
    // The distance from the centre picks the band. For (30, 4) it is 30, so band 3; 30 + 4 is a
    // multiple of 17, which adds 3 and gives 6.
    int d = static_cast<int>(std::sqrt(double(dx * dx + dy * dy)));
    return d / 10 + ((dx + dy) % 17 == 0 ? 3 : 0);
}

Picture MakePicture(int w, int h, int seed, bool holes) {
    Picture p;
    p.pixels.width = w;
    p.pixels.height = h;
    p.pixels.pixels.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int dx = x - w / 2, dy = y - h / 2;
            // The limit is on the squared distance: a 48 x 48 sprite has 24 * 24 = 576 and so
            // keeps the pixels within 24 of its centre.
            bool outside = holes && dx * dx + dy * dy > (w / 2) * (h / 2);
            // Index 0 is the transparent one. Opaque pixels start at 10 and end at 209 at most, so
            // none of them can be mistaken for it.
            p.pixels.pixels[static_cast<size_t>(y) * w + x] =
                outside ? 0
                        : static_cast<uint8_t>(holes ? 10 + (seed * 7 + Band(dx, dy)) % 200  // sprites: flat-shaded
                                                     : 10 + (x / 40 + y / 24) % 200);       // a backdrop: broad bands
        }
    // The chunk is copied into a PMemory handle because CCelData is built on a handle, not on a
    // byte vector.
    std::vector<uint8_t> bytes = BuildCelChunk(p.pixels, nullptr, 0, -1, false);
    p.handle = PMemory::AllocHandle(static_cast<int32_t>(bytes.size()), 0);
    std::copy(bytes.begin(), bytes.end(), static_cast<uint8_t *>(PMemory::Lock(p.handle)));
    PMemory::Unlock(p.handle);
    p.cel = std::make_unique<CCelData>(p.handle, "bench");
    return p;
}

struct SpritePlace {
    int x, y, picture;
};

// The scene every variant draws: a background twice the screen's width and
// 40 sprites of 48 to 96 pixels spread over it.
struct Scene {
    std::vector<Picture> pictures;  // 0: background; 1..8 sprites
    std::vector<SpritePlace> places;
    uint32_t colours[256];

    Scene() {
        pictures.push_back(MakePicture(kSceneW, kH, 1, false));
        // Sizes grow from 48 x 48 to 90 x 83. The seed shifts the colours by 7 per picture, so an
        // animation step changes pixels and not only outlines.
        for (int i = 0; i < 8; ++i) pictures.push_back(MakePicture(48 + i * 6, 48 + (i * 5) % 48, i + 2, true));
        // The multipliers scatter the sprites without a random generator, so each run draws the
        // same scene. Sprite 6 lands at (582 % 540, 366 % 380) = (42, 366) with picture 7. Even at
        // x = 539 the widest sprite, 90 pixels, ends within the 640 columns.
        for (int i = 0; i < kSprites; ++i)
            places.push_back({(i * 97) % (kW - 100), (i * 61) % (kH - 100), 1 + i % 8});
        // Entry 10 becomes 0x0A141E: red rises by 1, green by 2 and blue by 3 per entry, until the
        // lower bytes carry into the higher ones.
        for (int i = 0; i < 256; ++i) colours[i] = static_cast<uint32_t>(i * 0x010203) & 0xFFFFFF;
    }
    ~Scene() {
        for (Picture &p : pictures) {
            // The cel goes before the handle it was built on.
            p.cel.reset();
            PMemory::FreeHandle(p.handle);
        }
    }
};

Scene &GetScene() {
    // Built at the first call, which comes after host_init in main, and shared by both sides, so
    // they draw the same pictures at the same places.
    static Scene scene;
    return scene;
}

// ---- ours ----------------------------------------------------------------

struct Ours {
    std::unique_ptr<SFrame> frame;
    std::unique_ptr<SViewport> viewport;
    std::unique_ptr<SOSBuffer> back;
    std::unique_ptr<SCompositor> compositor;
    std::vector<SSprite *> sprites;

    Ours() {
        frame = std::make_unique<SFrame>();
        frame->Create(SRect(0, 0, kW, kH), "bench", 0, 0);
        viewport = std::make_unique<SViewport>(frame.get(), SRect(0, 0, kW, kH));
        back = std::make_unique<SOSBuffer>(viewport.get(), SRect(0, 0, kW, kH));
        compositor = std::make_unique<SCompositor>(back.get(), 32);
        compositor->SetSceneWidth(kSceneW);
        Scene &s = GetScene();
        // Depth 1000 puts the background behind the sprites, whose depths run from 10 to 16.
        Add(s.pictures[0].cel.get(), 0, 0, 1000);
        for (int i = 0; i < kSprites; ++i)
            sprites.push_back(Add(s.pictures[s.places[i].picture].cel.get(), s.places[i].x, s.places[i].y, 10 + i % 7));
        // The first picture is composed here, outside the timed loops, so that the timed frames
        // start from a finished screen.
        compositor->Render();
        compositor->Present();
    }
    ~Ours() {
        // Torn down in reverse order of construction, so that nothing outlives the object it was
        // given a pointer to.
        compositor.reset();
        back.reset();
        viewport.reset();
        frame.reset();
    }
    SSprite *Add(CCelData *cel, int x, int y, int depth) {
        SSprite *sp = new SSprite;
        sp->SetCel(cel);
        sp->SetX(x);
        sp->SetY(y);
        sp->SetDepth(depth);
        compositor->Add(sp);
        return sp;
    }
    void Frame(int n, bool pan) {
        Scene &s = GetScene();
        // Only the first five sprites change their cel. Picture 8 at n = 1 becomes 1 + 9 % 8 = 2;
        // the result stays within 1 to 8 and so never picks the background.
        for (int i = 0; i < kAnimating; ++i)
            sprites[i]->SetCel(s.pictures[1 + (s.places[i].picture + n) % 8].cel.get());
        // n = 50 gives a pan of 0.5, for which WithSdl::Frame shifts by 320 of the 640 spare
        // pixels; after n = 99 both jump back to the start.
        if (pan) compositor->SetPan(static_cast<float>(n % 100) / 100.0f);
        compositor->Render();
        compositor->Present();
    }
};

// ---- SDL2 ------------------------------------------------------------------

struct WithSdl {
    SDL_Palette *palette;
    SDL_Surface *target;
    SDL_Surface *background;
    std::vector<SDL_Surface *> sprites;  // by picture
    std::vector<uint32_t> window;

    WithSdl() : window(static_cast<size_t>(kW) * kH) {
        Scene &s = GetScene();
        palette = SDL_AllocPalette(256);
        SDL_Color c[256];
        // SDL takes the channels separately: 0x0A141E becomes 10, 20, 30.
        for (int i = 0; i < 256; ++i)
            c[i] = {uint8_t(s.colours[i] >> 16), uint8_t(s.colours[i] >> 8), uint8_t(s.colours[i]), 255};
        SDL_SetPaletteColors(palette, c, 0, 256);
        target = Make8(kW, kH);
        background = FromPicture(s.pictures[0], false);
        // The background has its own member; the empty slot 0 lets sprites be indexed by the
        // picture numbers of Scene.
        sprites.push_back(nullptr);
        for (size_t i = 1; i < s.pictures.size(); ++i) sprites.push_back(FromPicture(s.pictures[i], true));
    }
    ~WithSdl() {
        for (SDL_Surface *sp : sprites)
            if (sp) SDL_FreeSurface(sp);
        SDL_FreeSurface(background);
        SDL_FreeSurface(target);
        SDL_FreePalette(palette);
    }
    SDL_Surface *Make8(int w, int h) {
        SDL_Surface *sf = SDL_CreateRGBSurfaceWithFormat(0, w, h, 8, SDL_PIXELFORMAT_INDEX8);
        // One palette serves the target and all the pictures, so equal indices mean equal colours
        // and the blits need no colour matching.
        SDL_SetSurfacePalette(sf, palette);
        return sf;
    }
    SDL_Surface *FromPicture(const Picture &p, bool keyed) {
        SDL_Surface *sf = Make8(p.pixels.width, p.pixels.height);
        // Copied row by row because the pitch may exceed the width: with rows padded to four
        // bytes, 54 pixels take 56.
        for (int y = 0; y < p.pixels.height; ++y)
            std::copy_n(&p.pixels.pixels[static_cast<size_t>(y) * p.pixels.width], p.pixels.width,
                        static_cast<uint8_t *>(sf->pixels) + y * sf->pitch);
        if (keyed) {
            // The key is set after the pixels are in place, since an RLE surface must be locked
            // before its pixels are touched directly.
            SDL_SetColorKey(sf, SDL_TRUE | SDL_RLEACCEL, 0);
            SDL_SetSurfaceRLE(sf, 1);
        }
        return sf;
    }
    void Frame(int n, bool pan) {
        Scene &s = GetScene();
        // The scene moves left as the camera moves right: n = 50 gives -(640 * 50) / 100 = -320,
        // so the background is read from column 320 and a sprite at x = 400 is drawn at 80.
        int offset = pan ? -((kSceneW - kW) * (n % 100)) / 100 : 0;
        SDL_Rect src = {-offset, 0, kW, kH}, at = {0, 0, kW, kH};
        SDL_BlitSurface(background, &src, target, &at);
        for (int i = 0; i < kSprites; ++i) {
            int picture = i < kAnimating ? 1 + (s.places[i].picture + n) % 8 : s.places[i].picture;
            // Made anew for each sprite, because SDL_BlitSurface writes the clipped rectangle back
            // into it.
            SDL_Rect to = {s.places[i].x + offset, s.places[i].y, 0, 0};
            SDL_BlitSurface(sprites[picture], nullptr, target, &to);
        }
        ConvertIndexedToXRGB(static_cast<uint8_t *>(target->pixels), target->pitch, window.data(), kW * 4, kW, kH,
                             s.colours);
        // Nothing reads the window buffer afterwards, so without this the compiler could drop the
        // conversion.
        benchmark::DoNotOptimize(window.data());
    }
};

void BM_ComposeOursStill(benchmark::State &state) {
    // Construction falls before the loop and is not timed.
    Ours ours;
    int n = 0;
    for (auto _ : state) ours.Frame(++n, false);
}

void BM_ComposeSdlStill(benchmark::State &state) {
    WithSdl sdl;
    int n = 0;
    for (auto _ : state) sdl.Frame(++n, false);
}

void BM_ComposeOursPanning(benchmark::State &state) {
    Ours ours;
    int n = 0;
    for (auto _ : state) ours.Frame(++n, true);
}

void BM_ComposeSdlPanning(benchmark::State &state) {
    WithSdl sdl;
    int n = 0;
    for (auto _ : state) sdl.Frame(++n, true);
}

// ---- palette changes -------------------------------------------------------------

// One palette change of ours: 236 entries set, the window's whole picture
// converted again.
struct PaletteOurs {
    Ours ours;
    int n = 0;
    void Step() {
        SPalette &palette = *ours.frame->GetPalette();
        ++n;
        // n shifts red and green while blue depends on i alone. The mask wraps the sums: i = 245
        // with n = 20 gives red 265 & 255 = 9.
        for (int i = 10; i < 246; ++i) palette.SetColor(i, (i + n) & 255, (i * 2 + n) & 255, (i * 3) & 255);
        palette.Animate();
    }
};

// The same with pixman: a new indexed table, the 8-bit frame composited
// into a 32-bit one.
struct PalettePixman {
    std::vector<uint8_t> src;
    std::vector<uint32_t> dst;
    // pixman keeps a pointer to this table, so it is a member that lives as long as the images.
    pixman_indexed_t indexed = {};
    pixman_image_t *in, *out;
    int n = 0;
    PalettePixman() : src(static_cast<size_t>(kW) * kH), dst(static_cast<size_t>(kW) * kH) {
        Scene &s = GetScene();
        // Takes the left 640 columns of the 1280-wide background.
        for (int y = 0; y < kH; ++y)
            std::copy_n(&s.pictures[0].pixels.pixels[static_cast<size_t>(y) * kSceneW], kW,
                        &src[static_cast<size_t>(y) * kW]);
        in = pixman_image_create_bits(PIXMAN_c8, kW, kH, reinterpret_cast<uint32_t *>(src.data()), kW);
        // The images use the vectors' memory without owning it. Strides are in bytes: 640 for the
        // 8-bit image, 2560 for this one.
        out = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, dst.data(), kW * 4);
    }
    ~PalettePixman() {
        pixman_image_unref(in);
        pixman_image_unref(out);
    }
    void Step() {
        ++n;
        // The same formulas as in PaletteOurs::Step, here over all 256 entries.
        for (int i = 0; i < 256; ++i)
            indexed.rgba[i] = 0xFF000000u | uint32_t((i + n) & 255) << 16 | uint32_t((i * 2 + n) & 255) << 8 |
                              uint32_t((i * 3) & 255);
        pixman_image_set_indexed(in, &indexed);
        // PIXMAN_OP_SRC replaces the target without blending, which makes this a plain conversion.
        pixman_image_composite32(PIXMAN_OP_SRC, in, nullptr, out, 0, 0, 0, 0, 0, 0, kW, kH);
        benchmark::DoNotOptimize(dst.data());
    }
};

void BM_PaletteOurs(benchmark::State &state) {
    PaletteOurs ours;
    for (auto _ : state) ours.Step();
}

void BM_PalettePixman(benchmark::State &state) {
    PalettePixman pixman;
    for (auto _ : state) pixman.Step();
}

// The function names double as keys: main looks the times up by them, so a rename here must be
// made there too.
BENCHMARK(BM_ComposeOursStill);
BENCHMARK(BM_ComposeSdlStill);
BENCHMARK(BM_ComposeOursPanning);
BENCHMARK(BM_ComposeSdlPanning);
BENCHMARK(BM_PaletteOurs);
BENCHMARK(BM_PalettePixman);

}  // namespace

int main(int argc, char **argv) {
    host_init_options options = {"bench_qor_compose", "QorCore compose bench", HOST_CHARSET_WINDOWS_1252};
    host_init(&options);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char *theirs, const char *ours) {
        double t = reporter.times[theirs], o = reporter.times[ours];
        // Without a positive time for ours the ratio is 0, which avoids dividing by zero.
        return o > 0 ? t / o : 0.0;
    };
    std::printf("still: SDL2 / ours = %.2f\n", ratio("BM_ComposeSdlStill", "BM_ComposeOursStill"));
    std::printf("panning: SDL2 / ours = %.2f\n", ratio("BM_ComposeSdlPanning", "BM_ComposeOursPanning"));
    std::printf("palette: pixman / ours = %.2f\n", ratio("BM_PalettePixman", "BM_PaletteOurs"));
    // The judged figures: pairs of blocks, the sides alternating.
    const int pairs = bench_count(31), frames = bench_count(40), steps = bench_count(10);
    {
        Ours ours;
        WithSdl sdl;
        // Each side counts its own frames, and the counts run on from block to block, so the same
        // number means the same pan and the same cels on both.
        int n_ours = 0, n_sdl = 0;
        BenchPaired k = bench_alternate(
            pairs, [&] { for (int i = 0; i < frames; ++i) ours.Frame(++n_ours, true); },
            [&] { for (int i = 0; i < frames; ++i) sdl.Frame(++n_sdl, true); });
        std::printf("panning, median of %d paired blocks of %d frames: SDL2 / ours = %.2f (spread %.0f%%)\n", pairs,
                    frames, k.ratio, k.spread * 100);
        char o[48], t[48];
        // The block time is in seconds: 0.02 for 40 frames gives 0.02 / 40 * 1e6 = 500 us.
        std::snprintf(o, sizeof o, "%.0f us/frame", k.ours / frames * 1e6);
        std::snprintf(t, sizeof t, "SDL2 %.0f us/frame", k.peer / frames * 1e6);
        bench_summary("QorCore compose while panning", o, t, k.ratio, ">= 1.0 (SDL2/ours)", k.ratio >= 1.0, k.spread);
    }
    {
        PaletteOurs ours;
        PalettePixman pixman;
        BenchPaired k = bench_alternate(
            pairs, [&] { for (int i = 0; i < steps; ++i) ours.Step(); },
            [&] { for (int i = 0; i < steps; ++i) pixman.Step(); });
        std::printf("palette, median of %d paired blocks of %d changes: pixman / ours = %.2f (spread %.0f%%)\n", pairs,
                    steps, k.ratio, k.spread * 100);
        char o[48], t[48];
        std::snprintf(o, sizeof o, "%.0f us/frame", k.ours / steps * 1e6);
        std::snprintf(t, sizeof t, "pixman %.0f us/frame", k.peer / steps * 1e6);
        bench_summary("QorCore palette change (640x480 re-conversion)", o, t, k.ratio, ">= 1.0 (pixman/ours)",
                      k.ratio >= 1.0, k.spread);
    }
    // The scopes above have closed, so both Ours objects and their frames are destroyed before the
    // host shuts down.
    host_shutdown();
    return 0;
}
