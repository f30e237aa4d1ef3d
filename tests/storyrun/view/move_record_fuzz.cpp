// The slide-movie record checks with the player's readers over arbitrary
// bytes: whatever a check accepts, the readers find every entry its counts
// name inside the data, and no reader runs off a record it is given (the
// reads go to a copy exactly as large as the data, so an over-read shows
// under ASan). The header's check for the player's sequential get accepts
// what the header check accepts, and more only for another version.
#include <cstring>
#include <vector>

#include "host/bytes.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "../platform/record_fuzz.h"
#include "platform/rsrc.h"
#include "view/move_records.h"

namespace {

volatile uint32_t g_sink;

void keep(const uint8_t *name) {
    if (name[0] > 15) __builtin_trap();
    g_sink = g_sink + name[0] + name[name[0]];
}

void read_header(MoveBytes d, bool accepted) {
    MovieHeader h;
    move_read_header(d, &h);
    keep(h.action[0]);
    keep(h.action[1]);
    if (accepted && (h.count < 1 || h.count != le_load_i32(d.p + 120))) __builtin_trap();
    if (accepted && (h.frame.bottom < h.frame.top || h.frame.right < h.frame.left)) __builtin_trap();
    for (int32_t i = 0; i < h.count; i++) {
        MovieFrameEntry e;
        move_read_entry(d, i, &e);
        keep(e.name);
    }
}

void read_frame(MoveBytes d, bool accepted) {
    MovieFrame f;
    move_read_frame(d, &f);
    keep(f.cue), keep(f.file), keep(f.target);
    if (accepted && f.hotspot_count != le_load_i32(d.p + 90)) __builtin_trap();
    for (int32_t i = 0; i < f.hotspot_count; i++) {
        MovieHotspot hs;
        move_read_hotspot(d, i, &hs);
        keep(hs.cue), keep(hs.file), keep(hs.target);
    }
}

void read_cues(MoveBytes d, bool accepted) {
    const int32_t n = move_cue_count(d);
    if (accepted && n != le_load_i32(d.p + 28)) __builtin_trap();
    for (int32_t i = 0; i < n; i++) {
        MovieCue c;
        move_read_cue(d, i, &c);
        keep(c.name), keep(c.jump);
    }
}

void read_music(MoveBytes d, bool accepted) {
    MovieThemes t;
    move_read_themes(d, &t);
    if (t.order_count < 0 || t.order_count > MTHM_MAX_ORDER) __builtin_trap();
    if (accepted && (t.theme_count != le_load_i32(d.p + 546) || t.order_count != le_load_i16(d.p + 28)))
        __builtin_trap();
    for (int32_t i = 0; i < t.theme_count; i++) {
        MovieThemeEntry e;
        move_read_theme(d, i, &e);
        keep(e.name);
    }
}

void read_triggers(MoveBytes d, bool accepted) {
    const int32_t n = move_trigger_count(d);
    if (accepted && n != le_load_i32(d.p + 24)) __builtin_trap();
    for (int32_t i = 0; i < n; i++) {
        MovieTrigger t;
        move_read_trigger(d, i, &t);
        keep(t.target);
    }
}

struct Kind {
    int16_t (*check)(MemHandle, int16_t);
    void (*read)(MoveBytes, bool);
};

const Kind kinds[] = {
    {rsrc_check_mhed, read_header}, {rsrc_check_mfrm, read_frame}, {rsrc_check_msnd, read_cues},
    {rsrc_check_mthm, read_music},  {rsrc_check_mtrg, read_triggers},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzRecord r;
    if (!r.take(data, size)) return 0;
    const MemHandle h = r.handle;
    const MoveBytes d{r.bytes(), r.size()};
    // The readers are bounded whatever they are given.
    fuzz_record_each_kind(r, kinds, [&](const Kind &k, bool accepted) { k.read(d, accepted); });
    const int16_t any = rsrc_check_mhed_any_version(h, 0), whole = rsrc_check_mhed(h, 0);
    if (whole == 0 && any != 0) __builtin_trap();
    if (any == 0 && whole != 0 && whole != ERR_BAD_VERSION) __builtin_trap();
    return 0;
}
