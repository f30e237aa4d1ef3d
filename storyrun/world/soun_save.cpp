// Sound tracks in saved games: each track's three sound lists as SoundRef
// images, and the restore that loads every sound again from the track's
// file (the checks are soun_saved.cpp's).
#include <cstring>

#include "host/bytes.h"
#include "platform/virt.h"
#include "runt.h"
#include "world/soun.h"
#include "world/soun_internal.h"

namespace {

// The track image's fields read as stored.
enum : int32_t { T_FILE = 0, T_SOUNDS = 4, T_THEMES = 6, T_ORDER_COUNT = 8, T_NAME = 28, T_LOOP_BACK = 44,
                 T_ORDER = 48 };
// The SoundRef image's fields.
enum : int32_t { S_VOLUME = 4, S_PAN = 6, S_NAME = 8, S_NEXT = 24, S_STATE = 44 };

// A record of the list from its image, loaded from the file when its state
// says it was: the volume, pan, priority and loop as saved.
void restore_sound(VirtualFile *f, const uint8_t *image, SoundRef *s, int16_t *loaded) {
    uint32_t next = 0;
    SoundRef saved;
    soun_sound_from_image(image, &saved, &next);
    if (saved.state == SOUN_NOT_LOADED) {
        wave_prepare_sound(saved.id, saved.name, s);
    } else {
        wave_load_sound(f, saved.id, saved.name, s);
        if (saved.state == SOUN_ON_DEMAND_LOADED) (*loaded)++;
    }
    s->priority = saved.priority;
    s->volume = saved.volume;
    s->pan = saved.pan;
    s->next = next != 0 ? s : nullptr;
    s->state = saved.state;
}

}  // namespace

void soun_saved_lists(int32_t track, std::vector<uint8_t> lists[3]) {
    TrackRecord t;
    soun_get_track(track, &t);
    const SoundRef *blocks[3] = {t.sounds, t.themes, t.chain};
    const int32_t counts[3] = {t.sound_count, t.theme_count, t.order_count};
    for (int k = 0; k < 3; k++) {
        lists[k].assign(static_cast<size_t>(counts[k]) * SOUN_SOUND_IMAGE, 0);
        for (int32_t j = 0; j < counts[k]; j++)
            soun_sound_to_image(&blocks[k][j], blocks[k], counts[k], lists[k].data() + int64_t{j} * SOUN_SOUND_IMAGE);
    }
}

void soun_restore_tracks(const std::vector<const uint8_t *> &lists, const std::vector<int32_t> &counts) {
    for (int32_t i = 0; i < soun_track_count(); i++) {
        uint8_t image[SOUN_TRACK_IMAGE];
        {
            MemHandle h = runt_table_handle(4);
            std::memcpy(image, static_cast<const uint8_t *>(mem_lock_handle(h)) + int64_t{i} * SOUN_TRACK_IMAGE,
                        SOUN_TRACK_IMAGE);
            mem_unlock_handle(h);
        }
        // Only the stored fields count: the saved block ids stand for
        // nothing in this run.
        TrackRecord t{};
        VirtualFile *f = nullptr;
        if (!virt_find_file(static_cast<int32_t>(le_load_u32(image + T_FILE)), &f)) soun_fatal(ERR_LOGIC, __LINE__);
        t.file = f;
        t.sound_count = le_load_i16(image + T_SOUNDS);
        t.theme_count = le_load_i16(image + T_THEMES);
        t.order_count = le_load_i16(image + T_ORDER_COUNT);
        std::memcpy(t.name, image + T_NAME, 16);
        t.loop_back = le_load_i32(image + T_LOOP_BACK);
        for (int j = 0; j < SOUN_MAX_ORDER; j++) t.order[j] = le_load_i16(image + T_ORDER + 2 * j);
        const size_t at = static_cast<size_t>(i) * 3;
        if (at + 2 >= lists.size() || counts[at] != t.sound_count || counts[at + 1] != t.theme_count ||
            counts[at + 2] != t.order_count)
            soun_fatal(ERR_LOGIC, __LINE__);
        t.sounds = soun_new_block(t.sound_count);
        for (int32_t j = 0; j < t.sound_count; j++)
            restore_sound(f, lists[at] + int64_t{j} * SOUN_SOUND_IMAGE, &t.sounds[j], &t.sounds_loaded);
        t.themes = soun_new_block(t.theme_count);
        for (int32_t j = 0; j < t.theme_count; j++)
            restore_sound(f, lists[at + 1] + int64_t{j} * SOUN_SOUND_IMAGE, &t.themes[j], &t.themes_loaded);
        // The chain is built again from the order; each entry keeps its
        // saved volume and pan.
        t.chain = soun_build_chain(&t, t.order, t.order_count, t.loop_back);
        for (int32_t j = 0; j < t.order_count && t.chain; j++) {
            const uint8_t *s = lists[at + 2] + int64_t{j} * SOUN_SOUND_IMAGE;
            t.chain[j].volume = le_load_i16(s + S_VOLUME);
            t.chain[j].pan = le_load_i16(s + S_PAN);
        }
        t.previous = nullptr;
        t.previous_count = 0;
        soun_put_track(i, &t);
    }
    soun_renumber_sounds();
}
