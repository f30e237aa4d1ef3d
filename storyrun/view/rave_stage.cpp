// The stage view's spine: its life with the boot file and the display
// surfaces, the pending redraw level, the per-frame entry and the render of
// one frame (changed areas, background, z-buffer, sprites, copy to the
// window, pacing), and the queries of the set's background.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <vector>

#include "coma_hooks.h"
#include "exec.h"
#include "platform/err.h"
#include "platform/hotf.h"
#include "platform/pevt.h"
#include "platform/pdra_depth.h"
#include "platform/pdra_display.h"
#include "platform/pdra_draw.h"
#include "platform/prim.h"
#include "platform/puti.h"
#include "runt.h"
#include "runt_areas.h"
#include "view/high.h"
#include "view/rave_internal.h"

// Turns the view's state into one picture per frame. rave_update_frame hands the frame to an open
// puppet or a running road, or goes on to rave_render_frame, which gathers changed areas into
// regions, sorts the draw list, plans the depth work and then draws background, z-buffer and
// sprites by way of the offscreen stage port. These steps share the global rave and the pending
// rect lists. Many of them overwrite rave.scratch, so what it holds must be used at once.
// rave_init_stage comes before the first frame, and the surfaces can be closed and reopened
// separately while the stage stays up.
RaveWorld rave;
RaveFrameBracket rave_frame_bracket = {pwin_begin_frame, pwin_end_frame, pwin_double_buffer_state};

namespace {

constexpr uint32_t k_black = 0xFF000000;
constexpr int32_t k_texture_budget = 819200;
constexpr int32_t k_palettised_textures = 1;

bool region_empty(Region r) { return rgn_is_empty(r) == RGN_EMPTY; }

// Rects added to each region and not yet joined to it (rave_region_flush).
struct PendingRects {
    // Matched by handle value; the entry does not own the region.
    Region rgn;
    std::vector<Rect> rects;
};
std::vector<PendingRects> g_pending;

// Adds an entry with no rects the first time a region is seen. The reference holds until the next
// call that adds an entry, because growing g_pending moves its elements.
std::vector<Rect> &pending_of(Region rgn) {
    for (PendingRects &p : g_pending)
        if (p.rgn == rgn) return p.rects;
    g_pending.push_back(PendingRects{rgn, {}});
    return g_pending.back().rects;
}

bool transition_running(void) { return runt_state.effect_depth != 0; }

bool empty(const Rect &r) { return r.bottom <= r.top || r.right <= r.left; }

bool intersect(const Rect &a, const Rect &b, Rect *out) {
    // Built in a local first, because callers pass the same rect as both a and out.
    Rect r{std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
           std::min(a.right, b.right)};
    if (empty(r)) {
        *out = Rect{0, 0, 0, 0};
        return false;
    }
    *out = r;
    return true;
}

Rect moved(const Rect &r, int16_t dv, int16_t dh) {
    return Rect{static_cast<int16_t>(r.top + dv), static_cast<int16_t>(r.left + dh),
                static_cast<int16_t>(r.bottom + dv), static_cast<int16_t>(r.right + dh)};
}

// The still picture (or a road frame, or the road's last picture on the
// frame of arrival) is the background, rather than the node's panorama.
bool still_background(void) { return rave.road_state != 0 || rave.arrival; }

void copy_to_window(const Rect *r) {
    if (rave.window && rave.surfaces) pdra_copy_rect(&rave.stage, rave.window, r);
}

void open_surfaces(void) {
    if (rave.surfaces) return;
    Rect r = rave.port_rect;
    pdra_open_offscreen(&r, &rave.stage, 1);
    // Set before the calls below, because copy_to_window does nothing while it is false.
    rave.surfaces = true;
    if (ResultCode e = sphr_services.tcache_create(&rave.stage, k_texture_budget, k_palettised_textures))
        ERR_FATAL(e, 0);
    sphr_services.spri3d_open_view(&rave.stage, &rave.port_rect);
    pdra_fill_rect_color(&rave.stage, &rave.port_rect, k_black);
    copy_to_window(&rave.port_rect);
}

void close_surfaces(void) {
    if (!rave.surfaces) return;
    // Undoes open_surfaces in reverse: the view and the tile cache were created on the stage port,
    // so they go before the port is closed.
    sphr_services.spri3d_close_view();
    sphr_services.tcache_destroy();
    pdra_close_port(&rave.stage);
    rave.stage = DrawPort{};
    rave.surfaces = false;
}

void empty_regions(void) {
    // Rects queued but not yet flushed are dropped as well. An area invalidated between frames is
    // therefore lost here; a redraw wanted then has to go through the redraw level, which survives
    // until the next render.
    for (PendingRects &p : g_pending) p.rects.clear();
    rgn_make_empty(rave.redraw);
    rgn_make_empty(rave.sprites);
    rgn_make_empty(rave.depth_fill);
    rgn_make_empty(rave.depth_clear);
}

// Runs f on every rectangle of rgn ∩ r (scratch holds the intersection).
template <typename F> void each_rect_within(Region rgn, const Rect &r, F f) {
    // rgn_set_rect stores a rect without area as a region of one rectangle, so empty input has to
    // be stopped here.
    if (empty(r)) return;
    rgn_set_rect(rave.scratch, &r);
    rgn_intersect(rave.scratch, rave.scratch, rgn);
    Rect *rects = nullptr;
    int32_t n = 0;
    rgn_lock_rects(rave.scratch, &rects, &n);
    // The scratch region stays locked while f runs, so f must not call a helper that uses
    // rave.scratch.
    for (int32_t i = 0; i < n; ++i) f(rects[i]);
    rgn_unlock_rects(rave.scratch);
}

// The redraw region's part inside a band of rows across the port, as its
// bounding rect; false when it has none.
bool redraw_in_band(int16_t top, int16_t bottom, Rect *out) {
    const Rect band{top, rave.port_rect.left, bottom, rave.port_rect.right};
    // Stops a band with no rows, such as one between a strip and a port edge it already passes,
    // before it becomes a one-rectangle region.
    if (empty(band)) return false;
    rgn_set_rect(rave.scratch, &band);
    rgn_intersect(rave.scratch, rave.scratch, rave.redraw);
    if (region_empty(rave.scratch)) return false;
    // The bounding rect may take in unchanged pixels between two changed areas; they are simply
    // drawn again.
    rgn_bounds(rave.scratch, out);
    return true;
}

// The depth mask into the port's z-buffer over r, both relative to the
// stage rect's corner, as the picture is.
void fill_zbuffer_from_mask(const Rect &r, DrawPort *port) {
    uint16_t *buffer = nullptr;
    int32_t pitch = 0;
    if (pdra_lock_depth(port, &buffer, &pitch)) ERR_FATAL(ERR_LOGIC, 0);
    // The pitch is in bytes and a depth value takes two, so half of it steps one row.
    const int32_t values = pitch / 2;
    uint16_t *corner = buffer + static_cast<ptrdiff_t>(rave.stage_rect.top) * values + rave.stage_rect.left;
    // The corner pointer already carries the stage offset, so the rect must lose it. With the
    // stage at top 40, left 10, and 640 values a row, the corner is value 25610, and r with rows
    // 50 to 60 becomes rows 10 to 20.
    const Rect m = moved(r, static_cast<int16_t>(-rave.stage_rect.top), static_cast<int16_t>(-rave.stage_rect.left));
    high_fill_zbuffer(corner, values, &m, 0, rave.cam.pub.far_distance);
    pdra_unlock_depth(port, buffer);
}

void fill_zbuffer_from_panorama(const Rect &r, DrawPort *port) {
    uint16_t *buffer = nullptr;
    int32_t pitch = 0;
    if (pdra_lock_depth(port, &buffer, &pitch)) ERR_FATAL(ERR_LOGIC, 0);
    sphr_services.fill_zbuffer(buffer, pitch / 2, &r, 0, rave.cam.pub.far_distance);
    pdra_unlock_depth(port, buffer);
    high_reset_depth_mask();
}

// The order matters: sprites are tested against the z-buffer, and the window must receive the
// finished band. During a transition the band stays in the stage port.
void draw_band(int16_t top, int16_t bottom) {
    Rect b;
    if (!redraw_in_band(top, bottom, &b)) return;
    rave_draw_stage_background(&b, &rave.stage);
    rave_prepare_zbuffer(&b, &rave.stage);
    rave_draw_items(&b);
    if (!transition_running()) copy_to_window(&b);
}

void draw_band_background(int16_t top, int16_t bottom) {
    Rect b;
    // No z-buffer is prepared here, since the band lies between the sprite strips.
    if (redraw_in_band(top, bottom, &b) && rave.window) rave_draw_stage_background(&b, rave.window);
}

// Page flipping: only the strips that hold sprites go through the stage
// port; the background elsewhere goes straight into the page.
void compose_bands(void) {
    const Rect &port = rave.port_rect;
    Region strips = rgn_new();
    // Works on a copy, because widening to strips rewrites the region and rave.sprites is still
    // needed in its exact form.
    rgn_copy(strips, rave.sprites);
    rgn_to_strips(strips, port.left, port.right);
    Rect *s = nullptr;
    int32_t n = 0;
    rgn_lock_rects(strips, &s, &n);
    if (n == 0) {
        draw_band_background(port.top, port.bottom);
    } else {
        // Covers the port from top to bottom by alternating bands. With a port of rows 0 to 480
        // and strips at 100 to 150 and 300 to 320, the plain bands are 0 to 100, 150 to 300 and
        // 320 to 480, and the two strips go through draw_band.
        if (s[0].top != port.top) draw_band_background(port.top, s[0].top);
        draw_band(s[0].top, s[0].bottom);
        for (int32_t i = 1; i < n; ++i) {
            draw_band_background(s[i - 1].bottom, s[i].top);
            draw_band(s[i].top, s[i].bottom);
        }
        if (s[n - 1].bottom != port.bottom) draw_band_background(s[n - 1].bottom, port.bottom);
    }
    rgn_unlock_rects(strips);
    rgn_dispose(strips);
}

// Holds the frame until runt_state.framerate ticks after the last one and spends spare time on
// read-ahead. With last_tick 100 and a framerate of 3 the target is 103: a frame done at 101
// prefetches and then waits, one done at 105 does neither.
void pace(void) {
    const Ticks target = rave.last_tick + runt_state.framerate;
    if (target - puti_get_ticks() > 0) {
        if (rave.panorama)
            rave_prefetch_node_tiles();
        else
            world_services.flat_prefetch_tiles();
        rave_wait_until(target);
    }
    // Taken from the clock rather than from the target, so a late frame is not made up for by
    // shorter ones after it.
    rave.last_tick = puti_get_ticks();
    // The road's last picture has served its one frame; from the next one still_background depends
    // on road_state alone.
    rave.arrival = 0;
}

// Which items on the set need depth tests against the background or one
// another, and the areas of the z-buffer to prepare for them.
void plan_depth(int16_t on_set) {
    // Items off the set take no part in the depth planning, but their areas still count as sprite
    // areas for compose_bands.
    for (int16_t i = on_set; i < rave.count; ++i) rave_region_add(rave.sprites, &rave.list[i].screen);
    // Cleared in a loop of its own, because the pair loop below sets depth_test on later items;
    // clearing there would wipe marks made by earlier ones.
    for (int16_t k = 0; k < on_set; ++k) {
        rave.list[k].depth_test = 0;
        rave.list[k].covers_later = 0;
    }
    for (int16_t k = 0; k < on_set; ++k) {
        DrawItem &a = rave.list[k];
        const Rect box{static_cast<int16_t>(a.low_v), static_cast<int16_t>(a.low_h), static_cast<int16_t>(a.high_v),
                       static_cast<int16_t>(a.high_h)};
        rave_region_add(rave.sprites, &box);
        // Part of the item may lie behind the background. With the nearest background at 700, an
        // item reaching depth 900 needs the background's depths and a test, while one that ends at
        // 500 lies wholly in front and needs neither.
        if (a.high_depth > a.background_nearest) {
            rave_region_add(rave.depth_fill, &box);
            a.depth_test = 1;
        }
        for (int16_t j = static_cast<int16_t>(k + 1); j < on_set; ++j) {
            if (!rave_items_overlap(k, j)) continue;
            DrawItem &b = rave.list[j];
            // The pair is marked on both sides: the earlier item as one that covers something
            // later in the list, the later one as the item to be tested.
            a.covers_later = 1;
            b.depth_test = 1;
            const Rect jbox{static_cast<int16_t>(b.low_v), static_cast<int16_t>(b.low_h),
                            static_cast<int16_t>(b.high_v), static_cast<int16_t>(b.high_h)};
            rave_region_add(rave.depth_clear, &jbox);
        }
    }
    // The region operations below see joined rects only, so the queues have to be flushed first.
    rave_region_flush(rave.sprites);
    rave_region_flush(rave.depth_fill);
    rave_region_flush(rave.depth_clear);
    rgn_intersect(rave.depth_fill, rave.depth_fill, rave.sprites);
    rgn_intersect(rave.depth_clear, rave.depth_clear, rave.sprites);
    // Where the background's depths are filled in, clearing would be wasted, so the two areas are
    // kept apart.
    rgn_subtract(rave.depth_clear, rave.depth_clear, rave.depth_fill);
}

} // namespace

// ---- shared helpers ----

bool rave_set_open(SetRecord *set) {
    // Fills the caller's record even when the set is closed, so one call serves both the test and
    // the later reads.
    runt_get_set(set);
    return set->open != 0;
}

bool rave_set_visible(void) {
    SetRecord set;
    return rave_set_open(&set) && set.visible != 0;
}

// Null when no set is open or when the set's file is not found; callers have to check.
VirtualFile *rave_set_file(void) {
    SetRecord set;
    if (!rave_set_open(&set)) return nullptr;
    VirtualFile *f = nullptr;
    return virt_find_file(static_cast<int32_t>(set.file_id), &f) ? f : nullptr;
}

// Grows the rect outward to even edges, so no pixel of it is lost: left 3 and right 7 become 2 and
// 8. Odd negative edges go outward too, -3 on the left becoming -4.
void rave_even_rect(Rect *r) {
    if (r->left & 1) r->left = static_cast<int16_t>(r->left - 1);
    if (r->top & 1) r->top = static_cast<int16_t>(r->top - 1);
    if (r->right & 1) r->right = static_cast<int16_t>(r->right + 1);
    if (r->bottom & 1) r->bottom = static_cast<int16_t>(r->bottom + 1);
}

// Only queues the rect; the region itself is unchanged until rave_region_flush runs on it.
void rave_region_add(Region rgn, const Rect *r) {
    if (!rgn) return;
    Rect e = *r;
    rave_even_rect(&e);
    if (empty(e)) return;
    pending_of(rgn).push_back(e);
}

// The rects added since the last flush, joined to the region in one sweep:
// a frame's many rects cost one band sweep rather than one sweep of the
// growing region per rect.
void rave_region_flush(Region rgn) {
    std::vector<Rect> &rects = pending_of(rgn);
    if (rects.empty()) return;
    // Destroys what rave.scratch held, so a caller must not keep an intersection there across a
    // flush.
    rgn_set_union_of(rave.scratch, rects.data(), static_cast<int32_t>(rects.size()));
    rects.clear();
    rgn_union(rgn, rgn, rave.scratch);
}

// Sleeps a tick at a time; a menu the user opens meanwhile goes through at
// once, as at the idle pump, rather than after the frame.
void rave_wait_until(Ticks target) {
    // Reads the clock again after each pass, because pumping events can take longer than a tick. A
    // target already reached returns without pumping.
    for (Ticks now = puti_get_ticks(); target - now > 0; now = puti_get_ticks()) {
        pevt_idle_pump(nullptr);
        puti_wait_ticks(1);
    }
}

// ---- life ----

void rave_init_stage(void) {
    // A second init starts over, releasing the old list, regions and surfaces first.
    if (rave.up) rave_shutdown_stage();
    rave.up = true;
    rave.window = coma_engine.stage_port();
    int16_t depth = 0, width = 0, height = 0;
    coma_engine.stage_geometry(&depth, &width, &height);
    rave.port_rect = Rect{0, 0, height, width};
    // The set covers the whole port until another part of the view changes stage_rect.
    rave.stage_rect = rave.port_rect;
    rave.list = static_cast<DrawItem *>(mem_new_pointer(RAVE_DRAW_LIST_LIMIT * static_cast<int32_t>(sizeof(DrawItem))));
    if (!rave.list) ERR_FATAL(ERR_MEMORY, 0);
    rave.count = 0;
    rave.redraw = rgn_new();
    rave.sprites = rgn_new();
    rave.depth_fill = rgn_new();
    rave.depth_clear = rgn_new();
    rave.scratch = rgn_new();
    int16_t stride = 0;
    pdra_bitmap_size(&rave.port_rect, &rave.picture_bytes, &stride);
    // An empty port still gets four bytes, so that a null result can only mean that memory ran
    // out.
    rave.picture_memory = static_cast<uint8_t *>(mem_new_pointer(rave.picture_bytes > 0 ? rave.picture_bytes : 4));
    if (!rave.picture_memory) ERR_FATAL(ERR_MEMORY, 0);
    std::memset(rave.picture_memory, 0, static_cast<size_t>(rave.picture_bytes > 0 ? rave.picture_bytes : 4));
    rave.picture = Bitmap8{height, stride, rave.picture_memory};
    std::memset(rave.palette, 0, sizeof rave.palette);
    rave.redraw_level = 0;
    rave.scene_shown = 1;
    // With zero here the first frame normally finds its target long past and is not held back.
    rave.last_tick = 0;
    rave.road_state = RAVE_ROAD_STILL_VIEW;
    rave.frame_index = 0;
    rave.travel_kind = RAVE_KIND_TO_END;
    rave.panorama = 0;
    rave.arrival = 0;
    rave.tile_first = rave.tile_end = 0;
    rave.launched = 0;
    rave.switch_index = RAVE_NO_SWITCH;
    rave.queued = 0;
    rave.window_frames = 4;
    rave.cam = RaveCamera{};
    rave.cam.pub.far_distance = RAVE_FAR_DISTANCE;
    rave_camera_defaults();
    // Comes last, because it needs the window and port_rect set above.
    open_surfaces();
}

void rave_shutdown_stage(void) {
    if (!rave.up) return;
    close_surfaces();
    mem_dispose_pointer(rave.list);
    rave.list = nullptr;
    // The entries name regions about to be disposed. Left in place, one could match a later region
    // that happens to get the same handle value.
    g_pending.clear();
    for (Region *r : {&rave.redraw, &rave.sprites, &rave.depth_fill, &rave.depth_clear, &rave.scratch}) {
        rgn_dispose(*r);
        *r = nullptr;
    }
    mem_dispose_pointer(rave.picture_memory);
    rave.picture_memory = nullptr;
    rave.picture = Bitmap8{};
    rave.window = nullptr;
    rave.up = false;
}

void rave_free_surfaces(void) { close_surfaces(); }

void rave_create_surfaces(void) {
    if (!rave.up) return;
    // Asked for again, since the window may have changed while the surfaces were gone.
    rave.window = coma_engine.stage_port();
    open_surfaces();
    // The view opened by open_surfaces is new, so a panorama has to be laid out in it again.
    if (rave.panorama) sphr_services.layout_view();
}

// Null while the surfaces are closed, so a caller cannot draw into a closed port.
DrawPort *rave_stage_port(void) { return rave.surfaces ? &rave.stage : nullptr; }
DrawPort *rave_window_port(void) { return rave.window; }
void rave_get_stage_rect(Rect *out) { *out = rave.stage_rect; }
void rave_get_port_rect(Rect *out) { *out = rave.port_rect; }

// Requests between frames add up to the largest one. Level 1 redraws the stage rect, a higher
// level the whole port, and rave_render_frame sets it back to 0.
void rave_raise_redraw_level(int16_t level) {
    if (level > rave.redraw_level) rave.redraw_level = level;
}
int16_t rave_redraw_level(void) { return rave.redraw_level; }

void rave_invalidate_rect(const Rect *r) { rave_region_add(rave.redraw, r); }

// ---- frame ----

int16_t rave_update_frame(void) {
    runt_add_frame();
    if (!rave.up) return 0;
    PuppetRecord puppet;
    runt_get_puppet(&puppet);
    // A visible puppet takes the whole frame: roads do not advance under it, but the frame is
    // still bracketed and paced.
    if (puppet.open && puppet.visible) {
        rave_frame_bracket.begin(0);
        world_services.pupp_draw_frame();
        pace();
        rave_frame_bracket.end();
        return 0;
    }
    SetRecord set;
    if (rave_set_open(&set)) {
        // A launched road may ask for a normal render after its step. It falls through to
        // rave_render_frame when it reports no error and leaves render true; otherwise its result
        // is returned.
        if (rave.launched) {
            bool render = true;
            const int16_t e = rave_step_launched_road(&render);
            if (e || !render) return e;
        } else if (rave.road_state > 0) {
            // An ordinary road step replaces the render below, and its result goes back to the
            // caller.
            return rave.travel_kind == RAVE_KIND_TO_END ? rave_step_road_to_end() : rave_step_turn_road();
        }
    }
    rave_render_frame();
    return 0;
}

void rave_render_frame(void) {
    if (!rave.up || !rave.surfaces) return;
    const bool flipping = rave_frame_bracket.buffer_state() == 2;
    const bool visible = rave_set_visible();
    // Waits for tiles only at a node; while a road runs, the background is the still picture.
    if (visible && rave.road_state == 0) rave_wait_node_tiles();
    rave.count = 0;
    empty_regions();
    const bool fx = transition_running();
    // A transition redraws the full port every frame, and so does a lost surface, whose old pixels
    // cannot be reused. The lost flag is not taken while a transition runs, as the test stops at
    // fx.
    if (fx || pdra_take_surface_lost_flag()) rave.redraw_level = 2;
    if (rave.redraw_level != 0) {
        // Goes after empty_regions, which would otherwise drop this rect again.
        rave_invalidate_rect(rave.redraw_level == 1 ? &rave.stage_rect : &rave.port_rect);
        world_services.scen_clear_quad_cache();
        rave.redraw_level = 0;
    }
    const StageCamera &c = rave.cam.pub;
    sphr_services.spri3d_set_camera(&c.camera, c.far_distance, rave.cam.fov);
    world_services.acto_update_frame(1);
    world_services.prop_update_frame(1);
    // The rects queued since empty_regions have to be joined before the redraw region is tested or
    // intersected.
    rave_region_flush(rave.redraw);
    if (!fx) {
        // The bracket is told 1 when the whole port will be redrawn and 0 when part of it keeps
        // its pixels.
        if (rgn_hit_test(rave.redraw, &rave.port_rect) == RGN_IN) {
            rave_frame_bracket.begin(1);
        } else if (region_empty(rave.redraw)) {
            // Nothing changed, so nothing is drawn. The bracket was not opened on this path and
            // must not be ended, but the frame still takes its time.
            pace();
            return;
        } else {
            rave_frame_bracket.begin(0);
        }
    }
    rave_sort_draw_list();
    // Counts the leading items on the set; plan_depth relies on the sort having put them ahead of
    // the others.
    int16_t on_set = 0;
    while (on_set < rave.count && rave.list[on_set].on_set) ++on_set;
    plan_depth(on_set);
    if (!fx && flipping && rave.window) {
        compose_bands();
    } else {
        Rect all;
        rgn_set_rect(rave.scratch, &rave.port_rect);
        rgn_intersect(rave.scratch, rave.scratch, rave.redraw);
        // Copied out at once, because the drawing calls below reuse rave.scratch.
        rgn_bounds(rave.scratch, &all);
        if (!region_empty(rave.scratch)) {
            rave_draw_stage_background(&all, &rave.stage);
            rave_prepare_zbuffer(&all, &rave.stage);
            rave_draw_items(&all);
            // During a transition the finished frame is left in the stage port, and the window
            // bracket is neither begun nor ended.
            if (!fx) copy_to_window(&all);
        }
    }
    pace();
    if (!fx) rave_frame_bracket.end();
}

void rave_prepare_zbuffer(const Rect *r, DrawPort *port) {
    // No item needs depth in this frame, so the mask is not even locked.
    if (region_empty(rave.depth_fill) && region_empty(rave.depth_clear)) return;
    const bool visible = rave_set_visible();
    high_lock_depth_mask();
    each_rect_within(rave.depth_clear, *r, [&](const Rect &c) { pdra_clear_depth(port, &c); });
    each_rect_within(rave.depth_fill, *r, [&](const Rect &f) {
        Rect e = f;
        rave_even_rect(&e);
        if (!intersect(e, rave.port_rect, &e)) return;
        // With the set hidden there is no set background to take depths from, so the areas to fill
        // are cleared like the others. The return above leaves the lambda alone, so the mask is
        // still unlocked at the end.
        if (!visible)
            pdra_clear_depth(port, &e);
        else if (still_background())
            fill_zbuffer_from_mask(e, port);
        else
            fill_zbuffer_from_panorama(e, port);
    });
    high_unlock_depth_mask();
}

// ---- background ----

void rave_draw_stage_background(const Rect *r, DrawPort *port) {
    const Rect &st = rave.stage_rect;
    Rect s;
    if (!rave_set_visible() || !intersect(*r, st, &s)) {
        world_services.flat_draw_rect(port, *r);
        return;
    }
    rave_even_rect(&s);
    // Evening may have pushed an edge past an odd stage edge, so the rect is clipped once more.
    intersect(s, st, &s);
    if (still_background()) {
        // The picture's origin is the stage rect's corner: with the stage at top 40, port rows 50
        // to 60 come from picture rows 10 to 20.
        const Rect src = moved(s, static_cast<int16_t>(-st.top), static_cast<int16_t>(-st.left));
        pdra_draw_picture(&rave.picture, rave.palette, runt_state.set_node, port, &src, &s);
    } else {
        sphr_services.draw_to_port(port, &s);
        high_reset_depth_mask();
    }
    if (prim_equal_rects(&s, r)) return;
    Rect part = *r;
    part.bottom = std::min(r->bottom, st.top);
    if (!empty(part)) world_services.flat_draw_rect(port, part);
    part = *r;
    part.top = std::max(r->top, st.bottom);
    if (!empty(part)) world_services.flat_draw_rect(port, part);
    part = *r;
    // The side parts are held to the stage's rows, so they do not draw over the parts above and
    // below.
    part.left = std::max(r->left, st.right);
    part.top = std::max(r->top, st.top);
    part.bottom = std::min(r->bottom, st.bottom);
    if (!empty(part)) world_services.flat_draw_rect(port, part);
    part = *r;
    part.right = std::min(r->right, st.left);
    part.top = std::max(r->top, st.top);
    part.bottom = std::min(r->bottom, st.bottom);
    if (!empty(part)) world_services.flat_draw_rect(port, part);
}

// Unlike rave_draw_stage_background, it paints black when no set is visible and does not clip to
// the stage rect.
void rave_draw_background(DrawPort *port, const Rect *r) {
    Rect e = *r;
    rave_even_rect(&e);
    if (!rave.up || !rave_set_visible()) {
        pdra_fill_rect_color(port, &e, k_black);
        return;
    }
    if (still_background()) {
        const Rect &st = rave.stage_rect;
        const Rect src = moved(e, static_cast<int16_t>(-st.top), static_cast<int16_t>(-st.left));
        pdra_draw_picture(&rave.picture, rave.palette, runt_state.set_node, port, &src, &e);
    } else {
        sphr_services.draw_to_port(port, &e);
        high_reset_depth_mask();
    }
}

// Gives RAVE_NO_DEPTH for both ends when no set is visible. The still picture is measured over the
// exact rect in stage coordinates, the panorama over the evened rect in port coordinates.
void rave_background_depth_range(const Rect *r, int32_t *nearest, int32_t *farthest) {
    if (!rave.up || !rave_set_visible()) {
        *nearest = RAVE_NO_DEPTH;
        *farthest = RAVE_NO_DEPTH;
        return;
    }
    Rect e = *r;
    if (still_background()) {
        const Rect m = moved(e, static_cast<int16_t>(-rave.stage_rect.top), static_cast<int16_t>(-rave.stage_rect.left));
        high_depth_range(&m, nearest, farthest);
    } else {
        rave_even_rect(&e);
        sphr_services.depth_range(&e, nearest, farthest);
    }
}

// ---- set-point queries ----

namespace {

// The set has to be open, not visible, so a hidden set can still be queried.
bool inside_set(Point p) {
    SetRecord set;
    if (!rave.up || !rave_set_open(&set)) return false;
    return prim_point_in_rect(&rave.stage_rect, p);
}

// Evaluates one script argument, which must be a number holding a packed point, and stores the
// query's answer. On an error out is left unset.
ScriptError point_function(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                           int32_t *count, int32_t (*query)(Point)) {
    ScriptValue v;
    ScriptError e = exec_eval_expression(ctx, args, locals, &v, count);
    if (e) return e;
    if (val_type(&v) != VAL_NUMBER) return SERR_BAD_ARGUMENT_TYPE;
    const int32_t packed = val_int(&v);
    // The low half is v and the high half h: 0x00640032 gives v 50 and h 100. The casts keep the
    // sign of both.
    const Point p{static_cast<int16_t>(packed & 0xFFFF), static_cast<int16_t>(packed >> 16)};
    val_set(out, VAL_NUMBER, query(p));
    return 0;
}

} // namespace

int32_t rave_set_depth_at(Point p) {
    if (!inside_set(p)) return 0;
    if (!still_background()) return sphr_services.query_depth(p);
    const Point m{static_cast<int16_t>(p.v - rave.stage_rect.top), static_cast<int16_t>(p.h - rave.stage_rect.left)};
    // The mask can be smaller than the stage rect; points beyond it read as 0, like points outside
    // the set.
    if (m.v >= rave.mask_height || m.h >= rave.mask_width) return 0;
    return high_depth_at(m);
}

uint32_t rave_set_color_at(Point p) {
    if (!inside_set(p)) return 0;
    if (!still_background()) return sphr_services.query_color(p);
    const int32_t v = p.v - rave.stage_rect.top, h = p.h - rave.stage_rect.left;
    if (v >= rave.picture.height || h >= rave.stage_rect.right - rave.stage_rect.left) return 0;
    // The picture holds palette indexes, and rows are stride bytes apart: with a stride of 640,
    // row 2 and column 5 is pixel 1285.
    return rave.palette[rave.picture.pixels[static_cast<ptrdiff_t>(v) * rave.picture.stride + h]];
}

ScriptError rave_query_set_depth(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                                 int32_t *count) {
    return point_function(ctx, args, locals, out, count, rave_set_depth_at);
}

ScriptError rave_query_set_color(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                                 int32_t *count) {
    // A colour with its top bit set reaches the script as a negative number: 0xFF000000 becomes
    // -16777216.
    return point_function(ctx, args, locals, out, count,
                          [](Point p) { return static_cast<int32_t>(rave_set_color_at(p)); });
}

// ---- read-ahead while a frame waits ----

void rave_prefetch_node_tiles(void) {
    if (!rave.panorama) return;
    VirtualFile *f = rave_set_file();
    ResourceId ids[4];
    const int32_t n = sphr_services.list_uncached_tiles(ids, 4);
    if (!f || n <= 0) return;
    rave_prefetch(ids, n);
    // Only the first tile is touched, and only once the file reports ready.
    if (hotf_poll_ready(f)) rave_touch(ids[0], sphr_services.step_check_resource);
}
