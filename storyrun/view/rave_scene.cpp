// Scenes of the open set: opening and closing the set view, entering a
// still scene's view (its picture is the frame of the scene's left-turn
// road that stands at the view) or a panorama node, and the road-ahead
// queries. The stage view trusts the set's data: a resource error or a
// scene, view or frame that is not there stops the program.
#include <cstring>

#include "platform/err.h"
#include "platform/hotf.h"
#include "platform/prim.h"
#include "platform/rsrc.h"
#include "runt.h"
#include "runt_areas.h"
#include "view/high.h"
#include "view/rave_internal.h"
#include "view/rave_resources.h"

namespace {

bool same_name(const uint8_t *a, const PString *b) {
    return a[0] == b[0] && prim_equal_nocase(a + 1, b + 1, a[0]);
}

// Gets the resources a still view's painting list names, to have them
// cached before they are needed.
void warm_list(ResourceId list) {
    MemHandle h = rave_get(list, rsrc_check_blis);
    const RaveData d = rave_data(h);
    const int32_t n = rave_list_count(d, 24, 32, 36);
    for (int32_t i = 0; i < n; ++i) {
        const ResourceId id = d.i32(32 + 36 * i + 16);
        if (!id) continue;
        rave_get(id, rsrc_accept_any);
        rave_release(id);
    }
    mem_unlock_handle(h);
    rave_release(list);
}

// The index of the view of that name in a held 'SCEN', -1 when none.
int32_t view_index(const RaveData &scene, const PString *name) {
    const int32_t n = rave_list_count(scene, 72, 76, 56);
    for (int32_t i = 0; i < n; ++i)
        if (same_name(scene.p + 76 + 56 * i + 40, name)) return i;
    return -1;
}

void enter_node(const SetEntry &e) {
    ResourceId ids[RAVE_READ_AHEAD];
    const int32_t n = rave_add_node_prefetch(&e, ids, 0);
    rave_prefetch(ids, n);
    rave_touch(e.scene, rsrc_check_node);
    if (e.resource) rave_touch(e.resource, rsrc_accept_any);
    if (e.panorama_or_right) rave_touch(e.panorama_or_right, sphr_services.check_resource);
    rave_open_node_view(&e);
    rave.road_state = 0;
}

void enter_still(const SetEntry &e, const PString *view) {
    MemHandle h = rave_get(e.scene, rsrc_check_scen);
    if (e.resource) {
        rave_get(e.resource, rsrc_accept_any);
        rave_release(e.resource);
    }
    const RaveData scene = rave_data(h);
    const int32_t index = view_index(scene, view);
    const ResourceId list = index >= 0 ? scene.i32(76 + 56 * index + 36) : 0;
    mem_unlock_handle(h);
    if (list) warm_list(list);
    rave_release(e.scene);
    if (index < 0) ERR_FATAL(ERR_LOGIC, 0);
    rave_get(e.panorama_or_right, rsrc_check_cmov);
    rave_release(e.panorama_or_right);
    const ResourceId left = e.tiles_or_left;
    MemHandle road = rave_get(left, rsrc_check_cmov);
    const RaveData d = rave_data(road);
    const int32_t frame = rave_frame_at_view(d, index, 0);
    if (frame < 0) ERR_FATAL(ERR_LOGIC, 0);
    if (VirtualFile *f = rave_set_file()) hotf_forget_file(f);
    rave_show_road_frame(rave_frame(d, frame));
    mem_unlock_handle(road);
    rave_release(left);
    rave_close_panorama();
    rave.road_state = RAVE_ROAD_STILL_VIEW;
}

} // namespace

void rave_open_set_view(void) {
    sphr_services.startup();
    SetRecord set;
    runt_get_set(&set);
    const Rect r{set.top, set.left, static_cast<int16_t>(set.top + set.height), static_cast<int16_t>(set.left + set.width)};
    rave.redraw_level = 0;
    const bool inside = r.top >= rave.port_rect.top && r.left >= rave.port_rect.left &&
                        r.bottom <= rave.port_rect.bottom && r.right <= rave.port_rect.right && r.bottom >= r.top &&
                        r.right >= r.left;
    if (!inside) ERR_FATAL(ERR_MEMORY, 0);
    rave.stage_rect = r;
    int32_t bytes = 0;
    int16_t stride = 0;
    pdra_bitmap_size(&r, &bytes, &stride);
    rave.picture.height = set.height;
    rave.picture.stride = stride;
    high_reset_depth_mask();
    rave.scene_shown = 1;
    rave.last_tick = 0;
    rave.road_state = RAVE_ROAD_STILL_VIEW;
    rave.travel_kind = RAVE_KIND_TO_END;
    rave.launched = 0;
    rave.switch_index = RAVE_NO_SWITCH;
    rave.panorama = 0;
    rave.arrival = 0;
    rave.tile_first = rave.tile_end = 0;
    rave_camera_defaults();
}

void rave_close_set_view(void) {
    high_reset_depth_mask();
    rave_close_panorama();
    rave.scene_shown = 1;
    rave.road_state = RAVE_ROAD_STILL_VIEW;
    rave.travel_kind = RAVE_KIND_TO_END;
    rave.launched = 0;
    rave.last_tick = 0;
    sphr_services.shutdown();
}

int16_t rave_enter_scene(const PString *scene, const PString *view) {
    rave.launched = 0;
    SetRecord set;
    if (!rave_set_open(&set)) ERR_FATAL(ERR_LOGIC, 0);
    SetEntry e{};
    if (world_services.scen_find_entry(scene, &e, SCEN_GROUP_SCENES)) ERR_FATAL(ERR_LOGIC, 0);
    if (e.group == SCEN_GROUP_NODES)
        enter_node(e);
    else
        enter_still(e, view);
    rave.frame_index = 0;
    rave.scene_shown = 1;
    rave.travel_kind = RAVE_KIND_TO_END;
    rave_raise_redraw_level(1);
    return 1;
}

bool rave_scene_show_pending(void) {
    SetRecord set;
    if (!rave.up || !rave_set_open(&set) || !set.visible) return false;
    return rave.road_state <= 0 && !rave.scene_shown;
}

void rave_ensure_scene_shown(void) {
    if (!rave_scene_show_pending()) return;
    SetRecord set;
    rave_set_open(&set);
    rave_enter_scene(reinterpret_cast<const PString *>(set.scene), reinterpret_cast<const PString *>(set.view));
}

int32_t rave_get_road_state(void) { return rave.road_state; }

int32_t rave_road_ahead(void) {
    if (rave.road_state != RAVE_ROAD_STILL_VIEW) return -1;
    SetRecord set;
    runt_get_set(&set);
    const int32_t road =
        rave_find_view_road(reinterpret_cast<const PString *>(set.scene), reinterpret_cast<const PString *>(set.view));
    if (road == -1) ERR_FATAL(ERR_LOGIC, 0);
    return road;
}

int32_t rave_find_view_road(const PString *scene, const PString *view) {
    SetRecord set;
    if (!rave_set_open(&set)) return -1;
    SetEntry e{};
    if (world_services.scen_find_entry(scene, &e, SCEN_GROUP_STILLS) || e.group != SCEN_GROUP_STILLS) return -1;
    MemHandle h = rave_get(e.scene, rsrc_check_scen);
    const RaveData d = rave_data(h);
    const int32_t i = view_index(d, view);
    const int32_t road = i < 0 ? -1 : d.i32(76 + 56 * i + 4);
    mem_unlock_handle(h);
    rave_release(e.scene);
    return road;
}

// ---- the panorama node view ----

void rave_close_panorama(void) {
    if (rave.panorama) sphr_services.close_view();
    rave.panorama = 0;
    rave.arrival = 0;
    rave.tile_first = rave.tile_end = 0;
}

void rave_open_node_view(const SetEntry *e) {
    rave_camera_to_position(e->x, e->y, e->z);
    VirtualFile *f = rave_set_file();
    const ResourceId sphr = e->panorama_or_right;
    if (!sphr) {
        rave_close_panorama();   // a node without a panorama: black at far depth
    } else if (rave.panorama != sphr) {
        rave_close_panorama();
        MemHandle h = rave_get(sphr, sphr_services.check_resource);
        const Rect &st = rave.stage_rect;
        const Point centre{static_cast<int16_t>((st.top + st.bottom) / 2), static_cast<int16_t>((st.left + st.right) / 2)};
        sphr_services.open_view(f, h, &st, centre, runt_state.set_node, 0, rave.cam.pub.far_distance);
        rave_release(sphr);
        rave.panorama = sphr;
    }
    while (f && rave.tile_first < rave.tile_end && hotf_poll_ready(f))
        rave_touch(rave.tile_first++, sphr_services.step_check_resource);
    rave.tile_first = rave.tile_end = 0;
    rave_node_camera_step();
}

// Renders the node's view until the quality asks no more, reading the
// tiles it needs ahead. A round that loaded no tile and completed no pass
// takes the next listed tile through the read-ahead queue, which blocks
// until the reader brings it, so the wait never spins.
void rave_wait_node_tiles(void) {
    if (rave.arrival || !rave.panorama) return;   // a node without a panorama shows nothing to wait for
    const int32_t q = runt_state.panorama[2];
    const int16_t c = sphr_services.view_level();
    // A quality outside 0..2 (a restored record) renders like 2: until the
    // full pass is done.
    const bool wait = q == 0 ? c < 1 : c < 3;
    if (!wait) return;
    VirtualFile *f = rave_set_file();
    ResourceId ids[RAVE_READ_AHEAD];
    int32_t n = 0, next = 0;
    for (;;) {
        bool loaded = false;
        if (next >= n) {
            n = sphr_services.list_view_tiles(ids, RAVE_READ_AHEAD);
            next = 0;
            rave_prefetch(ids, n);
        }
        if (next < n && f && hotf_poll_ready(f)) {
            rave_touch(ids[next++], sphr_services.step_check_resource);
            loaded = true;
        }
        if (sphr_services.render_step()) break;
        if (loaded) continue;
        if (next >= n || !f) break;   // nothing to load and nothing rendered: the view cannot get further
        rave_touch(ids[next++], sphr_services.step_check_resource);
    }
    rave_raise_redraw_level(1);
}
