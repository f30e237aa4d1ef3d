// Cel animations and their handles: frame sequences of every mode, timing,
// pauses, groups, timed moves and dragging, with pods made in the test.
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "APIAnimation.h"
#include "SAnimation.h"
#include "SCompositor.h"
#include "SEvent.h"
#include "SEventManager.h"
#include "SOSFile.h"
#include "SPaletteManager.h"
#include "SPod.h"
#include "SResourceManager.h"
#include "cel_writer.h"
#include "graphics_fixture.h"
#include "host/input.h"

namespace {

// A pod of frames 1..n, each a w x h picture of colour 10 + frame (cel 0
// empty unless a base colour is given).
void WritePod(const std::string &path, int frames, int w, int h, int baseColour = 0) {
    std::vector<std::vector<uint8_t>> cels;
    CelPicture base;
    if (baseColour) {
        base.width = w + 4;
        base.height = h + 4;
        base.originX = base.originY = 2;
        base.pixels.assign(static_cast<size_t>(base.width) * base.height, static_cast<uint8_t>(baseColour));
    }
    std::vector<uint8_t> palette(768, 0);
    palette[3 * 12] = 90;
    cels.push_back(BuildCelChunk(base, baseColour ? &palette : nullptr, 12, 12, false));
    for (int f = 1; f <= frames; ++f) {
        CelPicture p;
        p.width = w;
        p.height = h;
        p.originX = f;  // each frame has its own origin
        p.pixels.assign(static_cast<size_t>(w) * h, static_cast<uint8_t>(10 + f));
        cels.push_back(BuildCelChunk(p, nullptr, 0, -1, false));
    }
    WriteCelPod(path, cels);
}

class AnimationTest : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        WritePod(dir / "four.pod", 4, 10, 10);
        WritePod(dir / "based.pod", 3, 10, 10, 60);
        events = std::make_unique<SEventManager>();
        SetAppEventManager(events.get());
        resources = std::make_unique<SResourceManager>();
        resources->AddSearchPath(SString(dir.path().c_str()));
        palettes = std::make_unique<SPaletteManager>(frame->GetPalette());
        SetAppPaletteManager(palettes.get());
        compositor = std::make_unique<SCompositor>(back.get(), 32);
        SetAppCompositor(compositor.get());
        list = std::make_unique<SAnimationList>();
        SetAppAnimationList(list.get());
        now = 100000;
    }
    void TearDown() override {
        list.reset();
        SetAppAnimationList(nullptr);
        compositor.reset();
        palettes.reset();
        resources.reset();
        events.reset();
        SetAppEventManager(nullptr);
        GraphicsTest::TearDown();
    }

    // Ticks the list every step ms for total ms; answers the frames shown,
    // one entry per change.
    std::vector<int> Run(APIAnimation &a, int total, int step = 10) {
        std::vector<int> shown;
        int last = -1;
        for (int t = 0; t <= total; t += step) {
            list->Tick(now);
            now += step;
            if (a.GetObject() && !a.IsFinished() && a.GetFrame() != last) {
                last = a.GetFrame();
                shown.push_back(last);
            }
        }
        return shown;
    }

    QorTempDir dir;
    std::unique_ptr<SEventManager> events;
    std::unique_ptr<SResourceManager> resources;
    std::unique_ptr<SPaletteManager> palettes;
    std::unique_ptr<SCompositor> compositor;
    std::unique_ptr<SAnimationList> list;
    uint32_t now;
};

TEST_F(AnimationTest, ModesPlayTheirFrameSequences) {
    struct Case {
        const char *what;
        int count, mode;
        std::vector<int> frames;
    } cases[] = {
        {"forwards", 1, 0, {1, 2, 3, 4}},
        {"forwards twice", 2, 1, {1, 2, 3, 4, 1, 2, 3, 4}},
        {"backwards twice", 2, kAnimBackwards, {4, 3, 2, 1, 4, 3, 2, 1}},
        {"back and forth", 1, kAnimBackAndForth, {1, 2, 3, 4, 3, 2, 1}},
        {"back and forth twice", 2, kAnimBackAndForth, {1, 2, 3, 4, 3, 2, 1, 2, 3, 4, 3, 2, 1}},
    };
    for (const Case &c : cases) {
        APIAnimation a;
        a.Set(SString("four"));
        a.Start(gNoneEvent, kNotGiven, kNotGiven, kNotGiven, c.count, c.mode);
        std::vector<int> seen = Run(a, 2000);
        // Run records changes only; a repeated frame shows as one.
        std::vector<int> expect;
        for (int f : c.frames)
            if (expect.empty() || expect.back() != f) expect.push_back(f);
        EXPECT_EQ(seen, expect) << c.what;
        EXPECT_EQ(a.IsFinished(), 1) << c.what;
    }
}

TEST_F(AnimationTest, RandomWithoutRepeatNeverShowsAFrameTwiceInARow) {
    APIAnimation a;
    a.Set(SString("four"));
    a.Start(gNoneEvent, kNotGiven, kNotGiven, kNotGiven, 0, kAnimRandomNoRepeat, kNotGiven, kNotGiven, kNotGiven,
            kNotGiven, 100.0f);
    int last = -1, changes = 0;
    for (int i = 0; i < 400; ++i) {
        list->Tick(now);
        now += 11;  // one frame per tick at 100 fps
        int f = a.GetFrame();
        ASSERT_GE(f, 1);
        ASSERT_LE(f, 4);
        if (i > 0) {
            EXPECT_NE(f, last);
            ++changes;
        }
        last = f;
    }
    EXPECT_GT(changes, 300);
}

TEST_F(AnimationTest, FramesChangeOnTheFirstTickPastTheFrameTimeThenFinishWithTheEvent) {
    APIAnimation a;
    a.Set(SString("four"));
    SAppEvent done(SString("done"));
    a.Start(done);  // defaults: frames 1..4 once at 10 fps
    EXPECT_EQ(a.GetLastFrame(), 4);
    list->Tick(now);
    EXPECT_EQ(a.GetFrame(), 1);
    list->Tick(now + 100);  // not strictly later than 100 ms
    EXPECT_EQ(a.GetFrame(), 1);
    list->Tick(now + 101);
    EXPECT_EQ(a.GetFrame(), 2);
    list->Tick(now + 202);
    list->Tick(now + 303);
    EXPECT_EQ(a.GetFrame(), 4);
    EXPECT_EQ(events->GetPendingCount(), 0);
    list->Tick(now + 404);
    EXPECT_EQ(a.IsFinished(), 1);
    EXPECT_EQ(a.IsVisible(), 0);
    EXPECT_EQ(events->GetPendingCount(), 1);
    EXPECT_EQ(a.IsDone(), 0);  // not auto-released by default
}

TEST_F(AnimationTest, ZeroFpsShowsItsFrameOnceAndNeverFinishes) {
    APIAnimation a;
    a.Set(SString("four"));
    a.ShowFrame(kNotGiven, 3);
    for (int i = 0; i < 50; ++i) list->Tick(now += 1000);
    EXPECT_EQ(a.GetFrame(), 3);
    EXPECT_EQ(a.IsFinished(), 0);
    EXPECT_EQ(events->GetPendingCount(), 0);
    // The handle keeps the rate it had before the still picture.
    EXPECT_EQ(a.GetStoredFps(), 10.0f);
    compositor->Render();
    compositor->Present();
    EXPECT_EQ(BackAt(0 - 3 + 5, 5), 13);  // frame 3's origin x is 3
}

TEST_F(AnimationTest, PauseDelaysTheNextFrame) {
    APIAnimation a;
    a.Set(SString("four"));
    a.Start(gNoneEvent);
    list->Tick(now);
    list->Tick(now + 50);
    a.Pause();
    list->Tick(now + 5050);  // a 5 s pause in the middle of frame 1
    a.Resume();
    // Frame 1 was due after 100 ms; the 5 s paused come on top.
    list->Tick(now + 5100);
    EXPECT_EQ(a.GetFrame(), 1);
    list->Tick(now + 5101);
    EXPECT_EQ(a.GetFrame(), 2);
}

TEST_F(AnimationTest, GroupsResumeAndShowOnlyWhatTheyPausedAndHid) {
    APIAnimations::SetDefaultGroup(3);
    APIAnimation a, b, c;
    a.Set(SString("four"));
    b.Set(SString("four"));
    c.Set(SString("four"), kNotGiven, kNotGiven, kNotGiven, kNotGiven, kNotGiven, kNotGiven, kNotGiven, 4);
    APIAnimations::SetDefaultGroup(0);
    for (APIAnimation *h : {&a, &b, &c}) h->Start(gNoneEvent, kNotGiven, kNotGiven, kNotGiven, 0);
    list->Tick(now);
    b.Pause();
    APIAnimations::PauseGroup(3);
    EXPECT_EQ(a.IsPaused(), 1);
    EXPECT_EQ(c.IsPaused(), 0);
    APIAnimations::ResumeGroup(3);
    EXPECT_EQ(a.IsPaused(), 0);
    EXPECT_EQ(b.IsPaused(), 1);  // paused by itself, not by the group
    b.Hide();
    APIAnimations::HideGroup(3);
    EXPECT_EQ(a.IsVisible(), 0);
    APIAnimations::ShowGroup(3);
    EXPECT_EQ(a.IsVisible(), 1);
    EXPECT_EQ(b.IsVisible(), 0);
    APIAnimations::KillGroup(3);
    EXPECT_EQ(a.IsDone(), 1);
    EXPECT_EQ(b.IsDone(), 1);
    EXPECT_EQ(c.IsDone(), 0);
    EXPECT_EQ(list->GetCount(), 3);
    list->Tick(now + 10);
    EXPECT_EQ(list->GetCount(), 1);
    // A released handle starts a new animation.
    a.Start(gNoneEvent);
    EXPECT_EQ(a.IsDone(), 0);
    EXPECT_EQ(list->GetCount(), 2);
}

TEST_F(AnimationTest, TimedMoveReachesItsTargetOnTime) {
    APIAnimation a;
    a.Set(SString("four"));
    a.Start(gNoneEvent, kNotGiven, kNotGiven, kNotGiven, 0, kNotGiven, kNotGiven, 100, 50);
    list->Tick(now);
    SAppEvent arrived(SString("arrived"));
    a.MoveTo(200, 50, kNotGiven, kNotGiven, arrived, 1000);
    list->Tick(now += 10);  // the move starts on this tick
    EXPECT_EQ(a.GetX(), 100);
    for (int i = 0; i < 5; ++i) list->Tick(now += 50);
    EXPECT_EQ(a.GetX(), 125);
    while (a.GetX() != 200) list->Tick(now += 50);
    EXPECT_EQ(events->GetPendingCount(), 0);
    list->Tick(now += 50);
    EXPECT_EQ(events->GetPendingCount(), 1);
    // Zero duration jumps at once.
    a.MoveTo(10, 20, 7, 50, gNoneEvent, 0);
    list->Tick(now += 10);
    EXPECT_EQ(a.GetX(), 10);
    EXPECT_EQ(a.GetY(), 20);
    EXPECT_EQ(a.GetObject()->GetDepth(), 7);
    EXPECT_EQ(a.GetObject()->GetScale(), 50);
}

TEST_F(AnimationTest, DraggingStaysWithinItsLimits) {
    APIAnimation a;
    a.Set(SString("four"));
    a.Start(gNoneEvent, kNotGiven, kNotGiven, kNotGiven, 0, kNotGiven, kNotGiven, 50, 50);
    list->Tick(now);
    host_input_set_mouse_position(60, 55);
    a.StartDrag(60, 55, kNotGiven, kNotGiven, SRect(0, 0, 100, 100));  // grab 10, 5 right of and below x, y
    struct Step {
        int mx, my, x, y;
    } steps[] = {{70, 65, 60, 60}, {500, 500, 100, 100}, {-300, 20, 0, 15}, {9, -40, 0, 0}, {45, 45, 35, 40}};
    for (const Step &s : steps) {
        host_input_set_mouse_position(s.mx, s.my);
        list->Tick(now += 20);
        EXPECT_EQ(a.GetX(), s.x) << s.mx << "," << s.my;
        EXPECT_EQ(a.GetY(), s.y) << s.mx << "," << s.my;
    }
    a.EndDrag();
    host_input_set_mouse_position(90, 90);
    list->Tick(now += 20);
    EXPECT_EQ(a.GetX(), 35);
    EXPECT_EQ(a.GetStoredX(), 35);
}

TEST_F(AnimationTest, HandleDefaultsAndQueries) {
    APIAnimation fresh;
    EXPECT_EQ(fresh.IsFinished(), 1);
    EXPECT_EQ(fresh.IsDone(), 1);
    fresh.Pause();  // nothing to pause
    EXPECT_EQ(fresh.GetStoredAutoRelease(), 1);
    APIAnimation a;
    a.Set(SString("based"));
    EXPECT_EQ(a.GetStoredDepth(), 0);
    EXPECT_EQ(a.GetStoredFirst(), 1);
    EXPECT_EQ(a.GetLastFrame(), kNotGiven);
    EXPECT_EQ(a.GetStoredMode(), 0);
    EXPECT_EQ(a.GetStoredScale(), 100);
    EXPECT_EQ(a.GetStoredGroup(), 0);
    EXPECT_EQ(a.GetStoredFps(), 10.0f);
    EXPECT_EQ(a.GetStoredAutoRelease(), 0);
    a.Start(gNoneEvent, 5, kNotGiven, kNotGiven, kNotGiven, kNotGiven, kNotGiven, 100, 100);
    list->Tick(now);
    // Cel 0 (14 x 14, origin 2, 2) lies under frame 1 (10 x 10, origin 1, 0):
    // the left and top take the smaller origin, the sizes span both.
    EXPECT_EQ(a.GetLeft(), 99);
    EXPECT_EQ(a.GetTop(), 100);
    EXPECT_EQ(a.GetWidth(), 14);
    EXPECT_EQ(a.GetHeight(), 14);
    EXPECT_EQ(a.GetRight(), 113);
    EXPECT_EQ(a.GetFrameBottom(1), 114);
    // Cel 0's palette went to the application palette.
    EXPECT_EQ(palettes->GetCurrentTable().At(12).red, 90);
    compositor->Render();
    EXPECT_EQ(BackAt(98, 98), 60);    // the base picture
    EXPECT_EQ(BackAt(100, 100), 11);  // frame 1 over it
}

// Origins at the ends of the int32 range (the pod found by flipping bytes
// of the demo's block has a top of INT32_MIN): the queries and the bounds
// are worked out in 64 bits and held at the range's ends (the sanitizers
// stop the test on an overflow), and nothing is drawn of a picture so far
// off the screen.
TEST_F(AnimationTest, OriginsAtTheEndsOfTheRangeGiveEdgesHeldThere) {
    const char *data = std::getenv("QOR_TEST_DATA");
    ASSERT_NE(data, nullptr);
    std::filesystem::copy_file(std::string(data) + "/block.pod.flip05", dir / "flipped.pod");
    CelPicture far;
    far.width = far.height = 4;
    far.originX = INT32_MIN;
    far.originY = INT32_MAX;
    far.pixels.assign(16, 30);
    WriteCelPod(dir / "far.pod", {BuildCelChunk(far, nullptr, 0, -1, false), BuildCelChunk(far, nullptr, 0, -1, false)});
    struct Case {
        const char *pod;
        int32_t left, top, right, bottom;
        bool drawn;
    } cases[] = {
        // cel 0 of no size with a top of INT32_MIN, under frame 1 of 80 x 60
        // with its origin at (0, 0), at (280, 380): frame 1 is drawn there
        {"flipped", 280, INT32_MAX, 360, INT32_MAX, true},
        // 4 x 4 pictures whose origin is (INT32_MIN, INT32_MAX)
        {"far", INT32_MAX, 380 - INT32_MAX, INT32_MAX, 384 - INT32_MAX, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pod);
        back->Clear(0);
        APIAnimation a;
        a.Set(SString(c.pod), 20, 1, 1, 0, 100, 280, 380, 2, 0.0f);
        a.ShowFrame(kNotGiven, 1);
        list->Tick(now);
        EXPECT_EQ(a.GetLeft(), c.left);
        EXPECT_EQ(a.GetTop(), c.top);
        EXPECT_EQ(a.GetRight(), c.right);
        EXPECT_EQ(a.GetBottom(), c.bottom);
        EXPECT_EQ(a.GetFrameBottom(1), c.bottom);
        for (int scale : {100, 50, 250}) {
            a.ShowFrame(kNotGiven, 1, scale);
            list->Tick(now += 10);
            compositor->Render();
        }
        int drawn = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) drawn += BackAt(x, y) != 0;
        EXPECT_EQ(drawn > 0, c.drawn);
    }
}

TEST_F(AnimationTest, AMissingCelStopsWithTheAnimationsName) {
    APIAnimation a;
    a.Set(SString("four"), kNotGiven, 1, 6);
    std::string title, text;
    EXPECT_FATAL_STOP(a.Load(), title, text);
    EXPECT_NE(text.find("four"), std::string::npos) << text;
}

}  // namespace
