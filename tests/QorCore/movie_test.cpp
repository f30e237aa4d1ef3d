// Smacker movies in the compositor, headless: stop frames, the end of the
// last frame, stopping and skipping, off-screen movies with holes, movies in
// pods, going to a frame, the palette, and handles that never played.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "APIMovie.h"
#include "SCompositor.h"
#include "SMovieManager.h"
#include "SOSBuffer.h"
#include "SPalette.h"
#include "SPaletteManager.h"
#include "SPaletteTable.h"
#include "SSmackerMovie.h"
#include "SSmackerMovieParasite.h"
#include "SSprite.h"
#include "SViewport.h"
#include "SFrame.h"
#include "cel_fixture.h"
#include "media_fixture.h"
#include "smk_media.h"

namespace {

// Frame f of the test movies is one colour: 20 + f.
int Solid(int f, uint32_t, uint32_t) { return 20 + f; }

// Adds a 640 by 480 drawing stack and a movie manager to the sound, events and resources of
// MediaTest. A test starts movies through APIMovie, moves time on with Step or Steps, then reads
// the back buffer, the event log and the manager's count.
class MovieTest : public MediaTest {
protected:
    // The order matters: the viewport is made from the frame, the back buffer from the viewport,
    // the compositor from the back buffer and the palette manager from the frame's palette. The
    // base goes first because Step needs its sound and event managers.
    void SetUp() override {
        MediaTest::SetUp();
        frame = std::make_unique<SFrame>();
        ASSERT_EQ(frame->Create(SRect(0, 0, 640, 480), "movies", 0, 0), 1);
        viewport = std::make_unique<SViewport>(frame.get(), SRect(0, 0, 640, 480));
        back = std::make_unique<SOSBuffer>(viewport.get(), SRect(0, 0, 640, 480));
        SetAppBackBuffer(back.get());
        compositor = std::make_unique<SCompositor>(back.get(), 32);
        SetAppCompositor(compositor.get());
        palettes = std::make_unique<SPaletteManager>(frame->GetPalette());
        SetAppPaletteManager(palettes.get());
        movies = std::make_unique<SMovieManager>();
        SetAppMovieManager(movies.get());
    }
    // Takes things down in the reverse order of SetUp. The movie manager goes first, while the
    // compositor and the sound manager still exist; the base deletes the sound manager last.
    void TearDown() override {
        movies.reset();
        SetAppPaletteManager(nullptr);
        palettes.reset();
        compositor.reset();
        SetAppBackBuffer(nullptr);
        back.reset();
        viewport.reset();
        frame.reset();
        MediaTest::TearDown();
    }
    // One frame of the application: services, dispatch, render, present.
    // Answers how long the render took.
    uint64_t Step(uint64_t ms = 10) {
        host_clock_advance(ms);
        // The services run at least once, and again after each dispatch that reports work, so what
        // an event sets off is serviced before the render.
        do {
            movies->Service();
            sound->Service();
        } while (events->Dispatch());
        // Read after the clock was moved on, so the answer holds only time that passes inside
        // Render and Present, not ms itself.
        uint64_t before = host_clock_ms();
        compositor->Render();
        compositor->Present();
        return host_clock_ms() - before;
    }
    // Repeats Step until total ms are covered and answers the longest render. A total that is no
    // multiple of ms is rounded up: 25 in steps of 10 makes three steps.
    uint64_t Steps(uint64_t total, uint64_t ms = 10) {
        uint64_t longest = 0;
        for (uint64_t t = 0; t < total; t += ms) longest = std::max(longest, Step(ms));
        return longest;
    }
    // Puts the movie into the folder that MediaTest added to the search paths, so APIMovie finds
    // it by name. The assertion inside leaves only this helper when it fails; the calling test
    // goes on.
    void WriteMovie(const std::string &name, uint32_t w, uint32_t h, int frames, int (*paint)(int, uint32_t, uint32_t),
                    int32_t ms = 100) {
        std::vector<uint8_t> smk = MakeMovie(w, h, frames, ms, paint);
        ASSERT_FALSE(smk.empty());
        WriteBytes(dir / name, smk);
    }
    // Rows are GetStride() bytes apart, which can be more than the width. The coordinates are not
    // checked and must lie inside the buffer.
    uint8_t BackAt(int x, int y) { return back->GetBits()[y * back->GetStride() + x]; }

    std::unique_ptr<SFrame> frame;
    std::unique_ptr<SViewport> viewport;
    std::unique_ptr<SOSBuffer> back;
    std::unique_ptr<SCompositor> compositor;
    std::unique_ptr<SPaletteManager> palettes;
    std::unique_ptr<SMovieManager> movies;
    CelStore cels;
};

TEST_F(MovieTest, AStopFramePausesTheMovieAndPostsItsEventOnce) {
    WriteMovie("count.smk", 16, 16, 30, Solid);
    APIMovie m;
    m.Set("count", 0, 100, 100, 100);
    m.Play(SAppEvent("count done"));
    m.StopAtFrame(10, SAppEvent("at 10"));
    // Frame 10 is due within the first second, so most of the 2500 ms pass while the movie is
    // held; an event posted again during the hold would show in the count.
    Steps(2500);
    EXPECT_EQ(log.Count("at 10"), 1);
    EXPECT_EQ(m.IsStoppedAtFrame(), 1);
    EXPECT_EQ(m.IsFinished(), 0);
    EXPECT_EQ(m.GetCurrentFrame(), 10);
    // Stop frames count from 1 but Solid counts from 0, so the tenth frame has colour 29. The
    // pixel lies inside the 16 by 16 picture at 100, 100.
    EXPECT_EQ(BackAt(105, 105), 20 + 9);
    m.Resume();
    EXPECT_EQ(m.IsStoppedAtFrame(), 0);
    // The 20 frames left take about 2000 ms and the wait after the last one 300 more, so 3000 ms
    // reach the end.
    Steps(3000);
    EXPECT_EQ(log.Count("at 10"), 1);
    EXPECT_EQ(log.Count("count done"), 1);
    EXPECT_EQ(movies->GetMovieCount(), 0);
}

TEST_F(MovieTest, AStopFrameGivenBeforePlayReachesTheMovieWhenItStarts) {
    WriteMovie("count.smk", 16, 16, 30, Solid);
    APIMovie m;
    m.Set("count");
    m.StopAtFrame(20, SAppEvent("at 20"));
    m.Play(gNoneEvent, 0, 100, 40, 40);
    // Longer than the 3000 ms the whole movie lasts, so a lost stop frame would let it run past
    // frame 20.
    Steps(3500);
    EXPECT_EQ(log.Count("at 20"), 1);
    EXPECT_EQ(m.IsStoppedAtFrame(), 1);
    EXPECT_EQ(BackAt(45, 45), 20 + 19);
}

TEST_F(MovieTest, StoppedAtItsLastFrameAMovieStaysUntilStopped) {
    WriteMovie("five.smk", 16, 16, 5, Solid);
    APIMovie m;
    m.Set("five");
    m.Play(SAppEvent("five done"));
    m.StopAtFrame(5, gNoneEvent);
    // Without the stop, five frames and the closing wait would be over after about 800 ms.
    Steps(2000);
    EXPECT_EQ(m.IsStoppedAtFrame(), 1);
    EXPECT_EQ(m.IsFinished(), 0);
    EXPECT_EQ(movies->GetMovieCount(), 1);
    EXPECT_EQ(BackAt(3, 3), 20 + 4);
    // Stopped: finished until the next service deletes it, its event dropped.
    m.Stop();
    EXPECT_EQ(m.IsFinished(), 1);
    Step();
    EXPECT_EQ(m.IsFinished(), 0);
    EXPECT_EQ(movies->GetMovieCount(), 0);
    EXPECT_FALSE(compositor->GetDrawables().GetCount());
    EXPECT_EQ(log.Count("five done"), 0);
}

TEST_F(MovieTest, AMovieEndsAfterItsLastFramesTimeAnd300MsMore) {
    WriteMovie("three.smk", 8, 8, 3, Solid);
    APIMovie m;
    m.Set("three.smk");
    uint64_t start = host_clock_ms();
    m.Play(SAppEvent("three done"));
    uint64_t longest = 0;
    while (!log.Count("three done") && host_clock_ms() - start < 3000) longest = std::max(longest, Step(10));
    // Frames at 0, 100 and 200 ms; the last one's time ends at 300, and the
    // wait goes on to 600, over the frames that follow: no render waits. The
    // next service deletes the movie.
    EXPECT_EQ(longest, 0u);
    // Three frames of 100 ms and the 300 ms wait make 600; the upper limit leaves room for three
    // steps of 10 ms.
    EXPECT_GE(host_clock_ms() - start, 600u);
    EXPECT_LE(host_clock_ms() - start, 630u);
    EXPECT_EQ(movies->GetMovieCount(), 0);
    EXPECT_EQ(log.Count("three done"), 1);
}

TEST_F(MovieTest, SkipPostsAndStopAllPostsNothing) {
    WriteMovie("long.smk", 8, 8, 50, Solid);
    APIMovie a, b, c;
    a.Set("long");
    b.Set("long");
    c.Set("long");
    a.Play(SAppEvent("a"), 0, 100, 0, 0);
    b.Play(SAppEvent("b"), 0, 100, 20, 0);
    c.Play(SAppEvent("c"), 0, 100, 40, 0);
    // Fifty frames last 5000 ms, so all three movies are still playing here and can only end by
    // Skip or StopAll.
    Steps(200);
    EXPECT_EQ(movies->HasMovies(), 1);
    a.Skip();
    Step();
    EXPECT_EQ(log.Count("a"), 1);
    APIMovies::StopAll();
    Step();
    EXPECT_EQ(movies->HasMovies(), 0);
    EXPECT_EQ(log.Count("b") + log.Count("c"), 0);
    // A handle whose movie is gone answers 0, which no playing movie gives, as frames count from
    // 1.
    EXPECT_EQ(b.GetCurrentFrame(), 0);
}

TEST_F(MovieTest, GoingToFrameOneShowsTheFirstFrameNext) {
    WriteMovie("count.smk", 16, 16, 30, Solid);
    APIMovie m;
    m.Set("count", 0, 100, 0, 0);
    m.Play(gNoneEvent);
    Steps(600);
    EXPECT_GE(BackAt(1, 1), 20 + 5);
    m.GoToFrame(1);
    Step();
    EXPECT_EQ(BackAt(1, 1), 20);
    // The jump also restarts the timing: the second frame follows about 100 ms later, rather than
    // the movie catching up with the time already played.
    Steps(100);
    EXPECT_EQ(BackAt(1, 1), 21);
}

// Leaves a third of the 4 by 4 blocks at 0, the holes, in a pattern that shifts with each frame.
// Other pixels get 30 to 89: in frame 0, x = 4, y = 0 gives 30 + 28 = 58.
int Holes(int f, uint32_t x, uint32_t y) { return (x / 4 + y / 4 + uint32_t(f)) % 3 == 0 ? 0 : 30 + int((x * 7 + y * 3 + uint32_t(f)) % 60); }

TEST_F(MovieTest, AnOffscreenMovieShowsTheSceneThroughItsHoles) {
    WriteMovie("holes.smk", 101, 20, 6, Holes);
    // The scene uses 150 to 189, apart from the movie's 30 to 89, so a pixel's value tells which
    // of the two it came from.
    CCelData *bg = cels.Paint(640, 480, 0, 0, [](int x, int y) { return 150 + (x / 5 + y / 3) % 40; });
    SSprite *scene = new SSprite;
    scene->SetCel(bg);
    scene->SetDepth(10000);
    compositor->Add(scene);
    APIMovie m;
    m.Set("holes", 0, 100, 50, 61, kNotGiven, 1);
    m.StopAtFrame(3, gNoneEvent);
    m.Play(gNoneEvent);
    Steps(1000);
    ASSERT_EQ(m.IsStoppedAtFrame(), 1);
    SSmackerMovie *movie = movies->FindMovie(SSmackerMovieParasite(m.GetMovieId()));
    ASSERT_NE(movie, nullptr);
    // The width of 101 is rounded up to a multiple of 4.
    EXPECT_EQ(movie->GetRowStride(), 104);
    // The reference: the scene, and the third frame's pixels that are not 0.
    SmackMovie *ref = smack_open((dir / "holes.smk").c_str(), 0, 0);
    ASSERT_NE(ref, nullptr);
    // Decodes three frames but advances only twice, so the decoder still holds the third frame,
    // the one the movie stopped at.
    for (int f = 0; f < 3; ++f) {
        smack_do_frame(ref);
        if (f < 2) smack_next_frame(ref);
    }
    const uint8_t *pixels = smack_frame_pixels(ref);
    size_t differ = 0, holes = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            int want = 150 + (x / 5 + y / 3) % 40;
            if (x >= 50 && x < 151 && y >= 61 && y < 81) {
                // The reference rows are packed, 101 bytes each, unlike the movie's own rows of
                // 104.
                uint8_t v = pixels[(y - 61) * 101 + (x - 50)];
                if (v) want = v;
                else ++holes;
            }
            differ += BackAt(x, y) != want;
        }
    }
    smack_close(ref);
    // Proves that the comparison met real holes; about a third of the 2020 movie pixels should be
    // 0.
    EXPECT_GT(holes, 300u);
    EXPECT_EQ(differ, 0u);
}

TEST_F(MovieTest, AMovieInAPodPlaysAsTheLooseFileWhileOtherEntriesAreRead) {
    std::vector<uint8_t> smk = MakeMovie(32, 16, 12, 100, Holes);
    WriteBytes(dir / "loose.smk", smk);
    ASSERT_TRUE(WritePod(dir / "films.pod", {{"inpod.smk", smk}, {"other.dat", std::vector<uint8_t>(5000, 9)}}));
    resources->AddSearchPath("films");
    {
        // The handles live in an inner block so that they let go of the pod before its search path
        // is removed below.
        APIMovie pod, loose;
        pod.Set("inpod", 0, 100, 0, 0);
        loose.Set("loose", 0, 100, 0, 100);
        EXPECT_EQ(pod.HoldsFile(), 1);
        EXPECT_EQ(loose.HoldsFile(), 0);
        pod.Play(gNoneEvent);
        loose.Play(gNoneEvent);
        int compared = 0;
        // 160 steps of 10 ms make 1600 ms, enough for twelve frames and the closing wait, 1500 ms
        // together.
        for (int i = 0; i < 160; ++i) {
            Step();
            // Another entry of the same pod is read between two frames.
            VFile *other = resources->FindFile("other.dat");
            ASSERT_NE(other, nullptr);
            uint8_t buf[700];
            // The offset is at most 3900, so 700 bytes always fit into the entry's 5000, while the
            // read position keeps moving.
            other->Seek(100 * (i % 40), kVFileFromStart);
            ASSERT_EQ(other->Read(buf, sizeof buf), 700);
            resources->ReleaseFile(other);
            // The second started one render later: compare when both show
            // the same frame. (The first waits out its last frame while the
            // second still shows the one before it under the same number.)
            if (pod.GetCurrentFrame() != loose.GetCurrentFrame() || pod.GetCurrentFrame() == 12) continue;
            ++compared;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 32; ++x) ASSERT_EQ(BackAt(x, y), BackAt(x, 100 + y)) << i << " " << x << "," << y;
        }
        // Guards against a loop that skips nearly every step and so compares nothing.
        EXPECT_GT(compared, 50);
        EXPECT_EQ(pod.GetCurrentFrame(), 0);  // both ended by now
    }
    resources->RemoveSearchPath("films");
    EXPECT_EQ(resources->GetParkedPaths().GetCount(), 0);
}

TEST_F(MovieTest, AHandleOpenedButNeverStartedGivesEverythingBack) {
    std::vector<uint8_t> smk = MakeMovie(16, 16, 4, 100, Solid);
    ASSERT_TRUE(WritePod(dir / "films.pod", {{"early.smk", smk}}));
    WriteBytes(dir / "plain.smk", smk);
    resources->AddSearchPath("films");
    {
        APIMovie inPod, plain;
        inPod.Set("early");
        inPod.StopAtFrame(2, SAppEvent("never"));
        inPod.Open();
        plain.Set("plain");
        plain.Open();
        ASSERT_NE(inPod.GetObject(), nullptr);
        // Opening makes the movie object but does not hand it to the compositor; nothing would be
        // drawn yet.
        EXPECT_FALSE(compositor->Contains(inPod.GetObject()->GetMovie()));
    }
    EXPECT_EQ(compositor->GetDrawables().GetCount(), 0);
    EXPECT_EQ(movies->GetMovieCount(), 0);
    Steps(100);
    EXPECT_EQ(log.Count("never"), 0);
    resources->RemoveSearchPath("films");
    EXPECT_EQ(resources->GetParkedPaths().GetCount(), 0);  // the pod was given back
}

TEST_F(MovieTest, AMissingMovieShowsTheAlertThenStops) {
    // The answer is queued beforehand because the alert comes up inside Set, ahead of the fatal
    // stop.
    host_box_script_push(HOST_ANSWER_OK);
    APIMovie m;
    std::string title, text;
    EXPECT_FATAL_STOP(m.Set("nothere"), title, text);
    EXPECT_EQ(title, "Fatal Error, Program Must Abort");
    EXPECT_EQ(text, "Error: File not found:nothere.smk");
    ASSERT_GE(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0][0], "Application Alert");
}

TEST_F(MovieTest, ThePaletteSkipsBlackEntriesAndThoseOutsideTheTable) {
    WriteMovie("pal.smk", 8, 8, 1, Solid);
    SPaletteTable table(20, 100);  // entries 100 to 119
    for (int i = 100; i < 120; ++i) table.SetColor(i, 1, 2, 3);
    // Clears the flag after the table is filled, so that the check at the end can only see a
    // change made by ApplyPalette.
    table.SetChanged(0);
    SSmackerMovie movie(compositor->GetMask());
    movie.OpenByName(SString((dir / "pal.smk").c_str()), sound, 0, 0, 0xFFFFFFFFu);
    movie.ApplyPalette(table);
    std::array<uint8_t, 768> p = TestPalette();
    for (int i = 100; i < 120; ++i) {
        SCOPED_TRACE(i);
        const SPaletteEntry &e = table.At(i);
        if (i < 110) {
            EXPECT_EQ(e.red, 1);  // black in the movie: kept
            EXPECT_EQ(e.blue, 3);
        } else {
            // Widens six bits to eight by repeating the top two bits at the bottom: 63 becomes 252
            // + 3 = 255, and 16 becomes 64 + 1 = 65.
            EXPECT_EQ(e.red, (p[3 * i] << 2) | (p[3 * i] >> 4));
            EXPECT_EQ(e.green, (p[3 * i + 1] << 2) | (p[3 * i + 1] >> 4));
            EXPECT_EQ(e.blue, (p[3 * i + 2] << 2) | (p[3 * i + 2] >> 4));
        }
    }
    EXPECT_EQ(table.IsChanged(), 1);
}

TEST_F(MovieTest, TheManagerHasMoviesOnlyWhileOnePlays) {
    WriteMovie("short.smk", 8, 8, 2, Solid);
    APIMovie m;
    m.Set("short");
    EXPECT_EQ(movies->HasMovies(), 0);
    m.Open();
    // An opened movie does not count as playing; only Play changes the answer.
    EXPECT_EQ(movies->HasMovies(), 0);
    m.Play(gNoneEvent);
    EXPECT_EQ(movies->HasMovies(), 1);
    Steps(1000);
    EXPECT_EQ(movies->HasMovies(), 0);
}

TEST_F(MovieTest, AMoviesSoundIsHeardThroughTheMixerWithItsPictures) {
    // Half a second of sound matches five frames of 100 ms. A cosine starts at its peak, so Extent
    // does not take the first sample for silence.
    smkenc::Track track = CosineTrack(HOST_AUDIO_RATE, HOST_AUDIO_RATE / 2, 440, 6000);
    WriteBytes(dir / "talk.smk", MakeMovie(16, 16, 5, 100, Solid, {track}));
    size_t before = host_audio_capture_frames();
    APIMovie m;
    m.Set("talk");
    m.Play(SAppEvent("talk done"));
    Steps(1500);
    EXPECT_EQ(log.Count("talk done"), 1);
    auto [a, b] = Extent(before);
    // One frame per two bytes of the track, so nothing was dropped or added. It also keeps the
    // loop below inside the track's bytes.
    ASSERT_EQ(b - a, track.pcm.size() / 2);
    std::vector<int16_t> heard = Left(a, b - a);
    size_t mismatches = 0;
    // Track samples are two bytes, low byte first: 0x70, 0x17 is 0x1770, or 6000.
    for (size_t i = 0; i < heard.size(); ++i)
        mismatches += heard[i] != int16_t(track.pcm[2 * i] | (track.pcm[2 * i + 1] << 8));
    EXPECT_EQ(mismatches, 0u);
}

TEST_F(MovieTest, AHandlePlaysItsMovieAgainFromAPodOrALooseFile) {
    std::vector<uint8_t> smk = MakeMovie(16, 16, 3, 100, Solid);
    ASSERT_TRUE(WritePod(dir / "films.pod", {{"again.smk", smk}}));
    WriteBytes(dir / "loose.smk", smk);
    resources->AddSearchPath("films");
    for (const char *name : {"again", "loose"}) {
        SCOPED_TRACE(name);
        APIMovie m;
        m.Set(name, 0, 100, 200, 200);
        for (int round = 0; round < 2; ++round) {
            m.Play(SAppEvent("round"));
            Steps(1000);
            EXPECT_EQ(BackAt(205, 205), 20 + 2);
            // Wipes the last picture, which stays in the back buffer after the movie ends;
            // otherwise the second round could pass without drawing.
            back->FillRect(0, SRect(200, 200, 216, 216));
        }
        EXPECT_EQ(log.Count("round"), 2);
        // The log outlives the handle, so the loose file's count has to start from nothing.
        log.names.clear();
    }
    resources->RemoveSearchPath("films");
    EXPECT_EQ(resources->GetParkedPaths().GetCount(), 0);
}

}  // namespace
