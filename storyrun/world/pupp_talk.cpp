// Speech and answers: poses spoken with their voice and animation, texts
// shown as subtitles for a while, the wait for the player's answer with the
// idle animations, the replay of what was said, the skip keys and the
// player's voices. Every wait sleeps until the next tick or the next input
// through the platform.
#include <cstdio>
#include <cstring>

#include "platform/pevt.h"
#include "platform/prim.h"
#include "platform/puti.h"
#include "platform/pwin_blend.h"
#include "platform/rsrc.h"
#include "platform/services.h"
#include "platform/wave.h"
#include "runt.h"
#include "world/pupp_internal.h"

namespace {

enum : int16_t { CURSOR_BUSY = 9000 };
// Mouse, key, menu, pointer-moved and window-command events.
constexpr int32_t k_input_mask = 0x439F;

// The voices play from here: a channel may read them until they stop.
SoundRef g_voice;
SoundRef g_player_voice;

void busy_cursor() {
    ProgramResource c = puti_load_numbered_resource(fourcc("CURS"), CURSOR_BUSY);
    if (c) puti_set_cursor(static_cast<CursorHandle>(c));
}

PuppetRecord record() {
    PuppetRecord r;
    runt_get_puppet(&r);
    return r;
}

void set_skip(int16_t on) {
    PuppetRecord r = record();
    r.skip = on;
    runt_put_puppet(&r);
}

bool key_is(const uint8_t *key, const char *name) {
    const size_t n = std::strlen(name);
    return key[0] == n && std::memcmp(key + 1, name, n) == 0;
}

void name_of(const char *text, uint8_t out[16]) {
    std::memset(out, 0, 16);
    out[0] = static_cast<uint8_t>(std::strlen(text));
    std::memcpy(out + 1, text, out[0]);
}

// A key-down event: 1 when it skips; Ctrl with a digit sets the master
// volume without skipping.
int16_t check_skip_key(const EventRecord &e) {
    if (e.kind != EVT_KEY_DOWN) return 0;
    const uint8_t *key = reinterpret_cast<const uint8_t *>(e.data[0]);
    if (!key) return 0;
    if (key_is(key, "escape") || key_is(key, "space")) return 1;
    if (!(e.data[1] & EVT_MOD_CONTROL) || key[0] != 1) return 0;
    const uint8_t c = key[1];
    if (c == '.' || c == 'Q' || c == 'q') return 1;
    if (c >= '0' && c <= '9') wave_set_master_volume(static_cast<int16_t>(c - '0'));
    return 0;
}

void stop_voice() {
    wave_stop_channels(0, 0, 0, 1);
}

PuppPoseInfo pose_info(VirtualFile *f, int32_t pose) {
    PuppPoseInfo info;
    PuppHeld phed(f, PUPP_PHED, rsrc_check_phed);
    pupp_parse_pose(phed.p, phed.size, pose, &info);
    return info;
}

bool all_blanks(const uint8_t *t) {
    for (int i = 1; i <= t[0]; i++)
        if (t[i] != ' ') return false;
    return true;
}

bool is_idle_pose(const uint8_t *name) {
    for (char k = '1'; k <= '4'; k++) {
        const char idle[] = {'i', 'd', 'l', 'e', ' ', k, 0};
        uint8_t n[16];
        name_of(idle, n);
        if (name[0] == n[0] && prim_equal_nocase(name + 1, n + 1, n[0])) return true;
    }
    return false;
}

// Speaks pose `pose`: its frames every 2 ticks from the start of its voice
// until the voice ends, a skip key (which sets the skip flag) or, when
// interruptible, a mouse-down left waiting in the queue.
void speak_pose(VirtualFile *f, int32_t pose, bool interruptible) {
    const PuppPoseInfo info = pose_info(f, pose);
    uint8_t voice_name[16];
    name_of("Puppet Voice", voice_name);
    std::memset(&g_voice, 0, sizeof g_voice);
    wave_load_sound(f, info.voice, voice_name, &g_voice);
    {
        PuppHeld anim(f, info.animation, rsrc_check_frmr);
        pupp_prepare_pose(f, anim.p, anim.size, pose);
        const PuppetRecord r = record();
        const bool subtitle = r.subtitles && info.subtitle[0] > 0 && info.subtitle[1] != '*' &&
                              !all_blanks(info.subtitle) && !is_idle_pose(info.name);
        if (subtitle) pupp_draw_subtitle(info.subtitle);
        const int32_t frames = pupp_parse_frame_count(anim.p, anim.size);
        int32_t g = 0, last = -1;
        Ticks start = 0;
        for (;;) {
            if (g != last) {
                pupp_draw_animation_frame(f, anim.p, anim.size, last, g, subtitle);
                if (last < 0) {
                    start = puti_get_ticks();
                    wave_play_voice(&g_voice);
                }
                last = g;
            }
            pevt_idle_pump(nullptr);
            EventRecord e;
            if (pevt_get_event(EVT_KEY_DOWN, &e) && check_skip_key(e)) {
                stop_voice();
                set_skip(1);
                break;
            }
            if (interruptible && pevt_peek_event(EVT_MOUSE_DOWN, &e)) {
                stop_voice();
                break;
            }
            const int64_t due = (int64_t{puti_get_ticks()} - start) / 2;
            g = static_cast<int32_t>(due < frames - 1 ? due : frames - 1);
            if (wave_voice_done()) break;
            if (g == last) pupp_sleep(true);
        }
        if (last != frames - 1) pupp_draw_animation_frame(f, anim.p, anim.size, last, frames - 1, subtitle);
    }
    wave_stop_sound(&g_voice);
    wave_release_sound(&g_voice);
}

// Speaks the answer's player voice when the puppet has player voices and
// one of that name or text; waits until it ends or a skip key stops it.
void play_player_voice(VirtualFile *f, const uint8_t *text) {
    ResourceId sound = 0;
    {
        PuppHeld phed(f, PUPP_PHED, rsrc_check_phed);
        PuppHeaderInfo h;
        pupp_parse_header(phed.p, phed.size, &h);
        if (!h.player_voices) return;
        PuppHeld plyr(f, PUPP_PLYR, rsrc_check_plyr);
        const int32_t i = pupp_parse_find_voice(plyr.p, plyr.size, text);
        if (i < 0) return;
        PuppVoiceInfo v;
        pupp_parse_voice(plyr.p, plyr.size, i, &v);
        sound = v.sound;
    }
    uint8_t name[16];
    name_of("Player Voice", name);
    std::memset(&g_player_voice, 0, sizeof g_player_voice);
    wave_load_sound(f, sound, name, &g_player_voice);
    wave_play_voice(&g_player_voice);
    while (!wave_voice_done()) {
        pevt_idle_pump(nullptr);
        EventRecord e;
        if (pevt_get_event(EVT_KEY_DOWN, &e) && check_skip_key(e)) {
            stop_voice();
            break;
        }
        pupp_sleep(true);
    }
    wave_stop_sound(&g_player_voice);
    wave_release_sound(&g_player_voice);
}

// The queued poses spoken again after a click on the puppet.
void replay(VirtualFile *f) {
    PuppState &s = pupp_state();
    set_skip(0);
    busy_cursor();
    pupp_draw_bevel(&s.previous);
    if (s.previous.chosen >= 0 && s.previous.chosen < s.previous.count) {
        pupp_frame_answer(s.previous.chosen);
        play_player_voice(f, s.previous.answers[s.previous.chosen].text);
    }
    for (int16_t i = 0; i < s.queued && !record().skip; i++) speak_pose(f, s.queue[i], false);
    puti_set_arrow_cursor();
    pupp_draw_bevel(&s.bevel);
    set_skip(0);
}

enum : int16_t { INPUT_NONE, INPUT_DONE };

// One input event of the wait: an answer chosen or a skip key ends it.
int16_t check_input(VirtualFile *f, int32_t *result) {
    pevt_idle_pump(nullptr);
    EventRecord e;
    if (!pevt_get_event(EVT_MOUSE_DOWN | EVT_MOUSE_UP | EVT_KEY_DOWN, &e)) return INPUT_NONE;
    PuppState &s = pupp_state();
    const int16_t w = pupp_width(), h = pupp_height();
    if (e.kind == EVT_MOUSE_DOWN) {
        const Rect puppet{0, 0, static_cast<int16_t>(h - PUPP_BAND), w};
        if (s.queued > 0 && prim_point_in_rect(&puppet, e.where)) {
            replay(f);
            return INPUT_NONE;
        }
        for (int16_t i = 0; i < s.bevel.count; i++) {
            const int16_t top = static_cast<int16_t>(h - PUPP_BAND + PUPP_LINE * i);
            const Rect line{top, 0, static_cast<int16_t>(top + PUPP_LINE), w};
            if (!prim_point_in_rect(&line, e.where)) continue;
            DrawPort *port = rave_services.window_port();
            if (port && !pwin_track_box(port, &line)) return INPUT_NONE;
            s.bevel.chosen = i;
            *result = s.bevel.answers[i].value;
            busy_cursor();
            pupp_frame_answer(i);
            play_player_voice(f, s.bevel.answers[i].text);
            return INPUT_DONE;
        }
        return INPUT_NONE;
    }
    if (check_skip_key(e)) {
        *result = -1;
        return INPUT_DONE;
    }
    return INPUT_NONE;
}

}  // namespace

PuppProbe pupp_probe;

bool pupp_sleep(bool hold) {
    // Events left queued would end the platform's wait at once: then the
    // wait sleeps a tick.
    if (pevt_queue_count() > 0) {
        if (!hold && pevt_input_spent()) return false;
        puti_wait_ticks(1);
        pevt_run_on_event_thread([](void *) -> int32_t { return 0; }, nullptr);
        return true;
    }
    return pevt_wait_for_tick_or_event(hold) != PEVT_INPUT_DONE;
}

void pupp_wait_until(Ticks t) {
    while (static_cast<int32_t>(puti_get_ticks() - t) < 0) pupp_sleep(true);
}

ScriptError pupp_speak(const PString *text) {
    VirtualFile *f = pupp_open_file();
    if (!f) return SERR_PUPPET_OPEN;
    int32_t pose = -1;
    {
        PuppHeld phed(f, PUPP_PHED, rsrc_check_phed);
        pose = pupp_parse_find_pose(phed.p, phed.size, text);
    }
    if (pose < 0) {
        pupp_draw_subtitle(text);
        const PuppetRecord r = record();
        const int32_t ticks = text[0] * int32_t{r.pace};
        pupp_wait_until(puti_get_ticks() + (ticks > 60 ? ticks : 60));
        return 0;
    }
    PuppState &s = pupp_state();
    if (s.queued < 3) s.queue[s.queued++] = static_cast<int16_t>(pose);
    if (!record().skip) speak_pose(f, pose, false);
    return 0;
}

int32_t pupp_wait_for_answer(int32_t timeout) {
    VirtualFile *f = pupp_open_file();
    PuppState &s = pupp_state();
    set_skip(0);
    s.bevel.chosen = -1;
    puti_set_arrow_cursor();
    if (puti_cursor_hide_count() > 0) puti_show_cursor();
    pevt_idle_pump(nullptr);
    pevt_flush_events(k_input_mask);
    pupp_draw_bevel(&s.bevel);
    // The idle animations that exist, each with its next interval.
    int32_t idle[4] = {-1, -1, -1, -1};
    int32_t low[4] = {}, high[4] = {}, interval[4] = {};
    {
        PuppHeld phed(f, PUPP_PHED, rsrc_check_phed);
        PuppHeaderInfo h;
        pupp_parse_header(phed.p, phed.size, &h);
        if (!record().idle_off)
            for (int k = 0; k < 4; k++) {
                uint8_t name[16];
                const char text[] = {'i', 'd', 'l', 'e', ' ', static_cast<char>('1' + k), 0};
                name_of(text, name);
                idle[k] = pupp_parse_find_pose(phed.p, phed.size, name);
                low[k] = h.idle_min[k];
                high[k] = h.idle_max[k];
            }
    }
    auto next_interval = [&](int k) {
        return low[k] + puti_random_range(static_cast<int32_t>(int64_t{high[k]} - low[k] > 0 ? high[k] - low[k] : 0));
    };
    for (int k = 0; k < 4; k++) interval[k] = next_interval(k);
    // The counter grows by one for each change of the clock's tick, however
    // many ticks a slow pass took.
    int64_t counter = puti_get_ticks();
    const int64_t deadline = counter + timeout;
    int64_t started[4] = {counter, counter, counter, counter};
    Ticks seen = puti_get_ticks();
    int32_t result = 0;
    for (int32_t pass = 0;; pass++) {
        bool done = false;
        for (int k = 0; k < 4 && !done; k++) {
            if (idle[k] < 0 || counter - started[k] < interval[k]) continue;
            started[k] = counter;
            interval[k] = next_interval(k);
            speak_pose(f, idle[k], true);
            if (record().skip) {
                result = -1;
                done = true;
            }
        }
        if (done) break;
        if (pupp_probe.waiting) pupp_probe.waiting(pass);
        if (check_input(f, &result) == INPUT_DONE) break;
        if (timeout >= 0 && counter > deadline) {
            result = -2;
            break;
        }
        if (!pupp_sleep(timeout >= 0)) {
            // Headless with the input spent, nothing could end this wait:
            // it ends as the Escape key would, and a test hears of it.
            pevt_report_input_ended("puppetevent: the input ended while the puppet waited for an answer");
            result = -1;
            break;
        }
        if (puti_get_ticks() != seen) {
            seen = puti_get_ticks();
            counter++;
        }
    }
    s.previous = s.bevel;
    s.queued = 0;
    return result;
}
