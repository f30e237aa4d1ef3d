// A set file's resources, read within their data.
#include "world/scen_parse.h"

#include <cstring>

#include "world/rec_read.h"

namespace {

// Offsets in bytes. Those of a resource's fixed part count from its start, while SET_, STAR_,
// VIEW_, FRAME_, PAINT_ and QUAD_ offsets count from the start of one entry. MAPR_ENTRY,
// MARK_ENTRY, DRIV_POINT, SCEN_VIEW, CMOV_FRAME, BLIS_ENTRY and BLI3_ENTRY are entry sizes. So the
// x of directory entry 2 lies at 28 + 64 * 2 + 20 = 176.
enum : int32_t {
    MAZE_QUADS = 8, MAZE_STARS = 96, MAZE_SCRIPT = 100, MAZE_DIRECTORY = 104, MAZE_NAME = 116,
    MAZE_LEFT = 132, MAZE_TOP = 134, MAZE_WIDTH = 136, MAZE_HEIGHT = 138, MAZE_DEPTH_STEPS = 254,
    MAZE_CAMERA = 262, MAZE_DEPTH_RANGE = 266, MAZE_EYE_HEIGHT = 270, MAZE_SCENE = 278, MAZE_VIEW = 294,
    MAPR_SCENES = 16, MAPR_NODES = 20, MAPR_ROADS = 24, MAPR_ENTRIES = 28, MAPR_ENTRY = 64,
    SET_KIND = 18, SET_X = 20, SET_Y = 24, SET_Z = 28, SET_ID = 32, SET_FIRST = 36, SET_SECOND = 40,
    SET_SCRIPT = 44, SET_NAME = 48,
    MARK_COUNT = 24, MARK_ENTRIES = 32, MARK_ENTRY = 66,
    STAR_XYZ = 6, STAR_NAME = 18, STAR_PATH = 34, STAR_END_XYZ = 38, STAR_END_NAME = 50,
    DRIV_TOTAL = 24, DRIV_COUNT = 32, DRIV_POINTS = 52, DRIV_POINT = 16,
    SCEN_COMPANION = 52, SCEN_COUNT = 72, SCEN_VIEWS = 76, SCEN_VIEW = 56,
    VIEW_HEADING = 16, VIEW_PAINTINGS = 36, VIEW_NAME = 40,
    NODE_PAINTINGS = 20, NODE_NUMBER = 48,
    CMOV_COUNT = 28, CMOV_FRAMES = 36, CMOV_FRAME = 112,
    FRAME_X = 64, FRAME_HEADING = 76, FRAME_PITCH = 80, FRAME_ROLL = 84, FRAME_FOV = 88, FRAME_PICTURE = 96,
    LIST_COUNT = 24, LIST_ENTRIES = 32,
    BLIS_ENTRY = 36, PAINT_RECT = 8, PAINT_SCRIPT = 16, PAINT_NAME = 20,
    BLI3_ENTRY = 80, QUAD_SCRIPT = 8, QUAD_NAME = 28, QUAD_XYZ = 44, QUAD_ANGLE1 = 56, QUAD_ANGLE2 = 64,
    QUAD_WIDTH = 72, QUAD_HEIGHT = 76,
};

// Directory entries the data holds of counts that may each be corrupt:
// each count is cut to what is left after the ones before it.
ScenDirectoryCounts directory_counts(const RecData &d) {
    ScenDirectoryCounts c{0, 0, 0};
    if (d.size < MAPR_ENTRIES) return c;
    // Only whole entries count: 358 bytes hold (358 - 28) / 64 = 5, and the 10 bytes left over are
    // ignored.
    int64_t room = (d.size - MAPR_ENTRIES) / MAPR_ENTRY;
    int32_t *out[] = {&c.scenes, &c.nodes, &c.roads};
    const int32_t at[] = {MAPR_SCENES, MAPR_NODES, MAPR_ROADS};
    // The groups lie one after another in this order, so an earlier count takes its room first.
    // With room for 5 and stored counts of 3, 4 and 2 the result is 3, 2 and 0, and the sum never
    // passes the room.
    for (int k = 0; k < 3; k++) {
        int64_t n = d.i32(at[k]);
        if (n < 0) n = 0;
        if (n > room) n = room;
        *out[k] = static_cast<int32_t>(n);
        room -= n;
    }
    return c;
}

}  // namespace

// The header has no entries and so no index to check. Every field of the result is assigned here,
// which is why it isn't cleared first as the entry readers do; a field added to ScenSetInfo must
// be read here too.
void scen_parse_set(const uint8_t *p, int32_t size, ScenSetInfo *out) {
    const RecData d{p, size};
    out->quads = d.i32(MAZE_QUADS);
    out->stars = d.i32(MAZE_STARS);
    out->script = d.i32(MAZE_SCRIPT);
    out->directory = d.i32(MAZE_DIRECTORY);
    d.name(MAZE_NAME, out->name);
    // The picture's place and size are 16-bit fields, two bytes apart, unlike the 32-bit values
    // around them.
    out->left = d.i16(MAZE_LEFT);
    out->top = d.i16(MAZE_TOP);
    out->width = d.i16(MAZE_WIDTH);
    out->height = d.i16(MAZE_HEIGHT);
    out->depth_steps = d.i32(MAZE_DEPTH_STEPS);
    out->camera = d.i32(MAZE_CAMERA);
    out->depth_range = d.i32(MAZE_DEPTH_RANGE);
    out->eye_height = d.i32(MAZE_EYE_HEIGHT);
    d.name(MAZE_SCENE, out->default_scene);
    d.name(MAZE_VIEW, out->default_view);
}

int32_t scen_depth_scale(int32_t range, int32_t steps) {
    if (steps == 0) return 0;
    // Divided in 64 bits, since -2^31 / -1 in 32 bits would overflow. The quotient is cut toward
    // zero, so 7 / -2 gives -3.
    const int64_t q = int64_t{range} / steps;
    // Only the upper end needs a clamp: dividing by a whole number never makes the magnitude
    // larger, so nothing falls below -2^31.
    return q > INT32_MAX ? INT32_MAX : static_cast<int32_t>(q);
}

void scen_parse_directory(const uint8_t *p, int32_t size, ScenDirectoryCounts *out) {
    *out = directory_counts(RecData{p, size});
}

// An index outside the directory leaves the entry all zero. Its kind is then 0, the same as
// SCEN_KIND_ROAD, so a caller can't tell it from a road by kind and has to check the index against
// the counts first, as scen_entry_at does.
void scen_parse_directory_entry(const uint8_t *p, int32_t size, int32_t i, ScenEntryInfo *out) {
    const RecData d{p, size};
    std::memset(out, 0, sizeof *out);
    const ScenDirectoryCounts c = directory_counts(d);
    // The index is held against the cut counts, not the stored ones, and the sum is taken in 64
    // bits.
    if (i < 0 || int64_t{i} >= int64_t{c.scenes} + c.nodes + c.roads) return;
    const int64_t e = MAPR_ENTRIES + int64_t{MAPR_ENTRY} * i;
    out->kind = d.i16(e + SET_KIND);
    out->x = d.i32(e + SET_X);
    out->y = d.i32(e + SET_Y);
    out->z = d.i32(e + SET_Z);
    out->id = d.i32(e + SET_ID);
    out->first = d.i32(e + SET_FIRST);
    out->second = d.i32(e + SET_SECOND);
    out->script = d.i32(e + SET_SCRIPT);
    d.name(e + SET_NAME, out->name);
}

int32_t scen_parse_star_count(const uint8_t *p, int32_t size) {
    return RecData{p, size}.count(MARK_COUNT, MARK_ENTRIES, MARK_ENTRY);
}

// A star can have two ends: its own place and name, and those at the far end of its path. The end
// fields matter only when path isn't 0.
void scen_parse_star(const uint8_t *p, int32_t size, int32_t i, ScenStarInfo *out) {
    const RecData d{p, size};
    std::memset(out, 0, sizeof *out);
    // A negative offset means the list has no entry i. The result then stays zero, with an empty
    // name; the other entry readers here work the same way.
    const int64_t e = d.entry_at(MARK_COUNT, MARK_ENTRIES, MARK_ENTRY, i);
    if (e < 0) return;
    out->x = d.i32(e + STAR_XYZ);
    out->y = d.i32(e + STAR_XYZ + 4);
    out->z = d.i32(e + STAR_XYZ + 8);
    d.name(e + STAR_NAME, out->name);
    out->path = d.i32(e + STAR_PATH);
    out->end_x = d.i32(e + STAR_END_XYZ);
    out->end_y = d.i32(e + STAR_END_XYZ + 4);
    out->end_z = d.i32(e + STAR_END_XYZ + 8);
    d.name(e + STAR_END_NAME, out->end_name);
}

int32_t scen_parse_path_count(const uint8_t *p, int32_t size) {
    return RecData{p, size}.count(DRIV_COUNT, DRIV_POINTS, DRIV_POINT);
}

// This is the total as stored in the resource, not a sum over the points, so whoever changes the
// points must store a matching total.
int32_t scen_parse_path_total(const uint8_t *p, int32_t size) { return RecData{p, size}.i32(DRIV_TOTAL); }

// A point is four 32-bit values in a row, 16 bytes, with no name or script.
void scen_parse_path_point(const uint8_t *p, int32_t size, int32_t i, ScenPathPoint *out) {
    const RecData d{p, size};
    std::memset(out, 0, sizeof *out);
    const int64_t e = d.entry_at(DRIV_COUNT, DRIV_POINTS, DRIV_POINT, i);
    if (e < 0) return;
    out->x = d.i32(e);
    out->y = d.i32(e + 4);
    out->z = d.i32(e + 8);
    out->length = d.i32(e + 12);
}

ResourceId scen_parse_scene_companion(const uint8_t *p, int32_t size) {
    return RecData{p, size}.i32(SCEN_COMPANION);
}

int32_t scen_parse_view_count(const uint8_t *p, int32_t size) {
    return RecData{p, size}.count(SCEN_COUNT, SCEN_VIEWS, SCEN_VIEW);
}

void scen_parse_view(const uint8_t *p, int32_t size, int32_t i, ScenViewInfo *out) {
    const RecData d{p, size};
    std::memset(out, 0, sizeof *out);
    const int64_t e = d.entry_at(SCEN_COUNT, SCEN_VIEWS, SCEN_VIEW, i);
    if (e < 0) return;
    out->heading = d.i32(e + VIEW_HEADING);
    out->paintings = d.i32(e + VIEW_PAINTINGS);
    d.name(e + VIEW_NAME, out->name);
}

// The number is what a road's y and z in the directory refer to; each_exit compares them to find
// the roads that meet at a node.
void scen_parse_node(const uint8_t *p, int32_t size, ScenNodeInfo *out) {
    const RecData d{p, size};
    out->paintings = d.i32(NODE_PAINTINGS);
    out->number = d.i32(NODE_NUMBER);
}

int32_t scen_parse_frame_count(const uint8_t *p, int32_t size) {
    return RecData{p, size}.count(CMOV_COUNT, CMOV_FRAMES, CMOV_FRAME);
}

// Frame 0 of a movie without frames comes back as zeros, so a road's first heading then reads as
// 0.
void scen_parse_frame(const uint8_t *p, int32_t size, int32_t i, ScenFrameInfo *out) {
    const RecData d{p, size};
    std::memset(out, 0, sizeof *out);
    const int64_t e = d.entry_at(CMOV_COUNT, CMOV_FRAMES, CMOV_FRAME, i);
    if (e < 0) return;
    out->x = d.i32(e + FRAME_X);
    out->y = d.i32(e + FRAME_X + 4);
    out->z = d.i32(e + FRAME_X + 8);
    out->heading = d.i32(e + FRAME_HEADING);
    out->pitch = d.i32(e + FRAME_PITCH);
    out->roll = d.i32(e + FRAME_ROLL);
    out->fov = d.i32(e + FRAME_FOV);
    out->picture = d.i32(e + FRAME_PICTURE);
}

int32_t scen_parse_painting_count(const uint8_t *p, int32_t size) {
    return RecData{p, size}.count(LIST_COUNT, LIST_ENTRIES, BLIS_ENTRY);
}

// The entries are in stacking order, the last on top, so a hit test has to go through them from
// the end.
void scen_parse_painting(const uint8_t *p, int32_t size, int32_t i, ScenPaintingInfo *out) {
    const RecData d{p, size};
    std::memset(out, 0, sizeof *out);
    const int64_t e = d.entry_at(LIST_COUNT, LIST_ENTRIES, BLIS_ENTRY, i);
    if (e < 0) return;
    out->rect = d.rect(e + PAINT_RECT);
    out->script = d.i32(e + PAINT_SCRIPT);
    d.name(e + PAINT_NAME, out->name);
}

// Both list kinds keep their count and first entry at the same offsets and differ in entry size,
// 36 bytes for paintings and 80 for quads. Reading a list with the other kind's functions would
// step to the wrong places, so the caller's resource check must fit the reader.
int32_t scen_parse_quad_count(const uint8_t *p, int32_t size) {
    return RecData{p, size}.count(LIST_COUNT, LIST_ENTRIES, BLI3_ENTRY);
}

void scen_parse_quad(const uint8_t *p, int32_t size, int32_t i, ScenQuadInfo *out) {
    const RecData d{p, size};
    std::memset(out, 0, sizeof *out);
    const int64_t e = d.entry_at(LIST_COUNT, LIST_ENTRIES, BLI3_ENTRY, i);
    if (e < 0) return;
    out->script = d.i32(e + QUAD_SCRIPT);
    d.name(e + QUAD_NAME, out->name);
    out->x = d.i32(e + QUAD_XYZ);
    out->y = d.i32(e + QUAD_XYZ + 4);
    out->z = d.i32(e + QUAD_XYZ + 8);
    // The angles are 8-byte floating values, so the two offsets lie 8 apart, at 56 and 64.
    out->angle1 = d.f64(e + QUAD_ANGLE1);
    out->angle2 = d.f64(e + QUAD_ANGLE2);
    out->width = d.i32(e + QUAD_WIDTH);
    out->height = d.i32(e + QUAD_HEIGHT);
}

void scen_parse_quad_name(const uint8_t *p, int32_t size, int32_t i, uint8_t out[16]) {
    const RecData d{p, size};
    const int64_t e = d.entry_at(LIST_COUNT, LIST_ENTRIES, BLI3_ENTRY, i);
    if (e < 0) {
        // An empty name, which scen_same_name matches only with another empty one.
        std::memset(out, 0, 16);
        return;
    }
    d.name(e + QUAD_NAME, out);
}
