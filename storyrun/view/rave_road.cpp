// Road travel: following a road one frame per rendered frame (turns that
// loop through a still scene's views, roads to their end, exits, launched
// roads chained through "endroad()"), showing a frame's picture and depth
// mask, arriving at a still view or a node, and reading the pictures ahead.
#include <algorithm>
#include <cstring>

#include "platform/err.h"
#include "platform/glut.h"
#include "platform/hotf.h"
#include "platform/prim.h"
#include "platform/rsrc.h"
#include "idle_math.h"
#include "runt.h"
#include "runt_areas.h"
#include "view/high.h"
#include "view/rave_internal.h"
#include "view/rave_resources.h"

namespace {

// A read-ahead list of at most 64 ids.
struct IdList {
    ResourceId ids[RAVE_READ_AHEAD];
    int32_t n = 0;
    bool full() const { return n >= RAVE_READ_AHEAD; }
    void add(ResourceId id) {
        // Ids beyond the 64th are dropped silently, so callers add the most urgent ones first.
        if (!full()) ids[n++] = id;
    }
    void hand_over() const { rave_prefetch(ids, n); }
};

// 0 when the frame has no picture; an index outside the road is fatal in rave_frame.
ResourceId picture_of(const RaveData &road, int32_t i) { return rave_frame(road, i).i32(RAVE_FRAME_PICTURE); }
// Negative while the frame stands at no view; otherwise an index into the scene's view list.
int32_t view_of(const RaveData &road, int32_t i) { return rave_frame(road, i).i32(RAVE_FRAME_VIEW); }

void find_by_id(ResourceId id, int16_t group, SetEntry *e) {
    if (world_services.scen_find_entry_by_id(id, e, group)) ERR_FATAL(ERR_LOGIC, 0);
}

void find_current_still(SetEntry *e, SetRecord *set) {
    if (!rave_set_open(set)) ERR_FATAL(ERR_LOGIC, 0);
    if (world_services.scen_find_entry(reinterpret_cast<const PString *>(set->scene), e, SCEN_GROUP_STILLS))
        ERR_FATAL(ERR_LOGIC, 0);
}

// The picture ids of every frame, then what the destination needs.
void prefetch_road_and_destination(const RaveData &road) {
    // Pictures go in first, in travel order. A road with 70 pictures fills the list with its first
    // 64, and the destination is then left out.
    IdList l;
    const int32_t count = rave_frame_count(road);
    for (int32_t i = 0; i < count && !l.full(); ++i)
        if (ResourceId id = picture_of(road, i)) l.add(id);
    if (!l.full()) {
        if (ResourceId scene = road.i32(RAVE_ROAD_SCENE)) {
            SetEntry e{};
            find_by_id(scene, SCEN_GROUP_STILLS, &e);
            for (ResourceId id : {e.scene, e.resource, e.panorama_or_right, e.tiles_or_left})
                if (id) l.add(id);
        }
        if (ResourceId node = road.i32(RAVE_ROAD_NODE)) {
            SetEntry e{};
            find_by_id(node, SCEN_GROUP_NODES, &e);
            // This also records the node's tile run in rave, besides extending the list.
            l.n = rave_add_node_prefetch(&e, l.ids, l.n);
        }
    }
    l.hand_over();
}

// From the current frame up to the switch or the end, then on into the
// queued road, until the window is listed.
void prefetch_road_frames(void) {
    IdList l;
    // The window counts pictures, not frames: a frame without a picture uses up none of it.
    const int32_t window = std::min(rave.window_frames, static_cast<int32_t>(RAVE_READ_AHEAD));
    {
        MemHandle h = rave_get(rave.road_state, rsrc_check_cmov);
        const RaveData road = rave_data(h);
        // RAVE_NO_SWITCH is so large that the road's own length normally decides. With 50 frames,
        // a switch at 30, the current frame 22 and a window of 16, frames 22 to 29 are listed here
        // and frames 0 to 7 of the queued road below, if each has a picture.
        const int32_t end = std::min(rave_frame_count(road), rave.switch_index);
        for (int32_t i = rave.frame_index; i < end && l.n < window; ++i)
            if (ResourceId id = picture_of(road, i)) l.add(id);
        mem_unlock_handle(h);
        rave_release(rave.road_state);
    }
    // A freshly launched road is also its own queued road; the switch test keeps it from being
    // listed a second time.
    if (rave.switch_index != RAVE_NO_SWITCH && l.n < window && rave.queued > 0) {
        MemHandle h = rave_get(rave.queued, rsrc_check_cmov);
        const RaveData road = rave_data(h);
        const int32_t count = rave_frame_count(road);
        for (int32_t i = 0; i < count && l.n < window; ++i)
            if (ResourceId id = picture_of(road, i)) l.add(id);
        mem_unlock_handle(h);
        rave_release(rave.queued);
    }
    l.hand_over();
}

void set_scene_and_view(const uint8_t *scene, const uint8_t *view) {
    SetRecord set;
    runt_get_set(&set);
    // A null scene keeps the name already in the record.
    if (scene) std::memcpy(set.scene, scene, 16);
    std::memcpy(set.view, view, 16);
    // The first byte is a length and only 15 characters fit behind it, so a larger length is cut
    // to stay inside the field.
    set.scene[0] = std::min<uint8_t>(set.scene[0], 15);
    set.view[0] = std::min<uint8_t>(set.view[0], 15);
    runt_put_set(&set);
}

void back_to_still_view(void) {
    rave.frame_index = 0;
    // Marks the scene as still to be shown, which makes rave_scene_show_pending true and lets
    // rave_ensure_scene_shown enter it.
    rave.scene_shown = 0;
    rave.road_state = RAVE_ROAD_STILL_VIEW;
    rave.travel_kind = RAVE_KIND_TO_END;
}

// Arriving at a still scene: the view whose heading is nearest the
// camera's (the first of equals).
void arrive_at_scene(ResourceId scene) {
    SetEntry e{};
    find_by_id(scene, SCEN_GROUP_STILLS, &e);
    // The touches follow the order in which prefetch_road_and_destination listed these ids.
    rave_touch(e.scene, rsrc_check_scen);
    if (e.resource) rave_touch(e.resource, rsrc_accept_any);
    rave_touch(e.panorama_or_right, rsrc_check_cmov);
    rave_touch(e.tiles_or_left, rsrc_check_cmov);
    // The touch above has already released the scene, so it is got again here to be read.
    MemHandle h = rave_get(e.scene, rsrc_check_scen);
    const RaveData d = rave_data(h);
    const int32_t n = rave_list_count(d, 72, 76, 56);
    if (n <= 0) ERR_FATAL(ERR_LOGIC, 0);
    int32_t best = 0, best_diff = 0;
    for (int32_t i = 0; i < n; ++i) {
        // The camera still has the heading of the road's last frame, which the caller showed just
        // before. Only the size of the turn counts, not its direction.
        const int32_t diff = std::abs(idle_angle_diff(d.i32(76 + 56 * i + 16), rave.cam.pub.camera.heading));
        // The first view sets the mark and a later one must be strictly nearer: differences of 30,
        // 10 and 10 choose index 1.
        if (i == 0 || diff < best_diff) {
            best = i;
            best_diff = diff;
        }
    }
    uint8_t view[16];
    // The name is copied out because d.p may not be used after the unlock.
    std::memcpy(view, d.p + 76 + 56 * best + 40, 16);
    mem_unlock_handle(h);
    rave_release(e.scene);
    set_scene_and_view(e.name, view);
    rave_close_panorama();
    back_to_still_view();
}

void arrive_at_node(ResourceId node) {
    SetEntry e{};
    find_by_id(node, SCEN_GROUP_NODES, &e);
    rave_touch(e.scene, rsrc_check_node);
    if (e.resource) rave_touch(e.resource, rsrc_accept_any);
    if (e.panorama_or_right)
        rave_touch(e.panorama_or_right, [](MemHandle h, int16_t) { return rsrc_check_kind(h, fourcc("SPHR")); });
    // This may call rave_close_panorama, which clears the arrival mark, so rave.arrival is set
    // only afterwards.
    rave_open_node_view(&e);
    // A length byte and four characters; the rest of the 16 bytes are zero. A node has no views of
    // its own to name.
    static const uint8_t k_node[16] = {4, 'n', 'o', 'd', 'e'};
    set_scene_and_view(e.name, k_node);
    rave.frame_index = 0;
    rave.scene_shown = 1;
    rave.road_state = 0;
    // While this is set, rave_wait_node_tiles returns without rendering or loading tiles.
    rave.arrival = 1;
}

// Starts a road from its frame 0, reading it and its destination ahead.
void start_road(ResourceId road) {
    // Closing comes first because it also empties the tile run, which the read-ahead below may
    // fill for a node at the road's end.
    rave_close_panorama();
    rave.road_state = road;
    MemHandle h = rave_get(road, rsrc_check_cmov);
    const RaveData d = rave_data(h);
    rave.frame_index = 0;
    rave.travel_kind = RAVE_KIND_TO_END;
    prefetch_road_and_destination(d);
    // Frame 0 is shown here, so rave_step_road_to_end goes on with frame 1. A road without frames
    // is fatal.
    rave_show_road_frame(rave_frame(d, 0));
    mem_unlock_handle(h);
    rave_release(road);
}

} // namespace

// ---- resources ----

RaveData rave_data(MemHandle h) {
    // The pointer holds only until the caller unlocks the handle; the lock and the hold on the
    // resource are given up separately.
    return RaveData{static_cast<const uint8_t *>(mem_lock_handle(h)), mem_handle_size(h)};
}

int32_t rave_list_count(const RaveData &d, int32_t count_at, int32_t first, int32_t size) {
    const int64_t n = d.i32(count_at);
    if (n <= 0 || d.size < first) return 0;
    // Only whole entries count: 400 bytes with entries of 112 from offset 36 have room for 3, so a
    // stored count of 5 gives 3.
    return static_cast<int32_t>(std::min<int64_t>(n, (d.size - first) / size));
}

int32_t rave_frame_count(const RaveData &road) {
    return rave_list_count(road, RAVE_ROAD_COUNT, RAVE_ROAD_FRAMES, RAVE_FRAME_SIZE);
}

RaveData rave_frame(const RaveData &road, int32_t i) {
    if (i < 0 || i >= rave_frame_count(road)) ERR_FATAL(ERR_LOGIC, 0);
    // The result borrows the road's memory and ends with the frame, so a field read past the frame
    // gives 0 rather than bytes of the next one.
    return RaveData{road.p + RAVE_ROAD_FRAMES + RAVE_FRAME_SIZE * i, RAVE_FRAME_SIZE};
}

int32_t rave_frame_at_view(const RaveData &road, int32_t view, int32_t from) {
    const int32_t n = rave_frame_count(road);
    // A negative start is taken as 0.
    for (int32_t i = std::max(from, 0); i < n; ++i)
        if (view_of(road, i) == view) return i;
    return -1;
}

// Each get needs one rave_release with the same id while the same set is open, since the release
// looks the file up again.
MemHandle rave_get(ResourceId id, ResourceCheckProc check) {
    MemHandle h = nullptr;
    VirtualFile *f = rave_set_file();
    if (!f) ERR_FATAL(ERR_LOGIC, 0);
    if (ResultCode e = virt_get_resource(f, id, &h, check)) ERR_FATAL(e, 0);
    return h;
}

void rave_release(ResourceId id) {
    if (ResultCode e = virt_release_resource(rave_set_file(), id)) ERR_FATAL(e, 0);
}

void rave_touch(ResourceId id, ResourceCheckProc check) {
    VirtualFile *f = rave_set_file();
    if (!f) ERR_FATAL(ERR_LOGIC, 0);
    MemHandle h = nullptr;
    // No handle is returned: the aim is to have the resource loaded. A caller that wants its data
    // follows with rave_get, as arrive_at_scene does.
    if (ResultCode e = hotf_load_resource(f, id, &h, check)) ERR_FATAL(e, 0);
    if (ResultCode e = virt_release_resource(f, id)) ERR_FATAL(e, 0);
}

// ---- frames ----

void rave_show_road_frame(const RaveData &frame) {
    const int32_t position[3] = {frame.i32(64), frame.i32(68), frame.i32(72)};
    const int32_t angles[4] = {frame.i32(76), frame.i32(80), frame.i32(84), frame.i32(88)};
    const double radians[4] = {frame.f64(32), frame.f64(40), frame.f64(48), frame.f64(56)};
    // The camera moves before the picture is looked at, so a frame without a picture still changes
    // the placement.
    rave_camera_from_frame(position, angles, radians);
    const ResourceId picture = frame.i32(RAVE_FRAME_PICTURE);
    // Without a picture the depth mask is reset, while rave.picture and the palette keep what the
    // last decoded frame left.
    if (!picture) {
        high_reset_depth_mask();
        return;
    }
    VirtualFile *f = rave_set_file();
    MemHandle h = nullptr;
    if (ResultCode e = hotf_load_resource(f, picture, &h, sphr_services.step_check_resource)) ERR_FATAL(e, 0);
    int32_t depth_at = 0;
    int16_t levels = 0;
    // Fills the palette and the picture, and reports where in the resource the depth block begins.
    sphr_services.step_decode_frame(h, rave.palette, &rave.picture, &depth_at, &levels);
    glut_mark_dirty(runt_state.set_node);
    SetRecord set;
    runt_get_set(&set);
    const RaveData d = rave_data(h);
    const int32_t height = le_load_i16(d.p + 32), width = le_load_i16(d.p + 34);
    // A picture without a depth block has no depth: the empty mask, never
    // the picture's own first bytes.
    if (depth_at > 0 && depth_at < d.size)
        high_load_depth_mask(d.p + depth_at, d.size - depth_at, set.depth_scale, set.depth_steps, levels, height,
                             width);
    else
        high_load_depth_mask(nullptr, 0, set.depth_scale, set.depth_steps, levels, height, width);
    // Kept because the mask has the size of this picture, which need not be the stage's.
    rave.mask_height = height;
    rave.mask_width = width;
    // The mask was loaded straight from the locked data, so the unlock has to wait until here.
    mem_unlock_handle(h);
    // A nonzero param[0] releases the picture normally; with 0 it is dropped at once.
    const ResultCode e = set.param[0] ? virt_release_resource(f, picture) : virt_release_and_drop(f, picture);
    if (e) ERR_FATAL(e, 0);
}

void rave_prefetch(const ResourceId *ids, int32_t n) {
    VirtualFile *f = rave_set_file();
    // An empty list leaves the record of the previous one untouched.
    if (!f || n <= 0) return;
    n = std::min<int32_t>(n, RAVE_READ_AHEAD);
    std::memcpy(rave.prefetched, ids, sizeof ids[0] * static_cast<size_t>(n));
    rave.prefetched_count = n;
    hotf_prefetch_ids(f, ids, n);
}

int32_t rave_add_node_prefetch(const SetEntry *node, ResourceId *ids, int32_t n) {
    for (ResourceId id : {node->scene, node->resource, node->panorama_or_right})
        if (id && n < RAVE_READ_AHEAD) ids[n++] = id;
    rave.tile_first = rave.tile_end = 0;
    if (node->panorama_or_right) {
        // The tiles have the ids right after the panorama: panorama 500 with 8 tiles gives the run
        // 501 to 508 and a tile_end of 509. A negative count gives an empty run.
        rave.tile_first = node->panorama_or_right + 1;
        rave.tile_end = rave.tile_first + std::max(node->tiles_or_left, 0);
    }
    // The list may fill up before the run ends; tile_end still covers the whole run.
    for (ResourceId id = rave.tile_first; id < rave.tile_end && n < RAVE_READ_AHEAD; ++id) ids[n++] = id;
    return n;
}

// ---- starting travel ----

void rave_follow_road(int16_t kind) {
    // Travel by this call starts only from a still view; on a road or in a node it does nothing.
    if (rave.road_state != RAVE_ROAD_STILL_VIEW) return;
    SetRecord set;
    if (kind == RAVE_KIND_TO_END) {
        runt_get_set(&set);
        const int32_t road = rave_find_view_road(reinterpret_cast<const PString *>(set.scene),
                                                 reinterpret_cast<const PString *>(set.view));
        // -1 means the scene or view was not found, which is fatal; 0 means that the view has no
        // road ahead, and the call does nothing.
        if (road == -1) ERR_FATAL(ERR_LOGIC, 0);
        if (road == 0) return;
        start_road(road);
        return;
    }
    if (kind != RAVE_KIND_LEFT && kind != RAVE_KIND_RIGHT) return;
    SetEntry e{};
    find_current_still(&e, &set);
    MemHandle h = rave_get(e.scene, rsrc_check_scen);
    const RaveData scene = rave_data(h);
    int32_t view = -1;
    const int32_t views = rave_list_count(scene, 72, 76, 56);
    for (int32_t i = 0; i < views && view < 0; ++i) {
        const uint8_t *name = scene.p + 76 + 56 * i + 40;
        // Lengths are compared first, so that the comparison without regard to case runs over
        // equally long names.
        if (name[0] == set.view[0] && prim_equal_nocase(name + 1, set.view + 1, name[0])) view = i;
    }
    mem_unlock_handle(h);
    rave_release(e.scene);
    if (view < 0) ERR_FATAL(ERR_LOGIC, 0);
    rave_close_panorama();
    // A still scene keeps its two turn roads in the entry fields that a node uses for its panorama
    // and tile count.
    const ResourceId road = kind == RAVE_KIND_RIGHT ? e.panorama_or_right : e.tiles_or_left;
    rave.road_state = road;
    MemHandle r = rave_get(road, rsrc_check_cmov);
    const RaveData d = rave_data(r);
    // Turning starts at the frame that stands at the current view, so the background matches the
    // still picture's place on the road.
    const int32_t i = rave_frame_at_view(d, view, 0);
    if (i < 0) ERR_FATAL(ERR_LOGIC, 0);
    rave.frame_index = i;
    rave.travel_kind = kind;
    IdList l;
    const int32_t count = rave_frame_count(d);
    for (int32_t k = i; k < count && !l.full(); ++k) {
        if (ResourceId id = picture_of(d, k)) l.add(id);
        // The next frame at a view ends the turn, so it is the last one listed. From frame 10 with
        // the next view at frame 18, frames 10 to 18 are read ahead; k > i keeps the starting
        // frame from ending the list.
        if (k > i && view_of(d, k) >= 0) break;
    }
    l.hand_over();
    rave_show_road_frame(rave_frame(d, i));
    mem_unlock_handle(r);
    rave_release(road);
}

// Unlike rave_follow_road, this does not ask for a still view first.
void rave_start_exit_road(int32_t road) { start_road(road); }

void rave_launch_road(int32_t road, int32_t window) {
    window = std::clamp<int32_t>(window, 4, RAVE_READ_AHEAD);
    rave.window_frames = window;
    if (rave.launched) {
        rave.queued = road;
        // The switch is counted from the current frame: at frame 34 with a window of 16 it falls
        // at 50. Another call before the switch replaces the queued road.
        rave.switch_index = rave.frame_index + window;
    } else {
        rave.frame_index = 0;
        rave.launched = 1;
        rave_close_panorama();
        rave.travel_kind = RAVE_KIND_TO_END;
        // No frame is shown here; the first rave_step_launched_road shows frame 0.
        rave.road_state = road;
        rave.queued = road;
        rave.switch_index = RAVE_NO_SWITCH;
    }
    prefetch_road_frames();
}

void rave_cancel_launched_road(void) {
    SetRecord set;
    if (!rave.launched || !rave_set_open(&set)) return;
    // The scene is only marked as pending here, not entered.
    back_to_still_view();
    rave.launched = 0;
    rave.switch_index = RAVE_NO_SWITCH;
}

// ---- one frame of travel ----

int16_t rave_step_launched_road(bool *render) {
    *render = true;
    MemHandle h = rave_get(rave.road_state, rsrc_check_cmov);
    const RaveData d = rave_data(h);
    const int32_t count = rave_frame_count(d);
    const int32_t i = rave.frame_index;
    const int32_t next = i + 1;
    // The step shows frame i but needs a frame after it, so a launched road must have at least
    // two.
    if (next >= count) ERR_FATAL(ERR_LOGIC, 0);
    // Advanced before "endroad()" is sent, so that a road launched from there counts its window
    // from the next frame.
    rave.frame_index = next;
    // Below, g is 0 to travel on, 1 to end at the scene and 2 to take the queued road. With 50
    // frames and a switch at 50, g becomes 2 when next is 49: frame 48 is shown now and frame 0 of
    // the queued road in the next step.
    const bool queued = rave.switch_index != RAVE_NO_SWITCH;
    // A road queued from "endroad()" with a window reaching past this road's
    // end takes over at the end rather than being lost.
    const int g = next >= rave.switch_index - 1 || (queued && next >= count - 1) ? 2 : next >= count - 1 ? 1 : 0;
    rave_show_road_frame(rave_frame(d, i));
    mem_unlock_handle(h);
    // Released before the message is sent, because its handler may change rave.road_state and the
    // wrong id would then be released.
    rave_release(rave.road_state);
    // Sent when the window's length is left: with 50 frames and a window of 16, as next reaches
    // 34.
    if (g == 0 && next == count - rave.window_frames) {
        SetRecord before;
        runt_get_set(&before);
        if (const int16_t e = world_services.scen_send_end_road()) return e;
        SetRecord after;
        const bool open = rave_set_open(&after);
        // The handler may have cancelled the travel, or closed or changed the set. The state is
        // then no longer this road's, so the step ends without touching it or asking for a frame.
        if (!rave.launched || !open || after.file_id != before.file_id) {
            *render = false;
            return 0;
        }
    }
    if (g == 1) {
        back_to_still_view();
        SetRecord set;
        runt_get_set(&set);
        // Entering the scene also clears rave.launched, which back_to_still_view leaves set.
        rave_enter_scene(reinterpret_cast<const PString *>(set.scene), reinterpret_cast<const PString *>(set.view));
        *render = false;
        return 0;
    }
    if (g == 2) {
        // rave.launched stays set, so a further launch is queued behind this road instead of
        // replacing it.
        rave.frame_index = 0;
        rave.scene_shown = 0;
        rave.travel_kind = RAVE_KIND_TO_END;
        rave.switch_index = RAVE_NO_SWITCH;
        rave.road_state = rave.queued;
    }
    // Runs after any switch, so the list starts from the frame the next step will show.
    prefetch_road_frames();
    rave_raise_redraw_level(1);
    return 0;
}

int16_t rave_step_turn_road(void) {
    const ResourceId road = rave.road_state;
    MemHandle h = rave_get(road, rsrc_check_cmov);
    const RaveData d = rave_data(h);
    int32_t i = rave.frame_index + 1;
    // Turn roads are loops: after the last frame comes frame 0.
    if (i >= rave_frame_count(d)) i = 0;
    rave.frame_index = i;
    const RaveData frame = rave_frame(d, i);
    rave_show_road_frame(frame);
    const int32_t v = frame.i32(RAVE_FRAME_VIEW);
    mem_unlock_handle(h);
    rave_release(road);
    // A frame at a view ends the turn. Its picture is already the background, so only the view's
    // name and the travel state remain to be set.
    if (v >= 0) {
        SetRecord set;
        SetEntry e{};
        find_current_still(&e, &set);
        MemHandle s = rave_get(e.scene, rsrc_check_scen);
        const RaveData scene = rave_data(s);
        if (v >= rave_list_count(scene, 72, 76, 56)) ERR_FATAL(ERR_LOGIC, 0);
        uint8_t view[16];
        std::memcpy(view, scene.p + 76 + 56 * v + 40, 16);
        mem_unlock_handle(s);
        rave_release(e.scene);
        set_scene_and_view(nullptr, view);
        rave_close_panorama();
        back_to_still_view();
        // The state is complete before the message goes out; an error from it is returned without
        // rendering.
        if (const int16_t err = world_services.scen_send_open_scene()) return err;
    }
    rave_raise_redraw_level(1);
    rave_render_frame();
    return 0;
}

int16_t rave_step_road_to_end(void) {
    const ResourceId road = rave.road_state;
    MemHandle h = rave_get(road, rsrc_check_cmov);
    const RaveData d = rave_data(h);
    const int32_t count = rave_frame_count(d);
    const int32_t i = rave.frame_index + 1;
    // The last frame ends the travel below, so getting past it is fatal.
    if (i >= count) ERR_FATAL(ERR_LOGIC, 0);
    rave.frame_index = i;
    rave_show_road_frame(rave_frame(d, i));
    // The destination is read while the road is still locked; a scene takes precedence over a
    // node.
    const ResourceId scene = d.i32(RAVE_ROAD_SCENE), node = d.i32(RAVE_ROAD_NODE);
    mem_unlock_handle(h);
    rave_release(road);
    if (i == count - 1) {
        if (scene)
            arrive_at_scene(scene);
        else
            arrive_at_node(node);
        // arrive_at_node does not set the travel kind, so it is set here for both arrivals.
        rave.travel_kind = RAVE_KIND_TO_END;
        if (const int16_t err = world_services.scen_send_open_scene()) return err;
    }
    rave_raise_redraw_level(1);
    rave_render_frame();
    return 0;
}
