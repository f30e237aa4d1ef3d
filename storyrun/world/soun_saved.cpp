// The checks a saved sound track passes before a saved game may replace
// the world: the track image's counts and name, each sound list's records,
// and the resources its loaded sounds need from the track's file. Plain
// reads of the images, so that the saved-game checks and their fuzz target
// can use them alone.
#include "host/bytes.h"
#include "world/soun.h"

namespace {

// The track image's fields read as stored.
enum : int32_t { T_FILE = 0, T_SOUNDS = 4, T_THEMES = 6, T_ORDER_COUNT = 8, T_NAME = 28, T_LOOP_BACK = 44,
                 T_ORDER = 48 };
// The SoundRef image's fields.
enum : int32_t { S_VOLUME = 4, S_PAN = 6, S_NAME = 8, S_NEXT = 24, S_STATE = 44 };

int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

bool sound_ok(const uint8_t *s, int32_t count) {
    const int16_t volume = le_load_i16(s + S_VOLUME), pan = le_load_i16(s + S_PAN), state = le_load_i16(s + S_STATE);
    const uint32_t next = le_load_u32(s + S_NEXT);
    return volume >= 0 && volume <= 255 && pan >= 0 && pan <= 255 && s[S_NAME] <= 15 && state >= SOUN_ON_DEMAND_LOADED &&
           state <= SOUN_RESIDENT && (next <= static_cast<uint32_t>(count) || next == 0xFFFFFFFFu);
}

}  // namespace

bool soun_saved_track_ok(const uint8_t *track, const uint8_t *lists[3], const int32_t counts[3]) {
    const int16_t sounds = le_load_i16(track + T_SOUNDS), themes = le_load_i16(track + T_THEMES),
                  order = le_load_i16(track + T_ORDER_COUNT);
    if (sounds < 0 || themes < 0 || order < 0 || order > SOUN_MAX_ORDER || (themes == 0 && order != 0)) return false;
    if (counts[0] != sounds || counts[1] != themes || counts[2] != order) return false;
    if (track[T_NAME] > 15) return false;
    for (int k = 0; k < 3; k++)
        for (int32_t j = 0; j < counts[k]; j++)
            if (!sound_ok(lists[k] + int64_t{j} * SOUN_SOUND_IMAGE, counts[k])) return false;
    // The themes the order plays are loaded.
    for (int32_t j = 0; j < order; j++) {
        const int32_t theme = clamp(le_load_i16(track + T_ORDER + 2 * j), 1, themes) - 1;
        if (le_load_i16(lists[1] + int64_t{theme} * SOUN_SOUND_IMAGE + S_STATE) == SOUN_NOT_LOADED) return false;
    }
    return true;
}

std::vector<ResourceId> soun_saved_resources(const uint8_t *lists[3], const int32_t counts[3]) {
    std::vector<ResourceId> ids;
    for (int k = 0; k < 2; k++)
        for (int32_t j = 0; j < counts[k]; j++) {
            const uint8_t *s = lists[k] + int64_t{j} * SOUN_SOUND_IMAGE;
            if (le_load_i16(s + S_STATE) != SOUN_NOT_LOADED) ids.push_back(le_load_i32(s + 36));
        }
    return ids;
}

