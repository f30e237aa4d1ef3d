#pragma once
// 'SPHR' panoramas: a quadtree of nodes over the sphere, each naming a
// 256 x 256 colour tile and a depth tile ('STEP' pictures). The renderer
// keeps decoded tiles in a cache of 1..128 slots, lays a view of one
// panorama out in texel space (choosing the tiles the camera needs), warps
// it strip by strip into an indexed image of {colour, depth} index pairs,
// and draws that image into ports and z-buffers through each slot's tables.
//
// Layout of the resource (little-endian, offsets from the data's start):
//   0   int32 version 0x50000       4   'SPHR'
//   24  int32, must be non-zero     32  int32 root record index
//   36  int32 record count N        40  N records of 56 bytes:
//       8 double longitude of the centre (radians), 16 double polar angle
//       (0 up, pi down), 24 double half size, 32 int32 colour tile id,
//       36 int32 depth tile id, 40 four int32 child indices (-1 none).
// Child j is quadrant j of its parent: the right half of the longitude
// range when j & 1, the lower half of the polar range when j & 2.
//
// Everything here runs on the engine's main thread.
#include <cstdint>

#include "platform/glut.h"
#include "platform/mem.h"
#include "platform/services.h"
#include "platform/virt.h"

enum : int32_t {
    SPHR_KIND = 0x53504852,      // 'SPHR'
    SPHR_RECORDS_AT = 40,
    SPHR_RECORD_BYTES = 56,
    SPHR_TILE_SIDE = 256,
    SPHR_MAX_LEVEL = 7,          // deeper records are ignored: their parents become leaves
    SPHR_SEGMENTS = 16,          // segments a half row has room for before it grows
    SPHR_STRIPS = 16,
    SPHR_TILE_LIST = 128,
    SPHR_FAR = 0x7FFFFFFF,
};

struct TileCacheSlot;

struct PanoNode {
    int32_t record;
    PanoNode *parent;
    double longitude, polar, half;
    int32_t color_tile, depth_tile;
    int32_t quadrant;        // in the parent, -1 for the root
    int32_t level;           // root 0
    int32_t leaf;
    PanoNode *children[4];
    int32_t stop;            // a walk down the tree ends here
    int32_t listed;          // the node's tiles are needed now
    PanoNode *active[4];     // children taken into the current view
    int32_t levels_below;
    int32_t left, top, centre_x, centre_y, half_texels;
    TileCacheSlot *slot;     // the blank tile while none
};

// A decoded tile. Pixels are {colour index, depth index} pairs, the colour
// in the low byte: row = polar direction (down), column = longitude.
struct TileCacheSlot {
    uint32_t palette[256];
    int32_t depths[256];
    uint16_t pixels[SPHR_TILE_SIDE * SPHR_TILE_SIDE];
    ColorTransformNode color_node;   // -1 for the blank tile
    uint16_t z[256];
    uint32_t table[256];             // pixel table: uint16 entries in 16-bit formats
    int32_t table_format;            // of the table, 0 before the first
    PanoNode *owner;
    // The key: the file's unique id and the colour tile's id, with a flag of
    // its own (no pair of ids means "free").
    int32_t used;
    int32_t file_id;
    int32_t tile_id;
    uint64_t stamp;
};

struct PanoSegment {
    int32_t count;
    TileCacheSlot *slot;
};

// One per screen row of the view and one per pair of rows (the half image).
struct PanoRow {
    float lon_scale;           // 1/|g|, or 2/|g| for a half row
    int32_t polar_index;       // tan2 entries not above g^2/h^2
    float g2h2, inv_h2;
    uint16_t *pixels;          // at the centre column
    uint32_t *steps;           // {int16 longitude step, int16 polar step} per pixel
    // Segments of the left and right halves: a block of SPHR_SEGMENTS each
    // inside the view's segment block, moved to a block of the row's own when
    // a half crosses more tiles.
    PanoSegment *segments[2];
    int32_t segment_count[2];
    int32_t segment_room[2];
    double h, g;
    int32_t lon_start, polar_start;
};

struct PanoramaView {
    VirtualFile *file;
    int32_t node_count;
    PanoNode *nodes;
    PanoNode *root;
    Rect rect;
    Point centre;
    ColorTransformNode parent;
    int32_t largest_half, left_count, right_count, width;
    PanoramaCamera camera;
    double focal;
    int32_t centre_texel;
    int32_t deepest;
    int32_t depth;             // D, -1 before the first layout
    int32_t table_index;       // D + 7
    int32_t w;                 // 2^(D+7)
    int32_t phase;             // 0 idle, 1 start a pass, 2 set up a strip, 3 warp it
    int32_t pass;              // 1 half rows, 2 even rows, 3 odd rows, 4 all rows
    int32_t strip;
    int32_t level;             // completed: 0 none, 1 half, 2 even rows, 3 all
    int32_t strip_first[SPHR_STRIPS], strip_rows[SPHR_STRIPS];
    uint32_t *steps;
    uint16_t *image;
    PanoSegment *segments;
    PanoRow *rows;
    PanoRow *half_rows;
    PanoNode *tiles[SPHR_TILE_LIST];
    int32_t tile_count;
    int32_t near_depth, far_depth;
    int32_t open;
    int64_t passes_done;          // passes completed since the view opened
    uint64_t cache_generation;    // of the tile cache the image was warped from
};

struct PanoViewState {
    PanoramaCamera camera;
    int32_t level;
    Rect rect;
    Point centre;
    int32_t busy;
};

// ---- resource, renderer, tile cache ----
int16_t sphr_check_resource(MemHandle h, int16_t mode);
// The structural check on data: 0, or 111 for a tag, count, index, shared
// or looping record or angle the tree could not be built from.
int16_t sphr_check_data(const uint8_t *data, int32_t size);
void sphr_startup(void);
void sphr_shutdown(void);
bool sphr_started(void);
int32_t sphr_cache_bytes(int32_t n);
ResultCode sphr_create_tile_cache(int32_t n);
void sphr_free_tile_cache(void);
int32_t sphr_slot_count(void);   // 0 when no cache
TileCacheSlot *sphr_slot(int32_t i);
const TileCacheSlot *sphr_blank_tile(void);
uint64_t sphr_lru_counter(void);
// Counts the caches made: an image warped from a cache since freed shows
// nothing.
uint64_t sphr_cache_generation(void);
// The completed level the view can show now.
int32_t sphr_shown_level(const PanoramaView *v);
int32_t sphr_load_tile(PanoramaView *v, PanoNode *from);
ResultCode sphr_preload(VirtualFile *file, ResourceId panorama);
void sphr_list_view_tiles(PanoramaView *v, ResourceId *out, int32_t n, int32_t *count);
void sphr_list_uncached_tiles(PanoramaView *v, ResourceId *out, int32_t n, int32_t *count);
void sphr_fix_depth_table(int32_t depths[256]);
void sphr_make_z_table(const int32_t depths[256], uint16_t z[256], int32_t near_depth, int32_t far_depth);
// Tangent tables of index n (7..15): a/2 entries each, a = 2^n.
const float *sphr_tan_table(int32_t n);
const float *sphr_tan2_table(int32_t n);
// Tests: the LRU counter's next value.
void sphr_test_set_lru_counter(uint64_t value);

// ---- view and level of detail ----
int32_t sphr_view_bytes(const Rect *r);
void sphr_open_view(PanoramaView *v, VirtualFile *file, MemHandle panorama, const Rect *view, Point centre,
                    ColorTransformNode parent, int32_t near_depth, int32_t far_depth);
void sphr_close_view(PanoramaView *v);
void sphr_set_view_camera(PanoramaView *v, const PanoramaCamera *camera);
void sphr_layout_view(PanoramaView *v);
int32_t sphr_render(PanoramaView *v);
int32_t sphr_render_step(PanoramaView *v);
void sphr_get_view_state(const PanoramaView *v, PanoViewState *out);
// The ray of a screen offset from the centre: longitude relative to the view
// direction and polar angle; and a sphere point in camera space.
void sphr_screen_to_sphere(const PanoramaView *v, double x, double y, double *longitude, double *polar);
void sphr_sphere_to_camera(const PanoramaView *v, double longitude, double polar, double out[3]);
int32_t sphr_tile_priority(const PanoramaView *v, const PanoNode *node);

// ---- warp and drawing ----
void sphr_setup_spans(PanoramaView *v, PanoRow *row, int32_t full);
void sphr_warp_spans(PanoramaView *v, PanoRow *row, int32_t full);
void sphr_draw_to_port(PanoramaView *v, DrawPort *port, const Rect *r);
void sphr_draw16(PanoramaView *v, uint16_t *origin, int32_t pitch, const Rect *r, int32_t layout);
void sphr_draw32(PanoramaView *v, uint32_t *origin, int32_t pitch, const Rect *r);
void sphr_fill_zbuffer(PanoramaView *v, uint16_t *origin, int32_t pitch, const Rect *r);
void sphr_refresh_tables(PanoNode *from, int32_t format);

// ---- queries ----
int32_t sphr_query_point(const PanoramaView *v, uint32_t *color, Point p, int32_t *depth);
// The slot and pair of the shown pixel at p, false where query_point says 0.
bool sphr_pixel_at(const PanoramaView *v, Point p, const TileCacheSlot **slot, uint16_t *pair);
void sphr_depth_range(const PanoramaView *v, const Rect *r, int32_t *nearest, int32_t *farthest);
int32_t sphr_project_quad(const QuadPlacement *quad, ClipPolygon *out, Point centre, const Rect *stage, double fov,
                          double heading, double pitch, double roll, double camera_x, double camera_y,
                          double camera_z);
