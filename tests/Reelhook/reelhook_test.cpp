// Reelhook in whole headless engine runs, loaded from a copy in a title's
// plugins folder: where the movie shows, its sound levels, the stop keys,
// scaling, its pace on the clock, wrong calls and broken installs; and a
// plug-in built from its service wrappers calling every service.
#include <dlfcn.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "../host/smacker/smk_fixtures.h"
#include "../storyrun/platform/fatal_expect.h"
#include "../storyrun/platform/services_recorder.h"
#include "engine_fixture.h"
#include "host/audio.h"
#include "host/fatal.h"
#include "host/fileio.h"
#include "host/surface.h"
#include "host/thread.h"
#include "host/window.h"
#include "mess.h"
#include "platform/err.h"
#include "plug.h"

namespace {

using namespace smktest;

// Path of a built library below the build folder's lib; without STORY_BINARY_DIR the current
// folder is taken as the build folder.
std::string built(const std::string &relative) {
    const char *bin = std::getenv("STORY_BINARY_DIR");
    return std::string(bin ? bin : ".") + "/lib/" + relative;
}

// What the running title calls back when its script sends the message "check"; during_title sets
// it.
std::function<void()> g_check;

// The frames a movie decoded (its sound written for track 0), and a key or
// button pressed as frame `press_at` is decoded.
struct FrameCounter {
    int frames = 0;
    // Compared with the count before the current frame is added, so 3 means the fourth frame. -1
    // matches no frame, as the count starts at 0.
    int press_at = -1;
    int key = 0, button = 0;
    uint64_t last_at = 0;   // host time of the latest frame
} g_counter;

// Takes the place of the mixer and counts frames by the writes for track 0, so it needs a movie
// with sound. Input is pressed from inside the write, which puts it at an exact frame whatever the
// clock does.
SmackAudioSink counting_sink() {
    SmackAudioSink sink{};
    sink.write = [](void *, const SmackMovie *, int track, const int16_t *, size_t) {
        if (track != 0) return;
        if (g_counter.frames == g_counter.press_at) {
            if (g_counter.key) host_input_set_key(g_counter.key, true);
            if (g_counter.button) host_input_set_mouse_button(g_counter.button, true);
        }
        g_counter.frames++;
        g_counter.last_at = host_clock_ms();
    };
    return sink;
}

// Engine runs with a plug-in installed. A test writes its files and calls install first, then
// during_title, which starts the title and runs the test's code while the engine is live; line and
// window_pixels belong inside that code.
class Reelhook : public Engine {
protected:
    void SetUp() override {
        Engine::SetUp();
        // The function left from an earlier test refers to that test's locals, which are gone.
        g_check = nullptr;
        coma_message_hook = [](const uint8_t *text) {
            // Engine text is a Pascal string: byte 0 holds the length and the characters start at
            // byte 1.
            std::string t(reinterpret_cast<const char *>(text + 1), text[0]);
            if (t == "check" && g_check) g_check();
            g_messages.push_back(t);
        };
        smack_set_audio_sink(smack_mixer_sink());
        host_set_processor_class(0);
    }
    void TearDown() override {
        // A test's counting sink is a local that ended with the test body, so the mixer's sink is
        // put back before the engine is torn down.
        smack_set_audio_sink(smack_mixer_sink());
        host_set_processor_class(0);
        Engine::TearDown();
    }
    void install(const std::string &library = built("Reelhook.so"), const std::string &as = "Reelhook.so") {
        dir.mkdir("plugins");
        // Overwriting lets one test install a different library under the same name for its next
        // run.
        std::filesystem::copy_file(library, dir / ("plugins/" + as), std::filesystem::copy_options::overwrite_existing);
    }
    // The VolumePath of a file of the title's folder (Mac OS Roman).
    std::string volume_path(const std::string &relative_roman) const {
        // A folder /a/b with "m.smk" gives "Root:a:b:m.smk". Slashes are turned into colons in the
        // folder part alone, so the relative part must come with colons already.
        std::string p = "Root";
        for (char c : dir.path()) p += c == '/' ? ':' : c;
        return p + ":" + relative_roman;
    }
    // Runs the title; during its boot handler, f.
    void during_title(const std::function<void()> &f, const std::string &input = "") {
        // The boot script does nothing but send "check", which the message hook turns into a call
        // of f.
        post_open(boot_file("t.boot", "code boot()\nmessage(\"check\")\nendcode\n"));
        bool ran = false;
        g_check = [&] {
            f();
            // Reached even when an ASSERT fails in f, since that returns from f alone. It tells
            // whether the title got as far as its boot handler.
            ran = true;
        };
        run(input);
        // Without this, a title that stopped before its boot handler would pass every test whose
        // checks stand inside f.
        EXPECT_TRUE(ran);
    }
    // Runs one script line and answers its result, which comes back in the buffer that held the
    // line. The length is a single byte, so a line with its whole path may have at most 255
    // characters.
    static std::string line(const std::string &text, ScriptError *err = nullptr) {
        PStr255 l;
        l[0] = static_cast<uint8_t>(text.size());
        std::memcpy(l + 1, text.data(), text.size());
        ScriptError e = mess_run_line(l);
        if (err) *err = e;
        runt_clear_pending_error();
        return std::string(reinterpret_cast<const char *>(l + 1), l[0]);
    }
    static std::vector<uint32_t> window_pixels() {
        // Pixel (x, y) ends up at y * width + x, in the same red, green, blue order as last_frame
        // gives, so the two compare directly.
        host_surface *s = host_window_surface(runt_stage_port->window);
        std::vector<uint32_t> px;
        for (int y = 0; y < s->height; y++)
            for (int x = 0; x < s->width; x++) px.push_back(host_surface_get_rgb(s, x, y));
        return px;
    }
};

// A movie of moving squares, `frames` frames every `ms`, with a tone.
std::vector<uint8_t> movie_file(uint32_t w, uint32_t h, int frames, int ms, bool sound = true) {
    Movie mv;
    mv.width = w;
    mv.height = h;
    mv.options.rate_field = ms;
    // Square and palette both depend on the frame number, so a movie left on the wrong frame does
    // not match last_frame.
    for (int f = 0; f < frames; ++f) mv.frames.push_back({gradient_with_square(w, h, f), ramp_palette(f)});
    // The tone is as long as the pictures: 10 frames of 100 ms take 22050 * 10 * 100 / 1000 =
    // 22050 samples, one second.
    if (sound) mv.tracks.push_back(tone(22050, 16, 1, true, uint32_t(22050 * frames * ms / 1000), 3));
    return encode(mv);
}

// The last frame of a movie as window pixels, row by row.
std::vector<uint32_t> last_frame(const std::vector<uint8_t> &file) {
    // Decodes with the Smacker library directly, without the plug-in, which makes it an
    // independent answer to compare the window with.
    SmackMovie *m = smack_open_memory(file.data(), file.size(), 0);
    smack_goto(m, m->frames - 1);
    smack_do_frame(m);
    std::vector<uint32_t> px(size_t(m->width) * m->height);
    const uint8_t *idx = smack_frame_pixels(m);
    for (size_t i = 0; i < px.size(); i++) {
        const uint8_t *rgb = m->palette + 3 * idx[i];
        // The palette holds three bytes a colour, so index 5 starts at byte 15; red 1, green 2,
        // blue 3 become 0x010203.
        px[i] = uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
    }
    smack_close(m);
    return px;
}

// Each 16-bit half is 0xFC18, which is 64536 unsigned and 64536 - 65536 = -1000 signed. The
// plug-in takes this place as a request to centre the movie.
constexpr int32_t k_centre = int32_t(0xFC18FC18u);   // v = h = -1000

TEST_F(Reelhook, CentresTheMovieInTheWindowPortFromAnAccentedFolder) {
    install();
    const std::vector<uint8_t> file = movie_file(40, 24, 3, 50);
    // The same folder name in two encodings: the e with an acute accent is C3 A9 in UTF-8 on disk
    // and 8E in the Mac OS Roman path of the call.
    dir.write("Caf\xc3\xa9/m.smk", std::string(file.begin(), file.end()));
    const std::vector<uint32_t> want = last_frame(file);
    std::vector<uint32_t> before, after;
    int16_t port_w = 0, port_h = 0, origin_v = 0, origin_h = 0;
    int surface_w = 0, surface_h = 0;
    // Starts at a value other than the expected 0, so a line that was not run cannot pass as a
    // success.
    ScriptError err = -1;
    during_title([&] {
        surface_w = host_window_surface(runt_stage_port->window)->width;
        surface_h = host_window_surface(runt_stage_port->window)->height;
        port_w = runt_stage_port->width;
        port_h = runt_stage_port->height;
        origin_v = runt_stage_port->origin.v;
        origin_h = runt_stage_port->origin.h;
        before = window_pixels();
        line("plugin(\"playsmacker\", \"" + volume_path("Caf\x8e:m.smk") + "\", " + std::to_string(k_centre) + ")",
             &err);
        after = window_pixels();
    });
    EXPECT_EQ(err, 0);
    // Centred in the window's client area, whatever the port's origin.
    (void)origin_v;
    (void)origin_h;
    // A port of 640 by 480 would put the 40 by 24 movie at h 300 and v 228.
    const int h = (port_w - 40) / 2, v = (port_h - 24) / 2;
    const int width = surface_w;
    ASSERT_FALSE(after.empty());
    int inside = 0, outside_changed = 0;
    for (int y = 0; y < surface_h; y++) {
        for (int x = 0; x < width; x++) {
            const size_t at = size_t(y) * size_t(width) + size_t(x);
            if (x >= h && x < h + 40 && y >= v && y < v + 24) {
                ASSERT_EQ(after[at], want[size_t(y - v) * 40 + size_t(x - h)]) << x << "," << y;
                inside++;
            } else if (after[at] != before[at]) {
                // Counted and not asserted one by one, so a stray drawing gives one failure with
                // its size in pixels.
                outside_changed++;
            }
        }
    }
    // All 960 pixels must have been compared; fewer would mean that part of the movie's place lies
    // off the surface, where the loop checks nothing.
    EXPECT_EQ(inside, 40 * 24);
    EXPECT_EQ(outside_changed, 0);
}

TEST_F(Reelhook, AMissingMovieAnswers0AndShowsNothing) {
    install();
    std::vector<uint32_t> before, after;
    ScriptError err = -1;
    during_title([&] {
        before = window_pixels();
        line("plugin(\"playsmacker\", \"" + volume_path("none.smk") + "\", 0, 4, 3)", &err);
        after = window_pixels();
    });
    // A file that cannot be found is no script error, unlike the wrong arguments tested further
    // down, which give 1.
    EXPECT_EQ(err, 0);
    EXPECT_EQ(before, after);
}

// The mean magnitude of the sounding samples captured while the movie
// played (0 when none sounded): the level of the tone, whatever silence the
// capture holds before and after it.
double loudness_of(const std::string &call) {
    // Must be called while a title runs, since the movie plays inside the script line. What the
    // capture gained between start and end is therefore the sound of this one call.
    host_audio_capture_clear();
    const size_t start = host_audio_capture_frames();
    ScriptError err = -1;
    PStr255 l;
    l[0] = static_cast<uint8_t>(call.size());
    std::memcpy(l + 1, call.data(), call.size());
    err = mess_run_line(l);
    EXPECT_EQ(err, 0) << call;
    const size_t end = host_audio_capture_frames();
    // Two samples a frame, left and right.
    std::vector<int16_t> got((end - start) * 2);
    host_audio_capture_read(start, end - start, got.data());
    double sum = 0;
    size_t sounding = 0;
    for (int16_t s : got) {
        sum += std::abs(int(s));
        // Zero samples stay out of the mean: 0, 0, 100, -100 give 100 and not 50, so silence
        // around the tone does not make it seem quieter.
        sounding += s != 0;
    }
    EXPECT_TRUE(sounding == 0 || sounding > got.size() / 2) << call << ": the tone sounded throughout";
    return sounding ? sum / double(sounding) : 0;
}

TEST_F(Reelhook, VolumeLevels) {
    install();
    const std::vector<uint8_t> file = movie_file(8, 8, 10, 100);
    dir.write("tone.smk", std::string(file.begin(), file.end()));
    // Left open after the place; each case's rest adds the flags and the level, if any, and closes
    // the call.
    const std::string head = "plugin(\"playsmacker\", \"" + volume_path("tone.smk") + "\", 0";
    struct Case {
        std::string rest;
        double share;   // of full volume
    } cases[] = {
        {")", 1.0},          // no flags, no level: full
        {", 0, 9)", 1.0},   {", 0, -1)", 1.0}, {", 0, 100)", 1.0},
        {", 0, 0)", 0.0},   // silent
        {", 0, 1)", 0.5},   // 0x4000: half the track's own level
    };
    double full = 0;
    std::vector<double> got;
    during_title([&] {
        // Full volume is measured in the same run as the cases, and they are judged by their ratio
        // to it, so the tone's own level does not matter.
        full = loudness_of(head + ")");
        for (const Case &c : cases) got.push_back(loudness_of(head + c.rest));
    });
    ASSERT_GT(full, 1000) << "the tone was heard";
    for (size_t i = 0; i < got.size(); i++) {
        SCOPED_TRACE(cases[i].rest);
        // Silence is checked exactly, as one nonzero sample is already a fault; the other levels
        // may differ by 0.02 of full volume.
        if (cases[i].share == 0)
            EXPECT_EQ(got[i], 0);
        else
            EXPECT_NEAR(got[i] / full, cases[i].share, 0.02);
    }
}

TEST_F(Reelhook, StopKeysEndTheMovieAfterOneMoreFrameAtMost) {
    install();
    const std::vector<uint8_t> file = movie_file(8, 8, 10, 100);
    dir.write("keys.smk", std::string(file.begin(), file.end()));
    const std::string head = "plugin(\"playsmacker\", \"" + volume_path("keys.smk") + "\", 0";
    // The flags add up: 4 allows Escape, 2 either mouse button, and 1 covers Space. So 3 is 1 + 2
    // and leaves Escape out, and 7 allows all three.
    struct Case {
        std::string rest;
        int key, button;
        // Out of 10. The input goes down while the fourth frame is decoded and one more frame
        // follows, which makes 5; an input the flags do not allow lets all 10 play.
        int frames;
    } cases[] = {
        {", 4)", HOST_KEY_ESCAPE, 0, 5},
        {", 1)", HOST_KEY_SPACE, 0, 5},
        {", 2)", 0, HOST_BUTTON_LEFT, 5},
        {", 2)", 0, HOST_BUTTON_RIGHT, 5},
        {", 7, 5)", HOST_KEY_ESCAPE, 0, 5},
        {", 3)", HOST_KEY_ESCAPE, 0, 10},   // Escape is not one of the allowed
        {", 0)", HOST_KEY_SPACE, HOST_BUTTON_LEFT, 10},
        {")", HOST_KEY_ESCAPE, HOST_BUTTON_LEFT, 10},   // no flags: nothing stops it
    };
    const SmackAudioSink sink = counting_sink();
    smack_set_audio_sink(&sink);
    std::vector<int> shown;
    during_title([&] {
        for (const Case &c : cases) {
            // Set afresh for each case, with the press at count 3.
            g_counter = FrameCounter{0, 3, c.key, c.button};
            ScriptError err = -1;
            line(head + c.rest, &err);
            EXPECT_EQ(err, 0) << c.rest;
            shown.push_back(g_counter.frames);
            // Releases what the sink pressed; a key still held would stop the next case's movie
            // too early.
            host_input_reset();
        }
    });
    for (size_t i = 0; i < shown.size(); i++) EXPECT_EQ(shown[i], cases[i].frames) << cases[i].rest;
}

// A key of the input script reaches the playing movie at its time, though
// the virtual clock jumps from frame to frame.
TEST_F(Reelhook, AScriptedKeyStopsTheMovieAtItsTime) {
    install();
    const std::vector<uint8_t> file = movie_file(8, 8, 30, 100);
    dir.write("long.smk", std::string(file.begin(), file.end()));
    const SmackAudioSink sink = counting_sink();
    smack_set_audio_sink(&sink);
    g_counter = FrameCounter{};
    uint64_t key_at = 0, began = 0;
    during_title(
        [&] {
            // Read before the movie starts, while the key is still to come, so this is the time
            // the key falls due.
            key_at = host_input_next_script_time();
            began = host_clock_ms();
            line("plugin(\"playsmacker\", \"" + volume_path("long.smk") + "\", 0, 4)");
        },
        "wait 1200\nkey down escape\nwait 100\n");
    host_input_reset();
    // A key due at the very start would stop the movie without showing that input arrives during
    // play.
    ASSERT_GT(key_at, began + 500) << "the key falls due while the movie plays";
    EXPECT_LT(g_counter.frames, 30);
    // The last frame may lie one frame time of 100 ms before the key, or two after it: the frame
    // being shown and one more.
    EXPECT_GE(g_counter.last_at, key_at - 100);
    EXPECT_LE(g_counter.last_at, key_at + 200);
}

TEST_F(Reelhook, ScalingFitsThePortOnlyFromClass686) {
    install();
    const std::vector<uint8_t> file = movie_file(64, 48, 2, 50, false);
    dir.write("scale.smk", std::string(file.begin(), file.end()));
    const std::vector<uint32_t> want = last_frame(file);
    // The place is packed with h in the upper 16 bits and v in the lower, here 30 * 65536 + 10 =
    // 1966090.
    const int32_t at = int32_t(uint32_t(uint16_t(30)) << 16 | uint16_t(10));   // v 10, h 30
    const std::string call =
        "plugin(\"playsmacker\", \"" + volume_path("scale.smk") + "\", " + std::to_string(at) + ", 8)";
    // The call is the same for both classes and asks for scaling with flag 8; 586 has to ignore it
    // and show the movie in its own size at the given point.
    for (int32_t cpu : {686, 586}) {
        SCOPED_TRACE(cpu);
        host_set_processor_class(cpu);
        std::vector<uint32_t> px;
        int pw = 0, ph = 0, ov = 0, oh = 0, width = 0;
        during_title([&] {
            pw = runt_stage_port->width;
            ph = runt_stage_port->height;
            ov = runt_stage_port->origin.v;
            oh = runt_stage_port->origin.h;
            ScriptError err = -1;
            line(call, &err);
            EXPECT_EQ(err, 0);
            px = window_pixels();
            width = host_window_surface(runt_stage_port->window)->width;
        });
        // Where the movie should be, by the fitting rule.
        int dw = 64, dh = 48, v = 10, h = 30;
        if (cpu >= 686) {
            // The height is fitted first. A port of 512 by 342 gives a width of 64 * 342 / 48 =
            // 456, which leaves (512 - 456) / 2 = 28 at the left.
            dw = 64 * ph / 48;
            dh = ph;
            v = 0;
            h = (pw - dw) / 2;
            // Too wide for the port, so the width decides instead: in a port of 400 by 480 the
            // movie is 400 by 300, with 90 above it.
            if (dw > pw) {
                dh = 48 * pw / 64;
                dw = pw;
                h = 0;
                v = (ph - dh) / 2;
            }
        }
        // A given point is in port coordinates; a fitted place is the
        // client area's already.
        if (cpu < 686) {
            h -= oh;
            v -= ov;
        }
        // The centre of every movie pixel shows that pixel.
        int checked = 0;
        for (int sy = 0; sy < 48; sy++) {
            for (int sx = 0; sx < 64; sx++) {
                // The middle of a movie pixel is compared, as rounding may move its edges by one.
                // At a width of 456, column 0 is looked up at 456 / 128 = 3; unscaled, column sx
                // is looked up at sx itself.
                const int x = h + (2 * sx + 1) * dw / (2 * 64), y = v + (2 * sy + 1) * dh / (2 * 48);
                ASSERT_EQ(px[size_t(y) * size_t(width) + size_t(x)], want[size_t(sy) * 64 + size_t(sx)])
                    << sx << "," << sy << " shown at " << x << "," << y << " in " << dw << "x" << dh;
                checked++;
            }
        }
        EXPECT_EQ(checked, 64 * 48);
        if (cpu >= 686) {
            // Shows that the movie really was enlarged; at its own size the comparison above would
            // prove nothing about scaling.
            EXPECT_GT(dw, 64);
        }
    }
}

TEST_F(Reelhook, TwentyFramesAtTenPerSecondTakeTwoSecondsAndTheLoopSleeps) {
    install();
    const std::vector<uint8_t> file = movie_file(8, 8, 20, 100);
    dir.write("pace.smk", std::string(file.begin(), file.end()));
    const SmackAudioSink sink = counting_sink();
    smack_set_audio_sink(&sink);
    g_counter = FrameCounter{};
    uint64_t took = 0;
    int64_t polls = 0;
    during_title([&] {
        // Input noted before the movie would wake its loop once more.
        host_signal_clear(host_input_signal());
        const uint64_t start = host_clock_ms();
        // The count goes on from earlier calls, so the difference is taken. Flag 2 makes the
        // movie's loop ask for the button, and each question stands for one wake: a loop that spun
        // instead of sleeping would ask far more often.
        const int64_t asked = plug_service_calls(PLUG_SVC_MOUSE_BUTTON);
        ScriptError err = -1;
        line("plugin(\"playsmacker\", \"" + volume_path("pace.smk") + "\", 0, 2)", &err);
        EXPECT_EQ(err, 0);
        took = host_clock_ms() - start;
        polls = plug_service_calls(PLUG_SVC_MOUSE_BUTTON) - asked;
    });
    EXPECT_EQ(g_counter.frames, 20);
    // 20 frames of 100 ms are 2000 ms, with one frame time allowed either way.
    EXPECT_GE(took, 1900u);
    EXPECT_LE(took, 2100u);
    // The button is asked once a wake: at most twice a frame.
    EXPECT_GE(polls, 20);
    EXPECT_LE(polls, 40);
}

TEST_F(Reelhook, WrongCallsAnswer1) {
    install();
    std::vector<std::pair<std::string, ScriptError>> got;
    int16_t selector_3 = -1;
    const std::string movie = "\"" + volume_path("x.smk") + "\"";
    // Each call breaks one rule: a number for the path, no place, then the place, the flags and
    // the level given as text. The file x.smk does not exist, but a missing movie answers 0, so
    // the 1 expected here comes from the check of the arguments.
    const std::string calls[] = {
        "plugin(\"playsmacker\", 5, 0)",
        "plugin(\"playsmacker\", " + movie + ")",
        "plugin(\"playsmacker\", " + movie + ", \"0\")",
        "plugin(\"playsmacker\", " + movie + ", 0, \"4\")",
        "plugin(\"playsmacker\", " + movie + ", 0, 4, \"3\")",
    };
    during_title([&] {
        for (const std::string &c : calls) {
            ScriptError err = -1;
            line(c, &err);
            got.push_back({c, err});
        }
        // Names are looked up as Pascal strings; 0x0B is the 11 characters of "playsmacker".
        const PlugEntry *e = plug_find(reinterpret_cast<const uint8_t *>("\x0B" "playsmacker"));
        ASSERT_NE(e, nullptr);
        PlugParamBlock b;
        // Calls the plug-in's entry directly with message 3 in the block, which it must refuse
        // with the same 1.
        plug_clear_block(&b, 3);
        selector_3 = slsp_call_plugproc(e, &b);
    });
    for (const auto &[call, err] : got) EXPECT_EQ(err, 1) << call;
    EXPECT_EQ(selector_3, 1);
}

TEST_F(Reelhook, ABrokenInstallLeavesTheCommandUnregistered) {
    struct Case {
        const char *what;
        std::string library;
        std::string preload;   // an entry library taken first, by its own name
        bool registered;
    } cases[] = {
        {"whole", built("Reelhook.so"), "", true},
        {"no entry library to be found", built("unplaced/Reelhook.so"), "", false},
        {"an entry missing", built("Reelhook.so"), built("smackw_gap/libsmackw32.so"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        void *preloaded = nullptr;
        if (!c.preload.empty()) {
            // The loader takes a library that is already loaded under the same name instead of
            // searching for another. The plug-in loaded later is thus bound to this one, which
            // lacks an entry, and fails to load.
            preloaded = dlopen(c.preload.c_str(), RTLD_NOW | RTLD_LOCAL);
            ASSERT_NE(preloaded, nullptr) << dlerror();
        }
        install(c.library);
        // Starts as the opposite of what is expected, so a check that does not run cannot pass.
        bool exists = !c.registered;
        during_title([&] { exists = line("pluginexists(\"playsmacker\")") == "True"; });
        EXPECT_EQ(exists, c.registered);
        if (preloaded) dlclose(preloaded);
        // Clears what one run left before the next, as all cases share one fixture. The event
        // thread is stopped before the queue is reset, so it cannot use the queue meanwhile, and
        // is started again afterwards.
        g_steps.clear();
        pevt_stop_event_thread();
        pevt_reset_queue();
        pevt_start_event_thread();
    }
}

// ---- the service wrappers ----

TEST_F(Reelhook, EveryWrapperAgreesWithItsService) {
    install(built("testplug_wrappers.so"), "wrappers.so");
    const std::string folder = volume_path("");
    dir.write("opened.save", "");
    // Answers for two file dialogs, in this order. opened.save has been created above, while
    // chosen.save does not exist yet.
    const std::string dialogs = "dialog ok " + (dir / "chosen.save") + "\ndialog ok " + (dir / "opened.save") + "\n";
    ServicesRecorder rec;
    std::string all, outs;
    during_title([&] {
        // From here the services are noted in rec. They are reset inside the same callback, so
        // what the title does afterwards no longer reaches it.
        services_record(&rec);
        // Four different sides, so that two exchanged on the way would show up in the recorded
        // calls below.
        rec.sprite_rect = Rect{1, 2, 3, 4};
        all = line("pluginfx(\"wrappers\", \"all\", \"" + folder + "\")");
        outs = line("pluginfx(\"wrappers\", \"outs\")");
        services_reset();
    }, dialogs);
    // The script gives a text result with its quotes, so they are part of the expected string.
    EXPECT_EQ(all, "\"ok\"");
    // The outs of the two are stored on failure too (what the service left).
    EXPECT_EQ(outs, "\"107 0 0 " + std::to_string(ERR_FILE) + " 0\"");
    const std::string calls = rec.joined();
    // Looks for single calls anywhere in the record, so neither their order nor further calls
    // matter; the arguments after the open comma are not compared.
    EXPECT_NE(calls.find("high_draw_sprite(3,5,0,0,"), std::string::npos) << calls;
    EXPECT_NE(calls.find("high_sprite_bounds(2,7)"), std::string::npos) << calls;
    EXPECT_NE(calls.find("flat_draw_rect(1,2,3,4)"), std::string::npos) << calls;
    EXPECT_NE(calls.find("rave_draw_background(1,2,3,4)"), std::string::npos) << calls;
    EXPECT_NE(calls.find("rave_create_surfaces()"), std::string::npos) << calls;
}

TEST_F(Reelhook, AWrongAnswerTypeOrTheFatalWrapperEndsTheEngine) {
    install(built("testplug_wrappers.so"), "wrappers.so");
    std::vector<int16_t> messages;
    during_title([&] {
        const PlugEntry *e = plug_find(reinterpret_cast<const uint8_t *>("\x08" "wrappers"));
        ASSERT_NE(e, nullptr);
        for (const char *command : {"wrongtype", "fatal"}) {
            uint8_t text[256];
            text[0] = static_cast<uint8_t>(std::strlen(command));
            std::memcpy(text + 1, command, text[0]);
            // The block is filled by hand as a script call would do it: the run message and the
            // command text in slot 0. The slot holds a pointer, so text has to live until the call
            // is over.
            PlugParamBlock b;
            plug_clear_block(&b, PLUG_MSG_RUN);
            plug_set_pointer(b.slots[0], PLUG_TYPE_STRING, text);
            // The stop unwinds through the plug-in back to here.
            const std::string box = fatal_text_of([&] { slsp_call_plugproc(e, &b); });
            EXPECT_NE(box.find("Error message:"), std::string::npos) << command;
            // Read after each stop, before the next command can replace it.
            messages.push_back(err_last_fatal_message());
        }
    });
    // Both commands must end with the same message number, so a wrong answer type counts as a stop
    // asked for by the plug-in.
    EXPECT_EQ(messages, (std::vector<int16_t>{PLUG_FATAL_ASKED, PLUG_FATAL_ASKED}));
}

}  // namespace
