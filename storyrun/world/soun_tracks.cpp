// Opening, closing and tidying sound tracks; finding sounds by name and
// loading them on demand; theme orders and their chains.
//
// A chain is a block of theme copies linked through their next fields; the
// mixing thread follows those links while it plays, so a link of a chain
// that may be playing is changed only under the channel lock
// (wave_set_next), and a chain is freed only once the theme channel has
// left it.
#include <cstring>

#include "platform/mem.h"
#include "platform/rsrc.h"
#include "platform/virt.h"
#include "boat_args.h"
#include "rec_read.h"
#include "runt.h"
#include "world/idle.h"
#include "world/soun.h"
#include "world/soun_internal.h"

namespace {

// The first flag is tested in the track header and covers all its themes; the second is tested in
// the first byte of each sound entry and covers that sound alone.
enum : int32_t { FLAG_THEMES_ON_DEMAND = 2, FLAG_SOUND_ON_DEMAND = 1 };

// The track header's fields.
enum : int32_t { SHED_FLAGS = 24, SHED_THEMES = 28, SHED_SOUNDS = 32, SHED_NAME = 36 };
// The theme resource's fields.
enum : int32_t { STHM_LOOP_BACK = 24, STHM_ORDER_COUNT = 28, STHM_ORDER = 30, STHM_THEME_COUNT = 546,
                 // Theme i starts at 554 + 26 * i, so theme 2 is at byte 606.
                 STHM_THEMES = 554, STHM_ENTRY = 26 };
// The sound list's fields.
enum : int32_t { SSND_COUNT = 28, SSND_SOUNDS = 32, SSND_ENTRY = 26 };

// Keeps a resource loaded and locked for the length of a scope. `d` points into the locked handle,
// so nothing read through it may be used after the scope ends unless it was copied.
struct Held {
    VirtualFile *file;
    ResourceId id;
    MemHandle h;
    RecData d;
    Held(VirtualFile *f, ResourceId resource, ResourceCheckProc check) : file(f), id(resource), h(nullptr), d{} {
        if (ResultCode r = virt_get_resource(f, id, &h, check)) soun_fatal(r, __LINE__);
        d = RecData{static_cast<const uint8_t *>(mem_lock_handle(h)), mem_handle_size(h)};
    }
    ~Held() {
        // The handle is unlocked before the resource is given back, the reverse of the
        // constructor's order.
        mem_unlock_handle(h);
        if (ResultCode r = virt_release_resource(file, id)) soun_fatal(r, __LINE__);
    }
};

int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// A name of a field of `room` bytes, cut to the 15 characters a SoundRef
// keeps.
void field_name(const RecData &d, int64_t at, int32_t room, uint8_t *out) {
    // Clearing first makes a field that lies outside the data an empty name, and leaves zeros
    // after a short one.
    std::memset(out, 0, 16);
    if (!d.has(at, room)) return;
    // The length byte takes one of the `room` bytes. A stored length of 25 in a field of 20 is
    // first cut to 19, then to 15.
    const uint8_t n = d.p[at] < room ? d.p[at] : static_cast<uint8_t>(room - 1);
    out[0] = n > 15 ? 15 : n;
    std::memcpy(out + 1, d.p + at + 1, out[0]);
}

// `theme` counts from 0 but order entries count from 1. Entries are clamped just as
// soun_build_chain does it: with 4 themes, an entry of 9 means theme 4 and matches index 3. Both
// must agree, or a chain could hold a theme that was not loaded.
bool order_uses(const int16_t *order, int32_t n, int32_t themes, int32_t theme) {
    for (int32_t j = 0; j < n; j++)
        if (clamp(order[j], 1, themes) == theme + 1) return true;
    return false;
}

// Loads a prepared sound, keeping what a script may have set while it was
// not loaded.
void load_keeping(VirtualFile *f, SoundRef *s) {
    const int32_t priority = s->priority;
    const int16_t volume = s->volume, pan = s->pan;
    const bool loop = s->next != nullptr;
    // The name is copied out because wave_load_sound fills the same record that the name would be
    // read from.
    uint8_t name[16];
    std::memcpy(name, s->name, 16);
    wave_load_sound(f, s->id, name, s);
    s->priority = priority;
    s->volume = volume;
    s->pan = pan;
    // A loop is a record linked to itself, so whether it looped is enough to restore the link. The
    // state and the loaded count are left to the caller.
    s->next = loop ? s : nullptr;
}

bool chain_playing(const SoundRef *chain, int32_t n) {
    for (int32_t j = 0; j < n; j++)
        if (wave_is_playing(const_cast<SoundRef *>(&chain[j]))) return true;
    return false;
}

// Drops the previous chain: the themes loaded on demand that the current
// order does not use are unloaded, and the chain freed.
void drop_previous(TrackRecord *t) {
    // Goes through all themes, not just those of the previous chain, so it also catches themes
    // left loaded by an earlier change of order. Resident themes stay. The caller must store the
    // record afterwards, since the count and pointers change only in its copy.
    for (int32_t k = 0; k < t->theme_count; k++) {
        SoundRef &s = t->themes[k];
        if (s.state != SOUN_ON_DEMAND_LOADED || order_uses(t->order, t->order_count, t->theme_count, k)) continue;
        wave_release_sound(&s);
        s.state = SOUN_NOT_LOADED;
        t->themes_loaded--;
    }
    soun_free_block(t->previous);
    t->previous = nullptr;
    t->previous_count = 0;
}

// Releases every loaded record of a list, counting down the on-demand ones.
void release_list(SoundRef *list, int32_t n, int16_t *loaded, bool stop_crickets) {
    for (int32_t j = 0; j < n; j++) {
        SoundRef &s = list[j];
        if (stop_crickets)
            while (idle_is_cricket(s.name)) idle_stop_cricket(s.name);
        // Only on-demand records are in the count; resident ones are released without touching it.
        // The count must thus end at 0, which soun_close_track checks.
        if (s.state == SOUN_ON_DEMAND_LOADED) {
            wave_release_sound(&s);
            (*loaded)--;
        } else if (s.state == SOUN_RESIDENT) {
            wave_release_sound(&s);
        }
        s.state = SOUN_NOT_LOADED;
    }
}

}  // namespace

[[noreturn]] void soun_fatal(int16_t code, int32_t line) { err_fatal(code, 0, "Soun", line); }

// With 3 themes, the order 2, 5, 1 and loop-back 1, the entries are copies of themes 2, 3 and 1,
// and the last links to the second: 2, 3, 1, 3, 1 and so on. The caller owns the block. Later
// changes to the themes do not reach the copies.
SoundRef *soun_build_chain(const TrackRecord *t, const int16_t *order, int32_t n, int32_t loop_back) {
    if (n <= 0 || t->theme_count <= 0) return nullptr;
    SoundRef *chain = soun_new_block(n);
    for (int32_t j = 0; j < n; j++) {
        chain[j] = t->themes[clamp(order[j], 1, t->theme_count) - 1];
        // The copy brought along the theme's own link, which is replaced here.
        chain[j].next = j + 1 < n ? &chain[j + 1] : nullptr;
    }
    // Loop-back counts from 0. With 4 themes and an order of 2 entries, a value of 5 becomes 3,
    // then 1; a negative value becomes 0.
    const int32_t back = clamp(clamp(loop_back, 0, t->theme_count - 1), 0, n - 1);
    chain[n - 1].next = &chain[back];
    return chain;
}

// Fills `t` without adding it to the track table. The file stays open in t->file until
// soun_close_track, and a failure stops the program rather than returning.
void soun_load_track_file(const PString *path, TrackRecord *t) {
    std::memset(t, 0, sizeof *t);
    VirtualFile *f = nullptr;
    if (ResultCode r = virt_open_file(path, &f)) soun_fatal(r, __LINE__);
    t->file = f;
    Held header(f, 0, rsrc_check_shed);
    const int32_t flags = header.d.i32(SHED_FLAGS);
    header.d.name(SHED_NAME, t->name);
    {
        Held themes(f, header.d.i32(SHED_THEMES), rsrc_check_sthm);
        const RecData &d = themes.d;
        t->loop_back = d.i32(STHM_LOOP_BACK);
        const int16_t n = d.i16(STHM_ORDER_COUNT), count = d.i16(STHM_THEME_COUNT);
        // The check let through only counts that fit their fields and data.
        if (n < 0 || n > SOUN_MAX_ORDER || count < 0 || (count == 0 && n != 0)) soun_fatal(ERR_BAD_FILE_TYPE, __LINE__);
        t->order_count = n;
        for (int32_t j = 0; j < n; j++) t->order[j] = d.i16(STHM_ORDER + 2 * j);
        t->theme_count = count;
        t->themes = soun_new_block(count);
        for (int32_t i = 0; i < count; i++) {
            const int64_t at = STHM_THEMES + int64_t{STHM_ENTRY} * i;
            uint8_t name[16];
            field_name(d, at + 6, 20, name);
            const ResourceId id = d.i32(at);
            SoundRef &s = t->themes[i];
            // Without the flag every theme is loaded as resident. With it, only themes the order
            // uses are loaded, and these are counted so that they can be unloaded later; the rest
            // get a prepared record that soun_set_theme_order can load.
            if (!(flags & FLAG_THEMES_ON_DEMAND)) {
                wave_load_sound(f, id, name, &s);
                s.state = SOUN_RESIDENT;
            } else if (order_uses(t->order, n, count, i)) {
                wave_load_sound(f, id, name, &s);
                s.state = SOUN_ON_DEMAND_LOADED;
                t->themes_loaded++;
            } else {
                wave_prepare_sound(id, name, &s);
                s.state = SOUN_NOT_LOADED;
            }
        }
        // Must follow the loop above, since the chain copies the theme records as they are now.
        t->chain = soun_build_chain(t, t->order, n, t->loop_back);
    }
    {
        Held sounds(f, header.d.i32(SHED_SOUNDS), rsrc_check_ssnd);
        const RecData &d = sounds.d;
        const int32_t count = d.i32(SSND_COUNT);
        // The record keeps the count in 16 bits, so anything above 32767 has to be refused before
        // the cast.
        if (count < 0 || count > INT16_MAX) soun_fatal(ERR_BAD_FILE_TYPE, __LINE__);
        t->sound_count = static_cast<int16_t>(count);
        t->sounds = soun_new_block(count);
        for (int32_t j = 0; j < count; j++) {
            const int64_t at = SSND_SOUNDS + int64_t{SSND_ENTRY} * j;
            uint8_t name[16];
            field_name(d, at + 10, 16, name);
            const ResourceId id = d.i32(at + 4);
            SoundRef &s = t->sounds[j];
            if (d.has(at, 1) && (d.p[at] & FLAG_SOUND_ON_DEMAND)) {
                wave_prepare_sound(id, name, &s);
                s.state = SOUN_NOT_LOADED;
            } else {
                wave_load_sound(f, id, name, &s);
                s.state = SOUN_RESIDENT;
            }
            // The position from 1 goes into the low half; soun_renumber_sounds puts the track's
            // index in the high half once the track is in the table.
            s.priority = j + 1;
        }
    }
}

ScriptError soun_open_track_file(const PString *path) {
    PStringBuffer full;
    std::memcpy(full, path, path[0] + 1u);
    // `full` is both the name looked for and the path found. On an error nothing has been opened
    // and the table is unchanged.
    if (ScriptError err = runt_find_file(full, fourcc("TRAK"))) return err;
    TrackRecord t;
    soun_load_track_file(full, &t);
    soun_append_track(&t);
    soun_renumber_sounds();
    return 0;
}

// Works on the caller's copy, so the caller must also take the track out of the table. Sounds are
// stopped before their data is released, and the blocks go before the file is closed.
void soun_close_track(TrackRecord *t) {
    wave_stop_file_sounds(t->file);
    release_list(t->sounds, t->sound_count, &t->sounds_loaded, true);
    release_list(t->themes, t->theme_count, &t->themes_loaded, true);
    if (t->sounds_loaded != 0 || t->themes_loaded != 0) soun_fatal(ERR_LOGIC, __LINE__);
    soun_free_block(t->previous);
    soun_free_block(t->sounds);
    soun_free_block(t->themes);
    soun_free_block(t->chain);
    t->previous = t->sounds = t->themes = t->chain = nullptr;
    if (t->file) {
        if (ResultCode r = virt_close_file(t->file)) soun_fatal(r, __LINE__);
        t->file = nullptr;
    }
}

ScriptError soun_close_track_named(const PString *name) {
    const int32_t i = soun_find_track(name);
    if (i < 0) return SERR_NO_OBJECT;
    TrackRecord t;
    soun_get_track(i, &t);
    soun_close_track(&t);
    soun_remove_track(i);
    return 0;
}

void soun_close_all_tracks(void) {
    // Each removal moves the later tracks down, so index 0 is the next one until none is left.
    while (soun_track_count() > 0) {
        TrackRecord t;
        soun_get_track(0, &t);
        soun_close_track(&t);
        soun_remove_track(0);
    }
}

// The first match wins, by track order and then list order. The pointer leads into the track's own
// block, so it ends with the track, and soun_tidy_tracks may unload the sound again if it is not
// playing.
ScriptError soun_find_sound(const PString *name, SoundRef **out) {
    *out = nullptr;
    for (int32_t i = 0; i < soun_track_count(); i++) {
        TrackRecord t;
        soun_get_track(i, &t);
        for (int32_t j = 0; j < t.sound_count; j++) {
            SoundRef *s = &t.sounds[j];
            if (!soun_same_name(s->name, name)) continue;
            if (s->state == SOUN_NOT_LOADED) {
                load_keeping(t.file, s);
                s->state = SOUN_ON_DEMAND_LOADED;
                t.sounds_loaded++;
                // The SoundRef was changed in place, but the loaded count only in this copy of the
                // record.
                soun_put_track(i, &t);
            }
            *out = s;
            return 0;
        }
    }
    return SERR_NO_OBJECT;
}

SoundRef *soun_sound_named(const PString *name) {
    SoundRef *s = nullptr;
    soun_find_sound(name, &s);
    return s;
}

void soun_tidy_tracks(void) {
    for (int32_t i = 0; i < soun_track_count(); i++) {
        TrackRecord t;
        soun_get_track(i, &t);
        bool changed = false;
        // One pass over the list: a sound still playing stays for a later
        // frame.
        for (int32_t j = 0; j < t.sound_count && t.sounds_loaded > 0; j++) {
            SoundRef &s = t.sounds[j];
            if (s.state != SOUN_ON_DEMAND_LOADED || wave_is_playing(&s)) continue;
            wave_release_sound(&s);
            s.state = SOUN_NOT_LOADED;
            t.sounds_loaded--;
            changed = true;
        }
        // The previous chain can go once no theme of this file plays, or once the channel is
        // playing an entry of the current chain and so has left the old one.
        if (t.previous &&
            (!wave_is_file_theme_playing(t.file) || chain_playing(t.chain, t.order_count))) {
            drop_previous(&t);
            changed = true;
        }
        if (changed) soun_put_track(i, &t);
    }
}

// The high 16 bits take the track's index and the low 16 keep the position: sound 3 of track 2
// gets 2 * 65536 + 3 = 131075. The high half is replaced, not added to, so repeated calls do no
// harm. The blocks are changed in place, so no record is put back.
void soun_renumber_sounds(void) {
    for (int32_t i = 0; i < soun_track_count(); i++) {
        TrackRecord t;
        soun_get_track(i, &t);
        for (int32_t j = 0; j < t.sound_count; j++)
            t.sounds[j].priority = static_cast<int32_t>(static_cast<uint32_t>(i) * 65536u |
                                                        (static_cast<uint32_t>(t.sounds[j].priority) & 0xFFFFu));
    }
}

ScriptError soun_set_theme_order(const PString *track, const PString *order_text, int32_t loop_back, int32_t mode) {
    if (mode < 0 || mode > 2) return SERR_NO_OBJECT;
    const int32_t i = soun_find_track(track);
    if (i < 0) return SERR_NO_OBJECT;
    TrackRecord t;
    soun_get_track(i, &t);
    int16_t order[SOUN_MAX_ORDER] = {};
    int16_t n = 0;
    if (order_text[0] > 0 && t.theme_count > 0) {
        MemHandle h = mem_new_handle(order_text[0]);
        std::memcpy(mem_lock_handle(h), order_text + 1, order_text[0]);
        mem_unlock_handle(h);
        n = boat_text_to_numbers(h, order_text[0], order, SOUN_MAX_ORDER, t.theme_count);
        mem_dispose_handle(h);
    }
    if (n <= 0) return SERR_NO_OBJECT;
    // The same order with the same loop-back leaves everything as it is, whatever the mode.
    if (n == t.order_count && loop_back == t.loop_back && std::memcmp(order, t.order, sizeof(int16_t) * n) == 0)
        return 0;
    // The newly needed themes are loaded before the chain is built, because the chain copies their
    // records.
    for (int32_t k = 0; k < t.theme_count; k++) {
        SoundRef &s = t.themes[k];
        if (s.state != SOUN_NOT_LOADED || !order_uses(order, n, t.theme_count, k)) continue;
        load_keeping(t.file, &s);
        s.state = SOUN_ON_DEMAND_LOADED;
        t.themes_loaded++;
    }
    SoundRef *chain = soun_build_chain(&t, order, n, loop_back);
    // Read before any theme is stopped below, since mode 0 needs to know whether one was playing
    // at the start.
    const bool playing = wave_is_file_theme_playing(t.file) != 0;
    if (t.previous) {
        // A second change before the channel left the first one's old
        // chain: the channel goes on with the current chain, so that the
        // old one can go.
        if (playing && !chain_playing(t.chain, t.order_count)) {
            wave_stop_file_theme(t.file);
            if (t.order_count > 0) wave_play_theme(&t.chain[0]);
        }
        // Only the block is freed; themes that it alone used stay loaded until drop_previous next
        // runs.
        soun_free_block(t.previous);
    }
    // The old chain is kept, not freed, because the channel may still be following its links.
    t.previous = t.chain;
    t.previous_count = t.order_count;
    t.chain = chain;
    std::memset(t.order, 0, sizeof t.order);
    std::memcpy(t.order, order, sizeof(int16_t) * n);
    t.order_count = n;
    t.loop_back = loop_back;
    soun_put_track(i, &t);
    switch (mode) {
    case 0:
        // Mode 0 changes over at once, but starts nothing if no theme of the file was playing.
        if (playing) {
            wave_stop_file_theme(t.file);
            wave_play_theme(&chain[0]);
        }
        break;
    case 1:  // at the end of the piece playing now
        for (int32_t j = 0; j < t.previous_count; j++) wave_set_next(&t.previous[j], &chain[0]);
        break;
    case 2:  // once the old order has played to its end
        // This replaces the old loop-back link, so the old order runs out once and then leads into
        // the new chain.
        if (t.previous_count > 0) wave_set_next(&t.previous[t.previous_count - 1], &chain[0]);
        break;
    }
    // Reads the record from the table again, so it relies on the soun_put_track above. If the
    // channel is not in the old chain, that chain is dropped now; otherwise a later call does it.
    soun_tidy_tracks();
    return 0;
}

int32_t soun_memory_total(void) {
    if (!runt_state_open()) return 0;
    int64_t total = mem_handle_size(runt_table_handle(4));
    for (int32_t i = 0; i < soun_track_count(); i++) {
        TrackRecord t;
        soun_get_track(i, &t);
        total += int64_t{t.sound_count + t.theme_count + t.order_count} * int64_t{sizeof(SoundRef)};
        // The chain is not in this list because its entries copy the themes' handles, and their
        // data would be counted twice.
        const SoundRef *lists[2] = {t.sounds, t.themes};
        const int32_t counts[2] = {t.sound_count, t.theme_count};
        for (int k = 0; k < 2; k++)
            for (int32_t j = 0; j < counts[k]; j++)
                if (lists[k][j].state != SOUN_NOT_LOADED && lists[k][j].handle)
                    total += mem_handle_size(lists[k][j].handle);
    }
    // Summed in 64 bits and capped, so that a large total does not turn negative.
    return total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
}

// Gives the path of the first such track. `path_out` needs room for the length byte and up to 255
// characters, and is left untouched when the result is false.
bool soun_cd_file(uint8_t *path_out) {
    for (int32_t i = 0; i < soun_track_count(); i++) {
        TrackRecord t;
        soun_get_track(i, &t);
        if (t.file && runt_file_on_mounted_cd(t.file)) {
            std::memcpy(path_out, t.file->star.path, static_cast<size_t>(t.file->star.path[0]) + 1);
            return true;
        }
    }
    return false;
}
