// The draw list: the actors and props of one frame, their painting order,
// drawing them into the stage port (overlays, 2D sprites in the set with or
// without a per-pixel depth test, true-3D sprites) and the hit test.
#include <algorithm>
#include <cstring>

#include "platform/err.h"
#include "platform/prim.h"
#include "runt.h"
#include "view/high.h"
#include "view/rave_internal.h"
#include "view/sprite.h"

namespace {

// j must be painted before i.
bool comes_first(const DrawItem &j, const DrawItem &i) {
    // Set items go under overlays, and for such a pair neither depth nor distance counts.
    if (j.on_set && !i.on_set) return true;
    // The greater depth goes first, and distance decides only at equal depth: depth 3 at distance
    // 100 is painted before depth 2 at distance 900.
    if (j.on_set && i.on_set) return j.depth > i.depth || (j.depth == i.depth && j.distance > i.distance);
    if (!j.on_set && !i.on_set) return j.distance > i.distance;
    return false;
}

bool overlaps(const Rect &a, const Rect &b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The sprite stays held until release_sprite, so each call needs its match.
MemHandle get_sprite(const DrawItem &item) {
    MemHandle h = nullptr;
    if (ResultCode e = virt_get_resource(item.file, item.sprite, &h, sprite_check_resource)) ERR_FATAL(e, 0);
    return h;
}

void release_sprite(const DrawItem &item) {
    if (ResultCode e = virt_release_resource(item.file, item.sprite)) ERR_FATAL(e, 0);
}

// A default light group follows the stage's node over the set and the set's
// node in it.
void parent_node(const DrawItem &item, int32_t parent) {
    if (item.light_group == 0 && item.color_node >= 0) glut_set_parent(item.color_node, parent);
}

void place_3d(const DrawItem &item) {
    // The 3D draw and projection calls take no position or scale, so this has to run for the item
    // before them.
    sphr_services.place_object(&item.placement, item.scale, item.sprite_height, item.sprite_width, item.hot_v,
                               item.hot_h, item.zclip);
}

// z of a sprite tested against the background: its near side between the
// camera (0) and the far distance (0xFFFF).
uint16_t sprite_z(const DrawItem &item) {
    // 64 bits keep the subtraction from overflowing. With distance 600, zclip 100 and far distance
    // 1000, q is 0.5 and the result 32767.
    const int64_t near_side = static_cast<int64_t>(item.distance) - item.zclip;
    const int32_t far_distance = rave.cam.pub.far_distance;
    // Without a positive far distance there is nothing to divide by, so z is one of the two
    // extremes.
    if (far_distance <= 0) return near_side > 0 ? 0xFFFF : 0;
    const double q = static_cast<double>(near_side) / far_distance;
    if (q >= 1) return 0xFFFF;
    if (q <= 0) return 0;
    return static_cast<uint16_t>(q * 65535);
}

} // namespace

void rave_add_draw_item(const DrawItem *item) {
    if (!rave.list) return;
    // The list holds at most RAVE_DRAW_LIST_LIMIT - 1 items; one more is fatal.
    if (rave.count + 1 >= RAVE_DRAW_LIST_LIMIT) ERR_FATAL(ERR_LOGIC, 0);
    rave.list[rave.count++] = *item;
}

int16_t rave_draw_count(void) { return rave.count; }
// The pointer is into the live list, so sorting or refilling the list changes what it points at.
const DrawItem *rave_draw_item(int16_t i) { return i >= 0 && i < rave.count ? &rave.list[i] : nullptr; }

void rave_sort_draw_list(void) {
    // An exchange sort that does not keep ties in order of arrival: distances 5a, 5b, 9 become 9,
    // 5b, 5a, because the 9 trades places with 5a.
    for (int16_t i = 0; i + 1 < rave.count; ++i)
        for (int16_t j = static_cast<int16_t>(i + 1); j < rave.count; ++j)
            if (comes_first(rave.list[j], rave.list[i])) std::swap(rave.list[i], rave.list[j]);
}

bool rave_items_overlap(int16_t a, int16_t b) {
    const DrawItem &x = rave.list[a], &y = rave.list[b];
    // The boxes must cross in all three ranges, and touching ends do not count: 0 to 10 and 10 to
    // 20 are apart. The indices are not checked.
    return x.low_h < y.high_h && y.low_h < x.high_h && x.low_v < y.high_v && y.low_v < x.high_v &&
           x.low_depth < y.high_depth && y.low_depth < x.high_depth;
}

void rave_draw_items(const Rect *area) {
    DrawPort *port = &rave.stage;
    for (int16_t i = 0; i < rave.count; ++i) {
        const DrawItem &item = rave.list[i];
        // The area only selects items. It is not passed on, so an item that touches it is handed
        // over whole.
        if (!overlaps(item.screen, *area)) continue;
        const Point size{item.size_height, item.size_width};
        if (!item.on_set) {
            MemHandle h = get_sprite(item);
            parent_node(item, runt_state.stage_node);
            high_draw_sprite_blended(h, port, item.position, size, &rave.port_rect, item.ink, item.color_node);
            release_sprite(item);
        } else if (item.true_3d) {
            place_3d(item);
            parent_node(item, runt_state.set_node);
            sphr_services.spri3d_draw_sprite(item.file, item.sprite, item.ink, item.color_node, item.depth_test,
                                             item.covers_later, item.bounds_reversed);
        } else {
            MemHandle h = get_sprite(item);
            parent_node(item, runt_state.set_node);
            if (item.depth_test)
                high_draw_sprite_ztest(h, port, item.position, size, &rave.stage_rect, item.ink, sprite_z(item),
                                       item.color_node);
            else
                high_draw_sprite_blended(h, port, item.position, size, &rave.stage_rect, item.ink, item.color_node);
            release_sprite(item);
        }
    }
}

int16_t rave_hit_test(int32_t *identity, Point p) {
    *identity = 0;
    if (!rave.up) return 0;
    const StageCamera &c = rave.cam.pub;
    sphr_services.spri3d_set_camera(&c.camera, c.far_distance, rave.cam.fov);
    const bool visible = rave_set_visible();
    if (visible && rave.road_state == 0) rave_wait_node_tiles();
    // The list is built afresh for the test, so indices and pointers taken from it earlier no
    // longer hold.
    rave.count = 0;
    world_services.acto_update_frame(0);
    world_services.prop_update_frame(0);
    rave_sort_draw_list();
    int32_t background = 0;
    // A background of 0 means no depth is known here, and then nothing hides an item.
    if (visible && prim_point_in_rect(&rave.stage_rect, p)) background = rave_set_depth_at(p);
    // From the end of the list, since what is painted last lies on top; the first hit wins.
    for (int16_t i = static_cast<int16_t>(rave.count - 1); i >= 0; --i) {
        const DrawItem &item = rave.list[i];
        if (!prim_point_in_rect(&item.screen, p)) continue;
        bool hit = false;
        if (item.on_set && item.true_3d) {
            place_3d(item);
            Point pixel{0, 0};
            int32_t ray = 0;
            if (sphr_services.spri3d_project_point(p, &pixel, &ray)) {
                // With background 500 and ray 620, a zclip of 100 leaves 520 and the item is
                // hidden; a zclip of 150 leaves 470 and it can be hit.
                const bool hidden = background != 0 && static_cast<int64_t>(ray) - item.zclip > background;
                if (!hidden) {
                    MemHandle h = get_sprite(item);
                    hit = high_hit_test(h, Point{item.hot_v, item.hot_h}, pixel) != 0;
                    release_sprite(item);
                }
            }
        } else {
            MemHandle h = get_sprite(item);
            const bool pixel = high_hit_test_scaled(h, item.position, item.size_height, item.size_width, p) != 0;
            release_sprite(item);
            // A flat sprite has one distance for all its pixels. Overlays skip the depth
            // comparison.
            hit = pixel && !(item.on_set && background != 0 &&
                             background < static_cast<int64_t>(item.distance) - item.zclip);
        }
        if (hit) {
            *identity = item.identity;
            return 1;
        }
    }
    return 0;
}
