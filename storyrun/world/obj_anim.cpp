// The per-frame step of actors and props: the animation step, the draw item
// of a 2D sprite, a depth-scaled sprite or a true-3D quad, and the redraw
// bookkeeping that lets an unchanged object cost no redraw.
#include <cstring>

#include "idle_math.h"
#include "platform/glut.h"
#include "platform/mem.h"
#include "platform/prim.h"
#include "platform/puti.h"
#include "platform/services.h"
#include "runt.h"
#include "runt_areas.h"
#include "world/obj.h"
#include "world/world_hooks.h"

namespace {

// MAX_SIDE keeps a drawn side well inside int16_t, so obj_make_draw_item can negate it to mark a
// flip.
enum : int32_t { HALF_TURN = 0x800000, MAX_SIDE = 4096 };

int16_t clamp16(int64_t v) { return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }
int16_t clamp_side(int64_t v) { return static_cast<int16_t>(v < 0 ? 0 : v > MAX_SIDE ? int64_t{MAX_SIDE} : v); }

// The sprite's rectangle placed with its scaled hot spot at the point,
// clipped: false when nothing is left. Computed in 64 bits, so a large
// scale or position never wraps into a flipped or misplaced rectangle.
bool place_rect(Point at, int64_t hot_v, int64_t hot_h, int16_t height, int16_t width, const Rect &clip, Rect *out) {
    const int64_t top = static_cast<int64_t>(at.v) - hot_v, left = static_cast<int64_t>(at.h) - hot_h;
    // The far edges come from the unclamped corner. A top of -40000 with height 4096 clamps both
    // edges to -32768, which is an empty rectangle and is rejected.
    Rect r{clamp16(top), clamp16(left), clamp16(top + height), clamp16(left + width)};
    Rect cut;
    if (!prim_intersect_rects(&r, &clip, &cut) || prim_empty_rect(&cut)) return false;
    *out = cut;
    return true;
}

// Multiplies before dividing to keep precision: a hot spot 30 down a sprite 120 high, drawn 60
// high, lands at 15.
int64_t scaled(int64_t v, int64_t to, int64_t from) { return from ? v * to / from : 0; }

// Compares the finished item with what remember() stored at the last redraw. Flips show up through
// the signs of the sizes, so the item must be completely filled in before this is called.
bool changed(const ObjectRecord *r, const DrawItem *item) {
    if (item->on_set && item->zclip != r->last_zclip) return true;
    // A quad has sizes of 0, so its scale and placement are compared instead.
    if (item->true_3d &&
        (item->scale != r->last_scale || std::memcmp(&item->placement, &r->last_placement, sizeof item->placement)))
        return true;
    return item->ink != r->last_ink || item->sprite != r->last_sprite ||
           !prim_equal_points(item->position, r->last_position) || item->size_height != r->last_height ||
           item->size_width != r->last_width || glut_needs_update(r->node);
}

// last_rect is the area to invalidate once the object moves or disappears, and a non-zero
// last_sprite doubles as the mark that it is on screen.
void remember(ObjectRecord *r, const DrawItem *item) {
    r->last_sprite = item->sprite;
    r->last_rect = item->screen;
    r->last_position = item->position;
    r->last_height = item->size_height;
    r->last_width = item->size_width;
    r->last_ink = item->ink;
    r->last_zclip = item->zclip;
    r->last_placement = item->placement;
    r->last_scale = item->scale;
}

// The 3D part: the set rules, the projection, the view, the quad or the
// depth-scaled sprite, the background test.
bool make_3d(const ObjKind *k, ObjectRecord *r, DrawItem *item, int16_t check, PoseView *view, int16_t *sh,
             int16_t *sw, int16_t *vflip) {
    SetRecord set;
    runt_get_set(&set);
    // With a set open, only objects bearing that set's name are drawn, and only while the set is
    // visible. With none open, only objects with an empty set name are.
    if (set.open) {
        if (!set.visible || !obj_same_name(r->set_name, set.name)) return false;
    } else if (r->set_name[0] != 0) {
        return false;
    }
    const StageCamera *cam = rave_services.camera();
    const int32_t *self = &r->placement.heading, *eye = &cam->camera.heading;
    // The view depends on the object's heading relative to the line between it and the camera, so
    // moving the camera can pick another view even when the object stands still.
    const int32_t angle = (r->placement.heading - idle_heading_to(self, eye)) & IDLE_ANGLE_MASK;
    Point at{0, 0};
    int32_t distance = 0, depth = 0;
    rave_services.project_point(&r->placement, &at, &distance, &depth);
    // zclip counts the object as nearer: at distance 5000 with zclip 300 it still passes a far
    // limit of 4800.
    if (static_cast<int64_t>(distance) - r->zclip >= cam->far_distance) return false;
    if (!obj_pick_view(k, r, angle, view)) return false;
    const int64_t height = static_cast<int64_t>(view->rect.bottom) - view->rect.top;
    const int64_t width = static_cast<int64_t>(view->rect.right) - view->rect.left;
    if (height <= 0 || width <= 0) return false;
    if (r->istrue3d) {
        // Facing and flips turn the item's copy of the placement, so the record keeps the object's
        // own heading and pitch.
        item->placement = r->placement;
        if (r->isfacer) item->placement.heading = idle_heading_to(eye, self);
        if (r->flip & 1) item->placement.heading = (item->placement.heading + HALF_TURN) & IDLE_ANGLE_MASK;
        if (r->flip & 2) item->placement.pitch = (item->placement.pitch + HALF_TURN) & IDLE_ANGLE_MASK;
        item->scale = r->scale;
        item->sprite_height = clamp_side(height);
        item->sprite_width = clamp_side(width);
        item->hot_v = view->hot_v;
        item->hot_h = view->hot_h;
        // screen_bounds is given no object, so it depends on this placement having been made just
        // before it.
        sphr_services.place_object(&item->placement, r->scale, item->sprite_height, item->sprite_width, view->hot_v,
                                   view->hot_h, r->zclip);
        int32_t low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
        if (!sphr_services.screen_bounds(low, high, &item->bounds_reversed, &item->bounds_outcodes)) return false;
        // The bounds are ordered horizontal, vertical, depth, whereas Rect starts with top, hence
        // the swapped indexes.
        item->screen = Rect{clamp16(low[1]), clamp16(low[0]), clamp16(high[1]), clamp16(high[0])};
        item->low_h = low[0], item->low_v = low[1], item->low_depth = low[2];
        item->high_h = high[0], item->high_v = high[1], item->high_depth = high[2];
        item->true_3d = 1;
        *sh = *sw = 0;  // a quad carries no 2D size
    } else {
        *vflip = (r->flip & 2) ? 1 : 0;
        // vflip goes in by pointer, so the value left here, not the record's flip bit, decides the
        // hot spot below and the sign of the height in obj_make_draw_item.
        rave_services.scale_at_depth(clamp_side(width), clamp_side(height), r->world_size, r->scale, vflip, sh, sw);
        *sh = clamp_side(*sh);
        *sw = clamp_side(*sw);
        int64_t hv = view->hot_v, hh = view->hot_h;
        // Mirroring moves the hot spot to the other side: 30 in a width of 100 becomes 70.
        if (r->flip & 1) hh = width - hh;
        if (*vflip) hv = height - hv;
        Rect stage;
        rave_services.get_stage_rect(&stage);
        if (!place_rect(at, scaled(hv, *sh, height), scaled(hh, *sw, width), *sh, *sw, stage, &item->screen))
            return false;
        item->low_h = item->screen.left, item->low_v = item->screen.top, item->low_depth = depth;
        item->high_h = item->screen.right, item->high_v = item->screen.bottom, item->high_depth = depth;
        item->true_3d = 0;
    }
    if (check) {
        rave_services.background_depth_range(item->screen, &item->background_nearest, &item->background_farthest);
        // Drops an item whose nearest depth lies behind all the background in its rectangle: depth
        // 900 with zclip 50 gives 850, which is hidden when the farthest background is 800.
        if (static_cast<int64_t>(item->low_depth) - r->zclip > item->background_farthest) return false;
    }
    item->zclip = r->zclip;
    item->position = at;
    item->distance = distance;
    item->depth = depth;
    item->on_set = 1;
    // Negative depth makes the order negative: distance 500 at depth -20 is stored as -500.
    r->order = depth < 0 ? -distance : distance;
    return true;
}

bool make_2d(const ObjKind *k, ObjectRecord *r, DrawItem *item, PoseView *view, int16_t *sh, int16_t *sw) {
    if (!obj_pick_view(k, r, r->placement.heading, view)) return false;
    // Scale is in thousandths: a sprite 80 high at scale 1500 is drawn 120 high, and its hot spot
    // at 20 moves to 30.
    const int64_t height = static_cast<int64_t>(view->rect.bottom) - view->rect.top;
    const int64_t width = static_cast<int64_t>(view->rect.right) - view->rect.left;
    if (height <= 0 || width <= 0) return false;  // nothing to draw, nothing to divide by
    *sh = clamp_side(height * r->scale / 1000);
    *sw = clamp_side(width * r->scale / 1000);
    int64_t hv = view->hot_v, hh = view->hot_h;
    if (r->flip & 1) hh = width - hh;
    if (r->flip & 2) hv = height - hv;
    Point at = r->position;
    // Converts a copy. The resulting screen point is what changed() compares, so a shift of the
    // scene redraws a snapped object whose own position is the same.
    if (r->snap) world_scene.flat_point_to_screen(&at);
    const Rect port = runt_state.bounds;
    if (!place_rect(at, scaled(hv, *sh, height), scaled(hh, *sw, width), *sh, *sw, port, &item->screen)) return false;
    item->position = at;
    item->distance = r->order;
    item->true_3d = 0;
    item->on_set = 0;
    return true;
}

}  // namespace

void obj_animation_step(ObjectRecord *r, Ticks now) {
    if (r->anim_flags & OBJ_ANIM_ENDED) return;
    int32_t n = 0;
    const bool first = !(r->anim_flags & OBJ_ANIM_STARTED);
    if (first) {
        r->anim_flags |= OBJ_ANIM_STARTED;
        if (r->frame_time > 0) r->start = now;
    } else if (r->frame_time > 0) {
        // Timed frames follow the clock, not the number of calls, so slow updates skip frames: 37
        // ticks at frame_time 5 give n = 7, which is frame 3 of a looping 4. Without a frame time,
        // each call advances one frame.
        const int64_t elapsed = static_cast<int64_t>(now) - r->start;
        n = elapsed > 0 ? static_cast<int32_t>(elapsed / r->frame_time) : 0;
    } else {
        n = r->frame + 1;
    }
    // The end is flagged on reaching the last frame, not after showing it for its time.
    // Overshooting also lands there: n = 9 of 4 frames gives frame 3.
    if ((r->anim_flags & OBJ_ANIM_PLAY_ONCE) && n >= r->frame_count - 1) {
        // A pose of no frames stays on frame 0 and ends at its first step.
        r->frame = static_cast<int16_t>(r->frame_count > 0 ? r->frame_count - 1 : 0);
        r->anim_flags |= OBJ_ANIM_ENDED | OBJ_ANIM_END_NOTICE;
    } else if (r->frame_count <= 0) {
        r->frame = 0;
    } else if (r->frame_time > 0) {
        r->frame = static_cast<int16_t>(n % r->frame_count);
    } else {
        r->frame = static_cast<int16_t>(n >= r->frame_count ? 0 : n);
    }
}

int16_t obj_make_draw_item(const ObjKind *k, ObjectRecord *r, DrawItem *item, int16_t check) {
    // make_2d leaves zclip, placement and scale unset, yet remember() copies them, so they must
    // start at zero.
    std::memset(item, 0, sizeof *item);
    if (r->visible <= 0) return 0;
    PoseView view;
    int16_t sh = 0, sw = 0, vflip = (r->flip & 2) ? 1 : 0;
    if (r->is3d ? !make_3d(k, r, item, check, &view, &sh, &sw, &vflip) : !make_2d(k, r, item, &view, &sh, &sw))
        return 0;
    // Negative sizes carry the flips. A quad's zero sizes are unaffected, as its flips are already
    // in its placement.
    item->size_height = (r->is3d && !r->istrue3d ? vflip : (r->flip & 2)) ? static_cast<int16_t>(-sh) : sh;
    item->size_width = (r->flip & 1) ? static_cast<int16_t>(-sw) : sw;
    item->file = r->file;
    item->sprite = view.sprite;
    item->identity = r->identity;
    item->ink = r->ink;
    item->light_group = r->light_group;
    item->color_node = r->node;
    item->changed = changed(r, item) ? 1 : 0;
    return 1;
}

void obj_update_frame(const ObjKind *k, int16_t advance) {
    const int32_t n = obj_count(k);
    // One time for the whole pass keeps objects with equal start and frame time in step.
    const Ticks now = puti_get_ticks();
    for (int32_t i = 0; i < n; i++) {
        ObjectRecord r;
        obj_get(k, i, &r);
        DrawItem item;
        // Without advance, each drawable object is listed as changed and the background test is
        // skipped. The record is not put back, so animation and redraw bookkeeping stay as they
        // were.
        if (!advance) {
            if (obj_make_draw_item(k, &r, &item, 0)) {
                item.changed = 1;
                rave_services.add_draw_item(&item);
            }
            continue;
        }
        obj_animation_step(&r, now);
        if (obj_make_draw_item(k, &r, &item, 1)) {
            rave_services.add_draw_item(&item);
            if (item.changed) {
                if (item.sprite != r.last_sprite) glut_mark_dirty(r.node);
                // Both the old and the new area need redrawing. remember() must come last because
                // it overwrites the sprite and rectangle read here.
                if (r.last_sprite) rave_services.invalidate_rect(r.last_rect);
                rave_services.invalidate_rect(item.screen);
                remember(&r, &item);
            }
        } else if (r.last_sprite) {
            rave_services.invalidate_rect(r.last_rect);
            // Clearing this invalidates the old area only once, and makes the object count as
            // changed when it is drawn again.
            r.last_sprite = 0;
        }
        // r is a copy, so the new frame, order and bookkeeping take effect only through this
        // write.
        obj_put(k, i, &r);
    }
    obj_sound_upkeep(k);
}

MemHandle obj_copy_frame_image(const ObjKind *k, const PString *name, const PString *anim, int16_t heading,
                               int16_t frame) {
    ObjectRecord r;
    // Names are held in 16 bytes with a length byte, so an animation name over 15 characters
    // cannot match. An empty one selects the first entry.
    if (obj_find_by_name(k, name, &r) || anim[0] > 15 || !r.file) return nullptr;
    ObjAnimEntry e;
    if (anim[0] == 0) {
        if (obj_anim_entries(k, &r, &e, 1) <= 0) return nullptr;
    } else if (!obj_find_anim(k, &r, anim, &e)) {
        return nullptr;
    }
    // Only the local record is altered to choose the view; it is not put back, so the object on
    // screen keeps its animation and frame.
    std::memcpy(r.anim_name, e.name, 16);
    r.frame = frame;
    PoseView view;
    if (!obj_pick_view(k, &r, heading, &view)) return nullptr;
    MemHandle sprite = obj_get_resource(k, r.file, view.sprite, sprite_services.check_resource);
    MemHandle copy = sprite;
    // The duplicate must be made before the resource is released. The caller receives this
    // separate handle and has to dispose of it.
    mem_duplicate_handle(&copy);
    obj_release_resource(k, r.file, view.sprite);
    return copy;
}
