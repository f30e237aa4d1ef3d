// Opening and closing set files, entering scenes, changing the scene and
// the view, the panorama tile cache of the open set, and the end of a
// title's steps for sets.
#include <climits>
#include <cstring>
#include <vector>

#include "coma_hooks.h"
#include "host/bytes.h"
#include "idle_math.h"
#include "platform/err.h"
#include "platform/hotf.h"
#include "runt.h"
#include "runt_areas.h"
#include "world/obj.h"
#include "world/scen.h"
#include "world/scen_internal.h"

namespace {

// Room the file search keeps free, reserved with the panorama's memory.
constexpr int64_t kSearchRoom = 409600;

// True while this module has a tile cache made. It lets scen_create_tile_cache and
// scen_free_tile_cache be called twice in a row without a second cache or a second free.
bool g_tile_cache = false;

// A null pointer and an empty name both count as not given and take the fallback.
void copy_or_default(uint8_t *out, const PString *given, const uint8_t *fallback) {
    scen_copy_name(out, given && given[0] ? given : fallback);
}

// Looks among the nodes only, so a still scene and an unknown name both give false.
bool is_node(const PString *name) {
    SetEntry e;
    return scen_find_entry(name, &e, SCEN_GROUP_NODES) == 0;
}

// Gets (and holds) a resource of a set file not yet open as the set; any
// failure is the module's fatal stop.
MemHandle get_from(VirtualFile *f, ResourceId id, ResourceCheckProc check) {
    MemHandle h = nullptr;
    const ResultCode r = virt_get_resource(f, id, &h, check);
    if (r) scen_fatal(r, __LINE__);
    return h;
}

// Gives back one hold taken by get_from; each get needs its own release.
void release_from(VirtualFile *f, ResourceId id) {
    const ResultCode r = virt_release_resource(f, id);
    if (r) scen_fatal(r, __LINE__);
}

// Closes a file whose header was got and refused or not taken on, giving
// back what was held of it.
void give_up(VirtualFile *f, bool drop, std::initializer_list<ResourceId> held) {
    // The header is resource 0 and is given back separately below, so callers list only the other
    // resources they hold. Everything is released before the file closes.
    for (ResourceId id : held) release_from(f, id);
    if (drop)
        virt_release_and_drop(f, 0);
    else
        release_from(f, 0);
    const ResultCode r = virt_close_file(f);
    if (r) scen_fatal(r, __LINE__);
}

// Loads every walk path of the set and each quad's script into the cache.
void load_paths_and_quad_scripts(VirtualFile *f, MemHandle stars, ResourceId quads) {
    // The ids are gathered first and loaded after the block ends, so the star list is not kept
    // locked while other resources are read.
    std::vector<ResourceId> ids;
    {
        ScenLocked d(stars);
        const int32_t n = scen_parse_star_count(d.p, d.size);
        for (int32_t i = 0; i < n; i++) {
            ScenStarInfo s;
            scen_parse_star(d.p, d.size, i, &s);
            // A path id of 0 marks a star without a walk path.
            if (s.path) ids.push_back(s.path);
        }
    }
    for (ResourceId id : ids) {
        // Got and released at once: the resource is read and checked now, but no hold on it
        // remains. A path that fails its check therefore stops the set at opening and not in the
        // middle of play.
        get_from(f, id, rsrc_check_driv);
        release_from(f, id);
    }
    // A quad list id of 0 means the set has no quads.
    if (!quads) return;
    ids.clear();
    {
        MemHandle h = get_from(f, quads, rsrc_check_bli3);
        ScenLocked d(h);
        const int32_t n = scen_parse_quad_count(d.p, d.size);
        for (int32_t i = 0; i < n; i++) {
            ScenQuadInfo q;
            scen_parse_quad(d.p, d.size, i, &q);
            ids.push_back(q.script);
        }
    }
    // The list is released only after the block above has ended its lock.
    release_from(f, quads);
    for (ResourceId id : ids) {
        get_from(f, id, rsrc_accept_any);
        release_from(f, id);
    }
}

// The view of a still scene named like the current one, else the one
// whose heading is nearest the camera's (the first of equals).
void pick_view(const SetEntry *still, uint8_t *view) {
    const int32_t n = scen_view_count(still);
    // A still scene without a view cannot be shown, so this is a broken set.
    if (n <= 0) scen_fatal(ERR_LOGIC, __LINE__);
    const int32_t heading = rave_services.camera()->eye.heading;
    int32_t best = 0, best_diff = 0x1000009;
    for (int32_t i = 0; i < n; i++) {
        int32_t h = 0;
        ResourceId list = 0;
        uint8_t name[16];
        scen_view_at(still, i, &h, &list, name);
        // The current name is one of this scene's views: it stays as it is, and headings no longer
        // matter.
        if (scen_same_name(name, view)) return;
        const int32_t diff = idle_angle_diff(h, heading);
        // The strict comparison keeps the earlier view on a tie: differences of 40, 15 and 15
        // choose index 1.
        if (diff < best_diff) best = i, best_diff = diff;
    }
    int32_t h = 0;
    ResourceId list = 0;
    // view is written only now, since the loop compares each name with its old value.
    scen_view_at(still, best, &h, &list, view);
}

// Sends closescene to the current scene; 0 with *gone set when the set was
// closed or replaced meanwhile.
ScriptError close_current_scene(uint32_t id, bool *gone) {
    SetRecord s;
    runt_get_set(&s);
    const ScriptError err = scen_message_to_scene(s.scene, "closescene()");
    *gone = !scen_still_open(id);
    return err;
}

// A set whose nodes show panoramas must be large enough for a panorama
// view (counted as the view counts it, in whole pairs of pixels): a smaller
// place is refused when the set opens, not when a node is entered.
bool room_for_panoramas(MemHandle directory, const ScenSetInfo &info) {
    // Clearing the lowest bit drops an odd last pixel, so a width of 641 counts as 640.
    const int32_t width = info.width & ~1, height = info.height & ~1;
    // A set that is large enough needs no look at its directory.
    if (width >= PANORAMA_MIN_VIEW_WIDTH && height >= PANORAMA_MIN_VIEW_HEIGHT) return true;
    ScenLocked d(directory);
    ScenDirectoryCounts c;
    scen_parse_directory(d.p, d.size, &c);
    // Entries run still scenes first, then nodes: with 3 stills and 2 nodes, i goes from 0 to 4.
    // The kind is tested as well, so only a node with a non-zero first refuses the set.
    for (int32_t i = c.scenes; i < c.scenes + c.nodes; i++) {
        ScenEntryInfo e;
        scen_parse_directory_entry(d.p, d.size, i, &e);
        if (e.kind == SCEN_KIND_NODE && e.first != 0) return false;
    }
    return true;
}

}  // namespace

// Widening the first term makes the whole sum 64-bit. The rectangle is given as top, left, bottom,
// right, so height comes before width.
int64_t scen_reserve_bytes(int16_t width, int16_t height) {
    PanoramaSettings pano;
    runt_get_panorama(&pano);
    const Rect r{0, 0, height, width};
    return int64_t{sphr_services.cache_bytes(pano.first)} + sphr_services.view_bytes(r) + kSearchRoom;
}

// Returns 0 at once when a cache exists, without looking at whether the panorama settings have
// changed since; scen_remake_tile_cache is the way to apply new ones.
ScriptError scen_create_tile_cache(void) {
    if (g_tile_cache) return 0;
    PanoramaSettings pano;
    runt_get_panorama(&pano);
    if (sphr_services.create_tile_cache(pano.first) != ERR_NONE) return SERR_NO_MEMORY;
    g_tile_cache = true;
    return 0;
}

void scen_free_tile_cache(void) {
    if (!g_tile_cache) return;
    sphr_services.free_tile_cache();
    g_tile_cache = false;
}

bool scen_has_tile_cache(void) { return g_tile_cache; }

// The free must come first, because scen_create_tile_cache does nothing while the flag is set.
void scen_remake_tile_cache(void) {
    if (!scen_is_open()) return;
    scen_free_tile_cache();
    scen_create_tile_cache();
}

// Works in two halves. Up to the size check everything is loaded and tested with the record
// untouched, so a refusal only has to give back what it holds. After that the record and the held
// handles are filled in, the view opens, the scene is entered, and openset and then openscene are
// sent. An open set must be closed by the caller first.
ScriptError scen_open_set_file(const PString *name, const PString *scene, const PString *view) {
    if (scen_is_open()) return SERR_SCENE_LIB;
    PStringBuffer path;
    // Copies the length byte along with the characters, so a name of 5 letters takes 6 bytes. The
    // search and the opening both work on this copy.
    std::memcpy(path, name, static_cast<size_t>(name[0]) + 1);
    ScriptError err = runt_find_file(path, fourcc("SETT"));
    if (err) return err;
    VirtualFile *f = nullptr;
    ResultCode r = virt_open_file(path, &f);
    if (r) scen_fatal(r, __LINE__);
    MemHandle header = nullptr;
    r = virt_get_resource(f, 0, &header, rsrc_check_maze);
    // The one failure of the header that is reported to the script; any other is fatal below.
    if (r == ERR_BAD_VERSION) {
        // A header of another version: the file closes and the script is
        // told, as for any old title file; the refused header leaves the
        // cache so that a second open checks it again.
        give_up(f, true, {});
        return SERR_OLD_FILE_VERSION;
    }
    if (r) scen_fatal(r, __LINE__);
    // The fields are copied out, so the lock on the header can end before more resources load.
    ScenSetInfo info;
    {
        ScenLocked d(header);
        scen_parse_set(d.p, d.size, &info);
    }
    // The records the set keeps and the ones it loads come first, so that a
    // broken set stops before anything of it is taken on.
    get_from(f, info.script, rsrc_accept_any);
    // Both handles are kept for the held state. The script is held too, but only its id is needed
    // later to release it.
    MemHandle directory = get_from(f, info.directory, rsrc_check_mapr);
    MemHandle stars = get_from(f, info.stars, rsrc_check_mark);
    load_paths_and_quad_scripts(f, stars, info.quads);
    // The panorama's memory, summed in 64 bits: a sum past what a
    // reservation can name is a shortage like any other.
    const int64_t need = scen_reserve_bytes(info.width, info.height);
    int16_t fits = 0;
    // The order of the tests matters: the size is narrowed to 32 bits only once it is known to
    // fit, and the cache is made only after the reservation succeeded.
    if (need > INT32_MAX || virt_reserve_memory(static_cast<int32_t>(need), &fits) != ERR_NONE || !fits ||
        scen_create_tile_cache() != 0) {
        // No cache to free here: this branch is reached only when it was not made.
        give_up(f, false, {info.script, info.directory, info.stars});
        return SERR_NO_MEMORY;
    }
    // The set may not be larger than the runtime's screen size in either direction. By now the
    // tile cache exists, so this refusal has to free it too.
    if (info.width > runt_state.width || info.height > runt_state.height || !room_for_panoramas(directory, info)) {
        give_up(f, false, {info.script, info.directory, info.stars});
        scen_free_tile_cache();
        return SERR_BAD_MASTER_SIZE;
    }
    SetRecord s;
    runt_get_set(&s);
    s.open = 1;
    s.visible = 1;
    s.depth_steps = static_cast<int16_t>(info.depth_steps);
    s.reserved = 0;
    // The id, not the pointer, goes into the record; scen_reattach_set finds the file by it.
    s.file_id = static_cast<uint32_t>(f->id);
    s.header_id = 0;
    s.script = info.script;
    s.depth_scale = scen_depth_scale(info.depth_range, info.depth_steps);
    s.width = info.width;
    s.height = info.height;
    s.left = info.left;
    s.top = info.top;
    scen_copy_name(s.name, info.name);
    // The names are not checked here. scen_enter_scene replaces a scene or view the set does not
    // have.
    copy_or_default(s.scene, scene, info.default_scene);
    copy_or_default(s.view, view, info.default_view);
    s.stars_id = info.stars;
    // The handle fields of the record stay 0, as the handles are kept in the held state below.
    s.stars_handle_id = 0;
    s.directory_id = info.directory;
    s.directory_handle_id = 0;
    {
        ScenLocked d(directory);
        ScenDirectoryCounts c;
        scen_parse_directory(d.p, d.size, &c);
        s.still_count = c.scenes;
        s.node_count = c.nodes;
        s.road_count = c.roads;
    }
    // The record and the held state must be complete before the view opens and the scene is
    // entered, since the steps below look up the current scene through them.
    runt_put_set(&s);
    scen_note_opened();
    *scen_held() = ScenHeld{header, directory, stars, info.script, f};
    PanoramaSettings pano;
    runt_get_panorama(&pano);
    pano.quads_id = info.quads;
    runt_put_panorama(&pano);
    // The header's values are set before the view opens, the same order as in scen_reattach_set.
    rave_services.set_header_values(info.camera, info.depth_range, info.eye_height);
    rave_services.open_set_view();

    scen_clear_quad_cache();
    obj_place_on_set(&obj_kinds[OBJ_ACTORS]);
    obj_place_on_set(&obj_kinds[OBJ_PROPS]);
    scen_enter_scene();
    // Asked before the token is taken, because a token is of use only while a set is open.
    if (!scen_is_open()) return SERR_NO_OBJECT;
    const uint32_t id = scen_open_token();
    err = scen_message_to_set("openset()");
    if (err) return err;
    // The openset handler closed or replaced the set. That counts as success, and the new set must
    // not get this one's openscene.
    if (!scen_still_open(id)) return 0;
    return scen_send_open_scene();
}

// Makes the record's scene and view names valid and shows them, without sending messages; callers
// send openscene afterwards. It must only be called with a set open.
void scen_enter_scene(void) {
    if (!scen_is_open()) scen_fatal(ERR_LOGIC, __LINE__);
    SetRecord s;
    runt_get_set(&s);
    SetEntry e;
    // An unknown scene falls back to directory entry 0. A set without any scene is fatal.
    if (scen_find_entry(s.scene, &e, SCEN_GROUP_SCENES) != 0) {
        if (scen_entry_count(SCEN_GROUP_SCENES) <= 0 || !scen_entry_at(0, &e)) scen_fatal(ERR_LOGIC, __LINE__);
        scen_copy_name(s.scene, e.name);
    }
    // A node's view is named "node" whatever was asked for; a still scene keeps a view it has or
    // gets the nearest one.
    if (is_node(s.scene))
        scen_set_name(s.view, "node");
    else
        pick_view(&e, s.view);
    // The corrected names are stored before the scene is shown, so code that reads the record from
    // then on sees the scene being entered.
    runt_put_set(&s);
    rave_services.enter_scene(s.scene, s.view);
}

// The value is either a scene's name or one of three direction words. Names are tried first, so a
// scene called "left" is entered as a scene and hides the word.
ScriptError scen_set_scene(const PString *value) {
    if (!scen_is_open()) return SERR_SCENE_LIB;
    // Done before the value is looked at, so a launched road is cancelled even when the value
    // turns out to be unknown or the current scene.
    rave_services.cancel_launched_road();
    SetRecord s;
    runt_get_set(&s);
    uint8_t view[16];
    scen_copy_name(view, s.view);
    const uint32_t id = scen_open_token();
    SetEntry target;
    bool gone = false;
    if (scen_find_entry(value, &target, SCEN_GROUP_SCENES) == 0) {
        // Already there: neither closescene nor openscene is sent.
        if (scen_same_name(target.name, s.scene)) return 0;
        ScriptError err = close_current_scene(id, &gone);
        if (err) return err;
        if (gone) return 0;
        // The handler may have changed the record, so it is read again and only scene and view are
        // set over it. The view is the one from before the message.
        runt_get_set(&s);
        scen_copy_name(s.view, view);
        scen_copy_name(s.scene, target.name);
        runt_put_set(&s);
        scen_enter_scene();
        // The set is checked again after entering, so that openscene goes only to the set this
        // call began with.
        if (!scen_still_open(id)) return SERR_NO_OBJECT;
        return scen_send_open_scene();
    }
    static const struct {
        const char *word;
        int16_t direction;
    } k_ways[] = {{"strait", 3}, {"left", 1}, {"right", 2}};
    int16_t direction = 0;
    for (const auto &w : k_ways) {
        uint8_t word[16];
        scen_set_name(word, w.word);
        // Set names hold at most 15 characters, so a longer value cannot match and is not
        // compared.
        if (value[0] <= 15 && scen_same_name(value, word)) direction = w.direction;
    }
    if (!direction) return SERR_NO_OBJECT;
    // With no road ahead, going straight does nothing, and the test comes before closescene so
    // that the scene is not told it closes. Left and right are passed on without such a test.
    if (direction == 3 && rave_services.road_ahead() <= 0) return 0;
    ScriptError err = close_current_scene(id, &gone);
    if (err) return err;
    if (gone) return 0;
    // No openscene is sent from here; the call only starts the move along the road.
    rave_services.follow_road(direction);
    return 0;
}

// Checks the name and leaves the change to scen_switch_view. Setting the current view again does
// nothing and sends no messages.
ScriptError scen_set_view(const PString *value) {
    if (!scen_is_open()) return SERR_SCENE_LIB;
    SetRecord s;
    runt_get_set(&s);
    if (value[0] <= 15 && scen_same_name(value, s.view)) return 0;
    SetEntry current;
    if (scen_find_entry(s.scene, &current, SCEN_GROUP_SCENES) == 0) {
        // A node has no views to choose from, so any name other than its current one is refused.
        if (is_node(s.scene)) return SERR_NO_OBJECT;
        bool found = false;
        const int32_t n = scen_view_count(&current);
        for (int32_t i = 0; i < n && !found; i++) {
            int32_t h = 0;
            ResourceId list = 0;
            uint8_t name[16];
            scen_view_at(&current, i, &h, &list, name);
            found = value[0] <= 15 && scen_same_name(name, value);
        }
        if (!found) return SERR_NO_OBJECT;
    }
    return scen_switch_view(value);
}

// Changes the view by closing and entering the same scene again, so scripts get closescene and
// openscene although the scene stays. The name is not checked here. value is read after a handler
// has run, so it must not point at memory a handler can change.
ScriptError scen_switch_view(const PString *value) {
    SetRecord s;
    runt_get_set(&s);
    uint8_t scene[16];
    scen_copy_name(scene, s.scene);
    const uint32_t id = scen_open_token();
    bool gone = false;
    ScriptError err = close_current_scene(id, &gone);
    if (err) return err;
    if (gone) return 0;
    // The handler's other changes to the record are kept, while scene and view are set to what
    // this call wants.
    runt_get_set(&s);
    scen_copy_name(s.scene, scene);
    scen_copy_name(s.view, value);
    runt_put_set(&s);
    scen_enter_scene();
    if (!scen_still_open(id)) return SERR_NO_OBJECT;
    return scen_send_open_scene();
}

// Sends closescene, then closeset, then lets the file go. An error from either handler ends the
// call with the set still open.
ScriptError scen_close_set(void) {
    if (!scen_is_open()) return SERR_SCENE_LIB;
    const uint32_t id = scen_open_token();
    bool gone = false;
    ScriptError err = close_current_scene(id, &gone);
    if (err) return err;
    // A handler already closed or replaced the set, so nothing is left to close and a new set is
    // left alone.
    if (gone) return 0;
    err = scen_message_to_set("closeset()");
    if (err) return err;
    if (!scen_still_open(id)) return 0;
    scen_close_set_file();
    rave_services.raise_redraw_level(1);
    return 0;
}

// For the end of a title: errors are ignored, so closeset is sent even when closescene failed, as
// long as the same set is open. Releasing the file is left to scen_close_set_file.
void scen_send_close_messages(void) {
    if (!scen_is_open()) return;
    const uint32_t id = scen_open_token();
    bool gone = false;
    close_current_scene(id, &gone);
    if (!gone) scen_message_to_set("closeset()");
}

void scen_close_set_file(void) {
    if (!scen_is_open()) return;
    VirtualFile *f = scen_file();
    // The view closes first, while the set's resources are still held.
    rave_services.close_set_view();
    ScenHeld *held = scen_held();
    SetRecord s;
    runt_get_set(&s);
    if (f) {
        // These four releases, header, directory, stars and script, match the four holds taken at
        // opening.
        scen_release(0);
        scen_release(s.directory_id);
        scen_release(s.stars_id);
        scen_release(held->script);
        // Whatever is remembered for this file is dropped while f is still valid, before the file
        // closes.
        hotf_forget_file(f);
        runt_drop_file_scripts(f);
        const ResultCode r = virt_close_file(f);
        if (r) scen_fatal(r, __LINE__);
    }
    *held = ScenHeld{};
    scen_free_tile_cache();
    scen_clear_quad_cache();
    // Only the open flag is cleared; the names and ids in the record stay as they were.
    s.open = 0;
    runt_put_set(&s);
}

// Adds the three held handles to the cache and view sizes. The search room counted by
// scen_reserve_bytes is left out. The sum is made in 64 bits and stops at INT32_MAX.
int32_t scen_memory_total(void) {
    if (!scen_is_open()) return 0;
    const ScenHeld *held = scen_held();
    SetRecord s;
    runt_get_set(&s);
    PanoramaSettings pano;
    runt_get_panorama(&pano);
    int64_t total = int64_t{mem_handle_size(held->header)} + mem_handle_size(held->stars) +
                    mem_handle_size(held->directory);
    total += sphr_services.cache_bytes(pano.first);
    total += sphr_services.view_bytes(Rect{0, 0, s.height, s.width});
    return total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
}

// Builds a flat list whose depth gives the nesting: 0 for the set, 1 for a scene, 2 for a
// painting, each scene followed by its own paintings. A painting list used by two views is listed
// twice. The result is null when no set is open, otherwise a new block that passes to the caller.
void *scen_list_scripts(void) {
    if (!scen_is_open()) return nullptr;
    SetRecord s;
    runt_get_set(&s);
    const uint32_t file_id = s.file_id;
    struct Item {
        ResourceId script;
        int32_t depth;
        uint8_t name[16];
    };
    std::vector<Item> items;
    Item set{s.script, 0, {}};
    scen_copy_name(set.name, s.name);
    items.push_back(set);
    auto add_paintings = [&](ResourceId list) {
        if (!list) return;
        scen_read(list, rsrc_check_blis, [&](const uint8_t *p, int32_t size) {
            const int32_t n = scen_parse_painting_count(p, size);
            for (int32_t i = 0; i < n; i++) {
                ScenPaintingInfo info;
                scen_parse_painting(p, size, i, &info);
                Item it{info.script, 2, {}};
                scen_copy_name(it.name, info.name);
                items.push_back(it);
            }
            return 0;
        });
    };
    const int32_t stills = scen_entry_count(SCEN_GROUP_STILLS), scenes = scen_entry_count(SCEN_GROUP_SCENES);
    for (int32_t i = 0; i < scenes; i++) {
        SetEntry e;
        scen_entry_at(i, &e);
        Item it{e.resource, 1, {}};
        scen_copy_name(it.name, e.name);
        items.push_back(it);
        // Stills come first in the directory: with 3 of them, index 3 is the first node. A still
        // has a painting list for each view, a node has just one.
        if (i < stills) {
            const int32_t n = scen_view_count(&e);
            for (int32_t v = 0; v < n; v++) {
                int32_t h = 0;
                ResourceId list = 0;
                uint8_t name[16];
                scen_view_at(&e, v, &h, &list, name);
                add_paintings(list);
            }
        } else {
            // e.scene is the node's data, while e.resource, used above, is its script.
            ScenNodeInfo node = scen_read(e.scene, rsrc_check_node, [](const uint8_t *p, int32_t size) {
                ScenNodeInfo info;
                scen_parse_node(p, size, &info);
                return info;
            });
            add_paintings(node.paintings);
        }
    }
    const int32_t total = static_cast<int32_t>(items.size());
    // The block is a 4-byte count and then 28 bytes an entry: file id, script and depth of 4 bytes
    // each and a 16-byte name. Three entries take 4 + 84 = 88 bytes.
    uint8_t *block = static_cast<uint8_t *>(mem_new_pointer(4 + 28 * total));
    le_store_i32(block, total);
    int32_t written = 0;
    for (const Item &it : items) {
        // The index is used before it goes up, so entries start at offsets 4, 32, 60 and so on.
        uint8_t *e = block + 4 + 28 * written++;
        le_store_i32(e, static_cast<int32_t>(file_id));
        le_store_i32(e + 4, it.script);
        le_store_i32(e + 8, it.depth);
        std::memcpy(e + 12, it.name, 16);
    }
    if (written != total) scen_fatal(ERR_LOGIC, __LINE__);
    return block;
}

// Follows the opening, but makes no memory reservation or size check, sends no messages and treats
// every failure as fatal, since a restored game has no script call to report to.
void scen_reattach_set(void) {
    // The record names the file (opened anew) and the resources the set
    // held; they are got and held again as opening the set holds them.
    SetRecord s;
    runt_get_set(&s);
    VirtualFile *f = nullptr;
    // The record must already carry the id of the file as it is open now, not the id it had when
    // the game was saved.
    if (!s.open || !s.file_id || !virt_find_file(static_cast<int32_t>(s.file_id), &f)) scen_fatal(ERR_LOGIC, __LINE__);
    MemHandle header = get_from(f, 0, rsrc_check_maze);
    ScenSetInfo info;
    {
        ScenLocked d(header);
        scen_parse_set(d.p, d.size, &info);
    }
    // These ids come from the saved record; the header is read again only for the camera, depth
    // and eye height values.
    get_from(f, s.script, rsrc_accept_any);
    MemHandle directory = get_from(f, s.directory_id, rsrc_check_mapr);
    MemHandle stars = get_from(f, s.stars_id, rsrc_check_mark);
    PanoramaSettings pano;
    runt_get_panorama(&pano);
    load_paths_and_quad_scripts(f, stars, pano.quads_id);
    if (scen_create_tile_cache() != 0) scen_fatal(ERR_MEMORY, __LINE__);
    scen_note_opened();
    *scen_held() = ScenHeld{header, directory, stars, s.script, f};
    rave_services.set_header_values(info.camera, info.depth_range, info.eye_height);
    rave_services.open_set_view();
    scen_clear_quad_cache();
    // The saved names go straight to the view and not through scen_enter_scene, so no other scene
    // or view is chosen in their place.
    rave_services.enter_scene(s.scene, s.view);
}
