#pragma once
// The contracts between storyrun's subsystems: what the platform, the script
// runtime, the engine and the world objects ask of the stage view and 2D
// drawing and of the panorama and 3D renderer, and what the stage view asks
// of the world objects. Four tables of entry points (world objects, stage
// view, sprites and slide movies, panorama and 3D), with the records they
// pass.
//
// World, view and panorama never link one another: a call up or sideways
// goes through these tables (rave_services.enter_scene(...)), filled by each
// subsystem's install function. Until then the defaults answer as a title
// with no set, stage or puppet open: nothing drawn, no road, no hit,
// backgrounds black and infinitely far, every find answering "no set" (40);
// the camera setters keep their values so that the getters read them back.
// Tests put a recorder in their place (tests/storyrun/platform/
// services_recorder.h).
//
// Colour transforms are not here: glut.h is a module of this platform layer,
// called directly. The script functions setdepth and setcolor reach the
// stage view through the script's function table. The records the world
// objects keep for the stage view (StageRecord, SetRecord, PuppetRecord and
// the StageCamera) live in the 'RUNT' record; storyrun/script/runt_areas.h
// reads and writes them.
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

// The open stage (one at a time), as the 'RUNT' record keeps it at 132.
// Where the original kept a pointer or a handle the record keeps a 32-bit id
// (0 for none) that its owner re-establishes after a saved game is loaded.
struct StageRecord {
    int16_t open;
    int16_t visible;               // stagevisible
    int16_t param1;                // stageparam 1: keep pictures cached after drawing
    int16_t param2;                // stageparam 2: stored only
    uint32_t file_id;              // the stage file
    int32_t current;               // index of the current flat
    int32_t shown;                 // index of the flat composed last, -1 after opening
    uint32_t header_id;            // the held header resource
    ResourceId script;
    int16_t origin_v, origin_h;
    int16_t tile_rows, tile_cols, tile_height, tile_width;
    int16_t height, width;
    uint8_t name[16];              // PString
};

// The open set (one at a time), as the 'RUNT' record keeps it at 208.
struct SetRecord {
    int16_t open;
    int16_t visible;               // setvisible
    int16_t param[4];              // setparam; the first keeps road pictures cached
    int16_t depth_steps;           // depth level count of road frames without a table
    int16_t reserved;
    uint32_t file_id;              // the set file
    uint32_t header_id;            // the held header resource
    ResourceId script;
    int32_t depth_scale;
    int16_t width, height, left, top;  // the view rectangle in the stage port
    uint8_t name[16];              // PString
    uint8_t scene[16];             // the current scene
    uint8_t view[16];              // the current view ("node" at a panorama node)
    ResourceId stars_id;
    uint32_t stars_handle_id;
    ResourceId directory_id;
    int32_t still_count, node_count, road_count;
    uint32_t directory_handle_id;
};

// The three node-quality values and the quad list of the set, as the 'RUNT'
// record keeps them at 340 beside the set.
struct PanoramaSettings {
    int32_t first;                 // nodequality's first value, stored only (12 at start)
    int32_t tile_limit;            // the panorama tile cache's slots (6 at start)
    int32_t quality;               // 0..2 (1 at start)
    ResourceId quads_id;           // the set's quad list, 0 when none
};

// The open puppet (one at a time) and the puppet parameters kept across
// puppets, as the 'RUNT' record keeps them at 356.
struct PuppetRecord {
    int16_t open;
    int16_t visible;
    uint32_t file_id;
    ResourceId bevel_id;           // the bevel background picture
    uint32_t bevel_handle_id, talk_handle_id, plyr_handle_id, phed_handle_id, page_handle_id, base_handle_id;
    uint8_t name[16];              // PString
    uint32_t answer_colour;        // 0x00RRGGBB, white at start
    uint32_t frame_colour;         // around the chosen answer, red at start
    uint8_t font[64];              // PString, "Arial" at start
    int16_t font_size;             // points, 8 at start
    int16_t subtitles;             // subtitles of spoken poses on
    int16_t idle_off;              // idle animations off
    int16_t pace;                  // ticks per character, 2 at start
    int16_t margin;                // left margin of the answers, 8 at start
    int16_t skip;                  // the skip flag
    uint8_t base_pose[32];         // PString, at most 31 characters
};

// One entry of a set file's directory, as stored (64 bytes); bytes 0-17 are
// not read.
struct SetEntry {
    int16_t group;                 // 1 still scene, 2 panorama node, 0 road
    int32_t x, y, z;               // of a node
    ResourceId scene;              // the 'SCEN' or 'NODE'
    int32_t panorama_or_right;     // a node's 'SPHR', or a still scene's right-turn 'CMOV'
    int32_t tiles_or_left;         // a node's tile count, or a still scene's left-turn 'CMOV'
    ResourceId resource;           // of any kind
    uint8_t name[16];              // PString, at most 15 characters
};

// The groups a directory lookup searches.
enum : int16_t { SCEN_GROUP_ROADS = 0, SCEN_GROUP_STILLS = 1, SCEN_GROUP_NODES = 2, SCEN_GROUP_SCENES = 3 };
// The finds' answers beside 0: no such entry, and no set open.
enum : int16_t { SCEN_NO_ENTRY = 10, SCEN_NO_SET = 40 };

// A convex polygon in doubles: count vertices of x, y, z and eight further
// values each; mask bit k: component k is interpolated by clipping.
struct ClipPolygon {
    int32_t count;
    int32_t mask;
    double vertices[16][11];
};

// The camera a panorama view takes: angles in radians, its vertical scale,
// and the tile limit and quality of nodequality.
struct PanoramaCamera {
    double heading, pitch, fov, vertical_scale;
    int32_t tile_limit, quality;
};

// A quad of a set: centre, two turns (radians, the first applied first) and
// size.
struct QuadPlacement {
    int32_t x, y, z;
    double turn_y, turn_x;
    int32_t width, height;
};

// What the stage view asks of the world objects.
struct WorldServices {
    // With 1: advance every actor's or prop's animation, add its DrawItem
    // and report changed rectangles; with 0 (a hit test) only add the items.
    void (*acto_update_frame)(int16_t advance);
    void (*prop_update_frame)(int16_t advance);
    // Draws the puppet view of the current pose, with its subtitle.
    void (*pupp_draw_frame)(void);
    // Draws that rectangle of the stage's flat into the port; black outside
    // the stage, or everywhere when no stage is open and visible.
    void (*flat_draw_rect)(DrawPort *port, Rect r);
    // On a tiled stage, queues read-ahead of up to 4 tiles not yet loaded.
    void (*flat_prefetch_tiles)(void);
    // Entries of the open set's directory in a group (SCEN_GROUP_...): 0,
    // SCEN_NO_ENTRY, or SCEN_NO_SET when no set is open.
    ResultCode (*scen_find_entry)(const PString *name, SetEntry *out, int16_t group);
    ResultCode (*scen_find_entry_by_id)(ResourceId id, SetEntry *out, int16_t group);
    // "openscene()" and "endroad()" to the current scene's chain: 0 or the
    // script error.
    int16_t (*scen_send_open_scene)(void);
    int16_t (*scen_send_end_road)(void);
    // Empties the set's cache of projected quads.
    void (*scen_clear_quad_cache)(void);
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
    // Whether ensure_scene_shown has a scene to show now.
    bool (*scene_show_pending)(void);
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
    // The set header's eye advance, far distance and further value (its
    // int32s at 262, 266 and 270), kept in the camera's first four fields;
    // the camera height goes back to 0.
    void (*set_header_values)(int32_t eye_advance, int32_t far_distance, int32_t further);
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

// The smallest screen rectangle a panorama is shown in: its rows are made
// in 16 strips of at least two rows each.
enum : int16_t { PANORAMA_MIN_VIEW_WIDTH = 2, PANORAMA_MIN_VIEW_HEIGHT = 32 };

struct PanoramaServices {
    // The ResourceCheckProc of 'STEP' pictures (111 or 112 for others).
    int16_t (*step_check_resource)(MemHandle h, int16_t mode);
    void (*step_decode)(MemHandle picture, uint32_t palette[256], Bitmap8 *out);
    // As step_decode, and the depth block's offset (0 for none) and level
    // count (the stage view's road frames load the depth mask from them).
    void (*step_decode_frame)(MemHandle picture, uint32_t palette[256], Bitmap8 *out, int32_t *depth_offset,
                              int16_t *level_count);
    // The ResourceCheckProc of panoramas ('SPHR').
    int16_t (*check_resource)(MemHandle h, int16_t mode);
    int32_t (*cache_bytes)(int32_t slots);
    ResultCode (*create_tile_cache)(int32_t slots);
    void (*free_tile_cache)(void);
    int32_t (*view_bytes)(Rect r);
    ResultCode (*preload)(VirtualFile *file, ResourceId panorama);
    int16_t (*contains_point)(const ClipPolygon *polygon, Point p);
    void (*place_object)(const PlacementBlock *where, int32_t scale, int16_t sprite_height, int16_t sprite_width,
                         int16_t hot_v, int16_t hot_h, int32_t zclip);
    int16_t (*screen_bounds)(int32_t low[3], int32_t high[3], int32_t *reversed, int32_t *outcodes);

    // What the stage view asks of the panorama renderer. The renderer's life
    // follows the set view.
    void (*startup)(void);
    void (*shutdown)(void);
    // The node view on the stage rect (centre, the set's colour node, the
    // depth range), made from a held 'SPHR'; closing it, and laying it out
    // again on new surfaces.
    void (*open_view)(VirtualFile *file, MemHandle panorama, const Rect *stage, Point centre, int32_t color_node,
                      int32_t near_depth, int32_t far_depth);
    void (*close_view)(void);
    void (*layout_view)(void);
    void (*set_view_camera)(const PanoramaCamera *camera);
    // Up to max ids of tiles the view needs, or of those not in the cache.
    int32_t (*list_view_tiles)(ResourceId *out, int32_t max);
    int32_t (*list_uncached_tiles)(ResourceId *out, int32_t max);
    // The level the view has completed, and one render step (1: complete).
    int16_t (*view_level)(void);
    int16_t (*render_step)(void);
    void (*draw_to_port)(DrawPort *port, const Rect *r);
    // The view's depths into a z-buffer (r in the buffer's coordinates),
    // their range over r, and the depth and colour at a stage point (0
    // where the view has no pixel).
    void (*fill_zbuffer)(uint16_t *buffer, int32_t pitch, const Rect *r, int32_t near_depth, int32_t far_depth);
    void (*depth_range)(const Rect *r, int32_t *nearest, int32_t *farthest);
    int32_t (*query_depth)(Point p);
    uint32_t (*query_color)(Point p);
    // A quad through the stage camera (centre, stage rect, field of view,
    // heading, pitch, roll in radians, the camera passed as (-y, -z, x)):
    // 0 wholly on the stage, 1 clipped, 2 wholly off it (count 0).
    int32_t (*project_quad)(const QuadPlacement *quad, ClipPolygon *out, Point centre, const Rect *stage,
                            const double angles[4], const double position[3]);

    // The 3D sprite view on the stage port and its texture cache.
    ResultCode (*tcache_create)(DrawPort *port, int32_t budget, int32_t classes);
    void (*tcache_destroy)(void);
    void (*spri3d_open_view)(DrawPort *port, const Rect *r);
    void (*spri3d_close_view)(void);
    void (*spri3d_set_camera)(const PlacementBlock *camera, int32_t far_distance, double fov);
    // Draws the object placed last: sprite, ink, colour node, depth test,
    // depth write and the reversed flag of its screen bounds.
    void (*spri3d_draw_sprite)(VirtualFile *file, ResourceId sprite, int16_t ink, int32_t color_node,
                               int16_t depth_test, int16_t depth_write, int32_t reversed);
    // The sprite pixel under a stage point and the depth along its ray: 0
    // when the ray misses the placed object.
    int16_t (*spri3d_project_point)(Point p, Point *pixel, int32_t *depth);
};

// The slide-movie player's hooks into the engine, each null or a routine
// taking one int32; the engine installs them at start-up.
struct SlideMovieHooks {
    void (*move_frame_hook)(int32_t frame);          // after each frame is drawn
    void (*move_hotspot_hook)(int32_t hotspot);      // when a hotspot is taken
    void (*move_action_frame_hook)(int32_t which);   // 1 or 2 at the header's action frames
};

extern SlideMovieHooks move_hooks;
extern WorldServices world_services;
extern StageViewServices rave_services;
extern SpriteServices sprite_services;
extern PanoramaServices sphr_services;

// Puts the defaults back into all four tables (start-up and tests).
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
    RAVE_DRAW_LIST_LIMIT = 200,   // the first item that no longer fits one frame's list
};

// The default tables, to tell an installed entry from a default one (the
// wiring checks of the program's start-up and its tests).
const WorldServices *services_default_world(void);
const StageViewServices *services_default_stage(void);
const SpriteServices *services_default_sprites(void);
const PanoramaServices *services_default_panorama(void);
