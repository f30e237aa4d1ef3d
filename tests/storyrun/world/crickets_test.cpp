// Crickets: ambient sounds on the ground of a set, panned and faded by the
// stage camera's place and heading; play-once and repeating ones; only the
// two loudest of the sounds that loop by themselves play; the set they
// belong to; stopping, pausing, the queries and the save image.
#include <set>

#include "idle_math.h"
#include "platform/prim.h"
#include "platform/wave.h"
#include "runt_areas.h"
#include "world/idle.h"
#include "world_fixture.h"

namespace {

// The sounds the fake tracks hold, and what the crickets did with them.
std::vector<std::string> g_sound_log;
// Names of the sounds that get_loop reports as looping by themselves. Such crickets are logged as
// "play" on the passes they sound; the others are logged as "restart" when their interval is up.
std::set<std::string> g_looping;
// The crickets hold pointers into this array, so its elements must stay where they are while any
// cricket is active.
SoundRef g_sounds[4];

std::string name_of(const SoundRef *s) { return std::string(reinterpret_cast<const char *>(s->name + 1), s->name[0]); }

// Compares the lengths first, then the letters without regard to case, so "Chirp" finds "chirp".
// An unknown name gives null, which makecricket turns into SERR_NO_OBJECT.
SoundRef *fake_find(const PString *name) {
    for (SoundRef &s : g_sounds)
        if (s.name[0] == name[0] && prim_equal_nocase(s.name + 1, name + 1, name[0])) return &s;
    return nullptr;
}

class Crickets : public World {
protected:
    // Swaps the sound operations for fakes that write to the log. The cricket table, the log and
    // the looping set are globals and outlive a test, so they are emptied here. The lambdas
    // capture nothing, as plain function pointers require, and that is why their state lives in
    // globals.
    void SetUp() override {
        World::SetUp();
        idle_clear_crickets();
        g_sound_log.clear();
        g_looping.clear();
        const char *names[] = {"chirp", "frog", "owl", "wind"};
        for (int i = 0; i < 4; i++) {
            g_sounds[i] = SoundRef{};
            g_sounds[i].name[0] = static_cast<uint8_t>(std::strlen(names[i]));
            std::memcpy(g_sounds[i].name + 1, names[i], g_sounds[i].name[0]);
        }
        idle_sound_ops.find = fake_find;
        idle_sound_ops.get_loop = [](SoundRef *s) -> int16_t { return g_looping.count(name_of(s)) ? 1 : 0; };
        idle_sound_ops.set_volume = [](SoundRef *s, int16_t v) { s->volume = v; };
        idle_sound_ops.set_pan = [](SoundRef *s, int16_t p) { s->pan = p; };
        idle_sound_ops.play = [](SoundRef *s) { g_sound_log.push_back("play " + name_of(s)); };
        idle_sound_ops.play_restart = [](SoundRef *s) {
            // Volume and pan are read at the moment of the restart, so the log also proves that
            // both were set before the sound began.
            g_sound_log.push_back("restart " + name_of(s) + " " + std::to_string(s->volume) + " " +
                                  std::to_string(s->pan));
        };
        idle_sound_ops.stop = [](SoundRef *s) { g_sound_log.push_back("stop " + name_of(s)); };
        camera(0, 0, 0);
    }
    // The real sound operations go back in place here, so that later tests don't run on these
    // fakes.
    void TearDown() override {
        idle_clear_crickets();
        idle_sound_ops_reset();
        World::TearDown();
    }

    // Sets the camera the recorder reports. A new place or heading takes effect at the next
    // update.
    void camera(int32_t x, int32_t y, int32_t heading) {
        rec.camera.camera.x = x;
        rec.camera.camera.y = y;
        rec.camera.camera.heading = heading;
    }

    // Opens a title whose t() runs body, with the set of that name open
    // ("" for none).
    ScriptError start(const std::string &body, const std::string &set = "") {
        title("code t()\n" + body + "\nendcode\ncode u()\nforceupdate()\nendcode\n");
        open_set(set);
        return send("t()");
    }
    // An empty name closes the set; any other name opens it. The name field is length-prefixed,
    // and the fields not touched here keep their values.
    void open_set(const std::string &name) {
        SetRecord s;
        runt_get_set(&s);
        s.open = name.empty() ? 0 : 1;
        s.name[0] = static_cast<uint8_t>(name.size());
        std::memcpy(s.name + 1, name.data(), name.size());
        runt_put_set(&s);
    }
    // One u() is one forceupdate(), hence one pass over the crickets. The tests count their
    // intervals in these passes.
    void updates(int n) {
        for (int i = 0; i < n; i++) ASSERT_EQ(send("u()"), 0);
    }
    std::string log() const { return joined(g_sound_log); }
};

TEST_F(Crickets, PanFollowsTheBearingFromTheCameraFrontAndBackAlike) {
    // Pan depends on the bearing less the heading, on a circle of 0x1000000. For 0x100000 and
    // 0xF00000 the difference wraps to 0x200000, half of the quarter turn that takes pan from 128
    // to 0, so it is 64. The far side would reach 256 and stops at 255.
    struct Case {
        int32_t bearing, heading;
        int16_t pan;
    } cases[] = {
        {0, 0, 128},                   // straight ahead
        {0x800000, 0, 128},            // straight behind
        {0x400000, 0, 0},              // a quarter turn one way
        {0xC00000, 0, 255},            // and the other
        {0x100000, 0xF00000, 0x40},    // ahead across the wrap: an eighth of the way
        {0x200000, 0, 64},             // an eighth ahead ...
        {0x600000, 0, 64},             // ... and an eighth behind on the same side
        {0xE00000, 0, 192},
        {0xA00000, 0, 192},
    };
    for (const Case &c : cases)
        EXPECT_EQ(idle_cricket_pan(c.bearing, c.heading), c.pan) << std::hex << c.bearing << " " << c.heading;
}

TEST_F(Crickets, AVolumeAndPanFromTheCameraAndAPlayAfterTheInterval) {
    // Range 100, the sound 50 to the camera's left (+y with heading 0):
    // volume 255 - 127, pan 0. Repeating with random 0: the first pass in
    // range starts it (nothing heard), then minimum 2 passes per play.
    ASSERT_EQ(start("makecricket(\"Chirp\", 0, 50, 100, 2, 0)"), 0);
    updates(1);
    EXPECT_EQ(log(), "");
    // Pass two counts the minimum of 2 down to 1 and pass three plays. At 50 of 100 the loss is
    // 127 of 255, which leaves 128.
    updates(2);
    EXPECT_EQ(log(), "restart chirp 128 0");
    updates(2);
    EXPECT_EQ(log(), "restart chirp 128 0|restart chirp 128 0");
    // The camera turns to face it and comes nearer: centred and louder.
    camera(0, 25, 0x400000);
    // The sound is now 25 away, so it loses 63 of 255 and plays at 192. The heading equals its
    // bearing, which centres the pan at 128.
    updates(2);
    EXPECT_EQ(g_sound_log.back(), "restart chirp 192 128");
    // Out of range: stopped once, then silent.
    camera(0, 500, 0);
    updates(3);
    EXPECT_EQ(g_sound_log.back(), "stop chirp");
    // Three restarts and one stop: the two later passes out of range add nothing. A repeating
    // cricket keeps its slot there, as the next check shows.
    EXPECT_EQ(g_sound_log.size(), 4u);
    EXPECT_TRUE(idle_is_cricket(reinterpret_cast<const uint8_t *>("\5chirp")));
}

TEST_F(Crickets, APlayOnceCricketEndsAfterItsCountdownHeardOrNot) {
    // A random value of -1 makes a cricket play once. Unlike a repeating one, it already counts
    // down on its first pass, so the owl with 2 sounds on the second update. At 10 of 100 it loses
    // 25, giving 230.
    ASSERT_EQ(start("makecricket(\"owl\", 10, 0, 100, 2, -1)\nmakecricket(\"frog\", 1000, 0, 100, 1, -1)"), 0);
    EXPECT_EQ(idle_count_crickets(), 2);
    updates(1);
    EXPECT_EQ(log(), "");
    EXPECT_EQ(idle_count_crickets(), 1) << "the frog, out of range, ended silently";
    updates(1);
    EXPECT_EQ(log(), "restart owl 230 128");
    EXPECT_EQ(idle_count_crickets(), 0);
    updates(3);
    EXPECT_EQ(g_sound_log.size(), 1u);
}

TEST_F(Crickets, OfThreeLoopingSoundsOnlyTheTwoLoudestPlay) {
    // These three loop by themselves, so they compete for two places. At distances 30, 10 and 20
    // the chirp is the quietest and is stopped. The log follows the order of the table, not the
    // loudness.
    g_looping = {"chirp", "frog", "owl"};
    ASSERT_EQ(start("makecricket(\"chirp\", 30, 0, 100, 0, 0)\n"
                    "makecricket(\"frog\", 10, 0, 100, 0, 0)\n"
                    "makecricket(\"owl\", 20, 0, 100, 0, 0)"),
              0);
    updates(1);
    EXPECT_EQ(log(), "stop chirp|play frog|play owl");
    // Two in range: both play, nothing stopped.
    g_sound_log.clear();
    camera(-75, 0, 0);  // chirp 105 away: out of range
    updates(1);
    EXPECT_EQ(log(), "stop chirp|play frog|play owl") << "leaving the range stops it too";
    g_sound_log.clear();
    // The chirp is still out of range but was stopped on the pass before, so no second stop is
    // logged. The two audible sounds are told to play again on every pass.
    updates(1);
    EXPECT_EQ(log(), "play frog|play owl");
    // One in range.
    g_sound_log.clear();
    // From here the frog is 95 away and the owl 105, so the owl leaves the range of 100.
    camera(-85, 0, 0);
    updates(1);
    EXPECT_EQ(log(), "stop owl|play frog");
}

TEST_F(Crickets, ACricketOfAnotherSetNeitherPlaysNorCountsDown) {
    ASSERT_EQ(start("makecricket(\"owl\", 10, 0, 100, 1, -1)", "Meadow"), 0);
    // The cricket belongs to the set that was open when it was made. Its countdown of 1 would run
    // out on the first of these three passes if they counted.
    open_set("Forest");
    updates(3);
    EXPECT_EQ(log(), "");
    EXPECT_EQ(idle_count_crickets(), 1);
    // Capitals make no difference to the match. A single pass now plays the sound and frees the
    // slot, so the countdown had been kept at 1.
    open_set("MEADOW");
    updates(1);
    EXPECT_EQ(log(), "restart owl 230 128");
    EXPECT_EQ(idle_count_crickets(), 0);
}

TEST_F(Crickets, WrongArgumentsAndAFullTable) {
    // The accepted rows mark the limits: a range of 1 and a random value of -1 pass, while a range
    // of 0, a minimum of -1 and a random value of -2 fail. The last name has 17 characters, too
    // long for a sound name.
    struct Case {
        const char *call;
        ScriptError error;
    } cases[] = {
        {"makecricket(\"chirp\", 1, 2, 3, 0, 0)", 0},
        {"makecricket(\"chirp\", 1, 2, 1, 0, -1)", 0},
        {"makecricket(\"bell\", 1, 2, 3, 0, 0)", SERR_NO_OBJECT},
        {"makecricket(5, 1, 2, 3, 0, 0)", SERR_BAD_ARGUMENT_TYPE},
        {"makecricket(\"chirp\", \"x\", 2, 3, 0, 0)", SERR_BAD_ARGUMENT_TYPE},
        {"makecricket(\"chirp\", 1, 2 3, 0, 0)", SERR_EXPECTED_COMMA},
        {"makecricket(\"chirp\", 1, 2, 0, 0, 0)", SERR_BAD_ARGUMENT_TYPE},
        {"makecricket(\"chirp\", 1, 2, 3, -1, 0)", SERR_BAD_ARGUMENT_TYPE},
        {"makecricket(\"chirp\", 1, 2, 3, 0, -2)", SERR_BAD_ARGUMENT_TYPE},
        {"makecricket(\"chirp\", 1, 2, 3, 0, true)", SERR_BAD_ARGUMENT_TYPE},
        {"makecricket(\"chirpchirpchirpch\", 1, 2, 3, 0, 0)", SERR_STRING_TOO_LONG},
    };
    for (const Case &c : cases) {
        // Emptied before each case so that the count tells whether this call took a slot. A
        // refused call must take none.
        idle_clear_crickets();
        EXPECT_EQ(start(c.call), c.error) << c.call;
        EXPECT_EQ(idle_count_crickets(), c.error ? 0 : 1) << c.call;
        close_title();
    }
    // One cricket per sound; 16 slots. The fake tracks hold four sounds, so
    // the other slots are taken by hand.
    ASSERT_EQ(start("makecricket(\"chirp\", 1, 2, 3, 0, 0)\nmakecricket(\"CHIRP\", 1, 2, 3, 0, 0)"), 0);
    EXPECT_EQ(idle_count_crickets(), 1);
    for (CricketSlot &c : idle_crickets) {
        c.active = 1;
        c.sound_name[0] = 0;  // none of them is the frog
    }
    // Closing the title doesn't empty the cricket table, so the frog meets 16 taken slots and
    // makecricket must fail.
    close_title();
    EXPECT_EQ(start("makecricket(\"frog\", 1, 2, 3, 0, 0)"), SERR_TOO_MANY_BALLS);
}

TEST_F(Crickets, PausingStoppingAndQueries) {
    // Pauses are counted, not switched: "all" gives each cricket one and "OWL" brings the owl to
    // two. Indexes start at 1 in the order of making, so 2 is the owl.
    ASSERT_EQ(start("makecricket(\"chirp\", 0, 50, 100, 1, 0)\nmakecricket(\"owl\", 0, 50, 100, 1, 0)\n"
                    "makecricket(\"frog\", 0, 50, 100, 1, 0)\n"
                    "pausecricket(\"all\", true)\npausecricket(\"OWL\", true)\n"
                    "message(pausecricket(\"owl\"))\nmessage(indextocricket(2))\nmessage(countcrickets())\n"
                    "message(iscricket(\"wind\"))\n"
                    "stopcricket(\"frog\")\nmessage(countcrickets())"),
              0);
    EXPECT_EQ(messages(), "True|owl|3|False|2");
    updates(3);
    EXPECT_EQ(log(), "") << "paused";
    close_title();
    title("code p()\npausecricket(\"all\", false)\nendcode\ncode u()\nforceupdate()\nendcode\n"
          "code q()\nmessage(indextocricket(0))\nendcode\ncode r()\nmessage(indextocricket(3))\nendcode\n");
    ASSERT_EQ(send("p()"), 0);
    EXPECT_EQ(idle_get_cricket_pause(reinterpret_cast<const uint8_t *>("\3owl")), 1);
    // One resume brought the chirp to 0 and the owl to 1. With an interval of 1 the chirp starts
    // on the first pass and sounds on the second and third, hence two restarts.
    updates(3);
    EXPECT_EQ(log(), "restart chirp 128 0|restart chirp 128 0") << "the owl is still paused once";
    // Two crickets are left, so 0 and 3 lie just outside the valid indexes 1 and 2.
    EXPECT_EQ(send("q()"), SERR_NO_OBJECT);
    EXPECT_EQ(send("r()"), SERR_NO_OBJECT);
    ASSERT_EQ(send("p()"), 0);
    // The owl reached 0 with the call before. This further resume must leave it there and not go
    // below.
    ASSERT_EQ(send("p()"), 0);
    EXPECT_EQ(idle_get_cricket_pause(reinterpret_cast<const uint8_t *>("\3owl")), 0);
    idle_stop_cricket(reinterpret_cast<const uint8_t *>("\3ALL"));
    EXPECT_EQ(idle_count_crickets(), 0);
}

TEST_F(Crickets, TheTableSurvivesItsSaveImageWithoutItsSoundPointer) {
    g_looping = {"owl"};
    ASSERT_EQ(start("makecricket(\"owl\", 30, 40, 100, 3, 7)", "Meadow"), 0);
    // One pass fills in the distance, the bearing, the playing flag and the sound pointer. The
    // pointer is checked to be set, so that the zero found in the image means something.
    updates(1);
    ASSERT_NE(idle_crickets[0].sound, nullptr);
    std::vector<uint8_t> image(IDLE_CRICKET_SLOTS * IDLE_CRICKET_IMAGE);
    idle_crickets_save(image.data());
    const uint8_t *p = image.data();
    EXPECT_EQ(le_load_i16(p), 1);
    EXPECT_EQ(le_load_i32(p + 4), 30);
    EXPECT_EQ(le_load_i32(p + 8), 40);
    EXPECT_EQ(le_load_i32(p + 12), 100);
    EXPECT_EQ(le_load_i32(p + 16), 3);
    EXPECT_EQ(le_load_i32(p + 20), 7);
    // The place 30, 40 seen from a camera at 0, 0 gives the 3-4-5 triangle: a distance of 50.
    EXPECT_EQ(le_load_i32(p + 36), 50) << "distance";
    EXPECT_EQ(le_load_i32(p + 40), idle_heading_of(30, 40)) << "bearing";
    EXPECT_EQ(le_load_i16(p + 44), 1) << "playing";
    EXPECT_EQ(le_load_u32(p + 48), 0u) << "no pointer in the image";
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(p + 53), p[52]), "Meadow");
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(p + 69), p[68]), "owl");

    idle_clear_crickets();
    ASSERT_TRUE(idle_crickets_restore(image.data(), image.size()));
    std::vector<uint8_t> again(image.size());
    idle_crickets_save(again.data());
    // Saving what was restored must give the same bytes, which covers every saved field and the
    // empty slots as well.
    EXPECT_EQ(again, image);
    g_sound_log.clear();
    updates(1);
    EXPECT_EQ(log(), "play owl") << "the restored cricket finds its sound again";

    // Each row spoils one field of a good image, as a 32-bit value if wide and otherwise as a
    // 16-bit one. The bounds for range, minimum and random are the same as those makecricket
    // applies to its arguments.
    struct Bad {
        size_t offset;
        int32_t value;
        bool wide;
        const char *why;
    } bad[] = {{0, 3, false, "active word"}, {2, -1, false, "pause count"}, {12, 0, true, "range"},
               {16, -1, true, "minimum"},    {20, -2, true, "random"}};
    for (const Bad &b : bad) {
        std::vector<uint8_t> broken = image;
        if (b.wide)
            le_store_i32(broken.data() + b.offset, b.value);
        else
            le_store_i16(broken.data() + b.offset, static_cast<int16_t>(b.value));
        EXPECT_FALSE(idle_crickets_restore(broken.data(), broken.size())) << b.why;
    }
    std::vector<uint8_t> broken = image;
    // This is the length byte of the sound name. The name has 16 bytes including that one, so 15
    // is the longest length that fits.
    broken[68] = 16;
    EXPECT_FALSE(idle_crickets_restore(broken.data(), broken.size()));
    // The size must match the whole table exactly; one byte more is refused although the slots
    // themselves are good.
    EXPECT_FALSE(idle_crickets_restore(image.data(), image.size() + 1));
}

}  // namespace
