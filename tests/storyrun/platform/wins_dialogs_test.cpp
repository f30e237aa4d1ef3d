// The priorities dialog (Alt+F12): scripted answers and what they change,
// cancel, the slider positions of stored values, the labels that follow the
// sliders and the disabled sliders; the program's folder; centring.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <cstring>
#include <filesystem>
#include <string>

#include "host/dialog.h"
#include "host/host.h"
#include "host/input.h"
#include "host/log.h"
#include "host/thread.h"
#include "host/widgets.h"
#include "platform/pevt.h"
#include "platform/puti.h"
#include "platform/pwin.h"
#include "platform/volume.h"
#include "platform/wins.h"
#include "platform/wins_prior.h"
#include "pstring.h"

namespace {

// The dialog reads and writes the global wins_priorities, so each test starts from fixed values
// and the previous ones are put back afterwards. Clearing the script at both ends keeps an unused
// answer from reaching another test.
class PriorityDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        host_log_clear();
        host_dialog_script_clear();
        saved = wins_priorities;
        wins_priorities = PriorityValues{32, 64, 0, 0, 0, 0};
        wins_install_seams();
    }
    void TearDown() override {
        wins_priorities = saved;
        host_dialog_script_clear();
    }
    // Sends the key press through the engine's event dispatch. The scripted dialog has been
    // answered and applied by the time this returns, so tests check the results straight away.
    static void alt_f12() {
        host_event e{};
        e.type = HOST_EVENT_KEY_DOWN;
        e.key = HOST_KEY_F12;
        e.mods = HOST_MOD_ALT;
        pevt_dispatch_host_event(&e);
    }
    static std::string last_log() {
        char line[1024] = "";
        if (host_log_count()) host_log_entry(host_log_count() - 1, line, sizeof line);
        return line;
    }
    PriorityValues saved{};
};

TEST_F(PriorityDialogTest, AltF12ShowsTheDialogAndItsScriptedAnswerMovesSliders) {
    // Slider ids are 100 plus the slider's index, and a boost is its position minus 15. So 102=20
    // gives main 20 - 15 = 5, 103=0 gives event -15, and 100=2 picks the third foreground class,
    // 128.
    host_dialog_script_push(true, "102=20 100=2 103=0");
    alt_f12();
    EXPECT_EQ(wins_priorities.boost_main, 5);
    EXPECT_EQ(wins_priorities.app_fore, 128);
    EXPECT_EQ(wins_priorities.boost_event, -15);
    EXPECT_EQ(wins_priorities.app_back, 64) << "untouched sliders keep their values";
    EXPECT_EQ(wins_priorities.boost_file, 0);
    EXPECT_EQ(last_log(), "dialog\tform\tAdjust Multi-tasking Performance\t\tok:102=20 100=2 103=0\tscripted");
}

// OK gives every running thread its boost, not only the dialog's own: the
// main thread and the file reader here stand in threads that registered
// themselves; lowering is always permitted, so the boosts lower them.
TEST_F(PriorityDialogTest, OkGivesEveryRegisteredThreadItsBoost) {
    // The mutex guards both flags and reader_id. The reader publishes its id before setting
    // registered, and then stays alive until done is set, because its priority can only be read
    // while the thread exists.
    std::mutex m;
    std::condition_variable cv;
    bool registered = false, done = false;
    int reader_id = 0;
    std::thread reader([&] {
        wins_apply_thread_boost(WINS_THREAD_FILE);
        std::unique_lock<std::mutex> lk(m);
        reader_id = host_thread_self_id();
        registered = true;
        cv.notify_all();
        cv.wait(lk, [&] { return done; });
    });
    {
        std::unique_lock<std::mutex> lk(m);
        cv.wait(lk, [&] { return registered; });
    }
    std::thread main_stand_in([] { wins_apply_thread_boost(WINS_THREAD_MAIN); });
    main_stand_in.join();   // a thread that has gone is passed over
    // The test's own thread takes the event role, so one OK has to reach both the calling thread
    // and another one.
    wins_apply_thread_boost(WINS_THREAD_EVENT);
    const int self = host_thread_self_id();
    // Main -15 (the lowest step), event -5 (one step down); the I/O boost
    // was stored before (its slider is disabled without the file layer's
    // reader) and is given again.
    wins_priorities.boost_file = -15;
    host_dialog_script_push(true, "102=0 103=10");
    alt_f12();
    errno = 0;
    // Nice values run opposite to boosts: -15 becomes nice 10 and -5 becomes nice 5. On Linux,
    // PRIO_PROCESS with a thread id addresses that single thread, which is why thread ids are
    // compared here and not the process id.
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(reader_id)), 10);
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(self)), 5);
    {
        // The reader must be released and joined before the test returns, since destroying a
        // joinable std::thread ends the program. The checks above are EXPECTs, which do not return
        // early and skip this.
        std::lock_guard<std::mutex> lk(m);
        done = true;
    }
    cv.notify_all();
    reader.join();
    // Back to normal (root may; an ordinary user cannot raise it again).
    wins_priorities = PriorityValues{32, 64, 0, 0, 0, 0};
    // This thread goes on to run later tests, so its lowered priority is undone here as far as the
    // system permits. TearDown restores only the stored values, not the threads.
    wins_reapply_boosts();
}

TEST(PriorityClasses, EachClassHasItsLevel) {
    // Levels are relative to the normal class 32 at level 0. Values that are no class, here 0 and
    // 999, read as normal too.
    const struct {
        int32_t priority_class;
        int level;
    } cases[] = {{64, -2}, {32, 0}, {128, 1}, {256, 2}, {0, 0}, {999, 0}};
    for (const auto &c : cases) EXPECT_EQ(wins_level_of_class(c.priority_class), c.level) << c.priority_class;
}

TEST_F(PriorityDialogTest, CancelAndNoAnswerChangeNothing) {
    host_dialog_script_push(false, "");
    alt_f12();
    alt_f12();   // no answer left: cancelled, and a test failure to take
    char failures[256];
    // Exactly one failure shows that the missing answer was reported and the explicit cancel was
    // not. Both leave the values from SetUp unchanged.
    EXPECT_EQ(host_take_test_failures(failures, sizeof failures), 1u);
    EXPECT_EQ(wins_priorities.app_fore, 32);
    EXPECT_EQ(wins_priorities.boost_main, 0);
}

TEST_F(PriorityDialogTest, AMalformedScriptedAnswerIsRefusedWhole) {
    // The first pair is valid and would give boost_main 5 by itself, so a 0 afterwards shows that
    // nothing is applied until the whole text has been accepted.
    host_dialog_script_push(true, "102=20 nonsense");
    alt_f12();
    char failures[256];
    EXPECT_EQ(host_take_test_failures(failures, sizeof failures), 1u);
    EXPECT_EQ(wins_priorities.boost_main, 0) << "nothing of it was applied";
}

TEST(PriorityAnswer, PairsMoveEnabledSlidersWithinTheirRanges) {
    // The flags and positions share one index order: entry i belongs to slider id 100 + i. The
    // class sliders come first, then the four boosts, whose range is 0 to 30 with 15 as the
    // neutral middle. Out-of-range numbers are clamped, so 102=99 becomes 30 and 100=-4 becomes 0.
    const bool all[6] = {true, true, true, true, true, true};
    const bool no_threads[6] = {true, true, true, true, false, false};
    struct Case {
        const char *text;
        const bool *enabled;
        bool ok;
        int want[6];
    };
    const Case cases[] = {
        {"", all, true, {1, 0, 15, 15, 15, 15}},
        {"  101=3\t105=30 ", all, true, {1, 3, 15, 15, 15, 30}},
        {"102=99 100=-4", all, true, {0, 0, 30, 15, 15, 15}},
        {"104=0 105=0 102=1", no_threads, true, {1, 0, 1, 15, 15, 15}},   // disabled sliders do not move
        {"99=1", all, false, {}},
        {"102=5x", all, false, {}},
        {"102", all, false, {}},
        {"=3", all, false, {}},
    };
    for (const Case &c : cases) {
        int pos[6] = {1, 0, 15, 15, 15, 15};
        EXPECT_EQ(wins_priority_answer(c.text, c.enabled, pos), c.ok) << c.text;
        // After a refusal only the return value is checked, so callers should not rely on the
        // positions then.
        if (!c.ok) continue;
        for (int i = 0; i < 6; ++i) EXPECT_EQ(pos[i], c.want[i]) << c.text << " slider " << i;
    }
}

TEST(PriorityPositions, StoredValuesOutsideTheDialogsReadAsTheDefaults) {
    // The fields are ordered foreground, background, main, wave, file, event, which differs from
    // the slider order. 48 is no class and 40 is beyond the boost range, so they read as positions
    // 0 and 15; event -3 becomes -3 + 15 = 12.
    PriorityValues v{256, 48, -15, 15, 40, -3};
    int pos[6];
    wins_priority_positions(v, pos);
    const int want[6] = {3, 0, 0, 12, 30, 15};   // sliders: classes, main, event, sound, I/O
    for (int i = 0; i < 6; ++i) EXPECT_EQ(pos[i], want[i]) << i;
    PriorityValues back{};
    // The way back does not restore unusable values: 48 returns as class 64 and 40 as boost 0,
    // while values the sliders can show survive unchanged.
    wins_priority_set_positions(pos, &back);
    EXPECT_EQ(back.app_fore, 256);
    EXPECT_EQ(back.app_back, 64);
    EXPECT_EQ(back.boost_main, -15);
    EXPECT_EQ(back.boost_wave, 15);
    EXPECT_EQ(back.boost_file, 0);
    EXPECT_EQ(back.boost_event, -3);
}

TEST(PriorityForm, LabelsFollowTheirSlidersAndOkEnds) {
    const int pos[6] = {1, 0, 15, 15, 15, 15};
    const bool enabled[6] = {true, true, true, true, false, true};
    // Each label's id is its slider's id plus 100, so 202 follows slider 102. The set belongs to
    // the caller and is destroyed at the end.
    host_widgets *set = wins_priority_widgets(pos, enabled);
    ASSERT_NE(set, nullptr);
    EXPECT_STREQ(host_widgets_text(set, 200), "When in foreground: Normal");
    EXPECT_STREQ(host_widgets_text(set, 202), "Main thread: 0");
    ASSERT_TRUE(host_widgets_set_focus(set, 102));
    EXPECT_FALSE(host_widgets_set_focus(set, 104)) << "no sound mixing thread: its slider is disabled";
    bool ok = false;
    for (int i = 0; i < 5; ++i) {
        host_event e{};
        e.type = HOST_EVENT_KEY_DOWN;
        e.key = HOST_KEY_RIGHT;
        host_widgets_handle_event(set, &e, nullptr);
        // Changes are drained after every key, as the form's event handler is what rewrites the
        // label. It returns false while the dialog should stay open. Five steps right take the
        // slider from 15 to 20, which reads as boost 5.
        for (int changed; (changed = host_widgets_take_change(set)) != 0;)
            EXPECT_FALSE(wins_priority_form_event(nullptr, set, 0, changed, &ok));
    }
    EXPECT_EQ(host_widgets_value(set, 102), 20);
    EXPECT_STREQ(host_widgets_text(set, 202), "Main thread: 5");
    host_widgets_set_value(set, 100, 3);
    EXPECT_FALSE(wins_priority_form_event(nullptr, set, 0, 100, &ok));
    EXPECT_STREQ(host_widgets_text(set, 200), "When in foreground: Realtime");
    EXPECT_TRUE(wins_priority_form_event(nullptr, set, 1, 0, &ok));
    EXPECT_TRUE(ok);
    // ok is still true from the OK press, so this shows that Cancel actively writes false. Both
    // buttons end the form.
    EXPECT_TRUE(wins_priority_form_event(nullptr, set, 2, 0, &ok));
    EXPECT_FALSE(ok);
    host_widgets_destroy(set);
}

TEST(ProgramFolder, NativeAndVolumePathsOfTheProgramsFolder) {
    const std::string exe_folder = std::filesystem::canonical("/proc/self/exe").parent_path().string();
    char native[WINS_NATIVE_PATH_MAX];
    wins_program_folder(sizeof native, native);
    EXPECT_EQ(native, exe_folder);
    // Eight bytes hold seven characters of the path and the terminator.
    char small[8];
    wins_program_folder(sizeof small, small);
    EXPECT_EQ(std::string(small), exe_folder.substr(0, 7)) << "cut to the buffer, still terminated";

    PStringBuffer volume;
    puti_get_program_folder(volume);
    // The volume path is a length-prefixed string: byte 0 is the length and the text starts at
    // byte 1.
    const std::string v(reinterpret_cast<const char *>(volume + 1), volume[0]);
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(v.back(), ':') << "a trailing separator";
    // Back to the native folder through the volume table.
    PStr no_trailing(v.substr(0, v.size() - 1));
    char again[WINS_NATIVE_PATH_MAX];
    wins_volume_to_native(no_trailing, again);
    EXPECT_EQ(std::filesystem::path(again).lexically_normal().string(), exe_folder);
}

TEST(CenterDialog, TheDialogsTopLeftIsCentredOverTheReference) {
    struct Case {
        // The reference is left, top, right, bottom. In the second case the width is 301 - 100 =
        // 201, so (201 - 100) / 2 = 50 and left is 100 + 50 = 150. A dialog larger than the
        // reference gets a negative corner, not one clamped to 0.
        int32_t ref[4];
        int32_t w, h;
        int32_t left, top;
    };
    const Case cases[] = {
        {{0, 0, 640, 480}, 200, 100, 220, 190},
        {{100, 50, 301, 251}, 100, 100, 150, 100},   // integer halves
        {{0, 0, 100, 100}, 300, 200, -100, -50},     // larger than the reference
    };
    for (const Case &c : cases) {
        int32_t left = 0, top = 0;
        wins_center_rect(c.ref, c.w, c.h, &left, &top);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(top, c.top);
    }
}

} // namespace
