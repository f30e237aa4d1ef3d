// What the views, exits, roads, paintings and quads of the open set read:
// a still scene's views, a node's exits and their roads, a road's first
// frame, the painting lists and the hit tests, and the frame's cache of
// projected quads.
#include <cstring>

#include "idle_math.h"
#include "platform/err.h"
#include "platform/prim.h"
#include "runt_areas.h"
#include "world/scen.h"
#include "world/scen_internal.h"

namespace {

// The number of projected quads kept at once; slots are reused in turn.
enum { QUAD_CACHE_SIZE = 64 };

// A projected quad under its list and index. A list of 0 marks an empty slot. The key says nothing
// of the camera, so a polygon stays as it was projected until its slot is reused or the cache is
// cleared.
struct QuadSlot {
    ResourceId list;
    int32_t index;
    ClipPolygon polygon;
};

// next is the slot to overwrite on the next miss, kept within 0 to 63.
struct QuadCache {
    QuadSlot slots[QUAD_CACHE_SIZE];
    int32_t next;
};
QuadCache g_quads;

int32_t node_number(const SetEntry *node) {
    return scen_read(node->scene, rsrc_check_node, [](const uint8_t *p, int32_t size) {
        ScenNodeInfo info;
        scen_parse_node(p, size, &info);
        return info.number;
    });
}

// Calls f(road entry, travelled 'CMOV') for each exit of the node in order;
// f returns true to stop.
template <typename F>
void each_exit(const SetEntry *node, F f) {
    const int32_t number = node_number(node);
    // Roads follow the stills and nodes in the directory, so the count of those two groups is the
    // index of the first road. With 4 stills, 6 nodes and 3 roads the loop reads entries 10 to 12.
    const int32_t first = scen_entry_count(SCEN_GROUP_SCENES), roads = scen_entry_count(SCEN_GROUP_ROADS);
    for (int32_t i = 0; i < roads; i++) {
        SetEntry road;
        if (!scen_entry_at(first + i, &road)) return;
        // The road's start end names y, its end end z.
        if (road.y == number && f(road, road.panorama_or_right)) return;
        // Not an else: a road with both ends at this node is reported twice in a row, first from
        // its start and then from its end. Exit numbers count both, and scen_near_exit relies on
        // the two calls being adjacent.
        if (road.z == number && f(road, road.tiles_or_left)) return;
    }
}

}  // namespace

int32_t scen_view_count(const SetEntry *still) {
    return scen_read(still->scene, rsrc_check_scen,
                     [](const uint8_t *p, int32_t size) { return scen_parse_view_count(p, size); });
}

void scen_view_at(const SetEntry *still, int32_t i, int32_t *heading, ResourceId *paintings, uint8_t *name) {
    // An index without a view gives heading 0, list 0 and an empty name.
    ScenViewInfo v = scen_read(still->scene, rsrc_check_scen, [i](const uint8_t *p, int32_t size) {
        ScenViewInfo info;
        scen_parse_view(p, size, i, &info);
        return info;
    });
    *heading = v.heading;
    *paintings = v.paintings;
    std::memcpy(name, v.name, 16);
}

int32_t scen_exit_count(const SetEntry *node) {
    int32_t n = 0;
    // Never stops early, so a road that loops back to the node adds 2.
    each_exit(node, [&](const SetEntry &, ResourceId) {
        n++;
        return false;
    });
    return n;
}

// Exits are numbered from 1, in the order of each_exit. Any other number, 0 included, finds
// nothing and gives 0.
ResourceId scen_exit_road(const SetEntry *node, int32_t n) {
    ResourceId found = 0;
    int32_t k = 0;
    each_exit(node, [&](const SetEntry &, ResourceId cmov) {
        if (++k != n) return false;
        found = cmov;
        return true;
    });
    return found;
}

// Reads the road's first frame: 1 asks for the heading, 2 for the pitch and anything else for the
// field of view.
int32_t scen_road_value(ResourceId cmov, int32_t what) {
    return scen_read(cmov, rsrc_check_cmov, [what](const uint8_t *p, int32_t size) {
        ScenFrameInfo f;
        scen_parse_frame(p, size, 0, &f);
        return what == 1 ? f.heading : what == 2 ? f.pitch : f.fov;
    });
}

// Gives the exit's number from 1, as scen_exit_road takes it, or 0 when no exit was compared.
int32_t scen_near_exit(const SetEntry *node, int32_t heading) {
    // The starting difference lies just above a full turn of 0x1000000 units, so the first exit
    // compared is taken if its difference is within one turn.
    int32_t k = 0, best = 0, best_diff = 0x1000009;
    int32_t road_index = -1;
    ResourceId last_road = 0;
    each_exit(node, [&](const SetEntry &road, ResourceId cmov) {
        k++;
        // A road with both ends at the node is two exits; only its second
        // (travel from its end) is compared.
        const bool both = road.y == road.z;
        // The second visit is known by the road just seen. If a looping road is exits 2 and 3,
        // then at exit 2 last_road is another road and it is skipped; at exit 3 last_road matches
        // and road_index is 2, so it is compared.
        const bool second = both && last_road == road.scene && road_index == k - 1;
        // Noted before the early return, or the second visit of a looping road would not recognise
        // the first.
        last_road = road.scene;
        road_index = k;
        if (both && !second) return false;
        const int32_t diff = idle_angle_diff(scen_road_value(cmov, 1), heading);
        // Strictly smaller, so on a tie the lower exit number stays.
        if (diff < best_diff) best = k, best_diff = diff;
        return false;
    });
    return best;
}

// A node has one painting list for all directions, so view is ignored for it. A still has a list
// per view, and the first view of that name is used. The result may be 0 for no list;
// SERR_NO_OBJECT means that no view has the name, and then out isn't set.
ScriptError scen_painting_list(const SetEntry *scene, const PString *view, ResourceId *out) {
    SetEntry node;
    if (scen_find_entry(scene->name, &node, SCEN_GROUP_NODES) == 0) {
        *out = scen_read(scene->scene, rsrc_check_node, [](const uint8_t *p, int32_t size) {
            ScenNodeInfo info;
            scen_parse_node(p, size, &info);
            return info.paintings;
        });
        return 0;
    }
    const int32_t n = scen_view_count(scene);
    for (int32_t i = 0; i < n; i++) {
        int32_t h = 0;
        ResourceId list = 0;
        uint8_t name[16];
        scen_view_at(scene, i, &h, &list, name);
        if (!scen_same_name(name, view)) continue;
        *out = list;
        return 0;
    }
    return SERR_NO_OBJECT;
}

int16_t scen_find_painting_at(PString *out, Point p) {
    if (!scen_is_open() || rave_services.get_road_state() > 0) return 0;
    SetRecord s;
    runt_get_set(&s);
    SetEntry scene;
    ResourceId list = 0;
    // The current scene and view come from the state record, and the open set must contain them;
    // failing that is a fatal stop, not a miss.
    if (scen_find_entry(s.scene, &scene, SCEN_GROUP_SCENES) != 0 || scen_painting_list(&scene, s.view, &list) != 0)
        scen_fatal(ERR_LOGIC, __LINE__);
    // A view without paintings is an ordinary miss. It has to end here, as scen_read would try to
    // get resource 0.
    if (!list) return 0;
    return scen_read(list, rsrc_check_blis, [&](const uint8_t *d, int32_t size) -> int16_t {
        // The later painting lies on top.
        for (int32_t i = scen_parse_painting_count(d, size) - 1; i >= 0; i--) {
            ScenPaintingInfo info;
            scen_parse_painting(d, size, i, &info);
            if (!prim_point_in_rect(&info.rect, p)) continue;
            // Writes 16 bytes whatever the name's length, so out must have room for them.
            scen_copy_name(out, info.name);
            return 1;
        }
        return 0;
    });
}

// ---- quads ----

int32_t scen_quad_count(void) {
    // The list in use comes from the panorama settings, not from the set's header; an id of 0
    // means there are no quads.
    PanoramaSettings pano;
    runt_get_panorama(&pano);
    if (!scen_is_open() || !pano.quads_id) return 0;
    return scen_read(pano.quads_id, rsrc_check_bli3,
                     [](const uint8_t *p, int32_t size) { return scen_parse_quad_count(p, size); });
}

// Gives an index from 0, unlike the exit numbers, and -1 when nothing matches. Where names repeat,
// the first is found, while the hit test prefers the last.
int32_t scen_find_quad(const PString *name) {
    PanoramaSettings pano;
    runt_get_panorama(&pano);
    if (!scen_is_open() || !pano.quads_id) return -1;
    return scen_read(pano.quads_id, rsrc_check_bli3, [name](const uint8_t *p, int32_t size) {
        const int32_t n = scen_parse_quad_count(p, size);
        for (int32_t i = 0; i < n; i++) {
            uint8_t q[16];
            scen_parse_quad_name(p, size, i, q);
            if (scen_same_name(q, name)) return i;
        }
        return -1;
    });
}

void scen_clear_quad_cache(void) {
    // Setting the list to 0 is enough to empty a slot, since scen_get_quad never matches list 0;
    // the old polygon may stay.
    for (QuadSlot &s : g_quads.slots) s.list = 0, s.index = 0;
    g_quads.next = 0;
}

// The pointer leads into the cache and isn't the caller's to keep: clearing the cache empties its
// slot, and later misses overwrite it once next comes round again.
const ClipPolygon *scen_get_quad(ResourceId list, int32_t index) {
    for (const QuadSlot &s : g_quads.slots)
        if (s.list == list && s.index == index && list != 0) return &s.polygon;
    QuadSlot &slot = g_quads.slots[g_quads.next];
    // Goes on to the following slot, from 63 back to 0, so the slot filled longest ago is
    // replaced.
    g_quads.next = (g_quads.next + 1) % QUAD_CACHE_SIZE;
    ScenQuadInfo q = scen_read(list, rsrc_check_bli3, [index](const uint8_t *p, int32_t size) {
        ScenQuadInfo info;
        scen_parse_quad(p, size, index, &info);
        return info;
    });
    slot.list = list;
    slot.index = index;
    const QuadPlacement where{q.x, q.y, q.z, q.angle1, q.angle2, q.width, q.height};
    // The slot may still hold an earlier quad's polygon, so it is cleared before the projection
    // fills it.
    std::memset(&slot.polygon, 0, sizeof slot.polygon);
    rave_services.project_quad(&slot.polygon, &where);
    return &slot.polygon;
}

int16_t scen_find_quad_at(PString *out, Point p) {
    PanoramaSettings pano;
    runt_get_panorama(&pano);
    if (!scen_is_open() || !pano.quads_id || rave_services.get_road_state() > 0) return 0;
    // From the last quad down, so that of overlapping quads the later one is found. Each polygon
    // is tested before the next is fetched, so a reused slot does no harm even in lists of more
    // than 64.
    for (int32_t i = scen_quad_count() - 1; i >= 0; i--) {
        if (!sphr_services.contains_point(scen_get_quad(pano.quads_id, i), p)) continue;
        // The cache keeps no names, so the list is read again, for the quad that was hit only.
        scen_read(pano.quads_id, rsrc_check_bli3, [&](const uint8_t *d, int32_t size) {
            ScenQuadInfo q;
            scen_parse_quad(d, size, i, &q);
            scen_copy_name(out, q.name);
            return 0;
        });
        return 1;
    }
    return 0;
}

// ---- node quality ----

int32_t scen_node_quality(int32_t n) {
    PanoramaSettings pano;
    runt_get_panorama(&pano);
    // The third value is stored from 0 but handed out from 1, the reverse of the subtraction in
    // scen_set_node_quality.
    return n == 1 ? pano.first : n == 2 ? pano.tile_limit : pano.quality + 1;
}

void scen_set_node_quality(int32_t slots, int32_t quality, int32_t level) {
    // A negative value asks for the default, 0 keeps the current setting and a positive one is
    // used as given.
    auto pick = [](int32_t v, int32_t fallback, int32_t current) { return v < 0 ? fallback : v == 0 ? current : v; };
    slots = pick(slots, 12, scen_node_quality(1));
    quality = pick(quality, 6, scen_node_quality(2));
    level = pick(level, 1, scen_node_quality(3));
    slots = slots < 1 ? 1 : slots > 128 ? 128 : slots;
    // The upper limit is the slot count, so slots must be clamped first. Slots 200 and quality 150
    // both become 128; slots -1 and quality 20 both become 12.
    quality = quality < 1 ? 1 : quality > slots ? slots : quality;
    level = level < 1 ? 1 : level > 3 ? 3 : level;
    // Level 1 to 3 is passed on as 0 to 2. After the clamps all three values fit in 16 bits.
    rave_services.set_node_quality(static_cast<int16_t>(slots), static_cast<int16_t>(quality),
                                   static_cast<int16_t>(level - 1));
}
