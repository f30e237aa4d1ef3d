// The QorCore 2D demo: a wide sky that pans, a ball animated in each play
// mode (forwards, backwards, back and forth, random, random without
// repeats), one that glides back and forth, a block dragged with the mouse
// within a frame, a fade in at the start and out on quit.
//
//   qor2d_demo [ASSETS [FRAMES]]
// ASSETS holds the pods (default: the build's). Headless, the demo runs 8 s
// of virtual time, writing the window every 250 ms to FRAMES/frame_NNN.png
// (default "qor2d_frames"); on screen it runs until the window is closed or
// Escape is pressed. HOST_INPUT scripts the mouse as for every program.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "APIAnimation.h"
#include "SAnimation.h"
#include "SCompositor.h"
#include "SEvent.h"
#include "SEventManager.h"
#include "SFrame.h"
#include "SOSBuffer.h"
#include "SPalette.h"
#include "SPaletteManager.h"
#include "SResourceManager.h"
#include "SViewport.h"
#include "host/clock.h"
#include "host/host.h"
#include "host/input.h"
#include "host/window.h"

#ifndef QOR2D_ASSETS
#define QOR2D_ASSETS "."
#endif

namespace {

constexpr int kSceneWidth = 1280;
constexpr uint32_t kFrameMs = 20;
constexpr uint32_t kPanMs = 4000;  // the sky pans out and back in the first 4 s

// The pan fraction at t ms: out to the right edge and back, then still.
float PanAt(uint32_t t) {
    if (t >= kPanMs) return 0.0f;
    return static_cast<float>(0.5 - 0.5 * std::cos(2 * M_PI * t / kPanMs));
}

}  // namespace

int main(int argc, char **argv) {
    std::string assets = argc > 1 ? argv[1] : QOR2D_ASSETS;
    std::string frames = argc > 2 ? argv[2] : "qor2d_frames";
    host_init_options options = {"qor2d_demo", "QorCore 2D demo", HOST_CHARSET_WINDOWS_1252};
    host_init(&options);
    bool headless = host_video_backend() == HOST_VIDEO_HEADLESS;
    if (headless) std::filesystem::create_directories(frames);

    auto frame = std::make_unique<SFrame>();
    if (!frame->Create(SRect(0, 0, 640, 480), "QorCore 2D demo", kFrameCaptioned, 0)) return 1;
    frame->Center();
    frame->Show();
    auto viewport = std::make_unique<SViewport>(frame.get(), SRect(0, 0, 640, 480));
    auto back = std::make_unique<SOSBuffer>(viewport.get(), SRect(0, 0, 640, 480));
    SetAppBackBuffer(back.get());
    auto events = std::make_unique<SEventManager>();
    SetAppEventManager(events.get());
    auto resources = std::make_unique<SResourceManager>();
    resources->AddSearchPath(SString(assets.c_str()));
    auto palettes = std::make_unique<SPaletteManager>(frame->GetPalette());
    SetAppPaletteManager(palettes.get());
    auto compositor = std::make_unique<SCompositor>(back.get(), 32);
    SetAppCompositor(compositor.get());
    compositor->SetSceneWidth(kSceneWidth);
    auto list = std::make_unique<SAnimationList>();
    SetAppAnimationList(list.get());
    frame->GetPalette()->Realize();

    {
        APIAnimation sky, block, glider;
        APIAnimation balls[5];
        const int modes[5] = {0, kAnimBackwards, kAnimBackAndForth, kAnimRandom, kAnimRandomNoRepeat};
        sky.Set(SString("sky"), 10000);
        sky.ShowFrame(kNotGiven, 1, kNotGiven, 0, 0);
        for (int i = 0; i < 5; ++i) {
            balls[i].Set(SString("ball"), 50, 1, 8, modes[i], 100, 64 + i * 112, 150, 1, 6.0f);
            balls[i].Start(gNoneEvent, kNotGiven, kNotGiven, kNotGiven, 0);
        }
        glider.Set(SString("ball"), 40, 1, 8, 0, 60, 40, 260, 1, 12.0f);
        glider.Start(gNoneEvent, kNotGiven, kNotGiven, kNotGiven, 0);
        block.Set(SString("block"), 20, 1, 1, 0, 100, 280, 380, 2, 0.0f);
        block.ShowFrame(kNotGiven, 1);
        const SRect dragLimit(40, 300, 520, 410);

        APIPaletteFade fade;
        fade.Start(gNoneEvent, 0, 0, 0, 10, 245, 1500, 0, 100);

        uint32_t start = static_cast<uint32_t>(host_clock_ms());
        uint32_t nextShot = start, quitAt = 0, glideTurn = start;
        bool glideRight = true, dragging = false;
        int shot = 0;
        for (;;) {
            uint32_t now = static_cast<uint32_t>(host_clock_ms());
            auto handle = [&](const host_event &ev) {
                if (ev.type == HOST_EVENT_WINDOW_CLOSE || ev.type == HOST_EVENT_QUIT ||
                    (ev.type == HOST_EVENT_KEY_DOWN && ev.key == HOST_KEY_ESCAPE)) {
                    if (!quitAt) quitAt = now;
                } else if (ev.type == HOST_EVENT_MOUSE_DOWN && ev.button == HOST_BUTTON_LEFT && !dragging &&
                           ev.x >= block.GetLeft() && ev.x < block.GetRight() && ev.y >= block.GetTop() &&
                           ev.y < block.GetBottom()) {
                    block.StartDrag(ev.x, ev.y, kNotGiven, kNotGiven, dragLimit);
                    dragging = true;
                } else if (ev.type == HOST_EVENT_MOUSE_UP && ev.button == HOST_BUTTON_LEFT && dragging) {
                    block.EndDrag();
                    dragging = false;
                }
            };
            host_event ev;
            while (host_poll_event(&ev)) handle(ev);
            if (headless && !quitAt && now - start >= 7000) quitAt = now;
            // Quitting fades out first, then ends.
            if (quitAt && now == quitAt) fade.Start(gNoneEvent, 0, 0, 0, 10, 245, 1000, 100, 0);
            // Ctrl+C or a SIGTERM ends at once, without the fade.
            if (quitAt && (now - quitAt > 1100 || host_quit_signal())) break;
            if (now >= glideTurn) {
                glider.MoveTo(glideRight ? 600 : 40, 260, kNotGiven, glideRight ? 140 : 60, gNoneEvent, 2000);
                glideRight = !glideRight;
                glideTurn = now + 2500;
            }
            compositor->SetPan(PanAt(now - start));
            list->Tick(now);
            palettes->Tick(now);
            palettes->Apply();
            compositor->Render();
            compositor->Present();
            if (headless) {
                if (now >= nextShot) {
                    char name[64];
                    std::snprintf(name, sizeof name, "/frame_%03d.png", shot++);
                    host_window_write_png(frame->GetWindow(), (frames + name).c_str());
                    nextShot += 250;
                }
                host_clock_advance(kFrameMs);
            } else {
                if (host_wait_event(&ev, kFrameMs)) handle(ev);
            }
        }
    }
    list.reset();
    compositor.reset();
    palettes.reset();
    resources.reset();
    events.reset();
    back.reset();
    viewport.reset();
    frame.reset();
    host_shutdown();
    return 0;
}
