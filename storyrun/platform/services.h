#pragma once
// What the platform, the script runtime and the world objects ask of the
// stage view and 2D drawing and of the panorama and 3D renderer: three
// tables of entry points (stage view, sprites and slide movies, panorama and
// 3D), with the records they pass.
//
// Callers go through the tables (rave_services.enter_scene(...)); the stage
// view and the panorama renderer put their own functions into them when they
// start. Until then the defaults answer as a stage with no set open: nothing
// drawn, no road, no hit, backgrounds black and infinitely far; the camera
// setters keep their values so that the getters read them back. Tests put
// a recorder in their place (tests/storyrun/platform/services_recorder.h).
//
// Colour transforms are not here: glut.h is the stage view's own module,
// called directly. The script functions setdepth and setcolor reach the
// stage view through the script's function table.
#include <cstdint>

#include "platform/mem.h"
#include "platform/pdra.h"
#include "platform/pdra_pixels.h"
#include "platform/types.h"

struct VirtualFile;
using SpriteHandle = MemHandle;

// A placement in the world: angles in 1/16777216 of a turn, positions in the
// set's units.
struct PlacementBlock {
    int32_t heading, pitch, roll;
    int32_t x, y, z;
};

// One actor or prop to draw this frame, filled by the world objects.
struct DrawItem {
    int16_t changed;           // 1 when it must be redrawn
    int16_t ink;               // 1..7 blend k/8, 8 opaque, 9 XOR
    int32_t identity;          // the object, as hittest reports it
    int32_t distance;          // order key: distance of a 3D object, order value of a 2D one
    int32_t depth;             // depth along the view axis
    ResourceId sprite;         // 'SPRI'
    int32_t zclip;             // the object's radius, taken off in depth tests
    int32_t color_node;        // ColorTransformNode
    int16_t light_group;       // 0: the stage's group (overlay) or the set's (on the set)
    int16_t true_3d;
    int16_t on_set;            // 1: stands in the set, depth-tested against it
    Rect screen;
    VirtualFile *file;         // of the sprite
    Point position;            // where the hot spot lands
    int16_t size_height, size_width;   // negative flips that axis
    PlacementBlock placement;  // true-3D objects
    int32_t scale;             // thousandths
    int16_t sprite_height, sprite_width;
    int16_t hot_v, hot_h;
    int32_t bounds_reversed;   // the further outputs of spri3d_screen_bounds
    int32_t bounds_outcodes;
    int32_t low_h, low_v, low_depth;     // the box the item covers
    int32_t high_h, high_v, high_depth;
    int16_t depth_test;        // set by the render
    int16_t covers_later;      // set by the render
    int32_t background_nearest, background_farthest;
};

// The stage camera as the getters read it; written only through the
// setters of the stage view's table.
struct StageCamera {
    int32_t eye_advance;
    int32_t far_distance;
    int32_t eye_height;        // camerahi
    int32_t further;           // loaded with the set, read by the set code
    int16_t centre_v, centre_h;
    PlacementBlock eye;        // what camerahead, camerapitch, cameraroll and playerxyz report
    PlacementBlock camera;
    int32_t fov;
};

// A convex polygon in doubles: count vertices of x, y, z and eight further
// values each; mask bit k: component k is interpolated by clipping.
struct ClipPolygon {
    int32_t count;
    int32_t mask;
    double vertices[16][11];
};

// A quad of a set: centre, two turns (radians, the first applied first) and
// size.
struct QuadPlacement {
    int32_t x, y, z;
    double turn_y, turn_x;
    int32_t width, height;
};

struct StageViewServices {
    // Life, redraw and frame.
    void (*init_stage)(void);
    void (*shutdown_stage)(void);
    void (*free_surfaces)(void);
    void (*create_surfaces)(void);
    void (*raise_redraw_level)(int16_t level);
    void (*invalidate_rect)(Rect r);
    int16_t (*update_frame)(void);                  // ScriptError
    void (*ensure_scene_shown)(void);
    ResultCode (*run_transition)(Rect r, int16_t steps, int16_t effect);
    void (*get_stage_rect)(Rect *out);
    int16_t (*hit_test)(int32_t *identity, Point p);
    void (*draw_background)(DrawPort *port, const Rect *r);
    void (*background_depth_range)(Rect r, int32_t *nearest, int32_t *farthest);
    DrawPort *(*offscreen_port)(void);
    DrawPort *(*window_port)(void);
    // Draw list and projection.
    void (*add_draw_item)(const DrawItem *item);
    void (*project_point)(const PlacementBlock *where, Point *out, int32_t *distance, int32_t *depth);
    void (*scale_at_depth)(int16_t sprite_width, int16_t sprite_height, int32_t world_size, int32_t scale,
                           int16_t *flip, int16_t *screen_height, int16_t *screen_width);
    const StageCamera *(*camera)(void);
    // Sets, scenes and roads.
    void (*open_set_view)(void);
    // The set header's camera value, depth range and eye height; the camera
    // height goes back to 0.
    void (*set_header_values)(int32_t camera_value, int32_t depth_range, int32_t eye_height);
    void (*close_set_view)(void);
    void (*enter_scene)(const PString *scene, const PString *view);
    void (*follow_road)(int16_t direction);
    void (*start_exit_road)(int32_t road);
    void (*launch_road)(int32_t road, int32_t frames);
    void (*cancel_launched_road)(void);
    int32_t (*road_ahead)(void);
    int32_t (*find_view_road)(const PString *scene, const PString *view);
    int32_t (*get_road_state)(void);
    // Each answers 1 when the camera changed, else the road state (the
    // heading is refused while a road is travelled).
    int32_t (*set_camera_head)(int32_t angle);
    int32_t (*set_camera_pitch)(int32_t angle);
    int32_t (*set_camera_roll)(int32_t angle);
    int32_t (*set_camera_fov)(int32_t angle);
    int32_t (*set_camera_position)(int32_t x, int32_t y, int32_t z);
    void (*set_camera_height)(int32_t height);
    void (*set_node_quality)(int16_t slots, int16_t quality, int16_t level);
    // 0 wholly on the stage, 1 clipped, 2 wholly off it (count 0).
    int32_t (*project_quad)(ClipPolygon *out, const QuadPlacement *quad);
};

struct SpriteServices {
    void (*high_init)(void);
    void (*high_shutdown)(void);
    void (*draw_sprite)(SpriteHandle sprite, DrawPort *port, Point hot_spot, int16_t flip_h, int16_t flip_v,
                        const Rect *clip, int32_t color_node);
    void (*sprite_bounds)(SpriteHandle sprite, Rect *out, Point hot_spot);
    int16_t (*hit_test_scaled)(SpriteHandle sprite, Point where, int16_t height, int16_t width, Point test);
    int16_t (*check_resource)(MemHandle h, int16_t mode);   // 'SPRI'
    // Plays a slide movie in the window; a ResultCode or a ScriptError.
    int16_t (*play_movie)(const PString *name, DrawPort *window, const void *cursor, const void *wait_cursor,
                          int32_t color_node);
};

struct PanoramaServices {
    void (*step_decode)(MemHandle picture, uint32_t palette[256], Bitmap8 *out);
    int32_t (*cache_bytes)(int32_t slots);
    ResultCode (*create_tile_cache)(int32_t slots);
    void (*free_tile_cache)(void);
    int32_t (*view_bytes)(Rect r);
    ResultCode (*preload)(VirtualFile *file, ResourceId panorama);
    int16_t (*contains_point)(const ClipPolygon *polygon, Point p);
    void (*place_object)(const PlacementBlock *where, int32_t scale, int16_t sprite_height, int16_t sprite_width,
                         int16_t hot_v, int16_t hot_h, int32_t zclip);
    int16_t (*screen_bounds)(int32_t low[3], int32_t high[3], int32_t *reversed, int32_t *outcodes);
};

extern StageViewServices rave_services;
extern SpriteServices sprite_services;
extern PanoramaServices sphr_services;

// Puts the defaults back into all three tables (start-up and tests).
void services_reset(void);

// Constants the defaults and their callers share.
enum : int32_t {
    RAVE_QUARTER_TURN = 0x400000,
    RAVE_FAR_DISTANCE = 200000,
    RAVE_NO_DEPTH = 0x7FFFFFFF,
    RAVE_ROAD_STILL_VIEW = -1,
    SPHR_SLOT_BYTES = 134672,
    SPHR_MAX_SLOTS = 128,
    SPRITE_VERSION = 0x50000,
};
