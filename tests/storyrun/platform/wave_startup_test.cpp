// A sound start-up that fails: one box under "DirectSound Error" with the
// failure text and text 113, nothing kept, and every operation answers as
// without sound while loading sounds still works.
#include "wave_sounds.h"

#include "host/audio.h"
#include "host/box.h"
#include "host/log.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Returns the newest log entry, or an empty string for an empty log. The early return matters
// because n is unsigned, so n - 1 would wrap to a huge index.
std::string last_log_line() {
    size_t n = host_log_count();
    if (n == 0) return "";
    char line[4096];
    host_log_entry(n - 1, line, sizeof line);
    std::string s = line;
    // Wrapped lines: turn the escaped breaks back into blanks.
    for (size_t at; (at = s.find("\\n")) != std::string::npos;) s.replace(at, 2, " ");
    return s;
}

TEST(WaveStartup, EachFailureShowsItsBoxAndLeavesTheEngineSilent) {
    struct Case {
        host_audio_status status;
        const char *text;
    } cases[] = {
        {HOST_AUDIO_NO_DRIVER, "requires DirectSound version 2.0 or later."},
        {HOST_AUDIO_DEVICE_BUSY, "could not start DirectSound; the sound card is probably in use by another application."},
        {HOST_AUDIO_NO_OUTPUT, "could not access the primary DirectSound buffer."},
        {HOST_AUDIO_BAD_FORMAT, "requires a sound card that supports CD-quality sound (16-bit stereo at 44kHz)."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The answer and the failing open are both armed before the start-up, because the box is
        // raised and answered inside wave_init_sound. Once that returns, the box is the newest log
        // entry.
        host_box_script_push(HOST_ANSWER_OK);
        host_audio_fail_next_open(c.status);
        wave_init_sound();
        EXPECT_FALSE(wave_sound_ready());
        EXPECT_FALSE(host_audio_is_open());
        EXPECT_FALSE(wave_has_mixing_thread());
        std::string box = last_log_line();
        // rfind with position 0 matches only at the start of the line, so this checks the entry's
        // kind and title together.
        EXPECT_EQ(box.rfind("box\tDirectSound Error\t", 0), 0u) << box;
        EXPECT_NE(box.find(c.text), std::string::npos) << box;
        EXPECT_NE(box.find("will continue, but without sound."), std::string::npos) << box;
    }
    // One answer was pushed per case, so an empty script means that the four boxes took all of
    // them.
    EXPECT_EQ(host_box_script_left(), 0u);

    // Every operation without sound.
    auto s = make_sound(4, 17, "quiet");
    EXPECT_EQ(s->ref.volume, 255);  // preparing still fills the record
    EXPECT_EQ(s->ref.id, 17);
    wave_play_theme(&s->ref);
    wave_play_effect(&s->ref);
    wave_play_effect_restart(&s->ref);
    wave_play_voice(&s->ref);
    EXPECT_EQ(wave_is_playing(&s->ref), 0);
    EXPECT_EQ(wave_is_file_theme_playing(nullptr), 0);
    // With no output both done queries answer 1, so a loop that waits for a sound to end does not
    // hang.
    EXPECT_EQ(wave_effects_done(), 1);
    EXPECT_EQ(wave_voice_done(), 1);
    EXPECT_EQ(wave_get_master_volume(), 0);
    wave_set_master_volume(3);
    EXPECT_EQ(host_audio_master(), uint32_t(HOST_AUDIO_MASTER_MAX));
    // The getters give fixed neutral answers instead of reading the record: priority 0 although
    // ref.priority is 17, volume 0 although ref.volume is 255.
    EXPECT_EQ(wave_get_priority(&s->ref), 0);
    EXPECT_EQ(wave_get_volume(&s->ref), 0);
    EXPECT_EQ(wave_get_pan(&s->ref), 128);
    EXPECT_EQ(wave_get_loop(&s->ref), 0);
    wave_set_volume(&s->ref, 10);
    wave_set_pan(&s->ref, 10);
    wave_set_priority(&s->ref, 99);
    wave_set_loop(&s->ref, 1);
    EXPECT_EQ(s->ref.volume, 255);  // not stored
    EXPECT_EQ(s->ref.pan, 128);
    EXPECT_EQ(s->ref.priority, 17);
    EXPECT_EQ(s->ref.next, nullptr);
    uint8_t name[256] = {3, 'x', 'y', 'z'};
    // Both outputs start non-zero so that clearing them shows. The pointer is only a marker and
    // must not be dereferenced.
    VirtualFile *file = reinterpret_cast<VirtualFile *>(1);
    ResourceId id = 5;
    wave_get_effect_sound(name, &file, &id);
    EXPECT_EQ(name[0], 0);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(id, 0);
    wave_stop_channels(1, 1, 1, 1);
    wave_stop_sound(&s->ref);
    wave_pause_all();
    wave_resume_all();
    wave_shutdown_sound();

    // Sound starts once the output can be opened.
    wave_init_sound();
    EXPECT_TRUE(wave_sound_ready());
    EXPECT_TRUE(wave_has_mixing_thread());
    // The level is 9 and not 3, so the master volume set while silent was not remembered.
    EXPECT_EQ(wave_get_master_volume(), 9);
    wave_shutdown_sound();
    EXPECT_FALSE(wave_sound_ready());
    EXPECT_FALSE(host_audio_is_open());
}

}  // namespace
