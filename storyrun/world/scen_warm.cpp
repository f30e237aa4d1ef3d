// scenewarm and roadwarm: every resource a scene or a road will show is
// got and released once, so that it is in the resource cache when needed.
#include <vector>

#include "platform/err.h"
#include "world/scen.h"
#include "world/scen_internal.h"

namespace {

// Fills the resource cache for one scene or road by reading its records and touching the resources
// they name. A scene listed in the nodes group has its 'NODE' parsed for paintings and its
// panorama preloaded; other scenes go through their companion, the painting list of each view and
// two side movies. Roads share the movie path. Ids are gathered inside scen_read's callback and
// touched only after that read has returned.
void touch_if(ResourceId id, ResourceCheckProc check) {
    if (id) scen_touch(id, check);
}

// A painting list and each painting's script.
void warm_paintings(ResourceId list) {
    if (!list) return;
    const std::vector<ResourceId> scripts = scen_read(list, rsrc_check_blis, [](const uint8_t *p, int32_t size) {
        std::vector<ResourceId> out;
        const int32_t n = scen_parse_painting_count(p, size);
        for (int32_t i = 0; i < n; i++) {
            ScenPaintingInfo info;
            scen_parse_painting(p, size, i, &info);
            out.push_back(info.script);
        }
        return out;
    });
    for (ResourceId id : scripts) scen_touch(id, rsrc_accept_any);
}

// Every frame picture of a road movie.
void warm_pictures(ResourceId cmov) {
    if (!cmov) return;
    const std::vector<ResourceId> pictures = scen_read(cmov, rsrc_check_cmov, [](const uint8_t *p, int32_t size) {
        std::vector<ResourceId> out;
        const int32_t n = scen_parse_frame_count(p, size);
        for (int32_t i = 0; i < n; i++) {
            ScenFrameInfo f;
            scen_parse_frame(p, size, i, &f);
            // A frame may have no picture, and its 0 is left out here because the loop below
            // touches without testing. A picture used by several frames is touched once for each.
            if (f.picture) out.push_back(f.picture);
        }
        return out;
    });
    for (ResourceId id : pictures) scen_touch(id, sphr_services.step_check_resource);
}

}  // namespace

void scen_warm_scene(const SetEntry *scene) {
    SetEntry node;
    // A result of 0 means the name was found. Only that fact counts: the ids used below come from
    // scene, not from node.
    if (scen_find_entry(scene->name, &node, SCEN_GROUP_NODES) == 0) {
        // The 'NODE' stays held while the rest comes in.
        MemHandle h = scen_get(scene->scene, rsrc_check_node);
        ScenNodeInfo info;
        {
            // The inner block ends the ScenLocked object before other resources are loaded; later
            // steps use only info.
            ScenLocked d(h);
            scen_parse_node(d.p, d.size, &info);
        }
        touch_if(scene->resource, rsrc_accept_any);
        warm_paintings(info.paintings);
        if (scene->panorama_or_right) {
            const ResultCode r = sphr_services.preload(scen_file(), scene->panorama_or_right);
            if (r) scen_fatal(r, __LINE__);
        }
        scen_release(scene->scene);
        return;
    }
    const ResourceId companion = scen_read(scene->scene, rsrc_check_scen, [](const uint8_t *p, int32_t size) {
        return scen_parse_scene_companion(p, size);
    });
    touch_if(companion, rsrc_accept_any);
    const int32_t n = scen_view_count(scene);
    for (int32_t i = 0; i < n; i++) {
        int32_t heading = 0;
        ResourceId list = 0;
        uint8_t name[16];
        scen_view_at(scene, i, &heading, &list, name);
        warm_paintings(list);
    }
    // In this branch the field holds a movie, while the node branch above treats the same field as
    // a panorama.
    touch_if(scene->panorama_or_right, rsrc_check_cmov);
    touch_if(scene->tiles_or_left, rsrc_check_cmov);
    warm_pictures(scene->panorama_or_right);
    warm_pictures(scene->tiles_or_left);
}

void scen_warm_road(const SetEntry *road) {
    touch_if(road->scene, rsrc_check_road);
    touch_if(road->panorama_or_right, rsrc_check_cmov);
    touch_if(road->tiles_or_left, rsrc_check_cmov);
    warm_pictures(road->panorama_or_right);
    warm_pictures(road->tiles_or_left);
}
