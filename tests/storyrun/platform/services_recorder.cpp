// The recording stand-in for the service tables.
#include "services_recorder.h"

#include <cstdarg>
#include <cstdio>

#include "platform/err.h"

namespace {

// The lambdas below capture nothing and reach the recorder through this pointer. It is null until
// services_record() runs and is not owned, so the recorder must outlive every call made through
// the tables.
ServicesRecorder *r = nullptr;

// Formats as printf does and appends one line to the recorder's calls. A line longer than 255
// characters is cut there, which matters to a test that compares long names.
void rec(const char *format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    r->calls.emplace_back(line);
}

// A PString keeps its length in the first byte and its characters after it, with no terminator to
// rely on, so the length is passed on. A null name is logged as "-", which keeps it apart from an
// empty one.
std::string text(const PString *p) { return p ? std::string(reinterpret_cast<const char *>(p + 1), p[0]) : "-"; }

// The table starts zeroed, so an entry not assigned here stays null and must not be called.
// Arguments left unnamed, such as the port, do not appear in the log.
WorldServices world_recorder() {
    WorldServices s{};
    s.acto_update_frame = [](int16_t advance) { rec("acto_update_frame(%d)", advance); };
    s.prop_update_frame = [](int16_t advance) { rec("prop_update_frame(%d)", advance); };
    s.pupp_draw_frame = [] { rec("pupp_draw_frame()"); };
    s.flat_draw_rect = [](DrawPort *, Rect x) { rec("flat_draw_rect(%d,%d,%d,%d)", x.top, x.left, x.bottom, x.right); };
    s.flat_prefetch_tiles = [] { rec("flat_prefetch_tiles()"); };
    // The entry is written whatever the result, so a caller under test that ignores a failed find
    // would still see the recorder's entry.
    s.scen_find_entry = [](const PString *name, SetEntry *out, int16_t group) {
        rec("scen_find_entry(%s,%d)", text(name).c_str(), group);
        *out = r->entry;
        return r->find_result;
    };
    s.scen_find_entry_by_id = [](ResourceId id, SetEntry *out, int16_t group) {
        rec("scen_find_entry_by_id(%d,%d)", id, group);
        *out = r->entry;
        return r->find_result;
    };
    s.scen_send_open_scene = [] {
        rec("scen_send_open_scene()");
        // Opening a scene and ending a road share this one result, so a test cannot give them
        // different answers at the same time.
        return r->scene_message_result;
    };
    s.scen_send_end_road = [] {
        rec("scen_send_end_road()");
        return r->scene_message_result;
    };
    s.scen_clear_quad_cache = [] { rec("scen_clear_quad_cache()"); };
    return s;
}

// Logged names carry the prefix "rave_" although the fields have none: init_stage is logged as
// "rave_init_stage()". Expected strings must use the logged form.
StageViewServices stage_recorder() {
    StageViewServices s{};
    s.init_stage = [] { rec("rave_init_stage()"); };
    s.shutdown_stage = [] { rec("rave_shutdown_stage()"); };
    s.free_surfaces = [] { rec("rave_free_surfaces()"); };
    s.create_surfaces = [] { rec("rave_create_surfaces()"); };
    s.raise_redraw_level = [](int16_t level) { rec("rave_raise_redraw_level(%d)", level); };
    s.invalidate_rect = [](Rect x) { rec("rave_invalidate_rect(%d,%d,%d,%d)", x.top, x.left, x.bottom, x.right); };
    s.update_frame = [] {
        rec("rave_update_frame()");
        // Without `frame_entry` the call is only logged. With it, this acts out a frame: the draw
        // list starts empty, then either the puppet or the actors followed by the props get their
        // turn.
        if (r->frame_entry) {
            r->frames++;
            r->items.clear();
            r->frame_adds = 0;
            // The callback is optional, so it is tested for being set before it is called; when it
            // is unset the actors and props are drawn.
            if (r->puppet_shown && r->puppet_shown()) {
                world_services.pupp_draw_frame();
            } else {
                // Called through the live table and not the recorder's own functions, so an entry
                // that a test has replaced runs here and can add its draw items to this frame.
                world_services.acto_update_frame(1);
                world_services.prop_update_frame(1);
            }
        }
        return r->frame_result;
    };
    s.ensure_scene_shown = [] { rec("rave_ensure_scene_shown()"); };
    s.run_transition = [](Rect x, int16_t steps, int16_t effect) {
        rec("rave_run_transition(%d,%d,%d,%d,%d,%d)", x.top, x.left, x.bottom, x.right, steps, effect);
        return r->transition_result;
    };
    s.get_stage_rect = [](Rect *out) {
        rec("rave_get_stage_rect()");
        *out = r->stage_rect;
    };
    s.hit_test = [](int32_t *identity, Point p) {
        // The identity is written on a miss as well; the return value alone tells whether anything
        // was hit.
        rec("rave_hit_test(%d,%d)", p.v, p.h);
        *identity = r->hit_identity;
        return r->hit;
    };
    s.draw_background = [](DrawPort *, const Rect *x) {
        rec("rave_draw_background(%d,%d,%d,%d)", x->top, x->left, x->bottom, x->right);
    };
    s.background_depth_range = [](Rect x, int32_t *nearest, int32_t *farthest) {
        rec("rave_background_depth_range(%d,%d,%d,%d)", x.top, x.left, x.bottom, x.right);
        *nearest = r->nearest;
        *farthest = r->farthest;
    };
    // The two port getters and the camera getter leave no line in the log, so expected call lists
    // do not mention them.
    s.offscreen_port = [] { return r->offscreen; };
    s.window_port = [] { return r->window; };
    s.add_draw_item = [](const DrawItem *item) {
        rec("rave_add_draw_item(%d)", item->identity);
        // The count goes up only while frames are acted out, and the add that reaches the limit is
        // fatal, so one fewer than the limit fit. The call is logged before this check, so the
        // failing add is in the log too.
        if (r->frame_entry && ++r->frame_adds >= RAVE_DRAW_LIST_LIMIT)
            err_fatal(ERR_LOGIC, 0, "rave", __LINE__);  // the draw list holds 199 items
        // Items are copied in. With `frame_entry` off nothing here clears the list, and it grows
        // over all calls.
        r->items.push_back(*item);
    };
    s.project_point = [](const PlacementBlock *w, Point *out, int32_t *distance, int32_t *depth) {
        rec("rave_project_point(%d,%d,%d)", w->x, w->y, w->z);
        *out = r->projected;
        *distance = r->distance;
        *depth = r->depth;
    };
    s.scale_at_depth = [](int16_t sw, int16_t sh, int32_t size, int32_t scale, int16_t *flip, int16_t *h, int16_t *w) {
        rec("rave_scale_at_depth(%d,%d,%d,%d,%d)", sw, sh, size, scale, *flip);
        // `flip` goes both ways: the caller's value is logged above, and it is replaced only when
        // the recorder's is 0 or more. A negative setting hands the caller's own value back.
        if (r->flip_result >= 0) *flip = r->flip_result;
        *h = r->screen_height;
        *w = r->screen_width;
    };
    // Points into the recorder, so a change to its camera shows through a pointer fetched earlier.
    s.camera = [] { return static_cast<const StageCamera *>(&r->camera); };
    s.open_set_view = [] { rec("rave_open_set_view()"); };
    s.set_header_values = [](int32_t a, int32_t b, int32_t c) { rec("rave_set_header_values(%d,%d,%d)", a, b, c); };
    s.close_set_view = [] { rec("rave_close_set_view()"); };
    s.enter_scene = [](const PString *scene, const PString *view) {
        rec("rave_enter_scene(%s,%s)", text(scene).c_str(), text(view).c_str());
    };
    s.follow_road = [](int16_t d) { rec("rave_follow_road(%d)", d); };
    s.start_exit_road = [](int32_t id) { rec("rave_start_exit_road(%d)", id); };
    s.launch_road = [](int32_t id, int32_t frames) { rec("rave_launch_road(%d,%d)", id, frames); };
    s.cancel_launched_road = [] { rec("rave_cancel_launched_road()"); };
    s.road_ahead = [] {
        rec("rave_road_ahead()");
        return r->road_ahead;
    };
    s.find_view_road = [](const PString *scene, const PString *view) {
        rec("rave_find_view_road(%s,%s)", text(scene).c_str(), text(view).c_str());
        return r->view_road;
    };
    s.get_road_state = [] {
        rec("rave_get_road_state()");
        return r->road_state;
    };
    // The head, pitch, roll, field of view and position setters all answer with the same
    // `camera_result`; the height setter returns nothing.
    s.set_camera_head = [](int32_t a) {
        rec("rave_set_camera_head(%d)", a);
        return r->camera_result;
    };
    s.set_camera_pitch = [](int32_t a) {
        rec("rave_set_camera_pitch(%d)", a);
        return r->camera_result;
    };
    s.set_camera_roll = [](int32_t a) {
        rec("rave_set_camera_roll(%d)", a);
        return r->camera_result;
    };
    s.set_camera_fov = [](int32_t a) {
        rec("rave_set_camera_fov(%d)", a);
        return r->camera_result;
    };
    s.set_camera_position = [](int32_t x, int32_t y, int32_t z) {
        rec("rave_set_camera_position(%d,%d,%d)", x, y, z);
        return r->camera_result;
    };
    s.set_camera_height = [](int32_t h) { rec("rave_set_camera_height(%d)", h); };
    s.set_node_quality = [](int16_t a, int16_t b, int16_t c) { rec("rave_set_node_quality(%d,%d,%d)", a, b, c); };
    s.project_quad = [](ClipPolygon *out, const QuadPlacement *q) {
        rec("rave_project_quad(%d,%d,%d)", q->x, q->y, q->z);
        // The polygon comes back with no corners whatever `quad_result` says, and its other fields
        // are left as the caller had them.
        out->count = 0;
        out->mask = 7;
        return r->quad_result;
    };
    return s;
}

SpriteServices sprite_recorder() {
    SpriteServices s{};
    s.high_init = [] { rec("high_init()"); };
    s.high_shutdown = [] { rec("high_shutdown()"); };
    s.draw_sprite = [](SpriteHandle, DrawPort *, Point at, int16_t fh, int16_t fv, const Rect *, int32_t node) {
        rec("high_draw_sprite(%d,%d,%d,%d,%d)", at.v, at.h, fh, fv, node);
    };
    s.sprite_bounds = [](SpriteHandle, Rect *out, Point at) {
        rec("high_sprite_bounds(%d,%d)", at.v, at.h);
        *out = r->sprite_rect;
    };
    s.hit_test_scaled = [](SpriteHandle, Point at, int16_t h, int16_t w, Point test) {
        rec("high_hit_test_scaled(%d,%d,%d,%d,%d,%d)", at.v, at.h, h, w, test.v, test.h);
        return r->sprite_hit;
    };
    s.check_resource = [](MemHandle, int16_t mode) {
        rec("sprite_check_resource(%d)", mode);
        return r->sprite_check;
    };
    s.play_movie = [](const PString *name, DrawPort *, const void *, const void *, int32_t node) {
        rec("move_play(%s,%d)", text(name).c_str(), node);
        return r->movie_result;
    };
    return s;
}

PanoramaServices panorama_recorder() {
    // Starts from the default table, unlike the other three, so entries not replaced below keep
    // their default functions instead of being null.
    PanoramaServices s = *services_default_panorama();
    s.step_check_resource = [](MemHandle, int16_t mode) {
        rec("step_check_resource(%d)", mode);
        return r->step_check;
    };
    s.step_decode = [](MemHandle, uint32_t *, Bitmap8 *) { rec("step_decode()"); };
    s.step_decode_frame = [](MemHandle, uint32_t *, Bitmap8 *, int32_t *offset, int16_t *levels) {
        rec("step_decode_frame()");
        // Both outputs are optional: a null pointer is skipped, any other gets 0. The bitmap is
        // not touched.
        if (offset) *offset = 0;
        if (levels) *levels = 0;
    };
    s.cache_bytes = [](int32_t n) {
        rec("sphr_cache_bytes(%d)", n);
        return r->cache_bytes;
    };
    s.create_tile_cache = [](int32_t n) {
        rec("sphr_create_tile_cache(%d)", n);
        return r->tile_cache_result;
    };
    s.free_tile_cache = [] { rec("sphr_free_tile_cache()"); };
    s.view_bytes = [](Rect x) {
        rec("sphr_view_bytes(%d,%d,%d,%d)", x.top, x.left, x.bottom, x.right);
        return r->view_bytes;
    };
    s.preload = [](VirtualFile *, ResourceId id) {
        rec("sphr_preload(%d)", id);
        return r->preload_result;
    };
    s.contains_point = [](const ClipPolygon *, Point p) {
        rec("poly_contains_point(%d,%d)", p.v, p.h);
        return r->contains;
    };
    s.place_object = [](const PlacementBlock *w, int32_t scale, int16_t sh, int16_t sw, int16_t hv, int16_t hh,
                        int32_t zclip) {
        rec("spri3d_place_object(%d,%d,%d,%d,%d,%d,%d,%d,%d)", w->x, w->y, w->z, scale, sh, sw, hv, hh, zclip);
    };
    s.screen_bounds = [](int32_t low[3], int32_t high[3], int32_t *reversed, int32_t *outcodes) {
        rec("spri3d_screen_bounds()");
        // The bounds collapse to a box at zero with both flags clear, so `on_screen` alone decides
        // what the caller is told.
        for (int i = 0; i < 3; ++i) low[i] = high[i] = 0;
        *reversed = 0;
        *outcodes = 0;
        return r->on_screen;
    };
    return s;
}

} // namespace

// Puts "; " between the calls and none at the ends: two calls give "high_init(); high_shutdown()",
// and no calls give an empty string.
std::string ServicesRecorder::joined() const {
    std::string all;
    for (const std::string &c : calls) all += (all.empty() ? "" : "; ") + c;
    return all;
}

// Replaces all four tables as a whole and does not put the old ones back. A second call simply
// sends later calls to the new recorder, because each table is built afresh and not from the one
// in place.
void services_record(ServicesRecorder *recorder) {
    r = recorder;
    world_services = world_recorder();
    rave_services = stage_recorder();
    sprite_services = sprite_recorder();
    sphr_services = panorama_recorder();
}
