// The default answers of the subsystem tables, the result text, the profile
// timers, the text-strings buffer and the light-group routines.
#include <cstring>
#include <iterator>

#include "boat_keywords.h"
#include "coma_hooks.h"
#include "dispatch.h"
#include "exec.h"
#include "platform/pdra_draw.h"
#include "platform/puti_sysinfo.h"
#include "platform/pwin.h"
#include "runt.h"
#include "platform/services.h"
#include "platform/glut.h"

namespace {

// Shared by coma_set_result, which overwrites it, and coma_result_text, which hands out this very
// buffer.
PStr255 result_text;
// Timers are numbered 1 to 10 by callers and stored at 0 to 9.
int32_t profile_starts[10];
// Null until coma_text_buffer is first called; owned by this module and released by
// coma_free_text_buffer.
MemHandle text_buffer;

// The engine state this module keeps until the engine installs its own.
int32_t own_framerate = 3;

// These small routines are the default table entries. They let scripts call into a subsystem
// before the engine installs its own routines, and answer with a fixed value or do nothing. The
// frame rate pair is different: it remembers the value that was set.
DrawPort *no_port() { return nullptr; }
int32_t own_get_framerate() { return own_framerate; }
void own_set_framerate(int32_t v) { own_framerate = v; }
int32_t zero32() { return 0; }
void no_delta(int16_t) {}
void nothing() {}
// Kinds 0 to 2 are known and answer 0; any other number answers -1.
int32_t no_event_info(int16_t which) { return which >= 0 && which <= 2 ? 0 : -1; }
void default_geometry(int16_t *depth, int16_t *width, int16_t *height) {
    *depth = 32;
    *width = 640;
    *height = 480;
}
void default_caption() { pwin_set_frame_caption(nullptr, nullptr); }
void no_window_event(int16_t) {}

ScriptError no_frame_update() { return 0; }
void no_name(const PString *) {}
void no_kind_name(const PString *, const PString *) {}
void no_pause(const PString *, bool) {}
void no_kind_pause(const PString *, const PString *, bool) {}



bool no_movie(ComaMoviePlayer, const ComaMovieRequest *) { return false; }


bool no_copy(const PString *, const PString *, bool, bool) { return false; }

// The entries are matched to members by position, so their order must follow the struct.
// Neighbours of the same signature could be swapped without a compile error.
const ComaEngineOps k_engine{no_port,       own_get_framerate, own_set_framerate, zero32,
                             no_delta,      nothing,           no_event_info,     default_geometry,
                             default_caption, no_window_event};
const ComaWorldOps k_world{no_frame_update, no_name,  no_kind_name, no_name, no_pause,
                           no_kind_pause,   no_pause, nothing,      nothing};
const ComaMovieOps k_movies{no_movie};
const ComaFileOps k_files{no_copy};

}  // namespace

// The live tables are writable copies. The constant originals stay unchanged so that
// coma_reset_ops can restore them.
ComaEngineOps coma_engine = k_engine;
ComaWorldOps coma_world = k_world;
ComaMovieOps coma_movies = k_movies;
ComaFileOps coma_files = k_files;

// Puts back the default tables, frame rate, result text and timers. The text buffer is not touched
// and needs coma_free_text_buffer.
void coma_reset_ops() {
    coma_engine = k_engine;
    coma_world = k_world;
    coma_movies = k_movies;
    coma_files = k_files;
    own_framerate = 3;
    result_text[0] = 0;
    std::memset(profile_starts, 0, sizeof profile_starts);
}

// The pointer leads to the live buffer, so its contents change with the next coma_set_result or
// reset.
PString *coma_result_text() { return result_text; }

void coma_set_result(const char *text) { puti_pstring_from_cstring(text, result_text); }

// A number outside 1 to 10 gives 0, the same answer as a timer that was never set.
int32_t coma_profile_start(int16_t timer) { return timer >= 1 && timer <= 10 ? profile_starts[timer - 1] : 0; }

void coma_set_profile_start(int16_t timer, int32_t ms) {
    if (timer >= 1 && timer <= 10) profile_starts[timer - 1] = ms;
}

// Creates an empty handle on first use. Callers share it and must not keep it past
// coma_free_text_buffer.
MemHandle coma_text_buffer() {
    if (!text_buffer) text_buffer = mem_new_handle(0);
    return text_buffer;
}

// Asks for the size without creating the buffer, so a query has no side effect.
int32_t coma_text_length() { return text_buffer ? mem_handle_size(text_buffer) : 0; }

void coma_free_text_buffer() {
    if (text_buffer) mem_dispose_handle(text_buffer);
    // Clearing the variable makes a second call harmless and lets coma_text_buffer start again
    // with a new handle.
    text_buffer = nullptr;
}

// ---- light groups ----

namespace {

// The position is the group number, so the order must agree with the LIGHT_ constants. The last
// entry is the name given for numbers outside 0 to 5.
const char *const group_names[7] = {"default", "screen", "stage", "set", "movie", "puppet", "unknown"};

}  // namespace

// Compares without regard to case. The word "unknown" is not searched for, but it ends at
// LIGHT_UNKNOWN anyway.
int16_t coma_light_group_by_name(const PString *name) {
    for (int16_t g = 0; g < 6; g++) {
        const char *n = group_names[g];
        if (boat_equal_nocase(name + 1, name[0], reinterpret_cast<const uint8_t *>(n),
                              static_cast<int32_t>(std::strlen(n))))
            return g;
    }
    return LIGHT_UNKNOWN;
}

void coma_light_group_name(int16_t group, PString *out) {
    puti_pstring_from_cstring(group_names[group >= 0 && group < 6 ? group : 6], out);
}

// The groups' transforms and nodes live in the 'RUNT' record while a title
// is open.
void coma_get_light_group(int16_t group, int32_t *node, ColorTransform **transform) {
    *node = -1;
    *transform = nullptr;
    // The default group has no transform of its own, so it leaves the outputs at -1 and null just
    // as a closed title does. Callers have to test the transform before using it.
    if (!runt_state_open() || group < LIGHT_SCREEN || group > LIGHT_PUPPET) return;
    // Both arrays are indexed by group number; slot 0 only keeps the numbering aligned, as the
    // test above has ruled it out.
    RuntLight *lights[6] = {nullptr, &runt_state.screen_light, &runt_state.stage_light, &runt_state.set_light,
                            &runt_state.movie_light, &runt_state.puppet_light};
    const int32_t nodes[6] = {-1, runt_state.screen_node, runt_state.stage_node, runt_state.set_node,
                              runt_state.movie_node, runt_state.puppet_node};
    // The cast below reads a RuntLight as a ColorTransform in place, so the build stops if their
    // sizes differ or the transform needs more than 2-byte alignment. Writes through the pointer
    // change the 'RUNT' record directly.
    static_assert(sizeof(RuntLight) == sizeof(ColorTransform) && alignof(ColorTransform) <= 2);
    *node = nodes[group];
    *transform = reinterpret_cast<ColorTransform *>(lights[group]);
}

namespace {

int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Turns a contrast into a gain of 128 - v, limited to 0..256: contrast 0 gives 128, 28 gives 100
// and -200 gives 256. The limits are tested before subtracting, so extreme values cannot overflow.
int16_t contrast_gain(int32_t v) {
    if (v < -128) return 256;
    if (v > 128) return 0;
    return static_cast<int16_t>(128 - v);
}

using GroupSetter = void (*)(ColorTransform *, int32_t, int32_t, int32_t);

// Shared path of the brightness and contrast statements: evaluate three arguments, check them,
// find the group, then let the setter write red, green and blue into its transform.
ScriptError set_group(int16_t group, GroupSetter setter, ScriptContext *ctx, ScriptToken *args, VarTable *locals,
                      int32_t *count) {
    ScriptValue v[3] = {};
    ScriptError err = funx_eval_args(ctx, args, locals, v, 3, count);
    if (err) return err;
    // All three types are checked before anything is written, so a bad argument cannot leave a
    // group half changed.
    for (const ScriptValue &x : v)
        if (val_type(&x) != VAL_NUMBER) return SERR_BAD_ARGUMENT_TYPE;
    int32_t node = -1;
    ColorTransform *t = nullptr;
    coma_get_light_group(group, &node, &t);
    if (!t) return SERR_NO_OBJECT;
    // Copied before the setter runs, because the setter works on the stored transform itself.
    ColorTransform before = *t;
    setter(t, val_int(&v[0]), val_int(&v[1]), val_int(&v[2]));
    // A negative node means there is none to update; the new values still stay in the record.
    if (node >= 0) glut_set_transform(node, t);
    // A redraw is requested only if some byte changed, so a script that repeats the same values
    // causes none.
    if (std::memcmp(&before, t, sizeof before) != 0) rave_services.raise_redraw_level(2);
    return 0;
}

// The channel c (1..3) of a light group's transform through `pick`.
ScriptError get_group(int16_t group, int32_t (*pick)(const ColorTransform *, int32_t), ScriptContext *ctx,
                      ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *count) {
    ScriptValue v[1] = {};
    ScriptError err = funx_eval_args(ctx, args, locals, v, 1, count);
    if (err) return err;
    if (val_type(&v[0]) != VAL_NUMBER) return SERR_BAD_ARGUMENT_TYPE;
    const int32_t c = val_int(&v[0]);
    int32_t node = -1;
    ColorTransform *t = nullptr;
    coma_get_light_group(group, &node, &t);
    // A channel outside 1 to 3 and a group without a transform give the same error, and out is
    // left unwritten.
    if (c < 1 || c > 3 || !t) return SERR_NO_OBJECT;
    val_set(out, VAL_NUMBER, pick(t, c));
    return 0;
}

// Anything but 1 or 2 is taken as blue, which relies on the range check in get_group.
int32_t offset_of(const ColorTransform *t, int32_t c) {
    return c == 1 ? t->offset_red : c == 2 ? t->offset_green : t->offset_blue;
}

// Reverses contrast_gain. A contrast of 28 is stored as gain 100 and reads back as 28, while 200
// is stored as gain 0 and reads back as the limit 128.
int32_t contrast_of(const ColorTransform *t, int32_t c) {
    return 128 - (c == 1 ? t->gain_red : c == 2 ? t->gain_green : t->gain_blue);
}

}  // namespace

ScriptError funx_get_group_brightness(int16_t group, ScriptContext *ctx, ScriptToken *args, VarTable *locals,
                                      ScriptValue *out, int32_t *count) {
    return get_group(group, offset_of, ctx, args, locals, out, count);
}

ScriptError funx_get_group_contrast(int16_t group, ScriptContext *ctx, ScriptToken *args, VarTable *locals,
                                    ScriptValue *out, int32_t *count) {
    return get_group(group, contrast_of, ctx, args, locals, out, count);
}

// Limits the values before narrowing them: 300 becomes 255, and 70000 would otherwise wrap to 4464
// in 16 bits.
void coma_set_brightness_values(ColorTransform *t, int32_t r, int32_t g, int32_t b) {
    t->offset_red = static_cast<int16_t>(clamp(r, -255, 255));
    t->offset_green = static_cast<int16_t>(clamp(g, -255, 255));
    t->offset_blue = static_cast<int16_t>(clamp(b, -255, 255));
}

void coma_set_contrast_values(ColorTransform *t, int32_t r, int32_t g, int32_t b) {
    t->gain_red = contrast_gain(r);
    t->gain_green = contrast_gain(g);
    t->gain_blue = contrast_gain(b);
}

ScriptError coma_set_group_brightness(int16_t group, ScriptContext *ctx, ScriptToken *args, VarTable *locals,
                                      int32_t *count) {
    return set_group(group, coma_set_brightness_values, ctx, args, locals, count);
}

ScriptError coma_set_group_contrast(int16_t group, ScriptContext *ctx, ScriptToken *args, VarTable *locals,
                                    int32_t *count) {
    return set_group(group, coma_set_contrast_values, ctx, args, locals, count);
}

namespace {

// The handler signature has no room for a group number, so each group gets its own instance with
// the number built in.
template <int16_t Group>
ScriptError st_group_brightness(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *count) {
    return coma_set_group_brightness(Group, ctx, args, locals, count);
}
template <int16_t Group>
ScriptError st_group_contrast(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *count) {
    return coma_set_group_contrast(Group, ctx, args, locals, count);
}
template <int16_t Group>
ScriptError fn_group_brightness(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                                int32_t *count) {
    return funx_get_group_brightness(Group, ctx, args, locals, out, count);
}
template <int16_t Group>
ScriptError fn_group_contrast(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                              int32_t *count) {
    return funx_get_group_contrast(Group, ctx, args, locals, out, count);
}

// The handlers of one light group's words.
struct LightWords {
    StatementHandler set_brightness, set_contrast;
    FunctionHandler get_brightness, get_contrast;
};

template <int16_t Group>
constexpr LightWords light_words() {
    return {st_group_brightness<Group>, st_group_contrast<Group>, fn_group_brightness<Group>,
            fn_group_contrast<Group>};
}

// By group number, LIGHT_DEFAULT to LIGHT_PUPPET.
constexpr LightWords kLightWords[] = {light_words<LIGHT_DEFAULT>(), light_words<LIGHT_SCREEN>(),
                                      light_words<LIGHT_STAGE>(),   light_words<LIGHT_SET>(),
                                      light_words<LIGHT_MOVIE>(),   light_words<LIGHT_PUPPET>()};
// Guarantees an entry for each number that passes the range test in coma_register_light_words.
static_assert(std::size(kLightWords) == LIGHT_UNKNOWN);

}  // namespace

// Registers each word twice, as a statement that sets the values and as a function that reads one
// channel. A group number out of range is ignored without a report. The default group's words can
// be registered too, but using them ends in SERR_NO_OBJECT once the arguments pass their checks.
void coma_register_light_words(int16_t group, int16_t brightness_word, int16_t contrast_word) {
    if (group < 0 || group >= LIGHT_UNKNOWN) return;
    const LightWords &w = kLightWords[group];
    coma_register_statement(brightness_word, w.set_brightness);
    funx_register_function(brightness_word, w.get_brightness);
    coma_register_statement(contrast_word, w.set_contrast);
    funx_register_function(contrast_word, w.get_contrast);
}
