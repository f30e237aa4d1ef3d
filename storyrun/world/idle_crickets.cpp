// Crickets: ambient sounds placed on the ground of a set. Each frame update
// reckons a cricket's distance and bearing from the stage camera, gives its
// sound a volume and pan, and plays it now and then (or once); of the
// sounds that loop by themselves only the two loudest play at a time.
#include <cstring>

#include "platform/prim.h"
#include "platform/puti.h"
#include "platform/services.h"
#include "platform/wave.h"
#include "runt_areas.h"
#include "dispatch.h"
#include "exec.h"
#include "idle_math.h"
#include "world/idle.h"
#include "world/soun.h"

// Holds the table of ambient sounds and everything that works on it: the script call that fills a
// slot, the two frame steps, the queries by name, and the save images. idle_crickets_step must run
// before idle_loudest_crickets_step in a pass, because it leaves there the count of looping sounds
// in range and each one's loudness and sound pointer, which the second step uses to choose what
// plays. A slot is free when active is 0, and its other fields may then hold old values. Sounds
// are kept by name and looked up through idle_sound_ops.
CricketSlot idle_crickets[IDLE_CRICKET_SLOTS];

namespace {

int16_t audible_looping;  // looping crickets in range this pass

bool same_name(const uint8_t *a, const uint8_t *b) {
    return a[0] == b[0] && prim_equal_nocase(a + 1, b + 1, a[0]);
}

bool is_all(const PString *name) {
    // The first byte is the length, as in the names it is compared with; the octal escape ends at
    // the "a".
    static const uint8_t all[] = "\3all";
    return same_name(name, all);
}

// The open set's name; empty when none is open.
void current_set_name(uint8_t *out) {
    SetRecord set;
    runt_get_set(&set);
    out[0] = 0;
    // At most 15 characters are copied, to fit the 16-byte field with its length byte. The copied
    // length byte may still be larger, so the next line cuts it: a 20-character name ends up with
    // length 15.
    if (set.open) std::memcpy(out, set.name, (set.name[0] > 15 ? 15 : set.name[0]) + 1u);
    if (out[0] > 15) out[0] = 15;
}

int32_t next_interval(const CricketSlot &c) { return c.minimum + (c.random > 0 ? puti_random_range(c.random) : 0); }

void reckon(CricketSlot &c, int32_t camera_x, int32_t camera_y) {
    c.camera_x = camera_x;
    c.camera_y = camera_y;
    // The differences are taken in 64 bits because two 32-bit coordinates can lie further apart
    // than 32 bits hold.
    const int64_t dx = int64_t{c.x} - camera_x, dy = int64_t{c.y} - camera_y;
    c.distance = idle_vector_length(dx, dy, 0);
    c.bearing = idle_heading_of(dx, dy);
}

CricketSlot *find_active(const PString *name) {
    for (CricketSlot &c : idle_crickets)
        if (c.active && same_name(c.sound_name, name)) return &c;
    return nullptr;
}

// One active cricket's step; an error ends it (the caller frees the slot).
ScriptError step(CricketSlot &c, const uint8_t *set_name, const StageCamera *cam) {
    // A paused cricket, or one made in another set, keeps its countdown where it is. Its loudness
    // stays at the -1 the caller has just set, so it is not a candidate for the two loudest.
    if (c.pause || !same_name(c.set_name, set_name)) return 0;
    // The cricket itself does not move, so distance and bearing change only with the camera's
    // position. A camera that merely turns needs no new reckoning, as the pan below takes the
    // heading afresh.
    if (cam->camera.x != c.camera_x || cam->camera.y != c.camera_y) reckon(c, cam->camera.x, cam->camera.y);
    const bool in_range = c.distance < c.range;
    int16_t volume = 0, pan = 0;
    if (in_range) {
        // Falls evenly from 255 at the sound to 1 just inside the range: with range 100, distance
        // 50 gives 255 - 127 = 128 and distance 99 gives 255 - 252 = 3. The division relies on
        // range being at least 1.
        volume = static_cast<int16_t>(255 - static_cast<int32_t>(c.distance * 255.0 / c.range));
        pan = idle_cricket_pan(c.bearing, cam->camera.heading);
    }
    auto sound = [&c, volume, pan]() -> SoundRef * {
        SoundRef *s = idle_sound_ops.find(c.sound_name);
        if (s) {
            idle_sound_ops.set_volume(s, volume);
            idle_sound_ops.set_pan(s, pan);
        }
        return s;
    };
    if (c.random == -1) {
        // Counts down out of range too. A minimum of 3 comes due on the third pass, and 0 or 1
        // both on the first.
        if (--c.countdown > 0) return 0;
        c.active = 0;  // plays once, heard or not
        if (!in_range) return 0;
        SoundRef *s = sound();
        if (!s) return SERR_NO_OBJECT;
        idle_sound_ops.play_restart(s);
        return 0;
    }
    if (!in_range) {
        // The playing flag makes the stop happen once, on the pass that leaves the range, and
        // makes a return to the range begin afresh.
        if (c.playing) {
            c.playing = 0;
            if (SoundRef *s = idle_sound_ops.find(c.sound_name)) idle_sound_ops.stop(s);
        }
        return 0;
    }
    // A sound whose track went away since makecricket: the cricket ends
    // with 10 rather than playing nothing forever.
    SoundRef *s = sound();
    if (!s) return SERR_NO_OBJECT;
    // A looping sound is only entered as a candidate here; idle_loudest_crickets_step starts or
    // stops it once every slot has been stepped.
    if (idle_sound_ops.get_loop(s)) {
        c.playing = 1;
        c.loudness = volume;
        c.sound = s;
        audible_looping++;
    } else if (!c.playing) {
        // Coming into range starts a wait, not a sound: with minimum 10 and random 5 the first
        // play follows 11 to 15 passes later.
        c.playing = 1;
        c.countdown = next_interval(c);
    } else if (--c.countdown <= 0) {
        c.countdown = next_interval(c);
        idle_sound_ops.play_restart(s);
    }
    return 0;
}

// The slot of the highest loudness (the lowest slot of a tie); -1 when none
// is 0 or more.
int loudest() {
    int best = -1;
    for (int i = 0; i < IDLE_CRICKET_SLOTS; i++)
        if (idle_crickets[i].loudness >= 0 && (best < 0 || idle_crickets[i].loudness > idle_crickets[best].loudness))
            best = i;
    return best;
}

}  // namespace

IdleSoundOps idle_sound_ops = {soun_sound_named, wave_get_loop,           wave_set_volume, wave_set_pan,
                               wave_play_effect, wave_play_effect_restart, wave_stop_sound};

void idle_sound_ops_reset(void) {
    idle_sound_ops = IdleSoundOps{soun_sound_named, wave_get_loop,           wave_set_volume, wave_set_pan,
                                  wave_play_effect, wave_play_effect_restart, wave_stop_sound};
}

int16_t idle_cricket_pan(int32_t bearing, int32_t heading) {
    // A full turn is 0x1000000, so the mask wraps any difference into one turn, with straight
    // ahead at 0x800000. The next two lines fold the rear half onto the front, since a pan cannot
    // tell them apart. An eighth of a turn, 0x200000, gives rel 0xA00000 and pan 255 - 191 = 64;
    // three eighths gives 0xE00000, folded to 0xA00000, and the same 64.
    int64_t rel = (int64_t{bearing} - heading + 0x800000) & 0xFFFFFF;
    if (rel > 0xC00000) rel = 0x1800000 - rel;
    if (rel < 0x400000) rel = 0x800000 - rel;
    return static_cast<int16_t>(255 - ((rel - 0x400000) * 255) / 0x800000);
}

ScriptError idle_makecricket(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *count) {
    ScriptValue v[3] = {};
    int32_t n = 0;
    ScriptError err = funx_eval_args(ctx, args, locals, v, 3, &n);
    if (err) return err;
    PStr255 name;
    if (val_type(&v[0]) != VAL_TEXT || exec_take_text_value(&v[0], name)) return SERR_BAD_ARGUMENT_TYPE;
    if (val_type(&v[1]) != VAL_NUMBER || val_type(&v[2]) != VAL_NUMBER) return SERR_BAD_ARGUMENT_TYPE;
    // The six arguments are read in two groups of three, so the comma between the groups is
    // checked here and counted as the 1 in *count.
    ScriptToken *t = args + n;
    if (tok_code(t) != KW_COMMA) {
        ctx->current = t;
        return SERR_EXPECTED_COMMA;
    }
    ScriptValue w[3] = {};
    int32_t m = 0;
    if ((err = funx_eval_args(ctx, t + 1, locals, w, 3, &m))) return err;
    for (const ScriptValue &x : w)
        if (val_type(&x) != VAL_NUMBER) return SERR_BAD_ARGUMENT_TYPE;
    CricketSlot c{};
    c.x = val_int(&v[1]);
    c.y = val_int(&v[2]);
    c.range = val_int(&w[0]);
    c.minimum = val_int(&w[1]);
    c.random = val_int(&w[2]);
    if (c.range < 1 || c.minimum < 0 || c.random < -1) return SERR_BAD_ARGUMENT_TYPE;
    if (name[0] >= 16) return SERR_STRING_TOO_LONG;
    if (!idle_sound_ops.find(name)) return SERR_NO_OBJECT;

    c.active = 1;
    c.countdown = c.random == -1 ? c.minimum : next_interval(c);
    const StageCamera *cam = rave_services.camera();
    reckon(c, cam->camera.x, cam->camera.y);
    c.loudness = -1;
    current_set_name(c.set_name);
    std::memcpy(c.sound_name, name, name[0] + 1u);

    // Done only after every check, so a bad call leaves an earlier cricket of this name running.
    // Freeing that one first also means its replacement finds a slot even in a full table.
    idle_stop_cricket(name);
    for (CricketSlot &s : idle_crickets) {
        if (s.active) continue;
        s = c;
        *count = n + 1 + m;
        return 0;
    }
    return SERR_TOO_MANY_BALLS;
}

ScriptError idle_crickets_step(void) {
    audible_looping = 0;
    uint8_t set_name[16];
    current_set_name(set_name);
    const StageCamera *cam = rave_services.camera();
    for (CricketSlot &c : idle_crickets) {
        // Cleared for free slots as well, since loudest() looks at loudness without asking whether
        // a slot is active.
        c.loudness = -1;
        if (!c.active) continue;
        if (ScriptError err = step(c, set_name, cam)) {
            // Freed so that the same error does not come back on every later pass.
            c.active = 0;
            return err;
        }
    }
    return 0;
}

void idle_loudest_crickets_step(void) {
    const int n = audible_looping;
    if (n <= 0) return;
    const int a = loudest();
    int b = -1;
    if (n >= 2) {
        // Taking the winner out lets the same search find the runner-up. With three or more, the
        // runner-up is taken out too, and whatever still has a loudness is stopped: of 200, 90 and
        // 150, the 90 goes silent.
        idle_crickets[a].loudness = -1;
        b = loudest();
    }
    if (n >= 3) {
        idle_crickets[b].loudness = -1;
        for (CricketSlot &c : idle_crickets)
            if (c.loudness >= 0) idle_sound_ops.stop(c.sound);
    }
    idle_sound_ops.play(idle_crickets[a].sound);
    if (b >= 0) idle_sound_ops.play(idle_crickets[b].sound);
}

void idle_stop_cricket(const PString *name) {
    if (is_all(name)) {
        for (CricketSlot &c : idle_crickets) c.active = 0;
        return;
    }
    if (CricketSlot *c = find_active(name)) c->active = 0;
}

void idle_set_cricket_pause(const PString *name, bool paused) {
    auto change = [paused](CricketSlot &c) {
        if (paused) {
            // Pauses nest: two pauses need two releases. The count stops at the top of its type
            // instead of wrapping to a negative value, which idle_cricket_from_image would refuse.
            if (c.pause < INT16_MAX) c.pause++;
        } else if (c.pause > 0) {
            c.pause--;
        }
    };
    if (is_all(name)) {
        for (CricketSlot &c : idle_crickets) change(c);
        return;
    }
    if (CricketSlot *c = find_active(name)) change(*c);
}

bool idle_is_cricket(const PString *name) { return find_active(name) != nullptr; }

int32_t idle_count_crickets(void) {
    int32_t n = 0;
    for (const CricketSlot &c : idle_crickets) n += c.active ? 1 : 0;
    return n;
}

void idle_cricket_name_at(int32_t i, PString *out) {
    for (const CricketSlot &c : idle_crickets) {
        // Only active slots count i down, because the test stops at an inactive one. For i = 2 the
        // first active slot leaves 1 and is passed over, and the second leaves 0 and is copied. An
        // i of 0 gives the first, as 1 does.
        if (!c.active || --i > 0) continue;
        std::memcpy(out, c.sound_name, c.sound_name[0] + 1u);
        return;
    }
    static const char unknown[] = "unknown";
    out[0] = sizeof unknown - 1;
    std::memcpy(out + 1, unknown, sizeof unknown - 1);
}

int32_t idle_get_cricket_pause(const PString *name) {
    const CricketSlot *c = find_active(name);
    return c ? c->pause : 0;
}

void idle_clear_crickets(void) {
    for (CricketSlot &c : idle_crickets) c.active = 0;
}

// ---- byte images ----

void idle_cricket_to_image(const CricketSlot *c, uint8_t *p) {
    le_store_i16(p + 0, c->active);
    le_store_i16(p + 2, c->pause);
    // The order of these ten words is the save format, filling bytes 4 to 43;
    // idle_cricket_from_image must list them the same way.
    const int32_t words[] = {c->x,        c->y,        c->range,    c->minimum, c->random,
                             c->countdown, c->camera_x, c->camera_y, c->distance, c->bearing};
    for (int i = 0; i < 10; i++) le_store_i32(p + 4 + 4 * i, words[i]);
    le_store_i16(p + 44, c->playing);
    le_store_i16(p + 46, c->loudness);
    le_store_u32(p + 48, 0);  // the sound is found again each pass
    std::memcpy(p + 52, c->set_name, 16);
    std::memcpy(p + 68, c->sound_name, 16);
}

bool idle_cricket_from_image(const uint8_t *p, CricketSlot *out) {
    CricketSlot c{};
    c.active = le_load_i16(p + 0);
    c.pause = le_load_i16(p + 2);
    int32_t *words[] = {&c.x,        &c.y,        &c.range,    &c.minimum, &c.random,
                        &c.countdown, &c.camera_x, &c.camera_y, &c.distance, &c.bearing};
    for (int i = 0; i < 10; i++) *words[i] = le_load_i32(p + 4 + 4 * i);
    c.playing = le_load_i16(p + 44);
    c.loudness = le_load_i16(p + 46);
    c.sound = nullptr;
    std::memcpy(c.set_name, p + 52, 16);
    std::memcpy(c.sound_name, p + 68, 16);
    if (c.active != 0 && c.active != 1) return false;
    // A free slot's other fields go unchecked. For an active one, range is a divisor and the name
    // lengths steer compares and copies within 16-byte fields.
    if (c.active) {
        if (c.pause < 0 || c.range < 1 || c.minimum < 0 || c.random < -1) return false;
        if (c.set_name[0] >= 16 || c.sound_name[0] >= 16) return false;
    }
    *out = c;
    return true;
}

void idle_crickets_save(uint8_t *image) {
    for (int i = 0; i < IDLE_CRICKET_SLOTS; i++) idle_cricket_to_image(&idle_crickets[i], image + i * IDLE_CRICKET_IMAGE);
}

bool idle_crickets_restore(const uint8_t *image, size_t size) {
    if (size != size_t{IDLE_CRICKET_SLOTS} * IDLE_CRICKET_IMAGE) return false;
    // Filled and checked in full before the live table is touched, so one bad slot leaves the
    // running crickets as they were. The sound pointers come back null until idle_crickets_step
    // looks the sounds up again.
    CricketSlot table[IDLE_CRICKET_SLOTS] = {};
    for (int i = 0; i < IDLE_CRICKET_SLOTS; i++)
        if (!idle_cricket_from_image(image + i * IDLE_CRICKET_IMAGE, &table[i])) return false;
    std::memcpy(idle_crickets, table, sizeof table);
    return true;
}
