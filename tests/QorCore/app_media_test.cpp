// Sound and movies in the running application: with movie priority a tick
// services only the movies while one plays, and the shell's managers hand
// the API what it needs (no manager of the test's own).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "APIAnimation.h"
#include "APIMovie.h"
#include "APISounds.h"
#include "AsbApp.h"
#include "SResourceManager.h"
#include "aiff_fixture.h"
#include "cel_writer.h"
#include "graphics_fixture.h"
#include "host/clock.h"
#include "host/input.h"
#include "qor_test_support.h"
#include "smk_media.h"
#include "stub_game.h"

namespace {

class AppMediaTest : public QorHostTest {
protected:
    void SetUp() override {
        QorHostTest::SetUp();
        host_input_reset();
        setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
        StubGame::Reset();
        // An animation of two 8 x 8 frames after its base cel.
        std::vector<std::vector<uint8_t>> cels;
        for (int f = 0; f <= 2; ++f) {
            CelPicture p;
            p.width = 8;
            p.height = 8;
            p.pixels.assign(64, static_cast<uint8_t>(10 + f));
            cels.push_back(BuildCelChunk(p, nullptr, 0, -1, false));
        }
        WriteCelPod(dir / "blink.pod", cels);
        WriteBytes(dir / "film.smk", MakeMovie(8, 8, 5, 100, [](int f, uint32_t, uint32_t) { return 20 + f; }));
        SoxMake(dir / "beep.aif", "-r 22050 -c 1 -b 16", "synth 0.2 sine 440 vol 0.5");
    }
    void TearDown() override {
        host_input_reset();
        QorHostTest::TearDown();
    }
    QorTempDir dir;
};

TEST_F(AppMediaTest, WithMoviePriorityOnlyMoviesRunWhileOnePlays) {
    for (int priority : {0, 1}) {
        SCOPED_TRACE(priority);
        StubGame::Reset();
        static uint64_t sStart, sAnimDone, sMovieDone, sSoundDone;
        static APIMovie *sMovie;
        static APIAnimation *sAnim;
        static APISounds *sSound;
        static std::string sDir;
        static int sPriority;
        sDir = dir.path();
        sPriority = priority;
        sAnimDone = sMovieDone = sSoundDone = 0;
        StubGame::gOnInit = [] {
            gApp->mResourceManager->AddSearchPath(SString(sDir.c_str()));
            gApp->mMoviePriority = sPriority;
            sStart = host_clock_ms();
            sMovie = new APIMovie;
            sMovie->Set("film", 0, 100, 10, 10);
            sMovie->Play(SAppEvent("movie done"));
            sAnim = new APIAnimation;
            sAnim->Set(SString("blink"), 0, 1, 2, 0, 100, 100, 100, 1, 50.0f);
            sAnim->Start(SAppEvent("anim done"), kNotGiven, kNotGiven, kNotGiven, 1);
            sSound = new APISounds;
            sSound->SetName("beep");
            sSound->Play(SAppEvent("sound done"), kNotGiven, 100, 1);
        };
        StubGame::gOnEvent = [](VEvent &event) {
            if (event.GetType() != kEventApp) return;
            std::string name = static_cast<SAppEvent &>(event).mName.c_str();
            uint64_t at = host_clock_ms() - sStart;
            if (name == "anim done") sAnimDone = at;
            if (name == "movie done") sMovieDone = at;
            if (name == "sound done") sSoundDone = at;
            if (sAnimDone && sMovieDone && sSoundDone) APIApp::Quit();
        };
        StubGame::gOnShutdown = [] {
            delete sMovie;
            delete sAnim;
            delete sSound;
        };
        ASSERT_EQ(host_input_load_script_text("wait 5000\nclose\n"), 0);
        ASSERT_EQ(AsbAppMain(), 0);
        ASSERT_GT(sMovieDone, 0u);
        ASSERT_GT(sAnimDone, 0u);
        // Five frames of 100 ms and the 300 ms after the last.
        EXPECT_GE(sMovieDone, 800u);
        EXPECT_LT(sMovieDone, 900u);
        // Sound runs in every tick either way.
        EXPECT_GE(sSoundDone, 200u);
        EXPECT_LT(sSoundDone, 260u);
        if (priority)
            EXPECT_GE(sAnimDone, sMovieDone);  // held while the movie played
        else
            EXPECT_LT(sAnimDone, 100u);  // two frames at 50 per second
    }
}

}  // namespace
