#pragma once
// Reading a set file's resources from their data: the set header ('MAZE'),
// the directory ('MAPR'), star lists ('MARK'), walk paths ('DRIV'), still
// scenes ('SCEN'), panorama nodes ('NODE'), road movies ('CMOV'), painting
// lists ('BLIS') and quad lists ('BLI3'). Like the stage file's readers,
// every read is bounded by the data's size, a count never names more entries
// than the data holds (a negative one names none) and names are clamped to
// 15 characters.
#include <cstdint>

#include "platform/types.h"

struct ScenSetInfo {
    ResourceId quads, stars, script, directory;
    uint8_t name[16];
    int16_t left, top, width, height;  // the set's picture in the stage port
    int32_t depth_steps, camera, depth_range, eye_height;
    uint8_t default_scene[16], default_view[16];
};
void scen_parse_set(const uint8_t *p, int32_t size, ScenSetInfo *out);

// The depth scale, range / steps: 0 for 0 steps, the quotient clamped to
// the int32 range (-2^31 / -1 would not fit).
int32_t scen_depth_scale(int32_t range, int32_t steps);

enum : int16_t { SCEN_KIND_ROAD = 0, SCEN_KIND_STILL = 1, SCEN_KIND_NODE = 2 };

struct ScenEntryInfo {
    int16_t kind;
    int32_t x, y, z;        // a road: y and z are the nodes at its start and end
    ResourceId id;          // its 'SCEN', 'NODE' or 'ROAD'
    ResourceId first, second;  // see the directory's layout
    ResourceId script;
    uint8_t name[16];
};
struct ScenDirectoryCounts {
    int32_t scenes, nodes, roads;  // what the data holds, in that order
};
void scen_parse_directory(const uint8_t *p, int32_t size, ScenDirectoryCounts *out);
// Entry i of all (still scenes, then nodes, then roads).
void scen_parse_directory_entry(const uint8_t *p, int32_t size, int32_t i, ScenEntryInfo *out);

struct ScenStarInfo {
    int32_t x, y, z;
    uint8_t name[16];
    ResourceId path;  // 0: a plain star
    int32_t end_x, end_y, end_z;
    uint8_t end_name[16];
};
int32_t scen_parse_star_count(const uint8_t *p, int32_t size);
void scen_parse_star(const uint8_t *p, int32_t size, int32_t i, ScenStarInfo *out);

struct ScenPathPoint {
    int32_t x, y, z, length;  // length of the segment ending here
};
int32_t scen_parse_path_count(const uint8_t *p, int32_t size);
int32_t scen_parse_path_total(const uint8_t *p, int32_t size);
void scen_parse_path_point(const uint8_t *p, int32_t size, int32_t i, ScenPathPoint *out);

struct ScenViewInfo {
    int32_t heading;  // 1/16777216 turn
    ResourceId paintings;
    uint8_t name[16];
};
ResourceId scen_parse_scene_companion(const uint8_t *p, int32_t size);
int32_t scen_parse_view_count(const uint8_t *p, int32_t size);
void scen_parse_view(const uint8_t *p, int32_t size, int32_t i, ScenViewInfo *out);

struct ScenNodeInfo {
    ResourceId paintings;
    int32_t number;
};
void scen_parse_node(const uint8_t *p, int32_t size, ScenNodeInfo *out);

struct ScenFrameInfo {
    int32_t x, y, z;
    int32_t heading, pitch, roll, fov;  // 1/16777216 turn
    ResourceId picture;
};
int32_t scen_parse_frame_count(const uint8_t *p, int32_t size);
void scen_parse_frame(const uint8_t *p, int32_t size, int32_t i, ScenFrameInfo *out);

struct ScenPaintingInfo {
    Rect rect;  // on the screen
    ResourceId script;
    uint8_t name[16];
};
int32_t scen_parse_painting_count(const uint8_t *p, int32_t size);
void scen_parse_painting(const uint8_t *p, int32_t size, int32_t i, ScenPaintingInfo *out);

struct ScenQuadInfo {
    ResourceId script;
    uint8_t name[16];
    int32_t x, y, z;
    double angle1, angle2;  // radians
    int32_t width, height;
};
int32_t scen_parse_quad_count(const uint8_t *p, int32_t size);
void scen_parse_quad(const uint8_t *p, int32_t size, int32_t i, ScenQuadInfo *out);
// Only quad i's name (lookups by name read nothing else).
void scen_parse_quad_name(const uint8_t *p, int32_t size, int32_t i, uint8_t out[16]);
