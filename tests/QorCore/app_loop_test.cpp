// The shell's main loop and window modes: the backdrop of the popup window,
// the stacking of frames, a loop that waits between frames, the order of a
// frame's steps, and the game's cursors driven by an idle prompt.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "AsbApp.h"
#include "PScreen.h"
#include "SAnimation.h"
#include "SCompositor.h"
#include "SMovieManager.h"
#include "SOSBuffer.h"
#include "SPaletteManager.h"
#include "SRegistryKey.h"
#include "SSample.h"
#include "SSoundManager.h"
#include "host/clock.h"
#include "host/input.h"
#include "host/resources.h"
#include "host/settings.h"
#include "host/window.h"
#include "qor_test_support.h"
#include "recording_media.h"
#include "stub_game.h"

namespace {

class AppLoopTest : public QorHostTest {
protected:
    void SetUp() override {
        QorHostTest::SetUp();
        host_input_reset();
        setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
        StubGame::Reset();
        SetBlackout(nullptr);
    }
    void TearDown() override {
        host_input_reset();
        SetFrameStep(2);
        unsetenv("HOST_SCREEN");
        SetBlackout(nullptr);
        QorHostTest::TearDown();
    }
    // Writes (or, for null, removes) the "Blackout" setting of the game.
    static void SetBlackout(const char *value) {
        SRegistryKey key;
        ASSERT_EQ(key.Open("TumboSQMD"), 1);
        host_settings *s = host_settings_open(nullptr);
        std::string path = key.GetKeyPath("Engine").c_str();
        host_settings_remove(s, path.c_str(), "Blackout");
        if (value) host_settings_set_string(s, path.c_str(), "Blackout", value, strlen(value));
        host_settings_close(s);
    }
    // Starts the application without its main loop.
    static void StartApp() {
        ASSERT_NE(AsbApp::Create(), nullptr);
        ASSERT_EQ(gApp->PreInit(), 1);
        ASSERT_EQ(gApp->Init(), 1);
    }
    static void EndApp() {
        gApp->Shutdown();
        delete gApp;
        SetApp(nullptr);
    }
    QorTempDir dir;
};

host_event Focus(host_window *w) {
    host_event ev{};
    ev.type = HOST_EVENT_WINDOW_FOCUS;
    ev.window = w;
    return ev;
}

// Animation handles, print jobs and palette effects find the application's
// managers through these globals: they name the shell's own objects while
// it runs and nothing after it has shut down.
TEST_F(AppLoopTest, TheGraphicsManagersAreRegisteredWhileTheAppRuns) {
    StartApp();
    EXPECT_NE(gApp->mBackBuffer, nullptr);
    EXPECT_EQ(GetAppBackBuffer(), gApp->mBackBuffer);
    EXPECT_EQ(GetAppCompositor(), gApp->mCompositor);
    EXPECT_EQ(GetAppPaletteManager(), gApp->mPaletteManager);
    EXPECT_EQ(GetAppAnimationList(), gApp->mAnimationList);
    EndApp();
    EXPECT_EQ(GetAppBackBuffer(), nullptr);
    EXPECT_EQ(GetAppCompositor(), nullptr);
    EXPECT_EQ(GetAppPaletteManager(), nullptr);
    EXPECT_EQ(GetAppAnimationList(), nullptr);
}

TEST_F(AppLoopTest, ThePopupWindowHasABlackBackdropOnlyOnALargerScreen) {
    struct Case {
        const char *screen;
        const char *blackout;
        bool backdrop;
    } cases[] = {
        {"1024x768", nullptr, true}, {"641x480", nullptr, true}, {"640x481", "yes", true},
        {"640x480", nullptr, false}, {"1024x768", "no", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.screen) + " Blackout=" + (c.blackout ? c.blackout : "-"));
        setenv("HOST_SCREEN", c.screen, 1);
        SetBlackout(c.blackout);
        StubGame::Reset();
        int windowsBefore = host_window_count();
        StartApp();
        host_window *frame = gApp->mFrame->GetWindow();
        host_window *backdrop = GetBackdropWindow();
        int sw = 0, sh = 0;
        host_screen_size(&sw, &sh);
        // The game window is centred with a 640 x 480 client area either way.
        int fx = 0, fy = 0, fw = 0, fh = 0;
        host_window_position(frame, &fx, &fy);
        host_window_size(frame, &fw, &fh);
        EXPECT_EQ(fw, 640);
        EXPECT_EQ(fh, 480);
        EXPECT_EQ(fx, sw / 2 - 320);
        EXPECT_EQ(fy, sh / 2 - 240);
        EXPECT_EQ(backdrop != nullptr, c.backdrop);
        if (backdrop) {
            int bx = -1, by = -1, bw = 0, bh = 0;
            host_window_position(backdrop, &bx, &by);
            host_window_size(backdrop, &bw, &bh);
            EXPECT_EQ(bx, 0);
            EXPECT_EQ(by, 0);
            EXPECT_EQ(bw, sw);
            EXPECT_EQ(bh, sh);
            EXPECT_TRUE(host_window_visible(backdrop));
            host_surface *s = host_window_surface(backdrop);
            bool black = true;
            for (int y = 0; y < s->height && black; y += 7)
                for (int x = 0; x < s->width; x += 5)
                    if ((reinterpret_cast<uint32_t *>(s->pixels + y * s->pitch)[x] & 0xFFFFFF) != 0) black = false;
            EXPECT_TRUE(black);
            // Right behind the game window, which is on top.
            EXPECT_EQ(host_window_stack_index(backdrop) + 1, host_window_stack_index(frame));
            EXPECT_EQ(host_window_stack_index(frame), host_window_count() - 1);
            // The backdrop and then another program's window came up over
            // the game; the user activates the game window again, which
            // comes to the top, and the backdrop goes right behind it.
            host_window_spec spec = {"other", 10, 10, 50, 50, 0, nullptr, nullptr};
            host_window *other = host_window_create(&spec);
            host_window_raise(backdrop);
            host_window_raise(other);
            host_window_raise(frame);
            EXPECT_EQ(host_window_stack_index(other) + 1, host_window_stack_index(frame));
            gApp->HandleMessage(Focus(frame));
            EXPECT_EQ(host_window_stack_index(backdrop) + 1, host_window_stack_index(frame));
            EXPECT_LT(host_window_stack_index(other), host_window_stack_index(backdrop));
            host_window_destroy(other);
        }
        EndApp();
        EXPECT_EQ(GetBackdropWindow(), nullptr);
        EXPECT_EQ(host_window_count(), windowsBefore);
    }
}

TEST_F(AppLoopTest, APopupRunLeavesScreenshotsOfTheBackdropAndTheGameWindow) {
    std::string base = dir / "shot";
    setenv("HOST_SCREENSHOT", (base + ".png").c_str(), 1);
    // The game paints an orange square on black into the back buffer and
    // copies it to the window; the frames that follow apply the palette.
    StubGame::gOnInit = [] {
        APIPalette::SetColor(200, 255, 128, 0);
        SOSBuffer *b = gApp->mBackBuffer;
        b->Lock();
        b->FillRect(200, SRect(100, 50, 300, 250));
        b->Unlock();
        b->CopyToWindow();
    };
    StubGame::gOnShutdown = [] { host_window_write_screenshots(); };
    ASSERT_EQ(host_input_load_script_text("wait 100\nclose\n"), 0);
    ASSERT_EQ(AsbAppMain(), 0);
    unsetenv("HOST_SCREENSHOT");
    // The backdrop was made first: the whole screen, black.
    host_surface *backdrop = host_png_read((base + ".png").c_str());
    ASSERT_NE(backdrop, nullptr);
    EXPECT_EQ(backdrop->width, 1024);
    EXPECT_EQ(backdrop->height, 768);
    for (int y = 0; y < 768; y += 31)
        for (int x = 0; x < 1024; x += 29) ASSERT_EQ(host_surface_get_rgb(backdrop, x, y), 0u) << x << "," << y;
    host_surface_destroy(backdrop);
    host_surface *game = host_png_read((base + "-2.png").c_str());
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->width, 640);
    EXPECT_EQ(game->height, 480);
    EXPECT_EQ(host_surface_get_rgb(game, 100, 50), 0xFF8000u);
    EXPECT_EQ(host_surface_get_rgb(game, 299, 249), 0xFF8000u);
    EXPECT_EQ(host_surface_get_rgb(game, 99, 50), 0u);
    EXPECT_EQ(host_surface_get_rgb(game, 300, 249), 0u);
    EXPECT_EQ(host_surface_get_rgb(game, 639, 479), 0u);
    host_surface_destroy(game);
}

TEST_F(AppLoopTest, TheOutputWindowShowsTheStatisticsLineEveryFrame) {
    SRegistryKey key;
    ASSERT_EQ(key.Open("TumboSQMD"), 1);
    host_settings *settings = host_settings_open(nullptr);
    std::string path = key.GetKeyPath("Engine").c_str();
    host_settings_set_string(settings, path.c_str(), "OutputWindow", "yes", 3);
    static uint64_t sPresents;
    static int sFrames;
    static std::vector<uint32_t> sPixels;
    static std::string sTyped;
    for (const char *typed : {"", "hello"}) {
        SCOPED_TRACE(std::string("typed \"") + typed + "\"");
        StubGame::Reset();
        sTyped = typed;
        // Typed into the game window (its commander keeps the line).
        StubGame::gOnInit = [] {
            for (char ch : sTyped) gApp->mCommander->OnChar(ch, 1, 0);
        };
        StubGame::gOnShutdown = [] {
            host_window *output = gApp->mOutputFrame->GetWindow();
            sPresents = host_window_presents(output);
            sFrames = APIApp::GetFrameCount();
            host_surface *s = host_window_surface(output);
            sPixels.clear();
            for (int y = 0; y < s->height; ++y)
                for (int x = 0; x < s->width; ++x) sPixels.push_back(host_surface_get_rgb(s, x, y));
        };
        ASSERT_EQ(host_input_load_script_text("wait 200\nmouse move 300 10\nwait 100\nclose\n"), 0);
        ASSERT_EQ(AsbAppMain(), 0);
        ASSERT_EQ(sPixels.size(), 500u * 20u);
        // Each frame repaints the line.
        EXPECT_GE(sPresents, static_cast<uint64_t>(sFrames));
        EXPECT_GT(sFrames, 100);
        // Colour 255 fills the window and the text is drawn over it: the
        // rates in the middle, the typed line's end at the right.
        uint32_t fill = sPixels[19 * 500 + 499];
        int middle = 0, right = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 500; ++x)
                if (sPixels[y * 500 + x] != fill) (x < 420 ? middle : right)++;
        EXPECT_GT(middle, 100);
        if (sTyped.empty()) EXPECT_EQ(right, 0);
        else EXPECT_GT(right, 10);
    }
    host_settings_remove(settings, path.c_str(), "OutputWindow");
    host_settings_close(settings);
}

// With the output window open the pointer may lie over it; the game's mouse
// (APIMouse, the timers' and the rollover test's GetMouseState) is still
// told in the game window's own client coordinates.
TEST_F(AppLoopTest, TheGameWindowKeepsItsMouseWhileTheOutputWindowHasThePointer) {
    SRegistryKey key;
    ASSERT_EQ(key.Open("TumboSQMD"), 1);
    host_settings *settings = host_settings_open(nullptr);
    std::string path = key.GetKeyPath("Engine").c_str();
    host_settings_set_string(settings, path.c_str(), "OutputWindow", "yes", 3);
    StartApp();
    ASSERT_NE(gApp->mOutputFrame, nullptr);
    host_window *game = gApp->mFrame->GetWindow(), *output = gApp->mOutputFrame->GetWindow();
    int gx, gy, ox, oy;
    host_window_position(game, &gx, &gy);
    host_window_position(output, &ox, &oy);
    ASSERT_TRUE(gx != ox || gy != oy);
    auto moveOver = [](host_window *w, int x, int y) {
        host_event ev{};
        ev.type = HOST_EVENT_MOUSE_MOVE;
        ev.window = w;
        ev.x = x;
        ev.y = y;
        host_post_event(&ev);
        PumpHostEvents();
    };
    auto mouse = [](host_window *w) {
        int32_t x, y, left, right;
        GetMouseState(w, &x, &y, &left, &right);
        return std::vector<int32_t>{x, y};
    };
    struct Case {
        bool overOutput;
        int x, y;
    } cases[] = {{true, 7, 9}, {false, 100, 200}, {true, 499, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.overOutput ? "output " : "game ") + std::to_string(c.x) + "," + std::to_string(c.y));
        moveOver(c.overOutput ? output : game, c.x, c.y);
        // The point on the screen, in each window's client coordinates.
        int sx = c.x + (c.overOutput ? ox : gx), sy = c.y + (c.overOutput ? oy : gy);
        std::vector<int32_t> inGame = {sx - gx, sy - gy}, inOutput = {sx - ox, sy - oy};
        EXPECT_EQ(mouse(game), inGame);
        EXPECT_EQ(mouse(nullptr), inGame);  // the main window's, for the timers
        EXPECT_EQ(mouse(output), inOutput);
        EXPECT_EQ((std::vector<int32_t>{APIMouse::GetX(), APIMouse::GetY()}), inGame);
    }
    EndApp();
    host_settings_remove(settings, path.c_str(), "OutputWindow");
    host_settings_close(settings);
}

TEST_F(AppLoopTest, FramesMoveInTheStackingOrderOfTheHostWindows) {
    SFrame a, b, c;
    for (SFrame *f : {&a, &b, &c}) ASSERT_EQ(f->Create(SRect(0, 0, 100, 100), "f", kFrameCaptioned, 0), 1);
    auto order = [&] {
        std::string s = "...";
        s[host_window_stack_index(a.GetWindow())] = 'a';
        s[host_window_stack_index(b.GetWindow())] = 'b';
        s[host_window_stack_index(c.GetWindow())] = 'c';
        return s;  // bottom first
    };
    EXPECT_EQ(order(), "abc");
    a.PlaceBehind(c);
    EXPECT_EQ(order(), "bac");
    c.SendToBottom();
    EXPECT_EQ(order(), "cba");
    b.PlaceBehind(c);
    EXPECT_EQ(order(), "bca");
    b.BringToTop();
    EXPECT_EQ(order(), "cab");
    a.PlaceBehind(a);  // behind itself: nothing moves
    EXPECT_EQ(order(), "cab");
}

// Counts the frames of a run of one virtual second.
struct LoopRun {
    int frames = 0;
    uint64_t elapsed = 0;
};

LoopRun RunOneSecond(bool deactivateAt200) {
    static uint64_t sStart;
    static int sFrames;
    static APITimer *sTimer;
    sTimer = nullptr;
    StubGame::gOnInit = [deactivateAt200] {
        sStart = host_clock_ms();
        if (deactivateAt200) {
            sTimer = new APITimer;
            sTimer->Start(200, SAppEvent("deactivate"));
        }
    };
    StubGame::gOnEvent = [](VEvent &event) {
        if (event.GetType() == kEventApp && static_cast<SAppEvent &>(event).mName == "deactivate") {
            host_event ev{};
            ev.type = HOST_EVENT_WINDOW_BLUR;
            host_post_event(&ev);
        }
    };
    StubGame::gOnShutdown = [] {
        sFrames = APIApp::GetFrameCount();
        delete sTimer;
        sTimer = nullptr;
    };
    EXPECT_EQ(host_input_load_script_text("wait 1000\nclose\n"), 0);
    EXPECT_EQ(AsbAppMain(), 0);
    return LoopRun{sFrames, host_clock_ms() - sStart};
}

TEST_F(AppLoopTest, TheLoopWaitsOneStepBetweenFramesAndNoFrameRunsWhileInactive) {
    struct Case {
        uint32_t step;
        bool deactivate;
        int framesAbout;
    } cases[] = {{2, false, 500}, {10, false, 100}, {1, false, 1000}, {2, true, 100}};
    for (const Case &c : cases) {
        SCOPED_TRACE("step " + std::to_string(c.step) + (c.deactivate ? " deactivated at 200 ms" : ""));
        StubGame::Reset();
        SetFrameStep(c.step);
        LoopRun run = RunOneSecond(c.deactivate);
        // The run ends at the close, a virtual second after the start; had
        // the loop not waited, the virtual clock would not have moved.
        EXPECT_GE(run.elapsed, 1000u);
        EXPECT_LE(run.elapsed, 1000u + 100u);
        EXPECT_GE(run.frames, c.framesAbout - 2);
        EXPECT_LE(run.frames, c.framesAbout + 2);
    }
}

// Records what the sound and movie services do, with the frame they run in.
std::vector<std::string> sSteps;
std::string Frame() { return " f" + std::to_string(APIApp::GetFrameCount()); }

class RecordingLayer : public SLayer {
public:
    void SetPan(float fraction) override {
        SLayer::SetPan(fraction);
        if (APIApp::GetFrameCount() > 0) sSteps.push_back("pan" + Frame());
    }
    int32_t IsWidthFixed() override { return 0; }
    int32_t IsHeightFixed() override { return 0; }
};

TEST_F(AppLoopTest, AFrameRunsItsStepsInOrderWithOneMorePassPerDispatch) {
    struct Case {
        int32_t moviePriority;
        int32_t hasMovies;
        bool movies;  // the movie service runs in every pass
    } cases[] = {{0, 0, true}, {0, 1, true}, {1, 1, true}, {1, 0, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE("movie priority " + std::to_string(c.moviePriority) + ", movies " + std::to_string(c.hasMovies));
        StubGame::Reset();
        sSteps.clear();
        static APITimer *sTimer;
        static RecordingLayer *sLayer;
        static int sFireFrame;
        sFireFrame = 0;
        StubGame::gOnInit = [c] {
            gApp->mMoviePriority = c.moviePriority;
            delete gApp->mMovieManager;
            gApp->mMovieManager = new RecordingMovies(c.hasMovies, [](const std::string &s) { sSteps.push_back(s + Frame()); });
            RecordingSample *sample = new RecordingSample([](const std::string &s) {
                if (s == "sound start" || s == "sound") sSteps.push_back(s + Frame());
            });
            gApp->mSoundManager->AddSample(sample);
            sample->SetStartPending(1);
            sLayer = new RecordingLayer;
            gApp->mCamera->AddListener(sLayer);
            sTimer = new APITimer;
            sTimer->Start(100, SAppEvent("timer"));
        };
        StubGame::gOnEvent = [](VEvent &event) {
            if (event.GetType() != kEventApp) return;
            SString name = static_cast<SAppEvent &>(event).mName;
            sSteps.push_back(std::string("event ") + name.c_str() + Frame());
            if (name == "timer") {
                sFireFrame = APIApp::GetFrameCount();
                // Posted during dispatch: handled in a further pass of the
                // same frame; the pan ends at this frame's camera tick.
                APIEvents::Post(SAppEvent("posted"));
                APICamera::PanTo(100, 0, 0, gNoneEvent);
            } else if (name == "posted") {
                APIApp::Quit();
            }
        };
        StubGame::gOnShutdown = [] {
            delete sTimer;
            sTimer = nullptr;
        };
        ASSERT_EQ(host_input_load_script_text("wait 5000\nclose\n"), 0);
        ASSERT_EQ(AsbAppMain(), 0);
        delete sLayer;
        ASSERT_GT(sFireFrame, 1);
        std::string f = " f" + std::to_string(sFireFrame);
        std::string m = c.movies ? "movie" + f : "";
        std::vector<std::string> expected;
        auto pass = [&](const char *event) {
            if (!m.empty()) expected.push_back(m);
            expected.push_back("sound" + f);
            if (event) expected.push_back(std::string("event ") + event + f);
        };
        pass("timer");
        pass("posted");
        pass(nullptr);
        expected.push_back("pan" + f);
        expected.push_back("sound" + f);
        std::vector<std::string> fireFrame;
        for (const std::string &s : sSteps)
            if (s.size() > f.size() && s.compare(s.size() - f.size(), f.size(), f) == 0) fireFrame.push_back(s);
        EXPECT_EQ(fireFrame, expected);
        // The sample started at the first service of the first frame.
        ASSERT_FALSE(sSteps.empty());
        EXPECT_EQ(sSteps[c.movies ? 1 : 0], "sound start f1");
    }
}

const host_cursor_image *Cursor(int id) { return host_find_cursor(("CURS" + std::to_string(id)).c_str()); }

TEST_F(AppLoopTest, AnIdlePromptBlinksTheGameCursorUntilTheMouseMoves) {
    // The game's idle prompt: after a second without a mouse move the bee
    // blinks (cursors 119 and 103, every 80 ms); a move ends the prompt and
    // the resting bee (101) comes back.
    struct Change {
        int id;
        uint64_t at;
    };
    static std::vector<Change> sChanges;
    static uint64_t sStart;
    static APITimer *sIdle, *sBlink, *sWatch;
    static bool sWingsUp;
    static int sLastX;
    sChanges.clear();
    sLastX = -1;
    static auto set = [](int id) {
        APICursor::Set(id);
        sChanges.push_back({id, host_clock_ms() - sStart});
    };
    StubGame::gOnInit = [] {
        sStart = host_clock_ms();
        sIdle = new APITimer;
        sBlink = new APITimer;
        sWatch = new APITimer;
        set(101);
        sIdle->StartIdle(1000, SAppEvent("idle"), 0);
        sWatch->Start(10, SAppEvent("watch"), 0);
    };
    StubGame::gOnEvent = [](VEvent &event) {
        if (event.GetType() != kEventApp) return;
        SString name = static_cast<SAppEvent &>(event).mName;
        if (name == "idle" && sBlink->IsDone()) {
            sWingsUp = false;
            set(119);
            sBlink->Start(80, SAppEvent("blink"), 0);
        } else if (name == "blink") {
            sWingsUp = !sWingsUp;
            set(sWingsUp ? 103 : 119);
        } else if (name == "watch") {
            int x = APIMouse::GetX();
            if (sLastX >= 0 && x != sLastX && !sBlink->IsDone()) {
                sBlink->Kill();
                set(101);
            }
            sLastX = x;
        }
    };
    static const host_cursor_image *sShownAtEnd;
    StubGame::gOnShutdown = [] {
        sShownAtEnd = host_window_cursor(gApp->mFrame->GetWindow());
        delete sIdle;
        delete sBlink;
        delete sWatch;
    };
    // Moves every 500 ms for two seconds keep the prompt away; then the
    // mouse rests until a move at 3400 ms.
    std::string script;
    for (int i = 0; i < 4; ++i) script += "wait 500\nmouse move " + std::to_string(100 + i) + " 100\n";
    script += "wait 1400\nmouse move 200 200\nwait 300\nclose\n";
    ASSERT_EQ(host_input_load_script_text(script.c_str()), 0);
    ASSERT_EQ(AsbAppMain(), 0);
    EXPECT_EQ(sShownAtEnd, Cursor(101));
    ASSERT_GE(sChanges.size(), 4u);
    EXPECT_EQ(sChanges[0].id, 101);
    // The last move before the rest was at 2000 ms: the prompt starts a
    // second later.
    EXPECT_EQ(sChanges[1].id, 119);
    EXPECT_GE(sChanges[1].at, 3000u);
    EXPECT_LE(sChanges[1].at, 3010u);
    // Then the wings alternate every 80 ms until the move at 3400 ms.
    size_t i = 2;
    for (; i < sChanges.size() && sChanges[i].id != 101; ++i) {
        EXPECT_EQ(sChanges[i].id, sChanges[i - 1].id == 119 ? 103 : 119);
        EXPECT_NEAR(static_cast<double>(sChanges[i].at - sChanges[i - 1].at), 80.0, 4.0);
    }
    EXPECT_EQ(i, 6u);  // 119 at 3000, then 103, 119, 103, 119 up to 3320
    ASSERT_LT(i, sChanges.size());
    EXPECT_GE(sChanges[i].at, 3400u);
    EXPECT_LE(sChanges[i].at, 3420u);
    EXPECT_EQ(i + 1, sChanges.size()) << "no new prompt within the last 300 ms";
}

}  // namespace
