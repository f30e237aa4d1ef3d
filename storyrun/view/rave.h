#pragma once
// Rave: the stage view. It owns the stage window's drawable area: the open
// set's background (a still picture with its depth mask, or a panorama
// node), the stage's flats around it, and the actors and props of the draw
// list. Each frame recomposes only what changed in an offscreen 3D port and
// copies it to the window, paced by `framerate`; road travel, the camera,
// the hit test and the screen transitions live here too.
//
// Everything runs on the engine's main thread. The world objects reach it
// through rave_services (platform/services.h), filled by view_install.
#include <cstdint>

#include "platform/pdra.h"
#include "platform/services.h"
#include "platform/types.h"
#include "script_types.h"

// ---- life, redraw and frame (rave_stage.cpp) ----
void rave_init_stage(void);
void rave_shutdown_stage(void);
void rave_free_surfaces(void);
void rave_create_surfaces(void);
void rave_raise_redraw_level(int16_t level);
int16_t rave_redraw_level(void);
// Widened to even coordinates (odd left/top down, odd right/bottom up).
void rave_invalidate_rect(const Rect *r);
void rave_even_rect(Rect *r);
int16_t rave_update_frame(void);
void rave_render_frame(void);
void rave_draw_stage_background(const Rect *r, DrawPort *port);
void rave_prepare_zbuffer(const Rect *r, DrawPort *port);
void rave_draw_background(DrawPort *port, const Rect *r);
void rave_background_depth_range(const Rect *r, int32_t *nearest, int32_t *farthest);
void rave_get_stage_rect(Rect *out);
void rave_get_port_rect(Rect *out);
DrawPort *rave_stage_port(void);
DrawPort *rave_window_port(void);
// The set-point queries behind setdepth and setcolor.
int32_t rave_set_depth_at(Point p);
uint32_t rave_set_color_at(Point p);
ScriptError rave_query_set_depth(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                                 int32_t *count);
ScriptError rave_query_set_color(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                                 int32_t *count);
void rave_prefetch_node_tiles(void);

// ---- draw list and hit test (rave_list.cpp) ----
void rave_add_draw_item(const DrawItem *item);
void rave_sort_draw_list(void);
void rave_draw_items(const Rect *area);
int16_t rave_hit_test(int32_t *identity, Point p);
bool rave_items_overlap(int16_t a, int16_t b);
int16_t rave_draw_count(void);
const DrawItem *rave_draw_item(int16_t i);

// ---- camera and projection (rave_camera.cpp) ----
void rave_camera_defaults(void);
void rave_update_camera_matrix(void);
const StageCamera *rave_camera(void);
int32_t rave_project_point(int32_t x, int32_t y, int32_t z, Point *screen, int32_t *distance, int32_t *depth);
void rave_scale_at_depth(int16_t width, int16_t height, int32_t offset, int32_t scale, int16_t *flip,
                         int16_t *screen_height, int16_t *screen_width);
int32_t rave_set_camera_head(int32_t angle);
int32_t rave_set_camera_pitch(int32_t angle);
int32_t rave_set_camera_roll(int32_t angle);
int32_t rave_set_camera_fov(int32_t angle);
int32_t rave_set_camera_position(int32_t x, int32_t y, int32_t z);
void rave_set_camera_height(int32_t height);
void rave_set_header_values(int32_t eye_advance, int32_t far_distance, int32_t further);
void rave_set_node_quality(int16_t first, int16_t tile_limit, int16_t quality);
int32_t rave_project_quad(ClipPolygon *out, const QuadPlacement *quad);
// A road frame's placement: position, angles in turn units and radians.
void rave_camera_from_frame(const int32_t position[3], const int32_t angles[4], const double radians[4]);
// A node's position (the angles stay).
void rave_camera_to_position(int32_t x, int32_t y, int32_t z);
// The double to int32 conversion of the camera: saturating, NaN gives 0.
int32_t rave_saturate(double v);

// ---- screen transitions (rave_fx.cpp) ----
enum : int16_t {
    RAVE_FX_BARNDOORCLOSE = 24001, RAVE_FX_BARNDOOROPEN, RAVE_FX_IRISCLOSE, RAVE_FX_IRISOPEN,
    RAVE_FX_SCROLLDOWN, RAVE_FX_SCROLLUP, RAVE_FX_SCROLLRIGHT, RAVE_FX_SCROLLLEFT, RAVE_FX_VENETIAN,
    RAVE_FX_WIPEDOWN, RAVE_FX_WIPEUP, RAVE_FX_WIPERIGHT, RAVE_FX_WIPELEFT, RAVE_FX_PLAIN, RAVE_FX_TURNRIGHT,
    RAVE_FX_TURNLEFT, RAVE_FX_TURNUP, RAVE_FX_TURNDOWN, RAVE_FX_NODRAW, RAVE_FX_PHOTODISSOLVE,
};
// 0 for the effects that ran, 1 for "nodraw" (and an unknown effect).
int16_t rave_run_transition(const Rect *r, int16_t steps, int16_t effect);
ResultCode rave_fx_copy_rect(Rect source, Rect destination);

// ---- scenes and roads (rave_scene.cpp, rave_road.cpp) ----
void rave_open_set_view(void);
void rave_close_set_view(void);
int16_t rave_enter_scene(const PString *scene, const PString *view);
void rave_ensure_scene_shown(void);
// Whether rave_ensure_scene_shown would enter the set's scene now.
bool rave_scene_show_pending(void);
int32_t rave_road_ahead(void);
int32_t rave_find_view_road(const PString *scene, const PString *view);
int32_t rave_get_road_state(void);
void rave_wait_node_tiles(void);
void rave_follow_road(int16_t kind);
void rave_start_exit_road(int32_t road);
void rave_launch_road(int32_t road, int32_t window);
void rave_cancel_launched_road(void);
int16_t rave_step_launched_road(bool *render);
int16_t rave_step_turn_road(void);
int16_t rave_step_road_to_end(void);
