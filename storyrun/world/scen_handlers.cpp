// The script statements, functions and properties of sets: files, scenes
// and views, sends, warming, exits and roads, the camera, the set
// parameters and node quality, paintings and quads. Arguments are checked
// in the order the errors are listed (no set 40, wrong type 14, no such
// object 10) and nothing changes before the failing check.
#include <cstring>

#include "coma_hooks.h"
#include "dispatch.h"
#include "exec.h"
#include "idle_math.h"
#include "platform/prim.h"
#include "platform/virt.h"
#include "runt.h"
#include "runt_areas.h"
#include "world/scen.h"
#include "world/scen_internal.h"
#include "world/world_hooks.h"

namespace {

// The P_ codes with handlers here are registered twice below, as a statement that sets the
// property and as a function that reads it, so one number serves both directions. P_SETBRIGHTNESS
// and P_SETCONTRAST have no handler here and go to coma_register_light_words instead.
enum : int16_t {
    ST_OPENSETFILE = 12032, ST_CLOSESETFILE = 12033, ST_SENDTOSCENE = 12034, ST_SETSCRIPT = 12035,
    ST_SCENESCRIPT = 12036, ST_PAINTINGSCRIPT = 12037, ST_SENDTOPAINTING = 12066, ST_SENDTOSET = 12067,
    ST_LAUNCHEXIT = 12119, ST_LAUNCHROAD = 12123, ST_SCENEWARM = 12125, ST_ROADWARM = 12126,
    ST_QUADSCRIPT = 12129, ST_SENDTOQUAD = 12130,
    P_SETVISIBLE = 16007, P_SETVIEW = 16011, P_SETSCENE = 16029, P_CAMERAHEAD = 16031, P_SETPARAM = 16055,
    P_CAMERAPITCH = 16067, P_CAMERAFOV = 16068, P_SETBRIGHTNESS = 16083, P_SETCONTRAST = 16084,
    P_NODEQUALITY = 16087, P_CAMERAROLL = 16088,
    FN_POINTINPAINTING = 20017, FN_COUNTPAINTINGS = 20018, FN_COUNTSCENES = 20019, FN_INDEXTOSCENE = 20020,
    FN_INDEXTOPAINTING = 20022, FN_POINTINSET = 20041, FN_CURRENTSET = 20053, FN_SENDTOSCENEFX = 20085,
    FN_SENDTOPAINTINGFX = 20090, FN_SENDTOSETFX = 20091, FN_ROADAHEAD = 20116, FN_COUNTVIEWS = 20118,
    FN_INDEXTOVIEW = 20119, FN_COUNTEXITS = 20141, FN_INDEXTOEXIT = 20142, FN_NEAREXIT = 20150,
    FN_NODESCROLL = 20151, FN_POINTINQUAD = 20163, FN_COUNTQUADS = 20164, FN_INDEXTOQUAD = 20165,
    FN_SENDTOQUADFX = 20166,
};

using Args = ScriptValue[4];

// Gives 0 when a set is open, so a handler can write "if (err = need_set()) return err". Where it
// stands first, a closed set is reported before any argument expression is evaluated, so
// evaluation has no effects and *used is left unwritten.
ScriptError need_set() { return scen_is_open() ? 0 : SERR_SCENE_LIB; }

// Evaluates n arguments into v and reports in *used how many tokens they took. v must have room
// for n values; Args holds four, the largest count asked for here.
ScriptError eval(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *v, int n, int32_t *used) {
    return funx_eval_args(ctx, args, locals, v, n, used);
}

// Every failure to take the text becomes the wrong type error, whatever code exec_take_text_value
// gave, so callers can return the result as it is.
ScriptError text(const ScriptValue *v, uint8_t *out) {
    return exec_take_text_value(v, out) ? SERR_BAD_ARGUMENT_TYPE : 0;
}

bool number(const ScriptValue *v) { return val_type(v) == VAL_NUMBER; }

ScriptError set_text_result(const uint8_t *name, ScriptValue *out) { return exec_new_text_value(name, out); }

// Turns a fixed C string into a length-prefixed name first, since exec_new_text_value takes that
// form. The buffer has 16 bytes with the length byte included, so a word can have at most 15
// characters.
ScriptError set_word(const char *word, ScriptValue *out) {
    uint8_t name[16];
    scen_set_name(name, word);
    return exec_new_text_value(name, out);
}

// Stores exactly 1 or 0 and returns 0, so a handler can end with "return logic(out, ...)" and
// report success in the same step. num does the same for numbers.
ScriptError logic(ScriptValue *out, bool v) {
    val_set(out, VAL_LOGIC, v ? 1 : 0);
    return 0;
}

ScriptError num(ScriptValue *out, int32_t v) {
    val_set(out, VAL_NUMBER, v);
    return 0;
}

// A scene of the open set by the text of v (group 3).
ScriptError scene_of(const ScriptValue *v, SetEntry *out) {
    // A value that is not text gives the type error, while a failed lookup passes on
    // scen_find_entry's own code. Other handlers below turn a failed lookup into SERR_NO_OBJECT
    // themselves.
    PStringBuffer name;
    ScriptError err = text(v, name);
    if (err) return err;
    return scen_find_entry(name, out, SCEN_GROUP_SCENES);
}

// Looks the scene's name up again among the nodes; only success counts and the entry found is
// dropped. countviews and countexits use this to answer 0 for the kind of scene that does not have
// what they count.
bool is_node(const SetEntry *scene) {
    SetEntry e;
    return scen_find_entry(scene->name, &e, SCEN_GROUP_NODES) == 0;
}

// Only a positive state is travel. Zero and negative both count as off the road; fn_setview tells
// those two apart as a node and a still view.
bool on_road() { return rave_services.get_road_state() > 0; }

// ---- files, scenes, sends ----

ScriptError st_opensetfile(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    // The code that need_set gives for a closed set is given here for the opposite case: a set
    // must be closed before another can be opened. The test comes before evaluation, so the
    // arguments have no effect then.
    if (scen_is_open()) return SERR_SCENE_LIB;
    ScriptValue v[3] = {};
    int32_t n = 0;
    // The first argument is evaluated alone because only the token after it tells whether a scene
    // and a view follow. They come as a pair or not at all.
    ScriptError err = exec_eval_expression(ctx, args, locals, &v[0], &n);
    if (err) return err;
    PStringBuffer file, scene, view;
    // Empty names stand for "not given" and are passed on as null at the end. A script that passes
    // an empty scene or view therefore gets the same as one that leaves them out.
    scene[0] = view[0] = 0;
    if (tok_code(args + n) == KW_COMMA) {
        int32_t m = 0;
        err = eval(ctx, args + n + 1, locals, &v[1], 2, &m);
        if (err) return err;
        // Counts the comma as well as the tokens of the pair. If the file took 1 token and the
        // pair took 3, the total is 1 + 1 + 3 = 5, which is where the dispatcher must go on.
        n += 1 + m;
        if ((err = text(&v[1], scene)) || (err = text(&v[2], view))) return err;
    }
    *used = n;
    // The file's type is checked after those of the scene and view, and the set is opened only
    // once all the given texts have been taken.
    if ((err = text(&v[0], file))) return err;
    return scen_open_set_file(file, scene[0] ? scene : nullptr, view[0] ? view : nullptr);
}

// Needs no need_set: the result of scen_close_set is the statement's own result, also when nothing
// is open.
ScriptError st_closesetfile(ScriptContext *, ScriptToken *, VarTable *, int32_t *used) {
    *used = 0;
    return scen_close_set();
}

ScriptError st_setscene(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    if (ScriptError err = need_set()) return err;
    Args v = {};
    PStringBuffer name;
    ScriptError err = eval(ctx, args, locals, v, 1, used);
    // text runs only if the evaluation succeeded, so v[0] is never read half filled. Whether the
    // scene exists is left to scen_set_scene.
    if (!err) err = text(&v[0], name);
    return err ? err : scen_set_scene(name);
}

ScriptError fn_setscene(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    *used = 0;
    // Reading the current scene without an open set is no error but answers the word None, so
    // scripts can use it as a test. fn_currentset and fn_setview answer the same way.
    if (!scen_is_open()) return set_word("None", out);
    SetRecord s;
    runt_get_set(&s);
    return set_text_result(s.scene, out);
}

ScriptError fn_currentset(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    *used = 0;
    VirtualFile *f = scen_file();
    if (!f) return set_word("None", out);
    const uint8_t *path = f->star.path;
    // Scans back from the end of the length-prefixed path to the last colon, leaving start at 0
    // when there is none, so that the whole path is then taken as the file name. For
    // "Disk:Sets:Home", length 14, the last colon is at 10, which gives 14 - 10 = 4 characters
    // copied from index 11: "Home".
    int32_t start = path[0];
    while (start > 0 && path[start] != ':') start--;
    // The function has two answers: the file name goes into the script's `result`, while the value
    // returned is the set's name from its record. Changing one must not lose the other.
    PString *result = coma_result_text();
    result[0] = static_cast<uint8_t>(path[0] - start);
    std::memcpy(result + 1, path + start + 1, result[0]);
    SetRecord s;
    runt_get_set(&s);
    return set_text_result(s.name, out);
}

ScriptError fn_countscenes(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    *used = 0;
    if (ScriptError err = need_set()) return err;
    return num(out, scen_entry_count(SCEN_GROUP_SCENES));
}

ScriptError fn_indextoscene(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *used) {
    if (ScriptError err = need_set()) return err;
    Args v = {};
    if (ScriptError err = eval(ctx, args, locals, v, 1, used)) return err;
    if (!number(&v[0])) return SERR_BAD_ARGUMENT_TYPE;
    const int32_t n = val_int(&v[0]);
    SetEntry e;
    // Scripts count from 1 and entries from 0. The upper bound is needed because st_launchroad
    // reads the roads right after the scenes in the same index: with 6 scenes, number 7 would be
    // entry 6, a road. The range is tested before scen_entry_at is called.
    if (n < 1 || n > scen_entry_count(SCEN_GROUP_SCENES) || !scen_entry_at(n - 1, &e)) return SERR_NO_OBJECT;
    return set_text_result(e.name, out);
}

ScriptError st_setvisible(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    if (ScriptError err = need_set()) return err;
    Args v = {};
    if (ScriptError err = eval(ctx, args, locals, v, 1, used)) return err;
    if (val_type(&v[0]) != VAL_LOGIC) return SERR_BAD_ARGUMENT_TYPE;
    SetRecord s;
    // The record is a local copy, so the change takes effect only when runt_put_set writes it
    // back. The redraw is requested after that, so that it works from the new flag.
    runt_get_set(&s);
    s.visible = val_int(&v[0]) ? 1 : 0;
    runt_put_set(&s);
    rave_services.raise_redraw_level(1);
    return 0;
}

ScriptError fn_setvisible(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    *used = 0;
    // Zeroed first so that a closed set, for which the record is not fetched, reads as not open
    // and gives false instead of an error.
    SetRecord s{};
    if (scen_is_open()) runt_get_set(&s);
    return logic(out, s.open && s.visible);
}

ScriptError fn_pointinset(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *used) {
    // Unlike most handlers, this one checks the argument before the set: a wrong type is an error
    // even with no set open, and a good point with no set is simply false.
    Args v = {};
    if (ScriptError err = eval(ctx, args, locals, v, 1, used)) return err;
    if (!number(&v[0])) return SERR_BAD_ARGUMENT_TYPE;
    if (!scen_is_open()) return logic(out, false);
    SetRecord s;
    runt_get_set(&s);
    // The rectangle is built as top, left, bottom, right from an origin and a size: top 20, left
    // 10, height 300 and width 480 give 20, 10, 320, 490. The casts are needed because the sums
    // are computed as int. A hidden set contains no point, whatever its rectangle.
    const Rect r{s.top, s.left, static_cast<int16_t>(s.top + s.height), static_cast<int16_t>(s.left + s.width)};
    return logic(out, s.visible && prim_point_in_rect(&r, prim_long_to_point(val_int(&v[0]))));
}

// Each send comes in two forms over one worker: the statement passes null for the value, the
// function passes its result slot. Argument reading, checks and *used are all left to the worker,
// so a change there affects both forms.
ScriptError st_sendtoscene(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    return scen_send_to_scene(ctx, args, locals, nullptr, used);
}
ScriptError fn_sendtoscene(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *used) {
    return scen_send_to_scene(ctx, args, locals, out, used);
}
ScriptError st_sendtoset(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    return scen_send_to_set(ctx, args, locals, nullptr, used);
}
ScriptError fn_sendtoset(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *used) {
    return scen_send_to_set(ctx, args, locals, out, used);
}
ScriptError st_sendtopainting(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    return scen_send_to_painting(ctx, args, locals, nullptr, used);
}
ScriptError fn_sendtopainting(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                              int32_t *used) {
    return scen_send_to_painting(ctx, args, locals, out, used);
}
ScriptError st_sendtoquad(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    return scen_send_to_quad(ctx, args, locals, nullptr, used);
}
ScriptError fn_sendtoquad(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *used) {
    return scen_send_to_quad(ctx, args, locals, out, used);
}

// The runtime holds no script editor: an edit request for an object that
// exists only empties `result`.
ScriptError st_setscript(ScriptContext *, ScriptToken *, VarTable *, int32_t *used) {
    *used = 0;
    // There is no object to name, so an open set is the only condition.
    if (ScriptError err = need_set()) return err;
    coma_set_result("");
    return 0;
}

ScriptError st_scenescript(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    // No need_set here or in the two warming statements: the argument is evaluated first and the
    // lookup that follows decides whether the request can go on.
    Args v = {};
    if (ScriptError err = eval(ctx, args, locals, v, 1, used)) return err;
    SetEntry e;
    if (ScriptError err = scene_of(&v[0], &e)) return err;
    coma_set_result("");
    return 0;
}

ScriptError st_scenewarm(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    Args v = {};
    if (ScriptError err = eval(ctx, args, locals, v, 1, used)) return err;
    SetEntry e;
    if (ScriptError err = scene_of(&v[0], &e)) return err;
    // Reached only with an entry that was found in the scenes group; scen_warm_scene is never
    // handed an unfilled one.
    scen_warm_scene(&e);
    return 0;
}

ScriptError st_roadwarm(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    Args v = {};
    if (ScriptError err = eval(ctx, args, locals, v, 1, used)) return err;
    PStringBuffer name;
    if (ScriptError err = text(&v[0], name)) return err;
    SetEntry e;
    // Roads have a group of their own, so scene_of, which searches only the scenes, cannot be used
    // here.
    if (ScriptError err = scen_find_entry(name, &e, SCEN_GROUP_ROADS)) return err;
    scen_warm_road(&e);
    return 0;
}

// ---- views, exits, roads ----

ScriptError st_setview(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    if (ScriptError err = need_set()) return err;
    Args v = {};
    PStringBuffer name;
    ScriptError err = eval(ctx, args, locals, v, 1, used);
    if (!err) err = text(&v[0], name);
    // An evaluation or type error wins over the change; past that, scen_set_view decides whether
    // the view exists and its code is returned.
    return err ? err : scen_set_view(name);
}

ScriptError fn_setview(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    *used = 0;
    if (!scen_is_open()) return set_word("None", out);
    // The road state is looked at before the record because the stored view name is the answer
    // only when the state is negative. A positive state gives Moving and zero gives Node, even if
    // the record still holds a view name.
    const int32_t state = rave_services.get_road_state();
    if (state > 0) return set_word("Moving", out);
    if (state == 0) return set_word("Node", out);
    SetRecord s;
    runt_get_set(&s);
    return set_text_result(s.view, out);
}

ScriptError fn_countviews(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *used) {
    if (ScriptError err = need_set()) return err;
    Args v = {};
    if (ScriptError err = eval(ctx, args, locals, v, 1, used)) return err;
    SetEntry e;
    if (ScriptError err = scene_of(&v[0], &e)) return err;
    // A node is a valid scene with 0 views rather than an error. fn_countexits is the mirror
    // image: exits for a node, 0 for a still scene.
    return num(out, is_node(&e) ? 0 : scen_view_count(&e));
}

ScriptError fn_indextoview(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *used) {
    if (ScriptError err = need_set()) return err;
    Args v = {};
    if (ScriptError err = eval(ctx, args, locals, v, 2, used)) return err;
    PStringBuffer name;
    if (ScriptError err = text(&v[0], name)) return err;
    if (!number(&v[1])) return SERR_BAD_ARGUMENT_TYPE;
    SetEntry e;
    // Searches the stills only, so a node's name is reported as no such object, although
    // countviews accepts it and answers 0. Both argument types are checked before this lookup.
    if (scen_find_entry(name, &e, SCEN_GROUP_STILLS)) return SERR_NO_OBJECT;
    const int32_t n = val_int(&v[1]);
    if (n < 1 || n > scen_view_count(&e)) return SERR_NO_OBJECT;
    int32_t heading = 0;
    ResourceId list = 0;
    uint8_t view[16];
    // Views are counted from 0 here and from 1 in scripts. The heading and list are filled only
    // because scen_view_at returns them together with the name.
    scen_view_at(&e, n - 1, &heading, &list, view);
    return set_text_result(view, out);
}

ScriptError fn_countexits(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *used) {
    if (ScriptError err = need_set()) return err;
    Args v = {};
    if (ScriptError err = eval(ctx, args, locals, v, 1, used)) return err;
    SetEntry e;
    if (ScriptError err = scene_of(&v[0], &e)) return err;
    return num(out, is_node(&e) ? scen_exit_count(&e) : 0);
}

// The node and exit number of indextoexit and launchexit: the road's 'CMOV'
// travelled away from the node.
ScriptError exit_road(const ScriptValue *node_name, const ScriptValue *exit, ResourceId *road) {
    PStringBuffer name;
    // The checks run from cheap to costly: both types, then the node, then the number. Any failed
    // lookup is turned into SERR_NO_OBJECT.
    if (ScriptError err = text(node_name, name)) return err;
    if (!number(exit)) return SERR_BAD_ARGUMENT_TYPE;
    SetEntry node;
    if (scen_find_entry(name, &node, SCEN_GROUP_NODES)) return SERR_NO_OBJECT;
    const int32_t n = val_int(exit);
    if (n < 1) return SERR_NO_OBJECT;
    *road = scen_exit_road(&node, n);
    // A road id of 0 means that the node has no exit with this number, so there is no upper bound
    // to test beforehand. The number is passed counting from 1, unlike the view and painting
    // indices.
    return *road ? 0 : SERR_NO_OBJECT;
}

ScriptError fn_indextoexit(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *used) {
    if (ScriptError err = need_set()) return err;
    Args v = {};
    if (ScriptError err = eval(ctx, args, locals, v, 3, used)) return err;
    ResourceId road = 0;
    if (ScriptError err = exit_road(&v[0], &v[1], &road)) return err;
    if (!number(&v[2])) return SERR_BAD_ARGUMENT_TYPE;
    // The third argument selects which of three values of the road scen_road_value returns.
    // Another selector is reported as no such object, not as a wrong type.
    const int32_t what = val_int(&v[2]);
    if (what < 1 || what > 3) return SERR_NO_OBJECT;
    return num(out, scen_road_value(road, what));
}

ScriptError st_launchexit(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    if (ScriptError err = need_set()) return err;
    Args v = {};
    if (ScriptError err = eval(ctx, args, locals, v, 2, used)) return err;
    ResourceId road = 0;
    if (ScriptError err = exit_road(&v[0], &v[1], &road)) return err;
    // The travel starts only after exit_road has given a nonzero road, so a failed launch leaves
    // the stage as it was.
    rave_services.start_exit_road(road);
    return 0;
}

ScriptError fn_nearexit(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *used) {
    if (ScriptError err = need_set()) return err;
    Args v = {};
    if (ScriptError err = eval(ctx, args, locals, v, 2, used)) return err;
    PStringBuffer name;
    if (ScriptError err = text(&v[0], name)) return err;
    if (!number(&v[1])) return SERR_BAD_ARGUMENT_TYPE;
    SetEntry node;
    if (scen_find_entry(name, &node, SCEN_GROUP_NODES)) return SERR_NO_OBJECT;
    // The second argument is passed on as given, with no range check or angle mask at this point.
    return num(out, scen_near_exit(&node, val_int(&v[1])));
}

ScriptError st_launchroad(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    if (ScriptError err = need_set()) return err;
    Args v = {};
    if (ScriptError err = eval(ctx, args, locals, v, 3, used)) return err;
    PStringBuffer name;
    if (ScriptError err = text(&v[0], name)) return err;
    // The second argument picks the direction and must be a logical; a number is not accepted in
    // its place.
    if (val_type(&v[1]) != VAL_LOGIC || !number(&v[2])) return SERR_BAD_ARGUMENT_TYPE;
    SetEntry road;
    // The lookup must come first, since road.group is filled only when it succeeds. An entry whose
    // group is not 0 cannot be launched, nor can a third argument below 1.
    if (scen_find_entry(name, &road, SCEN_GROUP_ROADS) || road.group != 0 || val_int(&v[2]) < 1)
        return SERR_NO_OBJECT;
    // Every road's two movies come into the cache first.
    const int32_t first = scen_entry_count(SCEN_GROUP_SCENES), roads = scen_entry_count(SCEN_GROUP_ROADS);
    // The roads lie directly after the scenes in the entry index. With 5 scenes and 3 roads,
    // entries 5, 6 and 7 are visited. The loop stops at the first entry that cannot be read.
    for (int32_t i = 0; i < roads; i++) {
        SetEntry e;
        if (!scen_entry_at(first + i, &e)) break;
        // On a road entry these two shared fields hold the right and left movies; an id of 0 means
        // there is none, and it must be skipped before scen_touch.
        if (e.panorama_or_right) scen_touch(e.panorama_or_right, rsrc_check_cmov);
        if (e.tiles_or_left) scen_touch(e.tiles_or_left, rsrc_check_cmov);
    }
    // A true second argument takes the right movie, false the left one.
    rave_services.launch_road(val_int(&v[1]) ? road.panorama_or_right : road.tiles_or_left, val_int(&v[2]));
    return 0;
}

ScriptError fn_roadahead(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *used) {
    if (ScriptError err = need_set()) return err;
    Args v = {};
    if (ScriptError err = eval(ctx, args, locals, v, 2, used)) return err;
    SetEntry e;
    PStringBuffer view;
    if (ScriptError err = scene_of(&v[0], &e)) return err;
    if (ScriptError err = text(&v[1], view)) return err;
    ResourceId list = 0;
    // Called only to prove that the view exists in the scene; the list itself is not used, and it
    // may be 0 for a view without paintings. The actual question goes to find_view_road, where a
    // positive answer means a road was found.
    if (scen_painting_list(&e, view, &list)) return SERR_NO_OBJECT;
    return logic(out, rave_services.find_view_road(e.name, view) > 0);
}

// ---- camera ----

ScriptError st_camerahead(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    Args v = {};
    if (ScriptError err = eval(ctx, args, locals, v, 1, used)) return err;
    if (!number(&v[0])) return SERR_BAD_ARGUMENT_TYPE;
    // Masked before use so that both the camera and the comparison with the views below work on a
    // heading in the normal angle range.
    const int32_t heading = val_int(&v[0]) & IDLE_ANGLE_MASK;
    // Off the road the camera is turned directly, and that needs no open set. need_set is asked
    // only for the road case below.
    if (!on_road()) {
        rave_services.set_camera_head(heading);
        return 0;
    }
    // On a road the heading picks the view of the current still scene
    // nearest to it, and changing to it ends the travel.
    if (ScriptError err = need_set()) return err;
    SetRecord s;
    runt_get_set(&s);
    SetEntry still;
    if (ScriptError err = scen_find_entry(s.scene, &still, SCEN_GROUP_STILLS)) return err;
    const int32_t n = scen_view_count(&still);
    // Without this test a scene with no views would leave best empty and an empty name would be
    // passed to scen_switch_view.
    if (n <= 0) return SERR_NO_OBJECT;
    // Must start above any difference idle_angle_diff can return, so that the first view always
    // replaces the empty name in best.
    int32_t best_diff = 0x1000009;
    uint8_t best[16] = {};
    for (int32_t i = 0; i < n; i++) {
        int32_t h = 0;
        ResourceId list = 0;
        uint8_t name[16];
        scen_view_at(&still, i, &h, &list, name);
        const int32_t diff = idle_angle_diff(h, heading);
        // Strictly smaller, so the earlier view wins a tie. In degrees, with views at 0, 90, 180
        // and 270 and a heading of 100, the differences are 100, 10, 80 and 170, and the view at
        // 90 is chosen.
        if (diff < best_diff) best_diff = diff, std::memcpy(best, name, 16);
    }
    // When the nearest view is already the current one, the statement succeeds without a switch.
    if (scen_same_name(best, s.view)) return 0;
    return scen_switch_view(best);
}

// Serves pitch, field of view and roll. Setter points to a member of the services table that is
// itself a function pointer, so the call first fetches the function installed in rave_services and
// then calls it; the table is read at each call, not at registration.
template <int32_t (*StageViewServices::*Setter)(int32_t)>
ScriptError st_camera_angle(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    Args v = {};
    if (ScriptError err = eval(ctx, args, locals, v, 1, used)) return err;
    if (!number(&v[0])) return SERR_BAD_ARGUMENT_TYPE;
    // On a road these angles are refused, unlike the heading, which st_camerahead turns into a
    // change of view. The type is checked first, so a wrong argument is reported even while
    // travelling.
    if (on_road()) return SERR_NO_OBJECT;
    (rave_services.*Setter)(val_int(&v[0]) & IDLE_ANGLE_MASK);
    return 0;
}

// Which indexes the values array: 0 heading, 1 pitch, 2 roll, 3 field of view. The registration
// table relies on this order, so both must change together. No open set is needed to read the
// camera.
template <int Which>
ScriptError fn_camera(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    *used = 0;
    const StageCamera *c = rave_services.camera();
    const int32_t values[] = {c->eye.heading, c->eye.pitch, c->eye.roll, c->fov};
    return num(out, values[Which]);
}

ScriptError fn_nodescroll(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *used) {
    Args v = {};
    if (ScriptError err = eval(ctx, args, locals, v, 4, used)) return err;
    // Goes over the whole array, which is right only because exactly four arguments are evaluated
    // into it.
    for (const ScriptValue &x : v)
        if (!number(&x)) return SERR_BAD_ARGUMENT_TYPE;
    // On a road the stage view refuses a heading: nothing moves.
    if (on_road()) return logic(out, false);
    const int32_t step = val_int(&v[3]);
    // One call makes one step; a script repeats it while the answer is true. The three current
    // values are copied before any setter runs, so that setting the heading cannot disturb the
    // start value of the pitch or field of view.
    const StageCamera *c = rave_services.camera();
    const int32_t heading = c->eye.heading, pitch = c->eye.pitch, fov = c->fov;
    const int32_t th = val_int(&v[0]) & IDLE_ANGLE_MASK, tp = val_int(&v[1]) & IDLE_ANGLE_MASK,
                  tf = val_int(&v[2]) & IDLE_ANGLE_MASK;
    // Arrived only when all three are closer than one step; a difference equal to the step still
    // moves. With a step of 10, a heading 10 away is turned and gives true, while one 9 away, with
    // the others also near, gives false and stays where it is. The camera can therefore rest up to
    // step - 1 short of the target.
    if (idle_angle_diff(heading, th) < step && idle_angle_diff(pitch, tp) < step && idle_angle_diff(fov, tf) < step)
        return logic(out, false);
    rave_services.set_camera_head(idle_turn_step(heading, th, step, IDLE_FULL_TURN));
    rave_services.set_camera_pitch(idle_turn_step(pitch, tp, step, IDLE_FULL_TURN));
    rave_services.set_camera_fov(idle_turn_step(fov, tf, step, IDLE_FULL_TURN));
    return logic(out, true);
}

ScriptError st_nodequality(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    Args v = {};
    if (ScriptError err = eval(ctx, args, locals, v, 3, used)) return err;
    // All three are checked before scen_set_node_quality is called, so a wrong third argument does
    // not leave the first two applied.
    for (int i = 0; i < 3; i++)
        if (!number(&v[i])) return SERR_BAD_ARGUMENT_TYPE;
    scen_set_node_quality(val_int(&v[0]), val_int(&v[1]), val_int(&v[2]));
    return 0;
}

ScriptError fn_nodequality(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *used) {
    Args v = {};
    if (ScriptError err = eval(ctx, args, locals, v, 1, used)) return err;
    // A number outside 1 to 3 counts as a wrong type here, not as a missing object. The value is
    // read only after its type is known.
    if (!number(&v[0]) || val_int(&v[0]) < 1 || val_int(&v[0]) > 3) return SERR_BAD_ARGUMENT_TYPE;
    return num(out, scen_node_quality(val_int(&v[0])));
}

ScriptError st_setparam(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    if (ScriptError err = need_set()) return err;
    Args v = {};
    if (ScriptError err = eval(ctx, args, locals, v, 2, used)) return err;
    if (!number(&v[0]) || !number(&v[1]) || val_int(&v[0]) < 1 || val_int(&v[0]) > 4) return SERR_BAD_ARGUMENT_TYPE;
    SetRecord s;
    runt_get_set(&s);
    // Parameters 1 to 4 map to param[0] to param[3]. They are stored in 16 bits, so a larger
    // number keeps only its low 16 bits: 70000 is stored as 70000 - 65536 = 4464.
    s.param[val_int(&v[0]) - 1] = static_cast<int16_t>(val_int(&v[1]));
    runt_put_set(&s);
    return 0;
}

ScriptError fn_setparam(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *used) {
    if (ScriptError err = need_set()) return err;
    Args v = {};
    if (ScriptError err = eval(ctx, args, locals, v, 1, used)) return err;
    // A value that is not a number becomes 0, which fails the range test below and gives the same
    // type error without a separate branch.
    const int32_t n = number(&v[0]) ? val_int(&v[0]) : 0;
    if (n < 1 || n > 5) return SERR_BAD_ARGUMENT_TYPE;
    // Number 5 can only be read: it is the live road state, not a field of the record, which is
    // why st_setparam stops at 4.
    if (n == 5) return num(out, rave_services.get_road_state());
    SetRecord s;
    runt_get_set(&s);
    return num(out, s.param[n - 1]);
}

// ---- paintings ----

// The painting list of the scene and view of v[0] and v[1].
ScriptError painting_list(const ScriptValue *v, SetEntry *scene, ResourceId *list) {
    // Success does not mean that there is a list: *list can be 0 for a view without paintings, and
    // callers must allow for that.
    if (ScriptError err = scene_of(&v[0], scene)) return err;
    PStringBuffer view;
    if (ScriptError err = text(&v[1], view)) return err;
    return scen_painting_list(scene, view, list);
}

// Painting i of a list, or the one of that name (i < 0).
bool painting(ResourceId list, int32_t i, const uint8_t *name, ScenPaintingInfo *out) {
    if (!list) return false;
    // scen_read hands the list's bytes to the lambda and returns the lambda's answer. With i of 0
    // or more, name is not touched and may be null.
    return scen_read(list, rsrc_check_blis, [&](const uint8_t *p, int32_t size) {
        const int32_t n = scen_parse_painting_count(p, size);
        if (i >= 0) {
            if (i >= n) return false;
            scen_parse_painting(p, size, i, out);
            return true;
        }
        for (int32_t k = 0; k < n; k++) {
            // Each painting tried is parsed straight into *out, and the first match ends the
            // search. After a false result *out may hold the last painting tried, so callers must
            // use it only when the answer is true.
            scen_parse_painting(p, size, k, out);
            if (scen_same_name(out->name, name)) return true;
        }
        return false;
    });
}

ScriptError fn_countpaintings(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                              int32_t *used) {
    if (ScriptError err = need_set()) return err;
    Args v = {};
    if (ScriptError err = eval(ctx, args, locals, v, 2, used)) return err;
    SetEntry scene;
    ResourceId list = 0;
    if (ScriptError err = painting_list(v, &scene, &list)) return err;
    // A view without a list has 0 paintings; there is nothing to read then.
    if (!list) return num(out, 0);
    return num(out, scen_read(list, rsrc_check_blis,
                              [](const uint8_t *p, int32_t size) { return scen_parse_painting_count(p, size); }));
}

ScriptError fn_indextopainting(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                               int32_t *used) {
    if (ScriptError err = need_set()) return err;
    Args v = {};
    if (ScriptError err = eval(ctx, args, locals, v, 3, used)) return err;
    SetEntry scene;
    ResourceId list = 0;
    if (ScriptError err = painting_list(v, &scene, &list)) return err;
    if (!number(&v[2])) return SERR_BAD_ARGUMENT_TYPE;
    ScenPaintingInfo p;
    const int32_t n = val_int(&v[2]);
    // n < 1 must be caught before the call: 0 would become index -1, which painting takes as a
    // search by name, here with a null name. Numbers that are too high are refused inside
    // painting.
    if (n < 1 || !painting(list, n - 1, nullptr, &p)) return SERR_NO_OBJECT;
    return set_text_result(p.name, out);
}

// Expects scene, view and painting name in v[0] to v[2], so callers must evaluate at least three
// arguments. A missing list and an unknown name both end as SERR_NO_OBJECT.
ScriptError find_painting(const ScriptValue *v, ScenPaintingInfo *out) {
    SetEntry scene;
    ResourceId list = 0;
    if (ScriptError err = painting_list(v, &scene, &list)) return err;
    PStringBuffer name;
    if (ScriptError err = text(&v[2], name)) return err;
    return painting(list, -1, name, out) ? 0 : SERR_NO_OBJECT;
}

ScriptError fn_pointinpainting(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                               int32_t *used) {
    if (ScriptError err = need_set()) return err;
    Args v = {};
    if (ScriptError err = eval(ctx, args, locals, v, 4, used)) return err;
    // The point's type is checked before any lookup, so it is reported ahead of an unknown scene,
    // view or painting.
    if (!number(&v[3])) return SERR_BAD_ARGUMENT_TYPE;
    ScenPaintingInfo p;
    if (ScriptError err = find_painting(v, &p)) return err;
    return logic(out, prim_point_in_rect(&p.rect, prim_long_to_point(val_int(&v[3]))));
}

ScriptError st_paintingscript(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    if (ScriptError err = need_set()) return err;
    Args v = {};
    if (ScriptError err = eval(ctx, args, locals, v, 3, used)) return err;
    ScenPaintingInfo p;
    // The painting is looked up only to prove that it exists; its data is not used.
    if (ScriptError err = find_painting(v, &p)) return err;
    coma_set_result("");
    return 0;
}

// ---- quads ----

ScriptError fn_countquads(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    *used = 0;
    if (ScriptError err = need_set()) return err;
    // The count takes no scene or view: quads are those of the current panorama, whose settings
    // fn_indextoquad reads for the list.
    return num(out, scen_quad_count());
}

ScriptError fn_indextoquad(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *used) {
    if (ScriptError err = need_set()) return err;
    Args v = {};
    if (ScriptError err = eval(ctx, args, locals, v, 1, used)) return err;
    if (!number(&v[0])) return SERR_BAD_ARGUMENT_TYPE;
    const int32_t n = val_int(&v[0]);
    // The range is settled before the list is read, because the lambda below parses quad n - 1
    // without a test of its own.
    if (n < 1 || n > scen_quad_count()) return SERR_NO_OBJECT;
    PanoramaSettings pano;
    runt_get_panorama(&pano);
    uint8_t name[16];
    // The name is copied to a local buffer while the list's bytes are at hand, as p belongs to the
    // read and not to this function. The 0 returned is only there to give the lambda a value.
    scen_read(pano.quads_id, rsrc_check_bli3, [&](const uint8_t *p, int32_t size) {
        ScenQuadInfo q;
        scen_parse_quad(p, size, n - 1, &q);
        std::memcpy(name, q.name, 16);
        return 0;
    });
    return set_text_result(name, out);
}

ScriptError fn_pointinquad(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *used) {
    if (ScriptError err = need_set()) return err;
    Args v = {};
    if (ScriptError err = eval(ctx, args, locals, v, 2, used)) return err;
    PStringBuffer name;
    if (ScriptError err = text(&v[0], name)) return err;
    if (!number(&v[1])) return SERR_BAD_ARGUMENT_TYPE;
    // The search gives an index counting from 0, so 0 is a valid quad and only a negative value
    // means not found. The same index then fetches the polygon from the panorama's list.
    const int32_t i = scen_find_quad(name);
    if (i < 0) return SERR_NO_OBJECT;
    PanoramaSettings pano;
    runt_get_panorama(&pano);
    const ClipPolygon *q = scen_get_quad(pano.quads_id, i);
    // The point comes as one packed number, as in pointinset and pointinpainting; the service's
    // integer answer is reduced to true or false.
    return logic(out, sphr_services.contains_point(q, prim_long_to_point(val_int(&v[1]))) != 0);
}

ScriptError st_quadscript(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    if (ScriptError err = need_set()) return err;
    Args v = {};
    if (ScriptError err = eval(ctx, args, locals, v, 1, used)) return err;
    PStringBuffer name;
    if (ScriptError err = text(&v[0], name)) return err;
    // Only existence matters; the index found is not used.
    if (scen_find_quad(name) < 0) return SERR_NO_OBJECT;
    coma_set_result("");
    return 0;
}

}  // namespace

// Fills the dispatch tables of statements and functions. None of the words above can be reached
// from a script until this has run. A new word needs its code in the enum and a row in the right
// table, or in both if it can be set and read.
void scen_register_handlers(void) {
    static const struct {
        int16_t code;
        StatementHandler handler;
    } statements[] = {
        {ST_OPENSETFILE, st_opensetfile}, {ST_CLOSESETFILE, st_closesetfile}, {ST_SENDTOSCENE, st_sendtoscene},
        {ST_SETSCRIPT, st_setscript}, {ST_SCENESCRIPT, st_scenescript}, {ST_PAINTINGSCRIPT, st_paintingscript},
        {ST_SENDTOPAINTING, st_sendtopainting}, {ST_SENDTOSET, st_sendtoset}, {ST_LAUNCHEXIT, st_launchexit},
        {ST_LAUNCHROAD, st_launchroad}, {ST_SCENEWARM, st_scenewarm}, {ST_ROADWARM, st_roadwarm},
        {ST_QUADSCRIPT, st_quadscript}, {ST_SENDTOQUAD, st_sendtoquad},
        {P_SETVISIBLE, st_setvisible}, {P_SETVIEW, st_setview}, {P_SETSCENE, st_setscene},
        {P_CAMERAHEAD, st_camerahead}, {P_SETPARAM, st_setparam},
        {P_CAMERAPITCH, st_camera_angle<&StageViewServices::set_camera_pitch>},
        {P_CAMERAFOV, st_camera_angle<&StageViewServices::set_camera_fov>},
        {P_CAMERAROLL, st_camera_angle<&StageViewServices::set_camera_roll>},
        {P_NODEQUALITY, st_nodequality},
    };
    // The nine properties that can be set above have their readers here under the same codes. The
    // numbers given to fn_camera must match the order of its values array.
    static const struct {
        int16_t code;
        FunctionHandler handler;
    } functions[] = {
        {P_SETVISIBLE, fn_setvisible}, {P_SETVIEW, fn_setview}, {P_SETSCENE, fn_setscene},
        {P_CAMERAHEAD, fn_camera<0>}, {P_CAMERAPITCH, fn_camera<1>}, {P_CAMERAROLL, fn_camera<2>},
        {P_CAMERAFOV, fn_camera<3>}, {P_SETPARAM, fn_setparam}, {P_NODEQUALITY, fn_nodequality},
        {FN_POINTINPAINTING, fn_pointinpainting}, {FN_COUNTPAINTINGS, fn_countpaintings},
        {FN_COUNTSCENES, fn_countscenes}, {FN_INDEXTOSCENE, fn_indextoscene},
        {FN_INDEXTOPAINTING, fn_indextopainting}, {FN_POINTINSET, fn_pointinset}, {FN_CURRENTSET, fn_currentset},
        {FN_SENDTOSCENEFX, fn_sendtoscene}, {FN_SENDTOPAINTINGFX, fn_sendtopainting},
        {FN_SENDTOSETFX, fn_sendtoset}, {FN_ROADAHEAD, fn_roadahead}, {FN_COUNTVIEWS, fn_countviews},
        {FN_INDEXTOVIEW, fn_indextoview}, {FN_COUNTEXITS, fn_countexits}, {FN_INDEXTOEXIT, fn_indextoexit},
        {FN_NEAREXIT, fn_nearexit}, {FN_NODESCROLL, fn_nodescroll}, {FN_POINTINQUAD, fn_pointinquad},
        {FN_COUNTQUADS, fn_countquads}, {FN_INDEXTOQUAD, fn_indextoquad}, {FN_SENDTOQUADFX, fn_sendtoquad},
    };
    for (const auto &s : statements) coma_register_statement(s.code, s.handler);
    for (const auto &f : functions) funx_register_function(f.code, f.handler);
    // Brightness and contrast of the set are handled by shared code for light words, which only
    // needs to know the target and the two codes.
    coma_register_light_words(LIGHT_SET, P_SETBRIGHTNESS, P_SETCONTRAST);
}

// Puts this module's functions into the shared service tables, so that other code reaches sets
// through pointers and does not call them directly. Those entries must be filled before anyone
// calls through them.
void scen_install_services(void) {
    world_services.scen_find_entry = scen_find_entry;
    world_services.scen_find_entry_by_id = scen_find_entry_by_id;
    world_services.scen_send_open_scene = scen_send_open_scene;
    world_services.scen_send_end_road = scen_send_end_road;
    world_services.scen_clear_quad_cache = scen_clear_quad_cache;
    // Adapts scen_find_star, which fills a placement block, to callers that want three separate
    // coordinates. On failure x, y and z are left untouched. The lambda captures nothing, so it
    // can be stored as a plain function pointer.
    world_scene.scen_find_star = [](const PString *star, int32_t *x, int32_t *y, int32_t *z) -> ResultCode {
        PlacementBlock p;
        if (!scen_find_star(star, &p)) return SERR_NO_STAR;
        *x = p.x, *y = p.y, *z = p.z;
        return 0;
    };
    coma_world.remake_tile_cache = scen_remake_tile_cache;
    // Closing is registered in two separate steps: the close messages to scripts, and the closing
    // of the set file itself.
    runt_set_close_step(RUNT_SET, scen_send_close_messages);
    runt_set_dispose_step(RUNT_SET, scen_close_set_file);
    // Tells whether the open set's file is on a mounted CD and, if so, gives its path. With no set
    // open the answer is false, and path is written only when the answer is true.
    runt_set_cd_file_query(RUNT_CD_SET, [](uint8_t *path) {
        VirtualFile *f = scen_file();
        if (!f || !runt_file_on_mounted_cd(f)) return false;
        // One byte more than the length is copied to include the length byte: a path of 20
        // characters takes 21 bytes. The caller's buffer must have room for up to 256.
        std::memcpy(path, f->star.path, static_cast<size_t>(f->star.path[0]) + 1);
        return true;
    });
}
