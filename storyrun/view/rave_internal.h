#pragma once
// The stage view's module state, shared by its files (rave_*.cpp) and by
// nothing else.
#include <cstdint>

#include "platform/pdra.h"
#include "platform/pdra_pixels.h"
#include "platform/services.h"
#include "platform/virt.h"
#include "view/rave.h"
#include "view/rgn.h"

struct RaveCamera {
    StageCamera pub;              // the 72 bytes 'RUNT' keeps at 540
    double heading, pitch, roll, fov;   // radians
    double sh, ch, sp, cp, sr, cr;
    double forward[3], up[3], left[3];
    double focal;
    double last[3];               // offsets of the point projected last
};

enum : int32_t {
    RAVE_NO_SWITCH = 900000,      // the switch index while no road is queued
    RAVE_READ_AHEAD = 64,
    RAVE_KIND_LEFT = 1,
    RAVE_KIND_RIGHT = 2,
    RAVE_KIND_TO_END = 3,
};

struct RaveWorld {
    bool up;                      // from rave_init_stage to rave_shutdown_stage
    bool surfaces;                // the stage port is open
    DrawPort *window;             // the stage window's port
    DrawPort stage;               // offscreen, 3D: frames are composed here
    Rect port_rect, stage_rect;
    Bitmap8 picture;              // the still view's picture, at the stage rect
    uint8_t *picture_memory;      // allocated once at the port rect's size
    int32_t picture_bytes;
    uint32_t palette[256];
    int32_t mask_height, mask_width;   // of the picture the depth mask came with
    DrawItem *list;
    int16_t count;
    Region redraw, sprites, depth_fill, depth_clear, scratch;
    int16_t redraw_level;
    Ticks last_tick;
    // travel
    int32_t road_state;           // -1 still view, 0 node, above 0 the road
    int32_t frame_index;
    int16_t travel_kind;
    int16_t scene_shown;
    int16_t arrival;
    ResourceId panorama;          // the open node view's 'SPHR', 0 none
    ResourceId tile_first, tile_end;
    int16_t launched;
    int32_t window_frames, switch_index;
    ResourceId queued;
    RaveCamera cam;
    // The read-ahead list handed over last, as the queue got it.
    ResourceId prefetched[RAVE_READ_AHEAD];
    int32_t prefetched_count;
};

extern RaveWorld rave;

// The open set as 'RUNT' keeps it, and its file (null when none is open).
bool rave_set_open(SetRecord *set);
bool rave_set_visible(void);
VirtualFile *rave_set_file(void);
// Region helpers: r widened to even and added; the additions are joined to
// the region by the flush, before the region is read.
void rave_region_add(Region rgn, const Rect *r);
void rave_region_flush(Region rgn);
// Resources of the set: fatal on any error.
MemHandle rave_get(ResourceId id, ResourceCheckProc check);
void rave_release(ResourceId id);
// Loads through the read-ahead queue and releases at once.
void rave_touch(ResourceId id, ResourceCheckProc check);
// The camera's 72 bytes back into 'RUNT'.
void rave_store_camera(void);
// Closes the node view: open panorama 0, arrival 0, tile run empty.
void rave_close_panorama(void);
// The node-camera step: the view's camera and the tiles it needs read ahead.
void rave_node_camera_step(void);
// Makes ids the set file's read-ahead list (nothing for an empty list).
void rave_prefetch(const ResourceId *ids, int32_t n);
// Sleeps until the tick count reaches target.
void rave_wait_until(Ticks target);

// The display's frame services the stage view shows its frames through:
// the drawing-frame bracket (pwin_begin_frame, pwin_end_frame) and whether
// pages flip (pwin_double_buffer_state: 2 while they do). Tests watch them.
struct RaveFrameBracket {
    void (*begin)(int32_t keep);
    void (*end)(void);
    int16_t (*buffer_state)(void);
};
extern RaveFrameBracket rave_frame_bracket;
