// Reading the slide-movie records.
#include "view/move_records.h"

#include <cstring>

#include "host/bytes.h"

namespace {

// Copies the fields of raw movie records into plain structs, each from a fixed offset. Loads
// depend on has, which adds in 64 bits so that offset plus length cannot wrap; a failed check
// gives zero and reports nothing, so a caller cannot tell a short record from one that holds
// zeros. Table sizes come from fitting, and the entry readers then turn an index into an offset
// without checking it against that count. No state is kept between calls.
bool has(MoveBytes d, int64_t at, int64_t n) { return d.p && at >= 0 && n >= 0 && at + n <= d.size; }
int32_t i32(MoveBytes d, int64_t at) { return has(d, at, 4) ? le_load_i32(d.p + at) : 0; }
int16_t i16(MoveBytes d, int64_t at) { return has(d, at, 2) ? le_load_i16(d.p + at) : 0; }
uint8_t u8(MoveBytes d, int64_t at) { return has(d, at, 1) ? d.p[at] : 0; }
Rect rect(MoveBytes d, int64_t at) { return Rect{i16(d, at), i16(d, at + 2), i16(d, at + 4), i16(d, at + 6)}; }
void name(MoveBytes d, int64_t at, uint8_t out[16]) {
    // Cleared first, so a name only partly inside the data comes out empty rather than cut.
    std::memset(out, 0, 16);
    if (!has(d, at, 16)) return;
    std::memcpy(out, d.p + at, 16);
    // The first byte is the length; a stored 200 becomes 15, which keeps later readers of the name
    // inside the 16 bytes.
    if (out[0] > 15) out[0] = 15;
}
// The entries of the count at count_at that the data holds from first.
int32_t fitting(MoveBytes d, int64_t count_at, int64_t first, int64_t entry) {
    const int64_t n = i32(d, count_at);
    // Data that ends before the table would make the division below work on a negative size.
    if (n <= 0 || d.size < first) return 0;
    // Only whole entries count: 220 bytes with first 124 and entry 46 give 96 / 46 = 2, so a
    // stored count of 5 becomes 2.
    const int64_t fit = (d.size - first) / entry;
    return static_cast<int32_t>(n < fit ? n : fit);
}

}  // namespace

// The values are positional and must follow the field order of MovieFrame.
const MovieFrame move_builtin_frame = {6, 0, MFRM_CUMULATIVE, 0, 16, 0, 0, {0}, {0}, {0}, 0};

void move_read_header(MoveBytes d, MovieHeader *out) {
    out->version = i32(d, 0);
    out->flags = i32(d, 24);
    out->min_time = i32(d, 28);
    out->h = i16(d, 36);
    out->v = i16(d, 38);
    out->lead_rate = i32(d, 40);
    out->next = i32(d, 44);
    name(d, 64, out->action[0]);
    name(d, 80, out->action[1]);
    out->sounds = i32(d, 96);
    out->themes = i32(d, 100);
    out->triggers = i32(d, 104);
    out->frame = rect(d, 108);
    out->count = fitting(d, 120, MHED_ENTRIES, MHED_ENTRY);
}

void move_read_entry(MoveBytes d, int32_t i, MovieFrameEntry *out) {
    // Widened before multiplying, so a large index cannot overflow; entry 2 starts at 124 + 92 =
    // 216.
    const int64_t at = MHED_ENTRIES + int64_t{MHED_ENTRY} * i;
    out->flags = i32(d, at + 4);
    out->change = rect(d, at + 8);
    out->picture = i32(d, at + 16);
    out->record = i32(d, at + 20);
    out->lead = i32(d, at + 26);
    name(d, at + 30, out->name);
}

void move_read_frame(MoveBytes d, MovieFrame *out) {
    out->action = i16(d, 24);
    out->time = i32(d, 26);
    out->flags = i32(d, 30);
    out->ahead_last = i16(d, 34);
    out->transition = i16(d, 36);
    out->ahead_first = i16(d, 38);
    out->block = i16(d, 40);
    name(d, 42, out->cue);
    name(d, 58, out->file);
    name(d, 74, out->target);
    out->hotspot_count = fitting(d, 90, MFRM_HOTSPOTS, MFRM_HOTSPOT);
}

void move_read_hotspot(MoveBytes d, int32_t i, MovieHotspot *out) {
    const int64_t at = MFRM_HOTSPOTS + int64_t{MFRM_HOTSPOT} * i;
    out->action = i16(d, at + 4);
    out->flags = u8(d, at + 6);
    out->area = rect(d, at + 12);
    name(d, at + 20, out->cue);
    name(d, at + 36, out->file);
    name(d, at + 52, out->target);
}

int32_t move_cue_count(MoveBytes d) { return fitting(d, 28, MSND_CUES, MSND_CUE); }

void move_read_cue(MoveBytes d, int32_t i, MovieCue *out) {
    const int64_t at = MSND_CUES + int64_t{MSND_CUE} * i;
    out->pan = i16(d, at + 4);
    out->flags = u8(d, at + 6);
    out->sound = i32(d, at + 10);
    name(d, at + 16, out->name);
    name(d, at + 32, out->jump);
}

void move_read_themes(MoveBytes d, MovieThemes *out) {
    out->flags = u8(d, 20);
    out->loop_back = i32(d, 24);
    int32_t n = i16(d, 28);
    if (n < 0) n = 0;
    // Keeps k inside out->order; a full table ends at 30 + 2 * 258 = 546, where the theme count
    // begins.
    if (n > MTHM_MAX_ORDER) n = MTHM_MAX_ORDER;
    int32_t k = 0;
    for (; k < n && has(d, MTHM_ORDER + 2 * k, 2); k++) out->order[k] = i16(d, MTHM_ORDER + 2 * k);
    // Slots from k on are left unwritten, so users must stop at order_count.
    out->order_count = static_cast<int16_t>(k);
    out->theme_count = fitting(d, MTHM_COUNT, MTHM_THEMES, MTHM_THEME);
}

void move_read_theme(MoveBytes d, int32_t i, MovieThemeEntry *out) {
    const int64_t at = MTHM_THEMES + int64_t{MTHM_THEME} * i;
    out->frame = i32(d, at + 8);
    out->sound = i32(d, at + 12);
    name(d, at + 18, out->name);
}

int32_t move_trigger_count(MoveBytes d) { return fitting(d, 24, MTRG_TRIGGERS, MTRG_TRIGGER); }

void move_read_trigger(MoveBytes d, int32_t i, MovieTrigger *out) {
    const int64_t at = MTRG_TRIGGERS + int64_t{MTRG_TRIGGER} * i;
    out->time = i32(d, at + 4);
    out->flags = i32(d, at + 8);
    out->firing = i32(d, at + 12);
    name(d, at + 16, out->target);
}
