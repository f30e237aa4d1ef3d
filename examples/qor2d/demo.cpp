// The QorCore 2D demo: a wide sky that pans, a ball animated in each play
// mode (forwards, backwards, back and forth, random, random without
// repeats), one that glides back and forth, a block dragged with the mouse
// within a frame, a fade in at the start and out on quit. Sound and movies:
// a looping ambience, a tune streamed from a Smacker sound track, a click
// sample at every mouse press, and a turning wheel played off-screen over
// the scene (its holes show the sky) with a sound of its own, which stops at
// its 20th frame until the next click.
//
//   qor2d_demo [ASSETS [FRAMES]]
// ASSETS holds the pods, sounds and movies (default: the build's). Headless,
// the demo runs 8 s of virtual time, writing the window every 250 ms to
// FRAMES/frame_NNN.png (default "qor2d_frames") and what it played to
// FRAMES/demo.wav; on screen it runs until the window is closed or Escape is
// pressed. HOST_INPUT scripts the mouse as for every program.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>
#include <string>
#include <system_error>

#include "APIAnimation.h"
#include "APIMovie.h"
#include "APISounds.h"
#include "PMemory.h"
#include "PScreen.h"
#include "SAnimation.h"
#include "SCompositor.h"
#include "SEvent.h"
#include "SEventManager.h"
#include "SFrame.h"
#include "SMovieManager.h"
#include "SOSBuffer.h"
#include "SPalette.h"
#include "SPaletteManager.h"
#include "SResourceManager.h"
#include "SSoundManager.h"
#include "SViewport.h"
#include "host/audio.h"
#include "host/bytes.h"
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

// Tells the events of the sounds and the movie.
class EventTeller : public VEventHandler {
public:
    int32_t HandleEvent(VEvent &event) override {
        if (event.GetType() == kEventApp) std::printf("event: %s\n", static_cast<SAppEvent &>(event).mName.c_str());
        event.SetHandled();
        return 1;
    }
};

// The capture from frame first on, as a 44,100 Hz 16-bit stereo WAV file.
bool WriteCapture(const std::string &path, size_t first) {
    size_t frames = host_audio_capture_frames() - first;
    std::vector<int16_t> pcm(2 * frames);
    frames = host_audio_capture_read(first, frames, pcm.data());
    std::vector<uint8_t> out(44 + 4 * frames);
    uint32_t data = static_cast<uint32_t>(4 * frames);
    std::memcpy(out.data(), "RIFF", 4);
    le_store_u32(out.data() + 4, 36 + data);
    std::memcpy(out.data() + 8, "WAVEfmt ", 8);
    le_store_u32(out.data() + 16, 16);
    le_store_u16(out.data() + 20, 1);
    le_store_u16(out.data() + 22, 2);
    le_store_u32(out.data() + 24, HOST_AUDIO_RATE);
    le_store_u32(out.data() + 28, HOST_AUDIO_RATE * 4);
    le_store_u16(out.data() + 32, 4);
    le_store_u16(out.data() + 34, 16);
    std::memcpy(out.data() + 36, "data", 4);
    le_store_u32(out.data() + 40, data);
    for (size_t i = 0; i < 2 * frames; ++i) le_store_i16(out.data() + 44 + 2 * i, pcm[i]);
    FILE *f = std::fopen(path.c_str(), "wb");
    bool ok = f && std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return f && std::fclose(f) == 0 && ok;
}

}  // namespace

const char kUsage[] =
    "usage: qor2d_demo [ASSETS [FRAMES]]\n"
    "The QorCore 2D demo: a panning sky, animations in every play mode, a block to drag,\n"
    "palette fades, sounds and an off-screen movie. ASSETS holds its pods, sounds and\n"
    "movies (default: the build's). Headless it runs 8 s of virtual time and writes its\n"
    "frames and sound to FRAMES (default qor2d_frames); on screen Escape or closing the\n"
    "window ends it.\n";

int main(int argc, char **argv) {
    // The command line is read before the host starts, so --help opens no
    // window and asks for no media.
    std::vector<std::string> operands;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "qor2d_demo: unknown option %s\n%s", arg.c_str(), kUsage);
            return 2;
        }
        operands.push_back(arg);
    }
    if (operands.size() > 2) {
        std::fprintf(stderr, "qor2d_demo: too many operands\n%s", kUsage);
        return 2;
    }
    std::string assets = operands.size() > 0 ? operands[0] : QOR2D_ASSETS;
    std::string frames = operands.size() > 1 ? operands[1] : "qor2d_frames";
    host_init_options options = {"qor2d_demo", "QorCore 2D demo", HOST_CHARSET_WINDOWS_1252};
    host_init(&options);
    bool headless = host_video_backend() == HOST_VIDEO_HEADLESS;
    int status = 0;
    if (headless) {
        // The frames' folder: a path that cannot be made ends the demo with
        // the reason, as any Unix tool would.
        std::error_code error;
        std::filesystem::create_directories(frames, error);
        if (error) {
            std::fprintf(stderr, "qor2d_demo: %s: %s\n", frames.c_str(), error.message().c_str());
            host_shutdown();
            return 1;
        }
    }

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
    PMemory::SetScavenger(SResourceManager::Scavenge);
    auto palettes = std::make_unique<SPaletteManager>(frame->GetPalette());
    SetAppPaletteManager(palettes.get());
    auto compositor = std::make_unique<SCompositor>(back.get(), 32);
    SetAppCompositor(compositor.get());
    compositor->SetSceneWidth(kSceneWidth);
    auto list = std::make_unique<SAnimationList>();
    SetAppAnimationList(list.get());
    auto sound = std::make_unique<SSoundManager>();
    SetAppSoundManager(sound.get());
    auto movies = std::make_unique<SMovieManager>();
    SetAppMovieManager(movies.get());
    EventTeller teller;
    events->AddHandler(&teller, 10);
    frame->GetPalette()->Realize();
    const size_t firstFrame = host_audio_capture_frames();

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

        APISounds ambience, tune, click;
        ambience.SetName("ambience");
        ambience.PlayWithoutEvent(kNotGiven, 50, 0, 1);  // loops until the end
        tune.SetName("tune");
        click.SetName("click");
        APIMovie wheel;
        wheel.Set("wheel", 30, 100, 240, 30, kNotGiven, 1);
        bool tuneStarted = false, wheelStarted = false;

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
                }
                if (ev.type == HOST_EVENT_MOUSE_DOWN) {
                    click.PlayWithoutEvent(kNotGiven, 100, 1);
                    if (wheel.IsStoppedAtFrame()) wheel.Resume();
                }
                if (ev.type == HOST_EVENT_MOUSE_DOWN && ev.button == HOST_BUTTON_LEFT && !dragging &&
                           ev.x >= block.GetLeft() && ev.x < block.GetRight() && ev.y >= block.GetTop() &&
                           ev.y < block.GetBottom()) {
                    block.StartDrag(ev.x, ev.y, kNotGiven, kNotGiven, dragLimit);
                    dragging = true;
                } else if (ev.type == HOST_EVENT_MOUSE_UP && ev.button == HOST_BUTTON_LEFT && dragging) {
                    block.EndDrag();
                    dragging = false;
                }
            };
            // The movie's last frame waits for its time in the render, handing
            // window messages on meanwhile: to the same place as here.
            static std::function<void(const host_event &)> sHandle;
            sHandle = handle;
            SetMessageHandler([](const host_event &m, void *) { sHandle(m); }, nullptr);
            host_event ev;
            while (TakeMessage(&ev)) handle(ev);
            if (!tuneStarted && now - start >= 500) {
                tune.Stream(SAppEvent("tune done"), kNotGiven, 100, 1);
                tuneStarted = true;
            }
            if (!wheelStarted && now - start >= 200) {
                wheel.StopAtFrame(20, SAppEvent("wheel waits for a click"));
                wheel.Play(SAppEvent("wheel done"));
                wheelStarted = true;
            }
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
            movies->Service();
            sound->Service();
            while (events->Dispatch()) {
            }
            list->Tick(now);
            palettes->Tick(now);
            palettes->Apply();
            compositor->Render();
            compositor->Present();
            if (headless) {
                if (now >= nextShot) {
                    char name[64];
                    std::snprintf(name, sizeof name, "/frame_%03d.png", shot++);
                    // A frame that cannot be written ends the run (the host
                    // has said why).
                    if (host_window_write_png(frame->GetWindow(), (frames + name).c_str()) != 0) {
                        std::fprintf(stderr, "qor2d_demo: %s%s: frame not written\n", frames.c_str(), name);
                        status = 1;
                        break;
                    }
                    nextShot += 250;
                }
                host_sleep_ms(kFrameMs);  // the virtual clock moves on at once
            } else {
                WaitMessage(kFrameMs);
            }
        }
        SetMessageHandler(nullptr, nullptr);
    }
    if (headless && status == 0 && !WriteCapture(frames + "/demo.wav", firstFrame))
        std::fprintf(stderr, "qor2d_demo: no WAV written\n");
    events->RemoveHandler(&teller);
    movies.reset();
    sound.reset();
    list.reset();
    compositor.reset();
    palettes.reset();
    PMemory::SetScavenger(nullptr);
    resources.reset();
    events.reset();
    back.reset();
    viewport.reset();
    frame.reset();
    host_shutdown();
    return status;
}
