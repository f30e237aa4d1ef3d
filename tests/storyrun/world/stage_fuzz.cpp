// The stage and set files' checks and readers on arbitrary bytes: a record the check
// accepts is read whole by the readers, which find every entry its count
// names, within the data; refused data is still read safely, as the
// readers bound themselves.
#include <cstring>
#include <vector>

#include "host/bytes.h"
#include "platform/mem.h"
#include "../platform/record_fuzz.h"
#include "platform/rsrc.h"
#include "world/flat_compose.h"
#include "world/flat_parse.h"
#include "world/scen_parse.h"

namespace {

// Reads a count field straight from the record's bytes, so the entry point compares each reader
// with the data and not with another reader. A field that would run past the end gives 0 (at 28 in
// a 30-byte record, 32 > 30), and so does a negative count.
int32_t declared(const uint8_t *p, size_t size, size_t at) {
    if (at + 4 > size) return 0;
    const int32_t n = le_load_i32(p + at);
    return n < 0 ? 0 : n;
}

// Runs on accepted and refused bytes alike, so the traps here state only what must hold for
// arbitrary data: names carry a length byte of at most 15, and searches agree with the entries
// just read. Reads without a trap can fail only by crashing.
void read_all(const uint8_t *p, int32_t n) {
    FlatStageInfo s;
    flat_parse_stage(p, n, &s);
    for (int32_t i = 0; i < s.flat_count; i++) {
        FlatEntryInfo e;
        flat_parse_entry(p, n, i, &e);
        if (e.name[0] > 15) __builtin_trap();
        if (flat_parse_find_flat(p, n, e.name) > i) __builtin_trap();  // the first of that name
    }
    const int32_t buttons = flat_parse_button_count(p, n);
    for (int32_t i = 0; i < buttons; i++) {
        FlatButtonInfo b;
        flat_parse_button(p, n, i, &b);
        if (b.name[0] > 15) __builtin_trap();
        const Point corner{b.rect.top, b.rect.left};
        const int32_t hit = flat_parse_button_at(p, n, corner);
        // Buttons may overlap and the later one wins, so the corner of button 0 may answer 1, but
        // button 1's corner must not answer 0. An empty rect contains no point, not even its own
        // corner, so it is left out.
        if (b.rect.top < b.rect.bottom && b.rect.left < b.rect.right && hit < i) __builtin_trap();
        if (flat_parse_find_button(p, n, b.name) > i) __builtin_trap();
    }
    const int32_t tiles = flat_parse_tile_count(p, n);
    for (int32_t i = 0; i < tiles; i++) {
        FlatTileInfo t;
        flat_parse_tile(p, n, i, &t);
    }
    // The composition's decisions on the same data, as a stage header and
    // as a tile list.
    for (int32_t i = 0; i < s.flat_count && i < 8; i++) {
        const int32_t start = flat_first_to_draw(p, n, i, i - 1);
        if (start > i) __builtin_trap();
        ResourceId ids[FLAT_READAHEAD_MAX];
        if (start >= 0 && flat_readahead_ids(p, n, start, i, ids) > FLAT_READAHEAD_MAX) __builtin_trap();
    }
    FlatTileSlot slots[9] = {};
    const Rect visible{0, 0, 24, 24};
    // A grid size from the header is used only from 1 to 64; anything else, such as 0 or 65,
    // becomes 2, so the planner is still exercised when the header is nonsense.
    const int16_t rows = s.tile_rows > 0 && s.tile_rows <= 64 ? s.tile_rows : 2;
    const int16_t cols = s.tile_cols > 0 && s.tile_cols <= 64 ? s.tile_cols : 2;
    if (flat_plan_tiles(slots, 9, p, n, rows, cols, &visible) == FLAT_PLAN_OK)
        for (int k = 1; k < 9; k++)
            if (slots[k - 1].picture > slots[k].picture) __builtin_trap();  // read in picture order
}

// Reads the same bytes as each kind of set record in turn, whatever kind they were accepted as, so
// a reader also meets records laid out for another one. Loop bounds come from the readers' own
// counts, which must therefore be limited to what the data holds.
void read_set(const uint8_t *p, int32_t n) {
    ScenSetInfo s;
    scen_parse_set(p, n, &s);
    if (s.name[0] > 15 || s.default_scene[0] > 15 || s.default_view[0] > 15) __builtin_trap();
    (void)scen_depth_scale(s.depth_range, s.depth_steps);
    ScenDirectoryCounts c;
    scen_parse_directory(p, n, &c);
    if (c.scenes < 0 || c.nodes < 0 || c.roads < 0) __builtin_trap();
    // Scenes, nodes and roads share one run of indices. The sum is taken in 64 bits because three
    // counts near the int32_t maximum would overflow a 32-bit sum.
    for (int64_t i = 0; i < int64_t{c.scenes} + c.nodes + c.roads; i++) {
        ScenEntryInfo e;
        scen_parse_directory_entry(p, n, static_cast<int32_t>(i), &e);
        if (e.name[0] > 15) __builtin_trap();
    }
    for (int32_t i = 0, k = scen_parse_star_count(p, n); i < k; i++) {
        ScenStarInfo st;
        scen_parse_star(p, n, i, &st);
        if (st.name[0] > 15 || st.end_name[0] > 15) __builtin_trap();
    }
    for (int32_t i = 0, k = scen_parse_path_count(p, n); i < k; i++) {
        ScenPathPoint pt;
        scen_parse_path_point(p, n, i, &pt);
    }
    (void)scen_parse_path_total(p, n);
    (void)scen_parse_scene_companion(p, n);
    for (int32_t i = 0, k = scen_parse_view_count(p, n); i < k; i++) {
        ScenViewInfo v;
        scen_parse_view(p, n, i, &v);
    }
    ScenNodeInfo node;
    scen_parse_node(p, n, &node);
    for (int32_t i = 0, k = scen_parse_frame_count(p, n); i < k; i++) {
        ScenFrameInfo f;
        scen_parse_frame(p, n, i, &f);
    }
    for (int32_t i = 0, k = scen_parse_painting_count(p, n); i < k; i++) {
        ScenPaintingInfo pa;
        scen_parse_painting(p, n, i, &pa);
    }
    for (int32_t i = 0, k = scen_parse_quad_count(p, n); i < k; i++) {
        ScenQuadInfo q;
        scen_parse_quad(p, n, i, &q);
        uint8_t name[16];
        scen_parse_quad_name(p, n, i, name);
        // The name can be reached by two readers; all 16 bytes must agree, the ones after the
        // name's end included.
        if (name[0] > 15 || std::memcmp(name, q.name, 16) != 0) __builtin_trap();
    }
}

}  // namespace

// Holds each record check to its promise: once a check returns 0, the matching reader must report
// what the record declares, or at least a minimum. The full reads at the end run whatever the
// checks said.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzRecord r;
    if (!r.take(data, size)) return 0;
    const MemHandle h = r.handle;
    const uint8_t *p = r.bytes();
    const int32_t n = r.size();
    if (rsrc_check_stag(h, 0) == 0) {
        FlatStageInfo s;
        flat_parse_stage(p, n, &s);
        if (s.flat_count != declared(p, size, 80) || s.flat_count < 1 || s.width < 1 || s.height < 1) __builtin_trap();
    }
    if (rsrc_check_flat(h, 0) == 0 && flat_parse_button_count(p, n) != declared(p, size, 28)) __builtin_trap();
    if (rsrc_check_tile(h, 0) == 0 && flat_parse_tile_count(p, n) != declared(p, size, 28)) __builtin_trap();
    // Accepted set records: the readers find every entry the counts name.
    if (rsrc_check_mapr(h, 0) == 0) {
        ScenDirectoryCounts c;
        scen_parse_directory(p, n, &c);
        if (c.scenes != declared(p, size, 16) || c.nodes != declared(p, size, 20) || c.roads != declared(p, size, 24))
            __builtin_trap();
    }
    if (rsrc_check_mark(h, 0) == 0 && scen_parse_star_count(p, n) != declared(p, size, 24)) __builtin_trap();
    // A path needs two points to have a start and an end, so the limit here is a minimum, not the
    // declared count.
    if (rsrc_check_driv(h, 0) == 0 && scen_parse_path_count(p, n) < 2) __builtin_trap();
    if (rsrc_check_scen(h, 0) == 0 && scen_parse_view_count(p, n) != declared(p, size, 72)) __builtin_trap();
    if (rsrc_check_cmov(h, 0) == 0 && scen_parse_frame_count(p, n) < 1) __builtin_trap();
    if (rsrc_check_blis(h, 0) == 0 && scen_parse_painting_count(p, n) != declared(p, size, 24)) __builtin_trap();
    if (rsrc_check_bli3(h, 0) == 0 && scen_parse_quad_count(p, n) != declared(p, size, 24)) __builtin_trap();
    if (rsrc_check_maze(h, 0) == 0) {
        ScenSetInfo s;
        scen_parse_set(p, n, &s);
        if (s.width < 1 || s.height < 1) __builtin_trap();
    }
    read_all(p, n);
    read_set(p, n);
    return 0;
}
