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
#include "world/scen.h"
#include "world/scen_internal.h"

namespace {

enum : ResourceId { RES_POST_SCRIPT = 2 };
enum { CHAIN_MAX = 4 };

struct Chain {
    ScriptContext records[CHAIN_MAX];
    MemHandle handles[CHAIN_MAX];
    int count = 0;
};

void set_text(uint8_t *out, const char *text) { scen_set_name(out, text); }

void add(Chain *c, VirtualFile *file, ResourceId script, const char *title, const uint8_t *me,
         const uint8_t *target) {
    ScriptContext &r = c->records[c->count];
    std::memset(&r, 0, sizeof r);
    MemHandle h = runt_get_script(file, script);
    c->handles[c->count] = h;
    r.first = c->count == 0;
    r.file_id = file->id;
    r.script_id = script;
    r.file = file;
    r.handle = h;
    r.tokens = static_cast<ScriptToken *>(mem_lock_handle(h));
    r.current = r.tokens;
    set_text(r.title, title);
    scen_copy_name(r.me, me);
    scen_copy_name(r.target, target);
    c->count++;
}

void add_set(Chain *c, VirtualFile *file, const uint8_t *target) {
    SetRecord s;
    runt_get_set(&s);
    add(c, file, s.script, "Set Script: ", s.name, target);
}

void add_post(Chain *c, const uint8_t *target) {
    add(c, runt_boot_file, RES_POST_SCRIPT, "Post Script: ", reinterpret_cast<const uint8_t *>("\x08" "BootFile"),
        target);
    c->records[c->count - 1].last = 1;
}

ScriptError deliver(Chain *c, ScriptContext *caller, ScriptToken *message, VarTable *locals, ScriptValue *result,
                    int32_t used, int32_t *count) {
    c->records[0].sender = caller;
    int32_t n = 0;
    ScriptError err = exec_send_message(c->records, caller, message, locals, result, &n);
    for (int i = 0; i < c->count; i++) {
        mem_unlock_handle(c->handles[i]);
        runt_release_script(c->handles[i]);
    }
    *count = used + n;
    return err;
}

// One name before the message: an expression of text, then a comma.
ScriptError read_name(ScriptContext *caller, ScriptToken *args, VarTable *locals, uint8_t *name, int32_t *used) {
    ScriptValue v;
    int32_t n = 0;
    ScriptError err = exec_eval_expression(caller, args, locals, &v, &n);
    if (err) return err;
    if (tok_code(args + n) != KW_COMMA) {
        if (val_type(&v) == VAL_TEXT) exec_take_text_value(&v, name);
        caller->current = args + n;
        return SERR_EXPECTED_COMMA;
    }
    if (exec_take_text_value(&v, name)) return SERR_BAD_ARGUMENT_TYPE;
    *used += n + 1;
    return 0;
}

// Compiles a message text and runs it through a sender with a pseudo
// context of that title standing for the caller.
using Sender = ScriptError (*)(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *, int32_t *);
ScriptError send_text(const uint8_t *text, const char *title, Sender sender) {
    MemHandle compiled = nullptr;
    int32_t offset = 0;
    ScriptError err = runt_compile_message(text + 1, text[0], &compiled, &offset);
    if (err) return err;
    ScriptContext pseudo;
    std::memset(&pseudo, 0, sizeof pseudo);
    pseudo.first = pseudo.last = 1;
    pseudo.file_id = -1;
    pseudo.tokens = pseudo.current = static_cast<ScriptToken *>(mem_lock_handle(compiled));
    pseudo.handle = compiled;
    runt_message_handler_name(text, pseudo.me);
    std::memcpy(pseudo.target, pseudo.me, sizeof pseudo.target);
    set_text(pseudo.title, title);
    int32_t count = 0;
    err = sender(&pseudo, pseudo.tokens, nullptr, nullptr, &count);
    mem_unlock_handle(compiled);
    runt_free_message(compiled);
    return err;
}

}  // namespace

ScriptError scen_send_to_scene(ScriptContext *caller, ScriptToken *args, VarTable *locals, ScriptValue *result,
                               int32_t *count) {
    PStringBuffer name;
    int32_t used = 0;
    ScriptError err = read_name(caller, args, locals, name, &used);
    if (err) return err;
    SetEntry scene;
    const ResultCode found = scen_find_entry(name, &scene, SCEN_GROUP_SCENES);
    if (found) return found;
    VirtualFile *f = scen_file();
    if (!f || !runt_boot_file) return SERR_SCENE_LIB;
    Chain chain;
    add(&chain, f, scene.resource, "Scene Script: ", scene.name, scene.name);
    add_set(&chain, f, scene.name);
    add_post(&chain, scene.name);
    return deliver(&chain, caller, args + used, locals, result, used, count);
}

ScriptError scen_send_to_set(ScriptContext *caller, ScriptToken *args, VarTable *locals, ScriptValue *result,
                             int32_t *count) {
    VirtualFile *f = scen_file();
    if (!f || !runt_boot_file) return SERR_SCENE_LIB;
    SetRecord s;
    runt_get_set(&s);
    uint8_t target[16];
    scen_copy_name(target, s.name);
    Chain chain;
    add_set(&chain, f, target);
    add_post(&chain, target);
    return deliver(&chain, caller, args, locals, result, 0, count);
}

ScriptError scen_send_to_painting(ScriptContext *caller, ScriptToken *args, VarTable *locals, ScriptValue *result,
                                  int32_t *count) {
    if (!scen_is_open()) return SERR_SCENE_LIB;
    PStringBuffer scene_name, view, painting;
    int32_t used = 0;
    ScriptError err = read_name(caller, args, locals, scene_name, &used);
    if (!err) err = read_name(caller, args + used, locals, view, &used);
    if (!err) err = read_name(caller, args + used, locals, painting, &used);
    if (err) return err;
    SetEntry scene;
    const ResultCode found = scen_find_entry(scene_name, &scene, SCEN_GROUP_SCENES);
    if (found) return found;
    ResourceId list = 0;
    err = scen_painting_list(&scene, view, &list);
    if (err) return err;
    if (!list) return SERR_NO_OBJECT;
    ScenPaintingInfo hit{};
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
    Chain chain;
    add(&chain, f, hit.script, "Paint Script: ", hit.name, hit.name);
    add(&chain, f, scene.resource, "Scene Script: ", scene.name, hit.name);
    add_set(&chain, f, hit.name);
    add_post(&chain, hit.name);
    return deliver(&chain, caller, args + used, locals, result, used, count);
}

ScriptError scen_send_to_quad(ScriptContext *caller, ScriptToken *args, VarTable *locals, ScriptValue *result,
                              int32_t *count) {
    if (!scen_is_open()) return SERR_SCENE_LIB;
    PStringBuffer name;
    int32_t used = 0;
    ScriptError err = read_name(caller, args, locals, name, &used);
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
    Chain chain;
    add(&chain, f, q.script, "Quad Script: ", q.name, q.name);
    add_set(&chain, f, q.name);
    add_post(&chain, q.name);
    return deliver(&chain, caller, args + used, locals, result, used, count);
}

ScriptError scen_send_scene_message(const PString *text) { return send_text(text, "Scene Message: ", scen_send_to_scene); }

ScriptError scen_message_to_scene(const uint8_t *scene, const char *call) {
    uint8_t text[256];
    const size_t n = std::strlen(call);
    const uint8_t len = scene[0] > 15 ? 15 : scene[0];
    text[0] = static_cast<uint8_t>(len + 4 + n);
    text[1] = '"';
    std::memcpy(text + 2, scene + 1, len);
    text[2 + len] = '"';
    text[3 + len] = ',';
    text[4 + len] = ' ';
    std::memcpy(text + 5 + len, call, n);
    return send_text(text, "Scene Message: ", scen_send_to_scene);
}

ScriptError scen_message_to_set(const char *call) {
    uint8_t text[256];
    const size_t n = std::strlen(call);
    text[0] = static_cast<uint8_t>(n);
    std::memcpy(text + 1, call, n);
    return send_text(text, "Set Message: ", scen_send_to_set);
}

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
