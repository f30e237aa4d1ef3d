// Start-up of the view subsystem: the stage view's table (frame cycle,
// scenes and roads, camera, draw list, transitions), the sprite layer's
// entries of the sprite table, the slide-movie player and the set-point
// script functions.
#include "view/view_install.h"

#include "dispatch.h"
#include "platform/services.h"
#include "view/high.h"
#include "view/move.h"
#include "view/rave.h"
#include "view/sprite.h"

namespace {

// Function codes that view_install pairs with the two set-point handlers; a script call reaches a
// handler only under the code registered for it.
enum : int16_t { F_SETDEPTH = 20155, F_SETCOLOR = 20156 };

void draw_sprite(SpriteHandle sprite, DrawPort *port, Point hot_spot, int16_t flip_h, int16_t flip_v, const Rect *clip,
                 int32_t color_node) {
    high_draw_sprite(sprite, port, hot_spot, flip_h, flip_v, clip, color_node);
}

// Unpacks the block into the three coordinates the projection takes. The block is read at once, so
// where must not be null.
void project_point(const PlacementBlock *where, Point *out, int32_t *distance, int32_t *depth) {
    rave_project_point(where->x, where->y, where->z, out, distance, depth);
}

void scale_at_depth(int16_t sprite_width, int16_t sprite_height, int32_t world_size, int32_t scale, int16_t *flip,
                    int16_t *screen_height, int16_t *screen_width) {
    rave_scale_at_depth(sprite_width, sprite_height, world_size, scale, flip, screen_height, screen_width);
}

} // namespace

// Only assigns table entries and calls none of them, so running it again leaves the same tables.
// Code that goes through either table must wait until this has run.
void view_install_services() {
    StageViewServices &s = rave_services;
    s.init_stage = rave_init_stage;
    s.shutdown_stage = rave_shutdown_stage;
    s.free_surfaces = rave_free_surfaces;
    s.create_surfaces = rave_create_surfaces;
    s.raise_redraw_level = rave_raise_redraw_level;
    // The slot takes its rectangle by value while the view takes a pointer. The pointer refers to
    // the lambda's own copy, so it is valid only during the call and the caller's rectangle cannot
    // change.
    s.invalidate_rect = [](Rect r) { rave_invalidate_rect(&r); };
    s.update_frame = rave_update_frame;
    s.ensure_scene_shown = rave_ensure_scene_shown;
    s.scene_show_pending = rave_scene_show_pending;
    s.run_transition = [](Rect r, int16_t steps, int16_t effect) -> ResultCode {
        return rave_run_transition(&r, steps, effect);
    };
    s.get_stage_rect = rave_get_stage_rect;
    s.hit_test = rave_hit_test;
    s.draw_background = rave_draw_background;
    // The rectangle is again a local copy, but nearest and farthest are the caller's own pointers,
    // so the results land directly in the caller's variables.
    s.background_depth_range = [](Rect r, int32_t *nearest, int32_t *farthest) {
        rave_background_depth_range(&r, nearest, farthest);
    };
    s.offscreen_port = rave_stage_port;
    s.window_port = rave_window_port;
    s.add_draw_item = rave_add_draw_item;
    s.project_point = project_point;
    s.scale_at_depth = scale_at_depth;
    s.camera = rave_camera;
    s.open_set_view = rave_open_set_view;
    s.set_header_values = rave_set_header_values;
    s.close_set_view = rave_close_set_view;
    // The lambda returns nothing, so a caller of this slot gets no result from entering a scene.
    s.enter_scene = [](const PString *scene, const PString *view) { rave_enter_scene(scene, view); };
    s.follow_road = rave_follow_road;
    s.start_exit_road = rave_start_exit_road;
    s.launch_road = rave_launch_road;
    s.cancel_launched_road = rave_cancel_launched_road;
    s.road_ahead = rave_road_ahead;
    s.find_view_road = rave_find_view_road;
    s.get_road_state = rave_get_road_state;
    s.set_camera_head = rave_set_camera_head;
    s.set_camera_pitch = rave_set_camera_pitch;
    s.set_camera_roll = rave_set_camera_roll;
    s.set_camera_fov = rave_set_camera_fov;
    s.set_camera_position = rave_set_camera_position;
    s.set_camera_height = rave_set_camera_height;
    s.set_node_quality = rave_set_node_quality;
    s.project_quad = rave_project_quad;

    // From here on the entries belong to the sprite table, a separate global; entries not named
    // here keep what they held.
    sprite_services.high_init = high_init;
    sprite_services.high_shutdown = high_shutdown;
    sprite_services.draw_sprite = draw_sprite;
    sprite_services.sprite_bounds = high_sprite_bounds;
    sprite_services.hit_test_scaled = high_hit_test_scaled;
    sprite_services.check_resource = sprite_check_resource;
    sprite_services.play_movie = move_play;
}

// Registration happens here and not in view_install_services, so the tables can be filled
// repeatedly without registering the two handlers again.
void view_install() {
    view_install_services();
    funx_register_function(F_SETDEPTH, rave_query_set_depth);
    funx_register_function(F_SETCOLOR, rave_query_set_color);
}
