// Start-up of the panorama subsystem: the picture decoder's, the panorama
// renderer's, the polygon and the 3D sprite view's entries of the panorama
// table. The stage view shows one panorama at a time: the view it opens
// lives here.
#include "panorama/panorama_install.h"

#include "panorama/poly.h"
#include "panorama/sphr.h"
#include "panorama/spri3d_services.h"
#include "panorama/step.h"
#include "platform/services.h"

namespace {

// Connects the shared service table to the panorama code by way of small adapters that all work on
// this one view. open_view replaces whatever it held, and the camera, tile list and render
// adapters do nothing or return zero until its `open` flag is set. panorama_install stores the
// adapters and the direct entries in sphr_services, then lets the 3D sprite view install its own.
PanoramaView stage_view;

void open_view(VirtualFile *file, MemHandle panorama, const Rect *stage, Point centre, int32_t color_node,
               int32_t near_depth, int32_t far_depth) {
    // Closing first means a second open replaces the earlier view instead of opening over it. This
    // also runs on the very first open.
    sphr_close_view(&stage_view);
    sphr_open_view(&stage_view, file, panorama, stage, centre, color_node, near_depth, far_depth);
}
void close_view(void) { sphr_close_view(&stage_view); }
void layout_view(void) { sphr_layout_view(&stage_view); }
void set_view_camera(const PanoramaCamera *camera) {
    if (stage_view.open) sphr_set_view_camera(&stage_view, camera);
}
int32_t list_view_tiles(ResourceId *out, int32_t max) {
    // The count starts at zero, so a closed view reports an empty list and leaves `out` untouched.
    int32_t n = 0;
    if (stage_view.open) sphr_list_view_tiles(&stage_view, out, max, &n);
    return n;
}
int32_t list_uncached_tiles(ResourceId *out, int32_t max) {
    int32_t n = 0;
    if (stage_view.open) sphr_list_uncached_tiles(&stage_view, out, max, &n);
    return n;
}
int16_t view_level(void) { return static_cast<int16_t>(sphr_shown_level(&stage_view)); }
// Zero is also the answer when no view is open, so it doesn't prove that a render took place.
int16_t render(void) { return stage_view.open ? static_cast<int16_t>(sphr_render(&stage_view)) : 0; }
void draw_to_port(DrawPort *port, const Rect *r) { sphr_draw_to_port(&stage_view, port, r); }
// The table's signature has two more numbers at the end; this renderer takes no use of them.
void fill_zbuffer(uint16_t *buffer, int32_t pitch, const Rect *r, int32_t, int32_t) {
    sphr_fill_zbuffer(&stage_view, buffer, pitch, r);
}
void depth_range(const Rect *r, int32_t *nearest, int32_t *farthest) {
    sphr_depth_range(&stage_view, r, nearest, farthest);
}
int32_t query_depth(Point p) {
    int32_t depth = 0;
    // A miss gives 0, so callers can't tell it from a hit whose depth is 0. The null argument
    // leaves out the colour, as query_color leaves out the depth.
    return sphr_query_point(&stage_view, nullptr, p, &depth) ? depth : 0;
}
uint32_t query_color(Point p) {
    uint32_t color = 0;
    return sphr_query_point(&stage_view, &color, p, nullptr) ? color : 0;
}
int32_t project_quad(const QuadPlacement *quad, ClipPolygon *out, Point centre, const Rect *stage,
                     const double angles[4], const double position[3]) {
    // Unpacks the table's arrays in order: four angles, then the three position values.
    return sphr_project_quad(quad, out, centre, stage, angles[0], angles[1], angles[2], angles[3], position[0],
                             position[1], position[2]);
}
// The table passes the rectangle by value; the address of this local copy is good only during the
// call.
int32_t view_bytes(Rect r) { return sphr_view_bytes(&r); }

} // namespace

// Each assignment replaces the table's previous entry, so code that calls through sphr_services
// sees these functions only after this has run.
void panorama_install() {
    sphr_services.step_check_resource = step_check_resource;
    sphr_services.step_decode = step_decode;
    sphr_services.step_decode_frame = step_decode_frame;
    sphr_services.check_resource = sphr_check_resource;
    sphr_services.cache_bytes = sphr_cache_bytes;
    sphr_services.create_tile_cache = sphr_create_tile_cache;
    sphr_services.free_tile_cache = sphr_free_tile_cache;
    sphr_services.view_bytes = view_bytes;
    sphr_services.preload = sphr_preload;
    sphr_services.contains_point = poly_contains_point;
    sphr_services.startup = sphr_startup;
    sphr_services.shutdown = sphr_shutdown;
    sphr_services.open_view = open_view;
    sphr_services.close_view = close_view;
    sphr_services.layout_view = layout_view;
    sphr_services.set_view_camera = set_view_camera;
    sphr_services.list_view_tiles = list_view_tiles;
    sphr_services.list_uncached_tiles = list_uncached_tiles;
    sphr_services.view_level = view_level;
    sphr_services.render_step = render;
    sphr_services.draw_to_port = draw_to_port;
    sphr_services.fill_zbuffer = fill_zbuffer;
    sphr_services.depth_range = depth_range;
    sphr_services.query_depth = query_depth;
    sphr_services.query_color = query_color;
    sphr_services.project_quad = project_quad;
    spri3d_install_services();
}
