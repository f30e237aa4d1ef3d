// The panorama table's 3D entries over the stage's texture cache and view.
// Before the view opens (or after it closes) nothing is placed, every
// object is off screen, nothing draws and no stage point hits.
#include "panorama/spri3d_services.h"

#include "platform/err.h"
#include "platform/services.h"

namespace {

TextureCache g_cache;
bool g_cache_made = false;
SpriteView3D g_view;
bool g_view_open = false;

ResultCode cache_create(DrawPort *port, int32_t budget, int32_t classes) {
    // classes: bit k gives class k a weight of 1; 0 shares the budget among all.
    double weights[TEXFMT_COUNT];
    for (int k = 0; k < TEXFMT_COUNT; ++k) weights[k] = (classes >> k) & 1 ? 1.0 : 0.0;
    tcache_create(&g_cache, port, static_cast<uint32_t>(budget), classes ? weights : nullptr);
    g_cache_made = true;
    return ERR_NONE;
}

void cache_destroy(void) {
    if (!g_cache_made) return;
    tcache_destroy(&g_cache);
    g_cache_made = false;
}

void open_view(DrawPort *port, const Rect *r) {
    if (g_view_open) spri3d_close_view(&g_view);
    spri3d_open_view(&g_view, port, r, &g_cache);
    g_view_open = true;
}

void close_view(void) {
    if (!g_view_open) return;
    spri3d_close_view(&g_view);
    g_view_open = false;
}

// The stage rect moves inside the stage port when a set opens; the 3D view
// follows it at every camera, so 3D objects are mapped about the same
// centre as the stage's 2D projection.
void set_camera(const PlacementBlock *camera, int32_t far_distance, double fov) {
    if (!g_view_open) return;
    Rect stage{0, 0, 0, 0};
    rave_services.get_stage_rect(&stage);
    spri3d_set_stage_rect(&g_view, &stage);
    spri3d_set_camera(&g_view, camera, far_distance, fov);
}

void draw_sprite(VirtualFile *file, ResourceId sprite, int16_t ink, int32_t node, int16_t depth_test,
                 int16_t depth_write, int32_t reversed) {
    if (g_view_open) spri3d_draw_sprite(&g_view, file, sprite, ink, node, depth_test, depth_write, reversed);
}

int16_t project_point(Point p, Point *pixel, int32_t *depth) {
    if (!g_view_open) {
        *pixel = Point{-32768, -32768};
        *depth = SPRI3D_NO_DEPTH;
        return 0;
    }
    return spri3d_project_point(&g_view, p, pixel, depth);
}

void place_object(const PlacementBlock *where, int32_t scale, int16_t height, int16_t width, int16_t hot_v,
                  int16_t hot_h, int32_t zclip) {
    if (g_view_open) spri3d_place_object(&g_view, where, scale, height, width, Point{hot_v, hot_h}, zclip);
}

int16_t screen_bounds(int32_t low[3], int32_t high[3], int32_t *reversed, int32_t *outcodes) {
    if (!g_view_open) return 0;
    return static_cast<int16_t>(spri3d_screen_bounds(&g_view, low, high, reversed, outcodes));
}

} // namespace

void spri3d_install_services(void) {
    sphr_services.tcache_create = cache_create;
    sphr_services.tcache_destroy = cache_destroy;
    sphr_services.spri3d_open_view = open_view;
    sphr_services.spri3d_close_view = close_view;
    sphr_services.spri3d_set_camera = set_camera;
    sphr_services.spri3d_draw_sprite = draw_sprite;
    sphr_services.spri3d_project_point = project_point;
    sphr_services.place_object = place_object;
    sphr_services.screen_bounds = screen_bounds;
}

SpriteView3D *spri3d_stage_view(void) { return &g_view; }
TextureCache *spri3d_stage_cache(void) { return &g_cache; }
