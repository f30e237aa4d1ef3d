// The defaults of the world, stage-view, sprite and panorama tables: a title
// with no set, stage or puppet open. They keep what the setters give, so that the engine's getters
// read it back, and draw a black background.
#include "platform/services.h"

#include <cstddef>
#include <cstring>

#include "host/bytes.h"
#include "host/surface.h"
#include "platform/err.h"
#include "platform/rsrc.h"
#include "platform/virt.h"

namespace {

// Only the far distance and the field of view are set by hand; the other fields keep what
// value-initialisation gives them.
StageCamera camera_at_start(void) {
    StageCamera c{};
    c.far_distance = RAVE_FAR_DISTANCE;
    c.fov = RAVE_QUARTER_TURN;
    return c;
}

// The state the setters write and the getters read. Assigning a fresh DefaultStage{} restores
// every field at once, which init_stage and services_reset rely on.
struct DefaultStage {
    StageCamera camera = camera_at_start();
    Rect stage_rect{0, 0, 0, 0};
    int16_t redraw_level = 0;
    int16_t node_slots = 12, node_quality = 6, node_level = 1;
};

DefaultStage g;

// Replaces the whole camera, so position, angles and set header values are lost. The centre must
// be worked out after that assignment, which would otherwise wipe it. Halving drops the fraction:
// top 10 and bottom 31 give 10 + 21 / 2 = 20.
void camera_defaults(void) {
    g.camera = camera_at_start();
    g.camera.centre_v = static_cast<int16_t>(g.stage_rect.top + (g.stage_rect.bottom - g.stage_rect.top) / 2);
    g.camera.centre_h = static_cast<int16_t>(g.stage_rect.left + (g.stage_rect.right - g.stage_rect.left) / 2);
}

void nothing(void) {}

// ---- world objects ----

void no_objects(int16_t) {}

// Black, inside the port's clip, when the port has pixels of its own.
void fill_black(DrawPort *port, const Rect *r) {
    // A null port, a port without a surface or a null rectangle draws nothing, and returning here
    // keeps the lock and unlock below paired.
    if (!port || !port->surface || !r) return;
    // Rectangles come in the port's coordinates, while the surface counts from its own corner:
    // with origin.v 100, a top of 120 becomes row 20. The casts are needed because int16_t
    // subtraction yields int, which braces refuse to narrow.
    const Rect d{static_cast<int16_t>(r->top - port->origin.v), static_cast<int16_t>(r->left - port->origin.h),
                 static_cast<int16_t>(r->bottom - port->origin.v), static_cast<int16_t>(r->right - port->origin.h)};
    // The clip is in the same coordinates as r, so it takes the same shift; moving only one of
    // them would clip the wrong area.
    const Rect clip{static_cast<int16_t>(port->clip.top - port->origin.v),
                    static_cast<int16_t>(port->clip.left - port->origin.h),
                    static_cast<int16_t>(port->clip.bottom - port->origin.v),
                    static_cast<int16_t>(port->clip.right - port->origin.h)};
    host_surface_lock(port->surface);
    pdra_surface_fill(port->surface, &clip, &d, 0);
    host_surface_unlock(port->surface);
}

void flat_draw_rect(DrawPort *port, Rect r) { fill_black(port, &r); }
// The entry is not written, so a caller must look at the result before reading it.
ResultCode no_set_by_name(const PString *, SetEntry *, int16_t) { return SCEN_NO_SET; }
ResultCode no_set_by_id(ResourceId, SetEntry *, int16_t) { return SCEN_NO_SET; }
int16_t no_scene_message(void) { return 0; }

// ---- stage view ----

void init_stage(void) {
    // The reset comes first because camera_defaults derives the centre from the stage rectangle in
    // g.
    g = DefaultStage{};
    camera_defaults();
}
void raise_redraw_level(int16_t level) {
    // The level only climbs: with 2 pending, a request for 1 changes nothing. It returns to 0
    // through init_stage or services_reset.
    if (level > g.redraw_level) g.redraw_level = level;
}
void invalidate_rect(Rect) {}
// The frame entry without a stage view: the actors' and props' frame steps
// run (their animations advance and their messages go out) and the items
// are dropped; the list's limit still holds.
int32_t frame_adds;
int16_t update_frame(void) {
    // Cleared before the frame steps, so that the items they add count towards this frame and not
    // the last one.
    frame_adds = 0;
    // Called through the table and not directly, so that the frame steps of an installed layer run
    // in place of the defaults.
    world_services.acto_update_frame(1);
    world_services.prop_update_frame(1);
    return 0;
}
ResultCode run_transition(Rect, int16_t, int16_t) { return ERR_NONE; }
void get_stage_rect(Rect *out) { *out = g.stage_rect; }
int16_t hit_test(int32_t *identity, Point) {
    *identity = 0;
    return 0;
}

void draw_background(DrawPort *port, const Rect *r) { fill_black(port, r); }

void background_depth_range(Rect, int32_t *nearest, int32_t *farthest) {
    *nearest = RAVE_NO_DEPTH;
    *farthest = RAVE_NO_DEPTH;
}
DrawPort *no_port(void) { return nullptr; }
void add_draw_item(const DrawItem *) {
    // The count includes the item being added, so the add that reaches the limit is already fatal:
    // with a limit of 4, three items pass and the fourth stops the engine.
    if (++frame_adds >= RAVE_DRAW_LIST_LIMIT) err_fatal(ERR_LOGIC, 0, "rave", __LINE__);
}
void project_point(const PlacementBlock *, Point *out, int32_t *distance, int32_t *depth) {
    *out = Point{0, 0};
    *distance = 0;
    *depth = 0;   // not in front of the camera
}
// The int16_t pointer without a name is not written; only height and width are set, to an empty
// size.
void scale_at_depth(int16_t, int16_t, int32_t, int32_t, int16_t *, int16_t *height, int16_t *width) {
    *height = 0;
    *width = 0;
}
// Points at the live state and not at a snapshot, so later setter calls show through a pointer
// obtained earlier.
const StageCamera *camera(void) { return &g.camera; }
// Must come before set_header_values, since it rebuilds the camera and would discard the values
// stored there.
void open_set_view(void) { camera_defaults(); }
void set_header_values(int32_t eye_advance, int32_t far_distance, int32_t further) {
    g.camera.eye_advance = eye_advance;
    g.camera.far_distance = far_distance;
    g.camera.further = further;
    // A height given by set_height before this call is lost, so it has to be set afterwards.
    g.camera.eye_height = 0;
}
// Both names are ignored; what remains of entering a scene is a redraw request of at least level
// 1.
void enter_scene(const PString *, const PString *) { raise_redraw_level(1); }
void follow_road(int16_t) {}
void start_exit_road(int32_t) {}
void launch_road(int32_t, int32_t) {}
int32_t road_ahead(void) { return 0; }
int32_t find_view_road(const PString *, const PString *) { return -1; }
int32_t road_state(void) { return RAVE_ROAD_STILL_VIEW; }

// The eye follows the camera (no eye advance without a set).
int32_t camera_changed(void) {
    // Copies the whole placement, so a setter must change camera.camera first and call this last,
    // or the eye would lag one change behind.
    g.camera.eye = g.camera.camera;
    return 1;
}
int32_t set_head(int32_t a) {
    // A road state above 0 is handed back and the heading stays as it was. Pitch, roll, field of
    // view and position have no such test.
    if (road_state() > 0) return road_state();
    // Keeps the low 24 bits, so the angle wraps in both directions: 0x1000000 becomes 0 and -1
    // becomes 0xFFFFFF.
    g.camera.camera.heading = a & 0xFFFFFF;
    return camera_changed();
}
int32_t set_pitch(int32_t a) {
    g.camera.camera.pitch = a & 0xFFFFFF;
    return camera_changed();
}
int32_t set_roll(int32_t a) {
    g.camera.camera.roll = a & 0xFFFFFF;
    return camera_changed();
}
int32_t set_fov(int32_t a) {
    // The field of view lies beside the placement and not in it, so the copy to the eye does not
    // carry it.
    g.camera.fov = a & 0xFFFFFF;
    return camera_changed();
}
// Coordinates are stored in full, without the 24-bit wrap the angles get.
int32_t set_position(int32_t x, int32_t y, int32_t z) {
    g.camera.camera.x = x;
    g.camera.camera.y = y;
    g.camera.camera.z = z;
    return camera_changed();
}
void set_height(int32_t h) { g.camera.eye_height = h; }
// The three values are stored unchecked and last until init_stage or services_reset brings back
// 12, 6 and 1.
void set_node_quality(int16_t slots, int16_t quality, int16_t level) {
    g.node_slots = slots;
    g.node_quality = quality;
    g.node_level = level;
}
int32_t project_quad(ClipPolygon *out, const QuadPlacement *) {
    // The same answer as view_project_quad gives: a polygon without points, mask 7 and result 2.
    // Change both together.
    out->count = 0;
    out->mask = 7;
    return 2;
}

// ---- sprites and slide movies ----

void draw_sprite(SpriteHandle, DrawPort *, Point, int16_t, int16_t, const Rect *, int32_t) {}
// An empty rectangle placed at the hot spot: v 40 and h 25 give top and bottom 40, left and right
// 25.
void sprite_bounds(SpriteHandle, Rect *out, Point hot_spot) {
    *out = Rect{hot_spot.v, hot_spot.h, hot_spot.v, hot_spot.h};
}
int16_t hit_test_scaled(SpriteHandle, Point, int16_t, int16_t, Point) { return 0; }
// Tests the 8-byte header alone, its tag before its version; the sprite data behind it is not
// examined.
int16_t check_sprite(MemHandle h, int16_t) {
    return rsrc_check_kind(h, fourcc("SPRI"));
}
// Without a slide-movie player no movie file is ever found (the script
// error 42 the statement passes on).
int16_t play_movie(const PString *, DrawPort *, const void *, const void *, int32_t) { return 42; }

// ---- panorama and 3D ----

int16_t check_step(MemHandle h, int16_t) { return rsrc_check_kind(h, fourcc("STEP")); }

void step_decode(MemHandle, uint32_t palette[256], Bitmap8 *out) {
    // The palette parameter is really a pointer, so its size has to be built from the element: 256
    // entries of 4 bytes, 1024 in all. It must not be null.
    std::memset(palette, 0, 256 * sizeof palette[0]);
    // A null bitmap or one without pixels is skipped. The sign tests matter because a negative
    // stride or height would turn into a huge size_t. Stride times height also clears any padding
    // at the row ends.
    if (out && out->pixels && out->height > 0 && out->stride > 0)
        std::memset(out->pixels, 0, static_cast<size_t>(out->stride) * static_cast<size_t>(out->height));
}
// Shares the blank picture of step_decode; the two extra results are optional and may be null.
void step_decode_frame(MemHandle h, uint32_t palette[256], Bitmap8 *out, int32_t *depth_offset, int16_t *level_count) {
    step_decode(h, palette, out);
    if (depth_offset) *depth_offset = 0;
    if (level_count) *level_count = 0;
}

// Without the panorama renderer there is no tile cache to size or make, no
// panorama to warm and no quad to be inside.
int16_t check_sphr(MemHandle h, int16_t) { return rsrc_check_kind(h, fourcc("SPHR")); }
int32_t cache_bytes(int32_t) { return 0; }
ResultCode create_tile_cache(int32_t) { return ERR_NONE; }
int32_t view_bytes(Rect) { return 0; }
// Reports success although nothing is loaded, so a caller carries on as after a real preload.
ResultCode preload(VirtualFile *, ResourceId) { return ERR_NONE; }
int16_t contains_point(const ClipPolygon *, Point) { return 0; }

void place_object(const PlacementBlock *, int32_t, int16_t, int16_t, int16_t, int16_t, int32_t) {}
int16_t screen_bounds(int32_t low[3], int32_t high[3], int32_t *reversed, int32_t *outcodes) {
    // Both corners are zeroed on all three axes, so the arrays are defined even though the result
    // is 0.
    for (int i = 0; i < 3; ++i) low[i] = high[i] = 0;
    *reversed = 0;
    *outcodes = 0;
    return 0;
}

// The stand-ins of the panorama renderer and the 3D sprite view until
// they are installed: no node view (black, no depth), no 3D sprite drawn or
// hit.
void open_view(VirtualFile *, MemHandle, const Rect *, Point, int32_t, int32_t, int32_t) {}
void set_view_camera(const PanoramaCamera *) {}
// Serves both tile lists of the panorama table. The count of 0 tells that the id array was left
// unwritten.
int32_t no_tiles(ResourceId *, int32_t) { return 0; }
int16_t view_level(void) { return 3; }
int16_t render_step(void) { return 1; }
void view_draw_to_port(DrawPort *port, const Rect *r) { fill_black(port, r); }
void view_fill_zbuffer(uint16_t *buffer, int32_t pitch, const Rect *r, int32_t, int32_t) {
    // Bottom and right are exclusive, and nothing is clipped, so the rectangle must lie inside the
    // buffer. The pitch counts 16-bit entries, not bytes: with pitch 640, row 2 and column 5 is
    // entry 1285. Widening y first keeps the product from overflowing 32 bits.
    for (int32_t y = r->top; y < r->bottom; ++y)
        for (int32_t x = r->left; x < r->right; ++x) buffer[static_cast<ptrdiff_t>(y) * pitch + x] = 0xFFFF;
}
void view_depth_range(const Rect *, int32_t *nearest, int32_t *farthest) {
    *nearest = RAVE_NO_DEPTH;
    *farthest = RAVE_NO_DEPTH;
}
int32_t view_query_depth(Point) { return 0; }
uint32_t view_query_color(Point) { return 0; }
int32_t view_project_quad(const QuadPlacement *, ClipPolygon *out, Point, const Rect *, const double *,
                          const double *) {
    out->count = 0;
    out->mask = 7;
    return 2;
}
ResultCode tcache_create(DrawPort *, int32_t, int32_t) { return ERR_NONE; }
void spri3d_open_view(DrawPort *, const Rect *) {}
void spri3d_set_camera(const PlacementBlock *, int32_t, double) {}
void spri3d_draw_sprite(VirtualFile *, ResourceId, int16_t, int32_t, int16_t, int16_t, int32_t) {}
int16_t spri3d_project_point(Point, Point *pixel, int32_t *depth) {
    *pixel = Point{0, 0};
    *depth = 0;
    return 0;
}

// Designated initialisers must follow the order in which the struct declares its members. A hook
// added to the struct needs an entry here too, or it is merely value-initialised, which for a
// plain function pointer means null.
constexpr WorldServices k_world = {
    .acto_update_frame = no_objects,
    .prop_update_frame = no_objects,
    .pupp_draw_frame = nothing,
    .flat_draw_rect = flat_draw_rect,
    .flat_prefetch_tiles = nothing,
    .scen_find_entry = no_set_by_name,
    .scen_find_entry_by_id = no_set_by_id,
    .scen_send_open_scene = no_scene_message,
    .scen_send_end_road = no_scene_message,
    .scen_clear_quad_cache = nothing,
};

// Both ports come back null from no_port, which draw_background accepts because fill_black tests
// for it.
constexpr StageViewServices k_stage = {
    .init_stage = init_stage,
    .shutdown_stage = nothing,
    .free_surfaces = nothing,
    .create_surfaces = nothing,
    .raise_redraw_level = raise_redraw_level,
    .invalidate_rect = invalidate_rect,
    .update_frame = update_frame,
    .ensure_scene_shown = nothing,
    // Without a stage view nothing tells: the engine keeps offering it.
    .scene_show_pending = [] { return true; },
    .run_transition = run_transition,
    .get_stage_rect = get_stage_rect,
    .hit_test = hit_test,
    .draw_background = draw_background,
    .background_depth_range = background_depth_range,
    .offscreen_port = no_port,
    .window_port = no_port,
    .add_draw_item = add_draw_item,
    .project_point = project_point,
    .scale_at_depth = scale_at_depth,
    .camera = camera,
    .open_set_view = open_set_view,
    .set_header_values = set_header_values,
    .close_set_view = nothing,
    .enter_scene = enter_scene,
    .follow_road = follow_road,
    .start_exit_road = start_exit_road,
    .launch_road = launch_road,
    .cancel_launched_road = nothing,
    .road_ahead = road_ahead,
    .find_view_road = find_view_road,
    .get_road_state = road_state,
    .set_camera_head = set_head,
    .set_camera_pitch = set_pitch,
    .set_camera_roll = set_roll,
    .set_camera_fov = set_fov,
    .set_camera_position = set_position,
    .set_camera_height = set_height,
    .set_node_quality = set_node_quality,
    .project_quad = project_quad,
};

constexpr SpriteServices k_sprites = {
    .high_init = nothing,
    .high_shutdown = nothing,
    .draw_sprite = draw_sprite,
    .sprite_bounds = sprite_bounds,
    .hit_test_scaled = hit_test_scaled,
    .check_resource = check_sprite,
    .play_movie = play_movie,
};

// Hooks with nothing to report share one empty function; those with outputs or a result have their
// own, so that callers get defined values.
constexpr PanoramaServices k_panorama = {
    .step_check_resource = check_step,
    .step_decode = step_decode,
    .step_decode_frame = step_decode_frame,
    .check_resource = check_sphr,
    .cache_bytes = cache_bytes,
    .create_tile_cache = create_tile_cache,
    .free_tile_cache = nothing,
    .view_bytes = view_bytes,
    .preload = preload,
    .contains_point = contains_point,
    .place_object = place_object,
    .screen_bounds = screen_bounds,
    .startup = nothing,
    .shutdown = nothing,
    .open_view = open_view,
    .close_view = nothing,
    .layout_view = nothing,
    .set_view_camera = set_view_camera,
    .list_view_tiles = no_tiles,
    .list_uncached_tiles = no_tiles,
    .view_level = view_level,
    .render_step = render_step,
    .draw_to_port = view_draw_to_port,
    .fill_zbuffer = view_fill_zbuffer,
    .depth_range = view_depth_range,
    .query_depth = view_query_depth,
    .query_color = view_query_color,
    .project_quad = view_project_quad,
    .tcache_create = tcache_create,
    .tcache_destroy = nothing,
    .spri3d_open_view = spri3d_open_view,
    .spri3d_close_view = nothing,
    .spri3d_set_camera = spri3d_set_camera,
    .spri3d_draw_sprite = spri3d_draw_sprite,
    .spri3d_project_point = spri3d_project_point,
};

} // namespace

// Not touched by services_reset, which restores the four tables below.
SlideMovieHooks move_hooks;
// These are writable copies: a layer that replaces hooks here leaves the constants intact for a
// later reset.
WorldServices world_services = k_world;
StageViewServices rave_services = k_stage;
SpriteServices sprite_services = k_sprites;
PanoramaServices sphr_services = k_panorama;

// Each table is replaced whole, so every installed hook is dropped, not just some. The stage state
// goes back too, with the camera last because its centre depends on the rectangle.
void services_reset(void) {
    world_services = k_world;
    rave_services = k_stage;
    sprite_services = k_sprites;
    sphr_services = k_panorama;
    g = DefaultStage{};
    camera_defaults();
}

// These four point at the constants and not at the live tables, so the defaults stay reachable
// after hooks have been replaced.
const WorldServices *services_default_world(void) { return &k_world; }
const StageViewServices *services_default_stage(void) { return &k_stage; }
const SpriteServices *services_default_sprites(void) { return &k_sprites; }
const PanoramaServices *services_default_panorama(void) { return &k_panorama; }
