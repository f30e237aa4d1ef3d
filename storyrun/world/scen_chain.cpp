// The message chains of sets: a scene's chain (scene, set, post script), the
// set's (set, post), a painting's (painting, scene, set, post) and a quad's
// (quad, set, post), as statement and function handlers; and the messages
// the runtime sends itself, compiled from text.
#include <cstring>

#include "exec.h"
#include "platform/mem.h"
#include "platform/virt.h"
#include "runt.h"
#include "runt_areas.h"
#include "world/chain.h"
#include "world/scen.h"
#include "world/scen_internal.h"

namespace {

// Reads the set record afresh and adds the set's own script as a link. The target names the object
// the message was first sent to, so a scene, painting or quad chain passes its own name here and
// not the set's.
void add_set(WorldChain *c, VirtualFile *file, const uint8_t *target) {
    SetRecord s;
    runt_get_set(&s);
    chain_add(c, file, s.script, "Set Script: ", s.name, target);
}

// Adapters in the shape chain_send_text calls; the leading pointer is unused, and the senders
// below pass nullptr for it.
ScriptError to_scene(const void *, ScriptContext *caller, ScriptToken *args, VarTable *locals, ScriptValue *result,
                     int32_t *count) {
    return scen_send_to_scene(caller, args, locals, result, count);
}

ScriptError to_set(const void *, ScriptContext *caller, ScriptToken *args, VarTable *locals, ScriptValue *result,
                   int32_t *count) {
    return scen_send_to_set(caller, args, locals, result, count);
}

}  // namespace

// The first argument names the scene. The tokens it took are counted in used, so the rest of the
// arguments start at args + used, and used goes along to chain_deliver.
ScriptError scen_send_to_scene(ScriptContext *caller, ScriptToken *args, VarTable *locals, ScriptValue *result,
                               int32_t *count) {
    PStringBuffer name;
    int32_t used = 0;
    ScriptError err = chain_read_name(caller, args, locals, name, &used);
    if (err) return err;
    SetEntry scene;
    const ResultCode found = scen_find_entry(name, &scene, SCEN_GROUP_SCENES);
    if (found) return found;
    VirtualFile *f = scen_file();
    // No link is added unless both the set file and the boot file are there.
    if (!f || !runt_boot_file) return SERR_SCENE_LIB;
    WorldChain chain;
    // Links are added in the order of the chain: scene, set, post. All three carry the scene's
    // name as target.
    chain_add(&chain, f, scene.resource, "Scene Script: ", scene.name, scene.name);
    add_set(&chain, f, scene.name);
    chain_add_post(&chain, scene.name);
    return chain_deliver(&chain, caller, args + used, locals, result, used, count);
}

// Unlike the other senders this reads no name argument, since only one set can be open: the
// arguments go on whole, with 0 tokens used.
ScriptError scen_send_to_set(ScriptContext *caller, ScriptToken *args, VarTable *locals, ScriptValue *result,
                             int32_t *count) {
    VirtualFile *f = scen_file();
    if (!f || !runt_boot_file) return SERR_SCENE_LIB;
    SetRecord s;
    runt_get_set(&s);
    uint8_t target[16];
    scen_copy_name(target, s.name);
    WorldChain chain;
    add_set(&chain, f, target);
    chain_add_post(&chain, target);
    return chain_deliver(&chain, caller, args, locals, result, 0, count);
}

// Takes three names, scene, view and painting, before the message itself. The painting is looked
// up in the list belonging to that scene and view, which need not be the ones showing now.
ScriptError scen_send_to_painting(ScriptContext *caller, ScriptToken *args, VarTable *locals, ScriptValue *result,
                                  int32_t *count) {
    if (!scen_is_open()) return SERR_SCENE_LIB;
    PStringBuffer scene_name, view, painting;
    int32_t used = 0;
    ScriptError err = chain_read_name(caller, args, locals, scene_name, &used);
    // Each read starts where the one before ended, so used must run on over all three names; after
    // an error the remaining reads are skipped.
    if (!err) err = chain_read_name(caller, args + used, locals, view, &used);
    if (!err) err = chain_read_name(caller, args + used, locals, painting, &used);
    if (err) return err;
    SetEntry scene;
    const ResultCode found = scen_find_entry(scene_name, &scene, SCEN_GROUP_SCENES);
    if (found) return found;
    ResourceId list = 0;
    err = scen_painting_list(&scene, view, &list);
    if (err) return err;
    // The view exists but has no paintings; an unknown view was already reported by
    // scen_painting_list.
    if (!list) return SERR_NO_OBJECT;
    ScenPaintingInfo hit{};
    // hit is overwritten for each entry tried, so it holds the match only when the read gives
    // true. It is a copy, so nothing points into the painting list once handlers run.
    const bool any = scen_read(list, rsrc_check_blis, [&](const uint8_t *p, int32_t size) {
        const int32_t n = scen_parse_painting_count(p, size);
        for (int32_t i = 0; i < n; i++) {
            scen_parse_painting(p, size, i, &hit);
            if (scen_same_name(hit.name, painting)) return true;
        }
        return false;
    });
    if (!any) return SERR_NO_OBJECT;
    VirtualFile *f = scen_file();
    if (!runt_boot_file) return SERR_SCENE_LIB;
    WorldChain chain;
    chain_add(&chain, f, hit.script, "Paint Script: ", hit.name, hit.name);
    chain_add(&chain, f, scene.resource, "Scene Script: ", scene.name, hit.name);
    add_set(&chain, f, hit.name);
    chain_add_post(&chain, hit.name);
    return chain_deliver(&chain, caller, args + used, locals, result, used, count);
}

// Finds the quad's index by name, then reads that entry again from the panorama's quad list to get
// its script. A quad belongs to the set, so its chain has no scene link.
ScriptError scen_send_to_quad(ScriptContext *caller, ScriptToken *args, VarTable *locals, ScriptValue *result,
                              int32_t *count) {
    if (!scen_is_open()) return SERR_SCENE_LIB;
    PStringBuffer name;
    int32_t used = 0;
    ScriptError err = chain_read_name(caller, args, locals, name, &used);
    if (err) return err;
    const int32_t i = scen_find_quad(name);
    if (i < 0) return SERR_NO_OBJECT;
    PanoramaSettings pano;
    runt_get_panorama(&pano);
    ScenQuadInfo q{};
    scen_read(pano.quads_id, rsrc_check_bli3, [&](const uint8_t *p, int32_t size) {
        scen_parse_quad(p, size, i, &q);
        return 0;
    });
    VirtualFile *f = scen_file();
    if (!runt_boot_file) return SERR_SCENE_LIB;
    WorldChain chain;
    chain_add(&chain, f, q.script, "Quad Script: ", q.name, q.name);
    add_set(&chain, f, q.name);
    chain_add_post(&chain, q.name);
    return chain_deliver(&chain, caller, args + used, locals, result, used, count);
}

// The text must already start with the scene's name, because scen_send_to_scene reads its first
// argument as that name.
ScriptError scen_send_scene_message(const PString *text) {
    return chain_send_text(text, "Scene Message: ", to_scene, nullptr);
}

// Puts the quoted scene name and ", " in front of the call, which gives scen_send_to_scene the
// name it reads first.
ScriptError scen_message_to_scene(const uint8_t *scene, const char *call) {
    uint8_t text[256];
    chain_quoted_text(text, scene, ", ", call);
    return chain_send_text(text, "Scene Message: ", to_scene, nullptr);
}

// Builds a length-prefixed string by hand: "openset()" gives text[0] = 9 and the characters in
// bytes 1 to 9. The call may have at most 255 characters, the limit of both the length byte and
// the buffer.
ScriptError scen_message_to_set(const char *call) {
    uint8_t text[256];
    const size_t n = std::strlen(call);
    text[0] = static_cast<uint8_t>(n);
    std::memcpy(text + 1, call, n);
    return chain_send_text(text, "Set Message: ", to_set, nullptr);
}

// Reads the scene's name at the moment of sending, so a scene changed by an earlier handler is the
// one that gets the message.
ScriptError scen_send_open_scene(void) {
    if (!scen_is_open()) return SERR_NO_OBJECT;
    SetRecord s;
    runt_get_set(&s);
    return scen_message_to_scene(s.scene, "openscene()");
}

ScriptError scen_send_end_road(void) {
    if (!scen_is_open()) return SERR_NO_OBJECT;
    SetRecord s;
    runt_get_set(&s);
    return scen_message_to_scene(s.scene, "endroad()");
}
