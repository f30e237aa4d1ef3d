// The slide-movie player: the file, section and frame loops, actions, cues,
// music, triggers, keys, cursor and the waits between frames.
#include "view/move.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/err.h"
#include "platform/glut.h"
#include "platform/hotf.h"
#include "platform/mem.h"
#include "platform/pdra_display.h"
#include "platform/pdra_draw.h"
#include "platform/prim.h"
#include "platform/puti_dialogs.h"
#include "platform/pwin.h"
#include "platform/pwin_blend.h"
#include "platform/rsrc.h"
#include "platform/services.h"
#include "platform/virt.h"
#include "runt.h"
#include "view/move_internal.h"

// Plays a movie file as a chain of sections, each a list of frames with pictures, sounds, hotspots
// and timed triggers. move_play opens files and steps through section headers; play_section loads
// a section's records and repeats show_frame, which decodes, draws and then waits in frame_input
// for the frame's action. The waits also run the triggers, which write a new P.current and report
// a jump, so a jump simply leads to another pass. All state is in move_player, reached as P, and
// sounds go through the move_sound table. A section's header must stay locked while its frames are
// looked up.
MovePlayer move_player;
MoveProbe move_probe;

namespace {

void set_next(SoundRef *sound, SoundRef *next) { wave_set_next(sound, next); }

// The entries are positional, so their order must match the fields of MoveSound. The player calls
// through the copy in move_sound, which can be replaced and later reset from this table.
const MoveSound k_wave_sound = {
    wave_stop_channels, wave_load_sound,  wave_prepare_sound, wave_release_sound,  wave_set_loop,
    set_next,           wave_set_pan,     wave_set_priority,  wave_is_playing,     wave_play_theme,
    wave_play_voice,    wave_play_effect_restart, wave_voice_done, wave_effects_done, wave_get_voice_sound,
    wave_set_master_volume,
};

MovePlayer &P = move_player;

constexpr FourCharCode k_move = 0x4D4F5645;   // 'MOVE'
constexpr int32_t k_cue_priority = 134217728;  // 2^27, plus the cue's index
constexpr int32_t k_section_flush = 0x439F;    // mouse, keys, menus, mouse-moved, window commands

// Actions of frames and hotspots.
enum : int16_t {
    ACT_END_SECTION = 1, ACT_GO_TO = 2, ACT_SWITCH = 3, ACT_CALL = 4, ACT_RETURN = 5, ACT_NEXT = 6, ACT_PREVIOUS = 7,
};

// What a frame's pass leads to.
enum Outcome { NEXT_PASS, END_SECTION, STOP };

bool empty_rect(const Rect &r) { return r.bottom <= r.top || r.right <= r.left; }

// The length bytes are compared first, so the text compare runs over equal lengths. Case is
// ignored.
bool same_name(const uint8_t *a, const uint8_t *b) { return a[0] == b[0] && prim_equal_nocase(a + 1, b + 1, a[0]); }

// ---- resources through the sequential read-ahead ----

MemHandle get(ResourceId id, ResourceCheckProc check) {
    MemHandle h = nullptr;
    if (ResultCode r = hotf_try_sequential(id, &h, check)) move_fatal(r, MOVE_FATAL_CACHE, __LINE__);
    return h;
}

void touch(ResourceId id, ResourceCheckProc check) {
    if (ResultCode r = hotf_try_touch(id, check)) move_fatal(r, MOVE_FATAL_CACHE, __LINE__);
}

// With keep the resource is just released; without it, it is also dropped. Either failure ends in
// move_fatal.
void release(ResourceId id, bool keep) {
    ResultCode r = keep ? virt_release_resource(P.file, id) : virt_release_and_drop(P.file, id);
    if (r) move_fatal(r, MOVE_FATAL_CACHE, __LINE__);
}

// The address holds for as long as the handle stays locked, so each lock is paired with a later
// unlock_release.
MoveBytes lock(MemHandle h) { return MoveBytes{static_cast<const uint8_t *>(mem_lock_handle(h)), mem_handle_size(h)}; }

void unlock_release(MemHandle *h, ResourceId id, bool keep) {
    // A null handle is skipped, which lets release_section_records run after play_section has
    // stopped at a wrong version with just the header loaded.
    if (!*h) return;
    mem_unlock_handle(*h);
    *h = nullptr;
    release(id, keep);
}

bool keep_cached() { return (P.header.flags & MHED_KEEP_CACHED) != 0; }

void show_note(const char *text, const uint8_t *name = nullptr, const char *tail = nullptr) {
    PStringBuffer note;
    puti_pstring_from_cstring(text, note);
    if (name) {
        // The parts are joined behind the length byte note[0]. "Can't jump to frame: '" has 22
        // characters, so a name of 5 goes to note + 23 and the length becomes 27; the tail "'."
        // then makes it 29.
        std::memcpy(note + 1 + note[0], name + 1, name[0]);
        note[0] = static_cast<uint8_t>(note[0] + name[0]);
    }
    if (tail) {
        const size_t n = std::strlen(tail);
        std::memcpy(note + 1 + note[0], tail, n);
        note[0] = static_cast<uint8_t>(note[0] + n);
    }
    if (move_probe.note) move_probe.note(note);
    puti_show_note(note);
}

// ---- music ----

void release_music() {
    // A count of -1 means that no music has been started in this file, and 0 that there is none;
    // then there are no sounds to release, just the two arrays.
    if (P.theme_count <= 0 || !P.themes) {
        mem_dispose_pointer(P.themes);
        mem_dispose_pointer(P.order);
        P.themes = P.order = nullptr;
        P.order_count = 0;
        return;
    }
    // Playing stops before the releases, since the channels may still be using the loaded sounds.
    move_sound.stop_channels(0, 0, 1, 0);
    // A ring slot changed by a timed change holds a load of its own; the
    // others are copies of a theme.
    for (int32_t j = 0; j < P.order_count; j++)
        if (P.order[j].state == 1) move_sound.release(&P.order[j]);
    for (int32_t i = 0; i < P.theme_count; i++) move_sound.release(&P.themes[i]);
    mem_dispose_pointer(P.themes);
    mem_dispose_pointer(P.order);
    P.themes = P.order = nullptr;
    P.order_count = 0;
    P.theme_count = 0;
}

SoundRef *new_sounds(int32_t n) {
    if (n <= 0) return nullptr;
    auto *s = static_cast<SoundRef *>(mem_new_pointer(static_cast<int32_t>(sizeof(SoundRef)) * n));
    if (!s) move_fatal(ERR_MEMORY, MOVE_FATAL_MEMORY, __LINE__);
    // Zeroed entries start with state 0, which marks a sound that release_music must not release
    // through the play order.
    std::memset(static_cast<void *>(s), 0, sizeof(SoundRef) * static_cast<size_t>(n));
    return s;
}

void start_music(MoveBytes d) {
    // A later section without themes of its own leaves the running music alone. A section with
    // themes replaces it, and the first section of a file starts afresh because its header id is
    // 0.
    if (P.theme_count >= 0 && P.header_id != 0 && P.music.theme_count == 0) return;  // the music plays on
    release_music();
    P.theme_count = P.music.theme_count;
    P.ring = false;
    // Timed ring mode needs a ring of 48 themes and 48 play-order slots;
    // with fewer the record plays as ordinary music.
    if ((P.music.flags & 1) && P.music.theme_count >= MTHM_RING && P.music.order_count >= MTHM_RING) {
        P.ring = true;
        P.theme_count = MTHM_RING;
        P.ring_position = 0;
        // The entries after the first 48 are not themes of the play order but replacements for
        // later frames. With 60 entries, 12 changes are left and the first is entry 48.
        P.changes_left = P.music.theme_count - MTHM_RING;
        P.next_change = MTHM_RING;
        P.ring_data = d;
        P.ring_header = P.header_id;
    }
    P.themes = new_sounds(P.theme_count);
    for (int32_t i = 0; i < P.theme_count; i++) {
        MovieThemeEntry e;
        move_read_theme(d, i, &e);
        touch(P.header_id + e.sound, wave_check_sound);
        move_sound.load(P.file, P.header_id + e.sound, e.name, &P.themes[i]);
    }
    // A play order without themes plays nothing.
    P.order_count = P.theme_count > 0 ? P.music.order_count : 0;
    P.order = new_sounds(P.order_count);
    for (int32_t j = 0; j < P.order_count; j++) {
        // The play order counts themes from 1. With 3 themes, a value of 0 is taken as theme 1 and
        // a value of 7 as theme 3.
        const int32_t theme = std::clamp<int32_t>(P.music.order[j], 1, P.theme_count);
        P.order[j] = P.themes[theme - 1];
        // The slot is a copy that shares its theme's load, so it must not count as having a load
        // of its own.
        P.order[j].state = 0;
    }
    for (int32_t j = 0; j < P.order_count; j++) {
        SoundRef *next = nullptr;
        if (j + 1 < P.order_count) {
            next = &P.order[j + 1];
        } else if (!P.ring) {
            // The loop-back position is kept among the themes and inside
            // the play order.
            int32_t back = std::clamp<int32_t>(P.music.loop_back, 0, P.theme_count - 1);
            back = std::min(back, P.order_count - 1);
            next = &P.order[back];
        }
        // In ring mode the last slot has no successor at first; ring_changes links slots as it
        // fills them.
        P.order[j].next = next;
    }
    // State 1 asks show_frame to start the music with the next frame. When the old music plays on,
    // the early return leaves the state at 0 and nothing is restarted.
    if (P.order_count > 0) P.music_state = 1;
}

// The timed changes of ring mode due at the current frame.
void ring_changes() {
    // The changes name frames of the section whose record holds them.
    if (!P.ring || P.changes_left <= 0 || P.ring_header != P.header_id) return;
    const MoveBytes d = P.ring_data;
    while (P.changes_left > 0) {
        MovieThemeEntry e;
        move_read_theme(d, P.next_change, &e);
        // The entries must be in rising frame order. At frame 10, entries for frames 8, 10 and 12
        // are dropped, applied and left for later, in that order.
        if (e.frame > P.current) break;
        P.changes_left--;
        P.next_change++;
        if (e.frame < P.current) continue;
        SoundRef *slot = &P.order[P.ring_position];
        while (move_sound.is_playing(slot)) puti_wait_ticks(1);
        // The slot has gone silent by now, so a load from an earlier change can be released before
        // the new one takes its place.
        if (slot->state == 1) move_sound.release(slot);
        touch(P.header_id + e.sound, wave_check_sound);
        move_sound.load(P.file, P.header_id + e.sound, e.name, slot);
        slot->state = 1;
        move_sound.set_loop(slot, 1);
        // The slot before position 0 is the last one, 47.
        SoundRef *previous = &P.order[P.ring_position == 0 ? MTHM_RING - 1 : P.ring_position - 1];
        while (move_sound.is_playing(previous)) {
            // While the previous slot still sounds, the slot half a ring away is started: position
            // 30 gives slot 6. The deadline moves up to now, so a cumulative frame counts its time
            // from here and not from before this wait.
            move_sound.play_theme(&P.order[(P.ring_position + 24) % MTHM_RING]);
            P.deadline = move_ticks();
            if (!move_sound.is_playing(previous)) break;
            puti_wait_ticks(1);
        }
        // The link is set once the previous slot no longer plays, and it leads from there to the
        // new load.
        move_sound.set_next(previous, slot);
        P.ring_position = (P.ring_position + 1) % MTHM_RING;
    }
}

// ---- cues ----

void load_cue(int32_t i) {
    MoveCueSlot &c = P.cues[i];
    touch(P.header_id + c.cue.sound, wave_check_sound);
    move_sound.load(P.file, P.header_id + c.cue.sound, c.cue.name, &c.sound);
    if (c.cue.flags & MCUE_LOOP) move_sound.set_loop(&c.sound, 1);
    move_sound.set_pan(&c.sound, c.cue.pan);
    // Each cue of a section gets a different priority, because its index is added to the common
    // base.
    move_sound.set_priority(&c.sound, k_cue_priority + i);
}

void start_cues(MoveBytes d) {
    P.cue_count = move_cue_count(d);
    P.cues = nullptr;
    if (P.cue_count > 0) {
        P.cues = static_cast<MoveCueSlot *>(mem_new_pointer(static_cast<int32_t>(sizeof(MoveCueSlot)) * P.cue_count));
        if (!P.cues) move_fatal(ERR_MEMORY, MOVE_FATAL_MEMORY, __LINE__);
        std::memset(static_cast<void *>(P.cues), 0, sizeof(MoveCueSlot) * static_cast<size_t>(P.cue_count));
    }
    for (int32_t i = 0; i < P.cue_count; i++) {
        MoveCueSlot &c = P.cues[i];
        move_read_cue(d, i, &c.cue);
        // An on-demand cue is just prepared here and marked unloaded, so play_cue loads it at its
        // first use. The others are loaded now and start without that delay.
        if (c.cue.flags & MCUE_ON_DEMAND) {
            move_sound.prepare(P.header_id + c.cue.sound, c.cue.name, &c.sound);
            c.sound.state = MOVE_CUE_UNLOADED;
        } else {
            load_cue(i);
            c.sound.state = MOVE_CUE_LOADED;
        }
    }
}

void release_cues() {
    for (int32_t i = 0; i < P.cue_count; i++)
        if (P.cues[i].sound.state != MOVE_CUE_UNLOADED) move_sound.release(&P.cues[i].sound);
    mem_dispose_pointer(P.cues);
    P.cues = nullptr;
    P.cue_count = 0;
}

void play_cue(const uint8_t *name) {
    // Reaping first turns a cue that has finished into an unloaded one, so the load below brings
    // it back before it plays again.
    move_reap_sounds();
    if (!name[0]) return;
    int32_t i = 0;
    while (i < P.cue_count && !same_name(P.cues[i].cue.name, name)) i++;
    // A name that no cue of the section bears plays nothing and leaves an earlier cue's pending
    // jump as it was.
    if (i == P.cue_count) return;
    MoveCueSlot &c = P.cues[i];
    if (c.sound.state == MOVE_CUE_UNLOADED) load_cue(i);
    c.sound.state = MOVE_CUE_STARTED;
    // This replaces any jump still pending from an earlier cue, with -1 if the new cue names no
    // known frame. The cue's name is kept so that move_check_triggers can tell when its voice has
    // ended.
    P.voice_jump = move_find_frame(c.cue.jump);
    if (P.voice_jump >= 0) puti_copy_pstring(c.cue.name, P.voice_cue);
    // A cue never starts before the time of the trigger that led here.
    while (move_ticks() < P.trigger_gate) puti_wait_ticks(1);
    if (c.cue.flags & MCUE_EFFECT)
        move_sound.play_effect(&c.sound);
    else
        move_sound.play_voice(&c.sound);
}

// ---- triggers ----

// A trigger's lead in ticks: lead x 60 / (rate x 1024), in 64 bits and
// saturated to 32.
int32_t lead_ticks(int32_t lead) {
    // A rate of 0 stands for 300, which also keeps the divisor from being zero. At that rate a
    // lead of 51200 gives 51200 x 60 / 307200 = 10 ticks.
    const int64_t rate = P.header.lead_rate ? P.header.lead_rate : 300;
    const int64_t t = int64_t{lead} * 60 / (rate * 1024);
    return static_cast<int32_t>(std::clamp<int64_t>(t, INT32_MIN, INT32_MAX));
}

void start_triggers(MoveBytes d) {
    P.trigger_count = move_trigger_count(d);
    P.triggers = nullptr;
    if (P.trigger_count > 0) {
        P.triggers = static_cast<MoveTriggerSlot *>(
            mem_new_pointer(static_cast<int32_t>(sizeof(MoveTriggerSlot)) * P.trigger_count));
        if (!P.triggers) move_fatal(ERR_MEMORY, MOVE_FATAL_MEMORY, __LINE__);
    }
    for (int32_t i = 0; i < P.trigger_count; i++) {
        MoveTriggerSlot &s = P.triggers[i];
        move_read_trigger(d, i, &s.t);
        s.target = move_find_frame(s.t.target);
        // Bit 0 of the flags marks a trigger as spent. One whose target is not in this section
        // starts out spent and cannot fire.
        if (s.target < 0) {
            s.t.flags |= 1;
            continue;
        }
        s.t.flags &= ~1;
        MovieFrameEntry e;
        move_read_entry(P.header_data, s.target, &e);
        // The jump comes early by the target frame's lead, to leave time for getting it ready. A
        // time of 600 and a lead of 10 ticks fire at 590, and play_cue then holds the target's cue
        // until 600.
        const int64_t firing = int64_t{s.t.time} - lead_ticks(e.lead);
        s.t.firing = static_cast<int32_t>(std::clamp<int64_t>(firing, INT32_MIN, INT32_MAX));
    }
}

// Tells wait_click whether something other than input can still end the wait: an unspent trigger,
// or a jump pending on a voice.
bool triggers_armed() {
    for (int32_t i = 0; i < P.trigger_count; i++)
        if (!(P.triggers[i].t.flags & 1)) return true;
    return P.voice_jump >= 0;
}

// ---- frames ----

void get_frame_record() {
    MovieFrameEntry e;
    move_read_entry(P.header_data, P.current, &e);
    P.frame_loaded = false;
    // A built-in frame has no record to load. frame_loaded stays false, so leave_frame has nothing
    // to release.
    if (e.flags & MENTRY_BUILTIN) {
        P.frame = move_builtin_frame;
        P.frame_data = MoveBytes{nullptr, 0};
        return;
    }
    P.frame_id = P.header_id + e.record;
    P.frame_h = get(P.frame_id, rsrc_check_mfrm);
    // The record stays locked while the frame is shown, because the hotspots are read from it on
    // every cursor check and click.
    P.frame_data = lock(P.frame_h);
    move_read_frame(P.frame_data, &P.frame);
    P.frame_loaded = true;
}

void leave_frame() {
    if (P.frame_loaded) unlock_release(&P.frame_h, P.frame_id, keep_cached());
    P.frame_loaded = false;
    // From here to the next record the cursor code may still run, and frame_data no longer points
    // to locked memory. A frame without hotspots keeps it from reading there.
    P.frame = move_builtin_frame;
    P.frame.hotspot_count = 0;
}

void decode_picture(const MovieFrameEntry &e) {
    // Another pass over the same frame finds the picture already in the bitmap. The index is noted
    // even when the change is empty and nothing was decoded.
    if (P.current == P.decoded) return;
    if (!empty_rect(e.change)) {
        const ResourceId id = P.header_id + e.picture;
        MemHandle h = get(id, sphr_services.step_check_resource);
        sphr_services.step_decode(h, P.palette, &P.bitmap);
        release(id, keep_cached());
        if (P.node != -1) glut_mark_dirty(P.node);
    }
    P.decoded = P.current;
}

void read_ahead() {
    if (!(P.frame.flags & MFRM_READ_AHEAD)) return;
    // The range includes ahead_last but is cut to the section: 3 to 9 in a section of 6 frames
    // touches 3, 4 and 5.
    for (int32_t i = std::max<int32_t>(P.frame.ahead_first, 0); i <= P.frame.ahead_last && i < P.header.count; i++) {
        MovieFrameEntry e;
        move_read_entry(P.header_data, i, &e);
        if (e.flags & MENTRY_BUILTIN) continue;
        touch(P.header_id + e.record, rsrc_check_mfrm);
        if (!empty_rect(e.change)) touch(P.header_id + e.picture, sphr_services.step_check_resource);
    }
}

int16_t draw_change(const MovieFrameEntry &e) {
    const Ticks now = move_ticks();
    if (P.late == 0) {
        // P.deadline already includes this frame's time, so late means more than 6 ticks past its
        // end. With a deadline of 100, tick 106 still draws and 107 does not. The picture is in
        // the bitmap by then, so noting the area is enough to draw it later.
        if (now > P.deadline + 6) {
            P.late = 1;
            P.late_count = 1;
            P.late_rect = e.change;
            return MOVE_DONE;
        }
        return move_run_transition(e.change);
    }
    // An empty Rect on either side is kept out of the union, so it cannot stretch the area.
    if (empty_rect(P.late_rect))
        P.late_rect = e.change;
    else if (!empty_rect(e.change))
        prim_union_rects(&P.late_rect, &e.change, &P.late_rect);
    // Lateness ends below 4 ticks, a tighter limit than the 6 that start it, so the state does not
    // flip back and forth. All areas missed since then are drawn at once.
    if (now < P.deadline + 4) {
        P.late = 0;
        return move_run_transition(P.late_rect);
    }
    // The count starts at 1 with the first skipped frame, so the ninth late frame in a row is
    // drawn anyway and the picture does not stand still. The area is then emptied and collecting
    // starts again.
    if (++P.late_count > 8) {
        P.late_count = 1;
        const int16_t r = move_run_transition(P.late_rect);
        P.late_rect = Rect{0, 0, 0, 0};
        return r;
    }
    return MOVE_DONE;
}

// ---- actions ----

// The waits after an action: the deadline (actions 2, 6, 7), then the voice
// and the effects as the frame asks. 0, or 2 / 3.
int16_t wait_after_action(bool deadline) {
    // A result other than 0 from the deadline wait skips both loops below, so a stop or a trigger
    // cuts all the waiting short.
    int16_t r = deadline ? move_wait_until(P.deadline) : int16_t{MOVE_DONE};
    while (!r && (P.frame.flags & MFRM_WAIT_VOICE) && !move_sound.voice_done()) {
        r = move_idle_step();
        // A click does not end these waits. move_idle_step has just peeked at it, so it stays
        // queued for the next frame's input.
        if (r == MOVE_CLICK) r = MOVE_DONE;
        if (!r && !P.took_event) move_sleep(true);
    }
    while (!r && (P.frame.flags & MFRM_WAIT_EFFECTS) && !move_sound.effects_done()) {
        r = move_idle_step();
        if (r == MOVE_CLICK) r = MOVE_DONE;
        if (!r && !P.took_event) move_sleep(true);
    }
    return r;
}

// The other result that gets here is a jump. The trigger has already set P.current, so the next
// pass shows its target.
Outcome after_wait(int16_t r) { return r == MOVE_STOPPED ? STOP : NEXT_PASS; }

Outcome run_action(int16_t action, const uint8_t *file, const uint8_t *target) {
    switch (action) {
    case ACT_END_SECTION: {
        int16_t r = wait_after_action(false);
        // A trigger during the wait cancels the end of the section.
        return r ? after_wait(r) : END_SECTION;
    }
    case ACT_GO_TO:
    case ACT_NEXT:
    case ACT_PREVIOUS: {
        int32_t to = -1;
        if (action == ACT_GO_TO) {
            to = move_find_frame(target);
            if (to < 0) return show_note("Can't jump to frame: '", target, "'."), STOP;
        } else if (action == ACT_NEXT) {
            if (P.current + 1 >= P.header.count) return show_note("Can't go to next frame."), STOP;
            to = P.current + 1;
        } else {
            if (P.current == 0) return show_note("Can't go to previous frame."), STOP;
            to = P.current - 1;
        }
        const int32_t from = P.current;
        // P.current changes before the wait so that a trigger firing during it can overwrite the
        // target. Only a stop puts the old frame back.
        P.current = to;
        int16_t r = wait_after_action(true);
        if (r == MOVE_DONE) return NEXT_PASS;
        if (r == MOVE_STOPPED) P.current = from;
        return after_wait(r);
    }
    case ACT_SWITCH:
    case ACT_CALL:
    case ACT_RETURN: {
        int32_t back = -1;
        if (action == ACT_CALL) {
            // The target of a call is the frame to return to, looked up in the current section
            // before the wait. The called file itself starts at frame 0.
            back = move_find_frame(target);
            if (back < 0) return show_note("Can't jump to frame: '", target, "'."), STOP;
            // Five is the number of return points that move_play allocates.
            if (P.depth == 5) return show_note("Can't push any more frames."), STOP;
        } else if (action == ACT_RETURN && P.depth == 0) {
            return show_note("Can't pop any more frames."), STOP;
        }
        // A trigger during the waits cancels the switch.
        int16_t r = wait_after_action(false);
        if (r) return after_wait(r);
        if (action == ACT_CALL) {
            // A call in file A with target frame 7 stores 7 and A. The matching return makes A the
            // file name again and 7 the start frame.
            P.stack[P.depth].frame = back;
            puti_copy_pstring(P.file_name, P.stack[P.depth].file);
            P.depth++;
        }
        if (action == ACT_RETURN) {
            P.depth--;
            puti_copy_pstring(P.stack[P.depth].file, P.file_name);
            P.start_frame = P.stack[P.depth].frame;
        } else {
            puti_copy_pstring(file, P.file_name);
            P.start_frame = 0;
        }
        // The end of the section with this state makes play_section return 0, and move_play then
        // opens P.file_name.
        P.switch_state = MOVE_SWITCH;
        return END_SECTION;
    }
    default:
        move_fatal(ERR_LOGIC, MOVE_FATAL_ACTION, __LINE__);
    }
}

// The right and bottom edges lie outside, so hotspots that touch do not share a point.
bool point_in(const Rect &r, Point p) { return p.v >= r.top && p.v < r.bottom && p.h >= r.left && p.h < r.right; }

int16_t wait_click(Point *out);

// The input of a shown frame: its hotspots or its action.
Outcome frame_input() {
    for (;;) {
        int16_t r = move_idle_step();
        if (r == MOVE_JUMP) return NEXT_PASS;
        if (r == MOVE_STOPPED) return STOP;
        const bool pending = r == MOVE_CLICK;
        int32_t hotspots = P.frame.hotspot_count;
        // Such a frame runs its action without waiting, unless a click is already queued. Then the
        // hotspots get that one click; if it hits none, the outer loop looks again.
        if ((P.frame.flags & MFRM_ACT_AT_ONCE) && !pending) hotspots = 0;
        if (hotspots == 0) return run_action(P.frame.action, P.frame.file, P.frame.target);
        for (;;) {
            Point p{0, 0};
            const int16_t c = wait_click(&p);
            if (c == MOVE_JUMP) return NEXT_PASS;
            if (c == MOVE_STOPPED) return STOP;
            for (int32_t i = 0; i < hotspots; i++) {
                MovieHotspot hs;
                move_read_hotspot(P.frame_data, i, &hs);
                // The first hotspot in record order that holds the point wins where areas overlap.
                if (!point_in(hs.area, p)) continue;
                if (hs.flags & 1) {
                    Rect box = hs.area;
                    // Clicks and areas are in movie coordinates, while the box tracking needs
                    // window coordinates. If the tracking fails, the search goes on with the later
                    // hotspots.
                    prim_offset_rect(&box, P.header.h, P.header.v);
                    if (!pwin_track_box(P.window, &box)) continue;
                }
                // The cue starts before the action, so the action's waits for voices and effects
                // cover it too.
                play_cue(hs.cue);
                if (move_hooks.move_hotspot_hook) move_hooks.move_hotspot_hook(i);
                return run_action(hs.action, hs.file, hs.target);
            }
            if (P.frame.flags & MFRM_ACT_AT_ONCE) break;
        }
    }
}

// One pass of the frame loop.
Outcome show_frame() {
    move_reap_sounds();
    ring_changes();
    MovieFrameEntry e;
    move_read_entry(P.header_data, P.current, &e);
    get_frame_record();
    decode_picture(e);
    if (move_probe.frame) move_probe.frame(P.header_id, P.current, P.frame.transition);
    play_cue(P.frame.cue);
    const Ticks now = move_ticks();
    // The first frame and frames that are not cumulative count from now; a cumulative one counts
    // from the last deadline. With a deadline of 100, a time of 10 and now at 104, they end at 114
    // and 110.
    if (P.deadline < 0 || !(P.frame.flags & MFRM_CUMULATIVE)) P.deadline = now;
    const int64_t deadline = int64_t{P.deadline} + std::max(P.frame.time, P.header.min_time);
    P.deadline = static_cast<Ticks>(std::min<int64_t>(deadline, INT32_MAX));
    if (P.music_state == 1) {
        move_sound.play_theme(&P.order[0]);
        P.music_state = 2;
    }
    const int16_t drawn = draw_change(e);
    // A transition can itself be cut short by a stop or a trigger; then the read-ahead, the hooks
    // and the input of this frame are skipped.
    if (drawn == MOVE_STOPPED) return STOP;
    if (drawn == MOVE_JUMP) return NEXT_PASS;
    // Reading ahead comes after the drawing, so its loading does not hold up the picture.
    read_ahead();
    if (move_hooks.move_frame_hook) move_hooks.move_frame_hook(P.current);
    if (move_hooks.move_action_frame_hook) {
        // The indexes come from frame names in the header. A name that was not found is -1 and
        // matches no frame.
        if (P.current == P.action_frame[0]) move_hooks.move_action_frame_hook(1);
        if (P.current == P.action_frame[1]) move_hooks.move_action_frame_hook(2);
    }
    return frame_input();
}

void flush_input() {
    move_idle_step();
    pevt_flush_events(k_section_flush);
}

void set_section_cursor() {
    if (P.header.flags & MHED_HIDE_CURSOR)
        puti_hide_cursor();
    else if (P.header.flags & MHED_STANDARD_CURSOR)
        puti_set_cursor(P.std_cursor);
    else
        puti_set_arrow_cursor();
}

void release_section_records() {
    // The ids are built from P.header and P.header_id, so both must still be those of the section
    // being released.
    const MovieHeader &h = P.header;
    unlock_release(&P.triggers_h, P.header_id + h.triggers, true);
    unlock_release(&P.cues_h, P.header_id + h.sounds, true);
    unlock_release(&P.music_h, P.header_id + h.themes, true);
    unlock_release(&P.header_h, P.header_id, true);
}

// Everything of the open file goes: music, records, read-ahead, the file.
void close_file() {
    // The sounds go before the file they were loaded from. The count of -1 then tells start_music
    // that no music is carried over.
    release_music();
    P.theme_count = -1;
    release_section_records();
    hotf_end_sequence();
    if (ResultCode r = virt_dispose_file(P.file)) move_fatal(r, MOVE_FATAL_CACHE, __LINE__);
    P.file = nullptr;
}

// Plays one section: 1 to go on with the next header of the file, 0 when
// the file ends (switch or stop), -1 when the header is of another version.
int play_section() {
    P.header_h = get(P.header_id, rsrc_check_mhed_any_version);
    P.header_data = lock(P.header_h);
    move_read_header(P.header_data, &P.header);
    // Returns with just the header held; move_play releases it through close_file.
    if (P.header.version != RSRC_VERSION) return -1;
    // A return point taken in a later section of its file names a frame of
    // that section; the file starts at its first.
    if (P.current < 0 || P.current >= P.header.count) move_fatal(ERR_LOGIC, MOVE_FATAL_START_FRAME, __LINE__);
    // No frame is decoded yet, so the first pass decodes its picture into this section's new
    // bitmap.
    P.decoded = -1;
    P.music_state = 0;
    pwin_begin_frame(0);
    P.music_h = get(P.header_id + P.header.themes, rsrc_check_mthm);
    P.cues_h = get(P.header_id + P.header.sounds, rsrc_check_msnd);
    P.triggers_h = get(P.header_id + P.header.triggers, rsrc_check_mtrg);
    P.music_data = lock(P.music_h);
    move_read_themes(P.music_data, &P.music);
    start_music(P.music_data);
    start_cues(lock(P.cues_h));
    pwin_end_frame();
    const Rect &f = P.header.frame;
    const int32_t width = std::max(f.right - f.left, 1), height = std::max(f.bottom - f.top, 1);
    int32_t bytes = 0;
    int16_t stride = 0;
    pdra_bitmap_size(&f, &bytes, &stride);
    int16_t fits = 0;
    if (ResultCode r = virt_reserve_memory(std::max(bytes, 4), &fits)) move_fatal(r, MOVE_FATAL_MEMORY, __LINE__);
    if (!fits || !pdra_new_bitmap(&P.bitmap, width, static_cast<int16_t>(height)))
        move_fatal(ERR_MEMORY, MOVE_FATAL_MEMORY, __LINE__);
    // Frames decode their changes onto what is already in the bitmap, so it has to start with
    // defined content.
    std::memset(P.bitmap.pixels, 0, static_cast<size_t>(P.bitmap.stride) * static_cast<size_t>(P.bitmap.height));
    std::memset(P.palette, 0, sizeof P.palette);
    P.action_frame[0] = move_find_frame(P.header.action[0]);
    P.action_frame[1] = move_find_frame(P.header.action[1]);
    start_triggers(lock(P.triggers_h));
    P.voice_jump = -1;
    P.trigger_gate = 0;
    // flush_input checks the cursor before any record is loaded, and this frame gives it no
    // hotspots to read.
    P.frame = move_builtin_frame;
    P.frame.hotspot_count = 0;
    P.frame_loaded = false;
    // The triggers count from the section's start, also in the wait round
    // of the flush: a stale start would fire them all before the first
    // frame.
    P.section_start = move_ticks();
    flush_input();
    set_section_cursor();
    // Set again, so that the time spent on the flush and the cursor does not count against the
    // triggers.
    P.section_start = move_ticks();
    P.late = 0;

    for (;;) {
        const Outcome o = show_frame();
        // Runs after each pass, whatever its outcome, so the next get_frame_record finds no record
        // still locked.
        leave_frame();
        if (o == STOP) {
            P.switch_state = MOVE_STOP;
            break;
        }
        if (o == END_SECTION) break;
    }

    pdra_free_bitmap(&P.bitmap);
    // The cues must be silent before release_cues frees them. The third flag, set when
    // release_music stops the music, is 0 here, so music can run on into the next section.
    move_sound.stop_channels(1, 1, 0, 1);
    // If any input stops the movie, that input was just peeked at and is left in the queue here.
    if (!(P.header.flags & MHED_ANY_INPUT_STOPS)) flush_input();
    if (P.header.flags & MHED_HIDE_CURSOR) puti_show_cursor();
    release_cues();
    mem_dispose_pointer(P.triggers);
    P.triggers = nullptr;
    P.trigger_count = 0;
    // Goes on if no action has asked for a switch or stop and the header names a successor; 0
    // means there is none.
    return P.switch_state == MOVE_GO_ON && P.header.next != 0 ? 1 : 0;
}

void finish() {
    mem_dispose_pointer(P.stack);
    P.stack = nullptr;
    pevt_release_mouse();
}

}  // namespace

MoveSound move_sound = k_wave_sound;

void move_sound_reset(void) { move_sound = k_wave_sound; }

void move_fatal(int16_t code, int16_t message, int32_t line) { err_fatal(code, message, "move", line); }

Ticks move_ticks(void) { return puti_get_ticks(); }

// Returns the first match in the current section, or -1 for an empty or unknown name.
int32_t move_find_frame(const PString *name) {
    if (!name[0]) return -1;
    for (int32_t i = 0; i < P.header.count; i++) {
        MovieFrameEntry e;
        move_read_entry(P.header_data, i, &e);
        if (same_name(e.name, name)) return i;
    }
    return -1;
}

int16_t move_play(const PString *name, DrawPort *window, const void *hot_cursor, const void *std_cursor,
                  int32_t node) {
    // Clears whatever an earlier movie left behind, so pointers, counts and the stack depth start
    // from their defaults.
    P = MovePlayer{};
    P.window = window;
    P.hot_cursor = static_cast<CursorHandle>(hot_cursor);
    P.std_cursor = static_cast<CursorHandle>(std_cursor);
    P.node = node;
    // A negative deadline makes show_frame count the first frame's time from now, even if the
    // frame is cumulative.
    P.deadline = -1;
    P.theme_count = -1;
    P.stack = static_cast<MoveReturnPoint *>(mem_new_pointer(static_cast<int32_t>(sizeof(MoveReturnPoint)) * 5));
    if (!P.stack) move_fatal(ERR_MEMORY, MOVE_FATAL_MEMORY, __LINE__);
    pevt_capture_mouse(window);
    puti_copy_pstring(name, P.file_name);
    for (;;) {
        PStringBuffer path;
        // The search works on a copy, so P.file_name keeps the plain name that a call stores as
        // its return point.
        puti_copy_pstring(P.file_name, path);
        // A file that is not found is reported to the caller, after the mouse and the stack are
        // given back; a failure to open it is fatal.
        if (int16_t r = runt_find_file(path, k_move)) {
            finish();
            return r;
        }
        if (ResultCode r = virt_open_new_file(path, &P.file)) move_fatal(r, MOVE_FATAL_OPEN, __LINE__);
        P.switch_state = MOVE_GO_ON;
        P.header_id = 0;
        P.current = P.start_frame;
        hotf_begin_sequence(P.file, 0);
        for (;;) {
            const int s = play_section();
            if (s < 0) {
                close_file();
                finish();
                return ERR_BAD_VERSION;
            }
            if (s == 0) break;
            const ResourceId next = P.header.next;
            // The release still needs the old header id, so P.header_id moves on after it.
            release_section_records();
            P.current = 0;
            P.header_id = next;
        }
        close_file();
        // Just a switch comes round again, with P.file_name and P.start_frame set by run_action.
        if (P.switch_state != MOVE_SWITCH) break;
    }
    finish();
    return 0;
}

// ---- drawing ----

void move_blit_rect(Rect source, Rect destination) {
    const Rect &f = P.header.frame;
    // Both Rects are clipped to the movie's frame, and nothing is drawn if either has no part in
    // it.
    if (!prim_intersect_rects(&source, &f, &source)) return;
    if (!prim_intersect_rects(&destination, &f, &destination)) return;
    prim_offset_rect(&destination, P.header.h, P.header.v);
    if (move_probe.blit) move_probe.blit(&source, &destination);
    // The bitmap holds the frame Rect from its top-left corner.
    Rect src = source;
    // With a frame whose left edge is 20, a source from 50 starts at column 30 of the bitmap.
    prim_offset_rect(&src, static_cast<int16_t>(-f.left), static_cast<int16_t>(-f.top));
    if (P.node != -1)
        pdra_draw_picture(&P.bitmap, P.palette, P.node, P.window, &src, &destination);
    else
        pdra_draw_picture_plain(&P.bitmap, P.palette, P.window, &src, &destination);
}

void move_frame_bracket(int16_t open, int16_t keep) {
    if (move_probe.bracket) move_probe.bracket(open, keep);
    if (open)
        pwin_begin_frame(keep);
    else
        pwin_end_frame();
}

// ---- waits ----

void move_track_cursor(void) {
    pevt_idle_pump(nullptr);
    if (P.header.flags & MHED_HIDE_CURSOR) return;
    // A port without a window (an offscreen one) has no pointer over it.
    Point p{-32768, -32768};
    if (P.window->window) pwin_get_mouse(P.window, &p);
    // The pointer moves from window to movie coordinates, the ones hotspot areas use.
    p.h = static_cast<int16_t>(p.h - P.header.h);
    p.v = static_cast<int16_t>(p.v - P.header.v);
    for (int32_t i = 0; i < P.frame.hotspot_count; i++) {
        MovieHotspot hs;
        move_read_hotspot(P.frame_data, i, &hs);
        // Flag 2 marks a hotspot that shows the hot cursor; the first one under the pointer
        // settles it.
        if ((hs.flags & 2) && point_in(hs.area, p)) {
            if (P.hot_cursor) puti_set_cursor(P.hot_cursor);
            return;
        }
    }
    // The standard cursor is for frames without hotspots. Away from a marked hotspot, a frame that
    // has some shows the arrow.
    if ((P.header.flags & MHED_STANDARD_CURSOR) && P.frame.hotspot_count == 0 && P.std_cursor)
        puti_set_cursor(P.std_cursor);
    else
        puti_set_arrow_cursor();
}

void move_reap_sounds(void) {
    for (int32_t i = 0; i < P.cue_count; i++) {
        MoveCueSlot &c = P.cues[i];
        // A cue that is loaded but not yet started is silent too, so the state is tested to keep
        // it in memory.
        if (c.sound.state == MOVE_CUE_STARTED && !move_sound.is_playing(&c.sound)) {
            move_sound.release(&c.sound);
            c.sound.state = MOVE_CUE_UNLOADED;
        }
    }
}

int16_t move_check_triggers(void) {
    const Ticks now = move_ticks();
    for (int32_t i = 0; i < P.trigger_count; i++) {
        MoveTriggerSlot &s = P.triggers[i];
        if (s.t.flags & 1) continue;
        // Firing times count from the section's start: with a start of 1000, a trigger of 590 is
        // due from tick 1590. One trigger fires per call, the first due in record order.
        if (int64_t{s.t.firing} + P.section_start > now) continue;
        // Marked as spent before the jump, so it fires once in a section.
        s.t.flags |= 1;
        if (s.target < 0) return 0;
        P.current = s.target;
        // The gate is the trigger's full time without the lead. With a time of 600 and a start of
        // 1000, play_cue waits until 1600.
        const int64_t gate = int64_t{s.t.time} + P.section_start;
        P.trigger_gate = static_cast<Ticks>(std::clamp<int64_t>(gate, INT32_MIN, INT32_MAX));
        return 1;
    }
    if (P.voice_jump >= 0) {
        PStringBuffer playing;
        VirtualFile *file = nullptr;
        ResourceId id = 0;
        // The name starts empty, so it differs from the cue's if no voice is reported. Another
        // voice having taken over counts as the end as well.
        playing[0] = 0;
        move_sound.get_voice_sound(playing, &file, &id);
        if (!same_name(playing, P.voice_cue)) {
            P.current = P.voice_jump;
            P.voice_jump = -1;
            return 1;
        }
    }
    return 0;
}

int16_t move_handle_key(const EventRecord *e) {
    if (e->kind != EVT_KEY_DOWN) return 0;
    // The event carries the key's name as a length byte and text, not a character code.
    const uint8_t *key = reinterpret_cast<const uint8_t *>(e->data[0]);
    if (!key) return 0;
    const bool control = (e->data[1] & EVT_MOD_CONTROL) != 0;
    auto is = [key](const char *n) {
        const size_t len = std::strlen(n);
        return key[0] == len && std::memcmp(key + 1, n, len) == 0;
    };
    if (control && key[0] == 1 && key[1] >= '0' && key[1] <= '9') {
        move_sound.set_master_volume(static_cast<int16_t>(key[1] - '0'));
        return 0;
    }
    const bool stop_key = is("escape") || is("space") || (control && (is(".") || is("Q") || is("q")));
    // The stop keys work just in sections whose header allows it; elsewhere they are taken and
    // ignored.
    return stop_key && (P.header.flags & MHED_STOPPABLE) ? 1 : 0;
}

int16_t move_idle_step(void) {
    P.took_event = false;
    move_track_cursor();
    move_reap_sounds();
    // Triggers come before input, so one that is due wins over a key or click waiting in the
    // queue.
    if (move_check_triggers()) return MOVE_JUMP;
    EventRecord e;
    if ((P.header.flags & MHED_ANY_INPUT_STOPS) && pevt_peek_event(EVT_MOUSE_DOWN | EVT_KEY_DOWN, &e))
        return MOVE_STOPPED;
    if (pevt_get_event(EVT_KEY_DOWN | EVT_UPDATE, &e)) {
        // Tells the calling loop to come straight back instead of sleeping, since more events may
        // be queued.
        P.took_event = true;
        if (e.kind == EVT_KEY_DOWN && move_handle_key(&e)) return MOVE_STOPPED;
        // The bitmap holds the whole picture so far, so an update redraws from it without
        // decoding.
        if (e.kind == EVT_UPDATE && e.port == P.window) move_blit_rect(P.header.frame, P.header.frame);
    }
    // The click is left in the queue, and wait_click takes it when the frame has hotspots to test.
    return pevt_peek_event(EVT_MOUSE_DOWN, &e) ? MOVE_CLICK : MOVE_DONE;
}

// Returns 1 when the input has run out and nothing more will come. With hold set, the caller has
// something else to wait for, such as a deadline, a sound or a trigger.
int16_t move_sleep(bool hold) {
    // Events that the wait leaves queued would end the wait for an event at
    // once: then it sleeps a tick.
    if (pevt_queue_count() > 0) {
        // Headless, events the wait does not take never end it either.
        if (!hold && pevt_input_spent()) return 1;
        pevt_wait_tick_past_queue();
        return 0;
    }
    return pevt_wait_for_tick_or_event(hold) == PEVT_INPUT_DONE ? 1 : 0;
}

int16_t move_wait_until(Ticks t) {
    while (move_ticks() < t) {
        const int16_t r = move_idle_step();
        // Clicks do not end the wait; they stay queued until the frame's input is read.
        if (r == MOVE_JUMP || r == MOVE_STOPPED) return r;
        if (!P.took_event) move_sleep(true);
    }
    return MOVE_DONE;
}

namespace {

int16_t wait_click(Point *out) {
    for (;;) {
        move_track_cursor();
        if (move_check_triggers()) return MOVE_JUMP;
        EventRecord e;
        // Button and key releases are taken as well, so they do not pile up in the queue and cut
        // the sleep below short.
        if (pevt_get_event(EVT_MOUSE_DOWN | EVT_MOUSE_UP | EVT_KEY_DOWN | EVT_KEY_UP | EVT_UPDATE, &e)) {
            if (e.kind == EVT_KEY_DOWN && move_handle_key(&e)) return MOVE_STOPPED;
            // A press in another port is taken and dropped.
            if (e.kind == EVT_MOUSE_DOWN && e.port == P.window) {
                out->v = static_cast<int16_t>(e.where.v - P.header.v);
                out->h = static_cast<int16_t>(e.where.h - P.header.h);
                return MOVE_CLICK;
            }
            if (e.kind == EVT_UPDATE && e.port == P.window) move_blit_rect(P.header.frame, P.header.frame);
            // The queue is emptied event by event before the loop goes on to sleep.
            continue;
        }
        move_track_cursor();
        if (move_check_triggers()) return MOVE_JUMP;
        if (move_sleep(triggers_armed())) {
            // Headless, the input script is spent and nothing else can end
            // the wait: the movie stops instead of waiting for ever.
            std::fprintf(stderr, "move: the input ended while the movie waited for a click\n");
            if (move_probe.input_ended) move_probe.input_ended();
            return MOVE_STOPPED;
        }
    }
}

}  // namespace
