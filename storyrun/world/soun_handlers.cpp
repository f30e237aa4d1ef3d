// The script words of sound tracks: opening and closing tracks, playing
// and halting sounds, themes and voices, their volume, pan and looping,
// theme orders, and what is playing. Arguments are checked before anything
// changes: a wrong type gives 14, a missing comma 28, a name or number that
// matches nothing 10.
#include <cstring>

#include "boat_args.h"
#include "coma_hooks.h"
#include "dispatch.h"
#include "exec.h"
#include "platform/mem.h"
#include "platform/wave.h"
#include "platform/wave_decode.h"
#include "host/bytes.h"
#include "world/soun.h"
#include "world/soun_internal.h"

namespace {

// Ties numeric script codes to handlers that evaluate their arguments, look up a sound or track by
// name, and then call the mixer or the track table. Statements only return an error code, while
// functions also write a result to out; 0 means success, and the first error ends the handler.
// Track handlers work on a TrackRecord filled by soun_get_track, whose pointers lead to the
// module's own SoundRef blocks, so a volume set through them lasts without storing the record
// again. The small helpers at the top carry the argument checks shared by the handlers. The words
// exist for scripts only once soun_register_handlers has run.
enum : int16_t {
    ST_OPENTRACKFILE = 12019, ST_CLOSETRACKFILE = 12020, ST_PLAYTHEME = 12021, ST_SINGLESOUND = 12022,
    ST_MULTIPLESOUND = 12023, ST_DUALSOUND = 12024, ST_BOTHSOUND = 12025, ST_VOICESOUND = 12026,
    ST_HALTSOUND = 12028, ST_HALTTHEME = 12029, ST_HALTVOICE = 12030,
    P_SOUNDPAN = 16038, P_SOUNDLOOP = 16039, P_SOUNDVOL = 16040, P_THEMEVOL = 16041, P_THEMEPAN = 16054,
    P_THEMEORDER = 16089,
    FN_COUNTSOUNDS = 20014, FN_INDEXTOSOUND = 20015, FN_SOUNDDONE = 20016, FN_COUNTTRACKS = 20075,
    FN_INDEXTOTRACK = 20076, FN_CURRENTSOUND = 20077, FN_CURRENTVOICE = 20078, FN_CURRENTTHEME = 20079,
    FN_SOUNDRATE = 20080, FN_VOICEDONE = 20097, FN_SOUNDTICKS = 20133, FN_SOUNDEXISTS = 20168,
    FN_THEMEEXISTS = 20169,
};

ScriptError eval(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *v, int n, int32_t *used) {
    return funx_eval_args(ctx, args, locals, v, n, used);
}

// Whatever nonzero result exec_take_text_value gives is reported as a wrong argument type. Callers
// pass a PStringBuffer as out and must not use it after an error.
ScriptError text(const ScriptValue *v, uint8_t *out) {
    return exec_take_text_value(v, out) ? SERR_BAD_ARGUMENT_TYPE : 0;
}

bool is_number(const ScriptValue *v) { return val_type(v) == VAL_NUMBER; }

// Returns 0 so that a function handler can finish with a single return that both stores the result
// and reports success; logic below works the same way.
ScriptError num(ScriptValue *out, int32_t v) {
    val_set(out, VAL_NUMBER, v);
    return 0;
}

ScriptError logic(ScriptValue *out, bool v) {
    val_set(out, VAL_LOGIC, v ? 1 : 0);
    return 0;
}

// Limits a script's number to 0..255 before narrowing it: -5 gives 0 and 300 gives 255. The limit
// has to come before the cast, since 70000 cut to 16 bits would turn into 4464.
int16_t level(int32_t v) { return static_cast<int16_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// One text argument: the sound it names (loaded when it was not).
ScriptError sound_arg(ScriptContext *ctx, ScriptToken *args, VarTable *locals, SoundRef **s, int32_t *used) {
    ScriptValue v[1] = {};
    PStringBuffer name;
    ScriptError err = eval(ctx, args, locals, v, 1, used);
    if (!err) err = text(&v[0], name);
    // The lookup may load the sound, so functions that merely read a value through this helper can
    // bring sound data in as well. *s may be used only when 0 is returned.
    if (!err) err = soun_find_sound(name, s);
    return err;
}

// One text argument: the track it names.
ScriptError track_arg(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *track, int32_t *used) {
    ScriptValue v[1] = {};
    PStringBuffer name;
    ScriptError err = eval(ctx, args, locals, v, 1, used);
    if (!err) err = text(&v[0], name);
    if (err) return err;
    *track = soun_find_track(name);
    // Turns the -1 of a failed search into an error, so callers that got 0 can pass *track to
    // soun_get_track without testing it again.
    return *track < 0 ? SERR_NO_OBJECT : 0;
}

// A setter's sound name and value: the sound found, the value as given.
ScriptError sound_and_value(ScriptContext *ctx, ScriptToken *args, VarTable *locals, SoundRef **s, ScriptValue *value,
                            int32_t *used) {
    ScriptValue v[2] = {};
    PStringBuffer name;
    ScriptError err = eval(ctx, args, locals, v, 2, used);
    if (!err) err = text(&v[0], name);
    if (!err) err = soun_find_sound(name, s);
    *value = v[1];
    // The value's type is left for the caller to check, because only the property knows whether it
    // wants a number or true/false. *value is written even after an error, so the return code has
    // to be tested first.
    return err;
}

// ---- statements ----

ScriptError st_opentrackfile(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    ScriptValue v[1] = {};
    PStringBuffer path;
    ScriptError err = eval(ctx, args, locals, v, 1, used);
    if (!err) err = text(&v[0], path);
    return err ? err : soun_open_track_file(path);
}

ScriptError st_closetrackfile(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    ScriptValue v[1] = {};
    PStringBuffer name;
    ScriptError err = eval(ctx, args, locals, v, 1, used);
    if (!err) err = text(&v[0], name);
    return err ? err : soun_close_track_named(name);
}

ScriptError st_playtheme(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    int32_t i = -1;
    if (ScriptError err = track_arg(ctx, args, locals, &i, used)) return err;
    TrackRecord t;
    soun_get_track(i, &t);
    // A track with no theme order plays nothing and still reports success. Only the first chain
    // entry is handed over, since the mixing thread follows the links from there. The record t is
    // a local copy, but chain points to the module's block, so the pointer outlives this call.
    if (t.order_count > 0 && t.chain) wave_play_theme(&t.chain[0]);
    return 0;
}

// The statements that play the one sound they name on a channel.
template <void (*Play)(SoundRef *)>
ScriptError st_playsound(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    // Play is a template argument, so each instance is a separate function with the plain
    // signature that registration expects. s is set whenever sound_arg returns 0, which lets Play
    // be called without a null test.
    SoundRef *s = nullptr;
    if (ScriptError err = sound_arg(ctx, args, locals, &s, used)) return err;
    Play(s);
    return 0;
}

ScriptError st_haltsound(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    ScriptValue v[1] = {};
    if (ScriptError err = eval(ctx, args, locals, v, 1, used)) return err;
    if (!is_number(&v[0])) return SERR_BAD_ARGUMENT_TYPE;
    // The four flags stand for the two effect channels, the theme channel and the voice channel,
    // in that order. The script's number picks the first effect channel, the second, or both with
    // 3; any other number is answered as a wrong type, not as a missing object.
    switch (val_int(&v[0])) {
    case 1: wave_stop_channels(1, 0, 0, 0); return 0;
    case 2: wave_stop_channels(0, 1, 0, 0); return 0;
    case 3: wave_stop_channels(1, 1, 0, 0); return 0;
    default: return SERR_BAD_ARGUMENT_TYPE;
    }
}

// With no arguments to evaluate, nothing else would fill *used, so the handler sets it to 0
// itself. The other handlers without arguments do the same.
ScriptError st_halttheme(ScriptContext *, ScriptToken *, VarTable *, int32_t *used) {
    *used = 0;
    wave_stop_channels(0, 0, 1, 0);
    return 0;
}

ScriptError st_haltvoice(ScriptContext *, ScriptToken *, VarTable *, int32_t *used) {
    *used = 0;
    wave_stop_channels(0, 0, 0, 1);
    return 0;
}

// ---- sound and theme properties ----

// A property of one sound, and (volume and pan) of every theme of a track:
// a level 0..255, or true/false for looping. One record gives both the
// statement that sets it and the function that reads it.
struct SoundProperty {
    // Decides both sides of a property: the value type the setter accepts and the type of result
    // the reader gives.
    bool logic;
    void (*set)(SoundRef *, int16_t);
    int16_t (*get)(SoundRef *);
};

// These records are passed to the templates below by reference, which requires objects with static
// storage; namespace scope provides it. Being constexpr, they let each handler's choice between
// logic and number be settled at compile time.
constexpr SoundProperty kVolume = {false, wave_set_volume, wave_get_volume};
constexpr SoundProperty kPan = {false, wave_set_pan, wave_get_pan};
constexpr SoundProperty kLoop = {true, wave_set_loop, wave_get_loop};

template <const SoundProperty &P>
ScriptError st_sound_property(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    SoundRef *s = nullptr;
    ScriptValue value;
    if (ScriptError err = sound_and_value(ctx, args, locals, &s, &value, used)) return err;
    // This test follows the lookup, so when the name is unknown and the value has the wrong type
    // as well, the script gets the error for the name.
    if (val_type(&value) != (P.logic ? VAL_LOGIC : VAL_NUMBER)) return SERR_BAD_ARGUMENT_TYPE;
    // True/false is reduced to exactly 1 or 0, while numbers pass through level, so a volume of
    // 300 is set as 255.
    P.set(s, P.logic ? (val_int(&value) ? 1 : 0) : level(val_int(&value)));
    return 0;
}

template <const SoundProperty &P>
ScriptError fn_sound_property(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                              int32_t *used) {
    SoundRef *s = nullptr;
    if (ScriptError err = sound_arg(ctx, args, locals, &s, used)) return err;
    return P.logic ? logic(out, P.get(s) != 0) : num(out, P.get(s));
}

// The track and the value of a theme setter.
ScriptError track_and_number(ScriptContext *ctx, ScriptToken *args, VarTable *locals, TrackRecord *t,
                             int32_t *value, int32_t *used) {
    ScriptValue v[2] = {};
    PStringBuffer name;
    ScriptError err = eval(ctx, args, locals, v, 2, used);
    if (!err) err = text(&v[0], name);
    if (err) return err;
    // The track is looked up before the value's type is tested, so an unknown track is the error
    // reported when both are wrong. t and *value are written only after every check has passed.
    const int32_t i = soun_find_track(name);
    if (i < 0) return SERR_NO_OBJECT;
    if (!is_number(&v[1])) return SERR_BAD_ARGUMENT_TYPE;
    soun_get_track(i, t);
    *value = val_int(&v[1]);
    return 0;
}

// Every theme of the track and every entry of its current chain.
template <typename Set>
void each_theme(const TrackRecord &t, Set set) {
    // Chain entries are copies of themes, so setting the themes alone would leave the playing
    // chain as it was, and setting the chain alone would be lost when a new one is built from the
    // themes. With 3 themes and the order 1 2 1 2, set is called 3 + 4 = 7 times. A null chain
    // adds no calls whatever order_count says, and the previous chain is not touched.
    for (int32_t k = 0; k < t.theme_count; k++) set(&t.themes[k]);
    for (int32_t j = 0; j < t.order_count && t.chain; j++) set(&t.chain[j]);
}

// A theme setter changes every theme of the track and its current chain;
// the reader answers for the first theme.
template <const SoundProperty &P>
ScriptError st_theme_property(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    TrackRecord t;
    int32_t value = 0;
    if (ScriptError err = track_and_number(ctx, args, locals, &t, &value, used)) return err;
    // The number is limited to 0..255 for each call, and the change goes through the pointers in t
    // straight to the shared records, so no soun_put_track is needed.
    each_theme(t, [&](SoundRef *s) { P.set(s, level(value)); });
    return 0;
}

template <const SoundProperty &P>
ScriptError fn_theme_property(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                              int32_t *used) {
    int32_t i = -1;
    if (ScriptError err = track_arg(ctx, args, locals, &i, used)) return err;
    TrackRecord t;
    soun_get_track(i, &t);
    // A track without themes answers 0 instead of an error.
    return num(out, t.theme_count > 0 ? P.get(&t.themes[0]) : 0);
}

ScriptError st_themeorder(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    ScriptValue v[4] = {};
    PStringBuffer name, order;
    ScriptError err = eval(ctx, args, locals, v, 4, used);
    if (!err) err = text(&v[0], name);
    if (!err) err = text(&v[1], order);
    if (err) return err;
    // Both number types are tested before soun_set_theme_order is called, so a wrong type is
    // reported ahead of an unknown track. The order text itself is passed on unparsed.
    if (!is_number(&v[2]) || !is_number(&v[3])) return SERR_BAD_ARGUMENT_TYPE;
    return soun_set_theme_order(name, order, val_int(&v[2]), val_int(&v[3]));
}

ScriptError fn_themeorder(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *used) {
    ScriptValue v[2] = {};
    PStringBuffer name;
    ScriptError err = eval(ctx, args, locals, v, 2, used);
    if (!err) err = text(&v[0], name);
    if (err) return err;
    if (!is_number(&v[1])) return SERR_BAD_ARGUMENT_TYPE;
    const int32_t selector = val_int(&v[1]);
    const int32_t i = soun_find_track(name);
    // A selector outside 0..3 and an unknown track give the same error. The test also has to
    // precede soun_get_track, which needs a valid index.
    if (selector < 0 || selector > 3 || i < 0) return SERR_NO_OBJECT;
    TrackRecord t;
    soun_get_track(i, &t);
    switch (selector) {
    case 1: {
        MemHandle h = nullptr;
        int32_t length = 0;
        boat_numbers_to_text(t.order, t.order_count, &h, &length);
        // The text is cut at 255 bytes. A full order of 256 entries exceeds that even with
        // one-digit theme numbers, as the digits alone make 256 characters. The cut counts bytes,
        // not theme numbers.
        const int32_t n = length > 255 ? 255 : length;
        // With nothing to show, the handle is not locked and a null pointer goes in with length 0,
        // giving an empty text.
        err = exec_new_text_bytes(n > 0 ? static_cast<const uint8_t *>(mem_lock_handle(h)) : nullptr, n, out);
        // Unlocking depends on the same n > 0 as the locking above, which keeps the two paired.
        // The bytes must stay locked until the text value has been made, and err is returned last
        // so that the handle is disposed of on failure too.
        if (n > 0) mem_unlock_handle(h);
        mem_dispose_handle(h);
        return err;
    }
    case 2: return num(out, t.loop_back);
    // True when no replaced chain is being kept. After a change of order a script can use this to
    // learn that the old chain is gone, which happens once soun_tidy_tracks has dropped it.
    case 3: return logic(out, t.previous == nullptr);
    default: return num(out, 0);  // selector 0 names nothing
    }
}

// ---- functions ----

ScriptError fn_countsounds(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *used) {
    int32_t i = -1;
    if (ScriptError err = track_arg(ctx, args, locals, &i, used)) return err;
    TrackRecord t;
    soun_get_track(i, &t);
    // Counts the track's sounds only; its themes are not included.
    return num(out, t.sound_count);
}

ScriptError fn_indextosound(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                            int32_t *used) {
    ScriptValue v[2] = {};
    PStringBuffer name;
    ScriptError err = eval(ctx, args, locals, v, 2, used);
    if (!err) err = text(&v[0], name);
    if (err) return err;
    if (!is_number(&v[1])) return SERR_BAD_ARGUMENT_TYPE;
    const int32_t i = soun_find_track(name);
    if (i < 0) return SERR_NO_OBJECT;
    TrackRecord t;
    soun_get_track(i, &t);
    const int32_t n = val_int(&v[1]);
    // Scripts count from 1 and the array from 0: with 5 sounds, number 5 reads sounds[4], while 0
    // and 6 give SERR_NO_OBJECT. Only the name in the record is read, so the sound is not loaded
    // by this.
    if (n < 1 || n > t.sound_count) return SERR_NO_OBJECT;
    return exec_new_text_value(t.sounds[n - 1].name, out);
}

ScriptError fn_counttracks(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    *used = 0;
    return num(out, soun_track_count());
}

ScriptError fn_indextotrack(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                            int32_t *used) {
    ScriptValue v[1] = {};
    if (ScriptError err = eval(ctx, args, locals, v, 1, used)) return err;
    if (!is_number(&v[0])) return SERR_BAD_ARGUMENT_TYPE;
    const int32_t n = val_int(&v[0]);
    // The same counting from 1 as for sounds, so a script can walk all tracks from 1 up to the
    // result of fn_counttracks.
    if (n < 1 || n > soun_track_count()) return SERR_NO_OBJECT;
    TrackRecord t;
    soun_get_track(n - 1, &t);
    return exec_new_text_value(t.name, out);
}

ScriptError fn_currentsound(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                            int32_t *used) {
    ScriptValue v[1] = {};
    if (ScriptError err = eval(ctx, args, locals, v, 1, used)) return err;
    if (!is_number(&v[0])) return SERR_BAD_ARGUMENT_TYPE;
    PStringBuffer name;
    // The mixer's getters fill in a file and an id along with the name; here only the name is
    // used.
    VirtualFile *file = nullptr;
    ResourceId id = 0;
    switch (val_int(&v[0])) {
    case 1: wave_get_channel0_sound(name, &file, &id); break;
    case 2: wave_get_channel1_sound(name, &file, &id); break;
    case 3: wave_get_effect_sound(name, &file, &id); break;
    default: return SERR_BAD_ARGUMENT_TYPE;
    }
    return exec_new_text_value(name, out);
}

ScriptError fn_currenttheme(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                            int32_t *used) {
    ScriptValue v[1] = {};
    if (ScriptError err = eval(ctx, args, locals, v, 1, used)) return err;
    if (!is_number(&v[0])) return SERR_BAD_ARGUMENT_TYPE;
    const int32_t which = val_int(&v[0]);
    // 1 asks for the name of the theme being played, 2 for the name of the track it belongs to.
    if (which != 1 && which != 2) return SERR_BAD_ARGUMENT_TYPE;
    PStringBuffer name;
    VirtualFile *file = nullptr;
    ResourceId id = 0;
    wave_get_theme_sound(name, &file, &id);
    // name[0] is the length byte, so an empty name or a missing file skips the search for a track.
    if (which == 2 && name[0] > 0 && file) {
        for (int32_t i = 0; i < soun_track_count(); i++) {
            TrackRecord t;
            soun_get_track(i, &t);
            // The track is recognised by its VirtualFile pointer, not by name, since the mixer
            // knows only the theme and the file it came from. If no open track has that file, the
            // loop ends and the theme's own name is returned for 2 as well.
            if (t.file == file) return exec_new_text_value(t.name, out);
        }
    }
    return exec_new_text_value(name, out);
}

ScriptError fn_currentvoice(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    *used = 0;
    PStringBuffer name;
    VirtualFile *file = nullptr;
    ResourceId id = 0;
    wave_get_voice_sound(name, &file, &id);
    return exec_new_text_value(name, out);
}

ScriptError fn_sounddone(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    *used = 0;
    return logic(out, wave_effects_done() != 0);
}

ScriptError fn_voicedone(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    *used = 0;
    return logic(out, wave_voice_done() != 0);
}

ScriptError fn_soundrate(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *used) {
    SoundRef *s = nullptr;
    if (ScriptError err = sound_arg(ctx, args, locals, &s, used)) return err;
    // The rate is read from the raw sound data, so there must be data and it must reach at least
    // WAVE_OFF_TABLE bytes. Otherwise the answer is 0, not an error.
    const bool has = s->data && s->data_size >= WAVE_OFF_TABLE;
    return num(out, has ? le_load_i32(s->data + WAVE_OFF_RATE) : 0);
}

ScriptError fn_soundticks(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                          int32_t *used) {
    SoundRef *s = nullptr;
    if (ScriptError err = sound_arg(ctx, args, locals, &s, used)) return err;
    if (!s->data || s->data_size < WAVE_OFF_TABLE) return num(out, 0);
    // The widths of these reads are part of the stored layout: length and rate are 32-bit fields,
    // the sample size a 16-bit one, all little-endian.
    return num(out, soun_duration_ticks(le_load_i32(s->data + WAVE_OFF_LENGTH),
                                        le_load_i16(s->data + WAVE_OFF_SAMPLE_SIZE),
                                        le_load_i32(s->data + WAVE_OFF_RATE)));
}

ScriptError fn_soundexists(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                           int32_t *used) {
    ScriptValue v[1] = {};
    PStringBuffer name;
    ScriptError err = eval(ctx, args, locals, v, 1, used);
    if (!err) err = text(&v[0], name);
    if (err) return err;
    // Compares names directly instead of calling soun_find_sound, so asking about a sound never
    // loads it, and an unknown name gives false where the lookup would give an error.
    for (int32_t i = 0; i < soun_track_count(); i++) {
        TrackRecord t;
        soun_get_track(i, &t);
        for (int32_t j = 0; j < t.sound_count; j++)
            if (soun_same_name(t.sounds[j].name, name)) return logic(out, true);
    }
    return logic(out, false);
}

ScriptError fn_themeexists(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                           int32_t *used) {
    ScriptValue v[1] = {};
    PStringBuffer name;
    ScriptError err = eval(ctx, args, locals, v, 1, used);
    if (!err) err = text(&v[0], name);
    if (err) return err;
    // The name is matched against the track names, just as playtheme takes a track's name, and not
    // against the names of the theme records inside the tracks.
    return logic(out, soun_find_track(name) >= 0);
}

}  // namespace

int32_t soun_duration_ticks(int32_t length, int32_t sample_size, int32_t rate) {
    if (rate <= 0 || sample_size <= 0) return 0;
    // A tick is 1/60 second. For a length of 44100, a sample size of 2 and a rate of 22050 this
    // gives 22050 samples, times 60, divided by 22050 = 60 ticks. Multiplying before dividing by
    // the rate keeps parts of a second: 11025 samples give 30 ticks, where the other order would
    // give 0. The 64-bit type is needed because 60 times more than 35791394 samples no longer fits
    // in 32 bits.
    const int64_t ticks = int64_t{length} / sample_size * 60 / rate;
    // A low rate can push the result past 32 bits: a length of 100000000 with sample size 1 and
    // rate 1 gives 6000000000, returned as INT32_MAX. The lower limit serves negative lengths,
    // which are not rejected above.
    return ticks > INT32_MAX ? INT32_MAX : ticks < INT32_MIN ? INT32_MIN : static_cast<int32_t>(ticks);
}

void soun_register_handlers(void) {
    coma_register_statement(ST_OPENTRACKFILE, st_opentrackfile);
    coma_register_statement(ST_CLOSETRACKFILE, st_closetrackfile);
    coma_register_statement(ST_PLAYTHEME, st_playtheme);
    coma_register_statement(ST_SINGLESOUND, st_playsound<wave_play_effect>);
    // This word and the next two share one handler instance and so behave alike; only
    // ST_SINGLESOUND plays through wave_play_effect.
    coma_register_statement(ST_MULTIPLESOUND, st_playsound<wave_play_effect_restart>);
    coma_register_statement(ST_DUALSOUND, st_playsound<wave_play_effect_restart>);
    coma_register_statement(ST_BOTHSOUND, st_playsound<wave_play_effect_restart>);
    coma_register_statement(ST_VOICESOUND, st_playsound<wave_play_voice>);
    coma_register_statement(ST_HALTSOUND, st_haltsound);
    coma_register_statement(ST_HALTTHEME, st_halttheme);
    coma_register_statement(ST_HALTVOICE, st_haltvoice);
    // The properties: each word is a statement that sets and a function
    // that reads.
    static const struct {
        int16_t code;
        StatementHandler set;
        FunctionHandler get;
    } properties[] = {
        {P_SOUNDVOL, st_sound_property<kVolume>, fn_sound_property<kVolume>},
        {P_SOUNDPAN, st_sound_property<kPan>, fn_sound_property<kPan>},
        {P_SOUNDLOOP, st_sound_property<kLoop>, fn_sound_property<kLoop>},
        {P_THEMEVOL, st_theme_property<kVolume>, fn_theme_property<kVolume>},
        {P_THEMEPAN, st_theme_property<kPan>, fn_theme_property<kPan>},
        {P_THEMEORDER, st_themeorder, fn_themeorder},
    };
    // Each code is registered in both tables under the same number, so the use of the word as a
    // statement or as a function decides whether it sets or reads.
    for (const auto &p : properties) {
        coma_register_statement(p.code, p.set);
        funx_register_function(p.code, p.get);
    }
    funx_register_function(FN_COUNTSOUNDS, fn_countsounds);
    funx_register_function(FN_INDEXTOSOUND, fn_indextosound);
    funx_register_function(FN_SOUNDDONE, fn_sounddone);
    funx_register_function(FN_COUNTTRACKS, fn_counttracks);
    funx_register_function(FN_INDEXTOTRACK, fn_indextotrack);
    funx_register_function(FN_CURRENTSOUND, fn_currentsound);
    funx_register_function(FN_CURRENTVOICE, fn_currentvoice);
    funx_register_function(FN_CURRENTTHEME, fn_currenttheme);
    funx_register_function(FN_SOUNDRATE, fn_soundrate);
    funx_register_function(FN_VOICEDONE, fn_voicedone);
    funx_register_function(FN_SOUNDTICKS, fn_soundticks);
    funx_register_function(FN_SOUNDEXISTS, fn_soundexists);
    funx_register_function(FN_THEMEEXISTS, fn_themeexists);
}
