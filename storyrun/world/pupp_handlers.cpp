// The script statements, functions and properties of puppets. A command
// that needs the open puppet answers 10 while none is open and changes
// nothing; `puppetspeak` and `puppetevent`, which also need it visible,
// answer 45 as opening a second puppet does.
#include <cstring>

#include "coma_hooks.h"
#include "dispatch.h"
#include "exec.h"
#include "platform/puti.h"
#include "platform/rsrc.h"
#include "platform/services.h"
#include "runt.h"
#include "world/pupp_internal.h"

namespace {

// The numbers under which pupp_register_handlers enters the handlers: S_ for statements, F_ for
// functions. Three of the P_ numbers are entered twice, with a setter as statement and a getter as
// function; brightness and contrast go to the light words instead.
enum : int16_t {
    S_OPENPUPPETFILE = 12018, S_PUPPETCLEAR = 12041, S_CLOSEPUPPETFILE = 12042, S_PUPPETSPEAK = 12043,
    S_PUPPETBEVEL = 12044, S_SENDTOPUPPET = 12045, S_PUPPETSCRIPT = 12046, S_PUPPETGRAB = 12074,
    S_PUPPETSCRAMBLE = 12083, S_PUPPETSUBTITLE = 12084,
    F_PUPPETEVENT = 20028, F_COUNTPUPPETSCRIPTS = 20046, F_INDEXTOPUPPETSCRIPT = 20047, F_CURRENTPUPPET = 20049,
    F_SENDTOPUPPETFX = 20086, F_COUNTBEVELS = 20107, F_COUNTPUPPETSOUNDS = 20185,
    F_INDEXTOPUPPETSOUNDNAME = 20186, F_INDEXTOPUPPETSUBTITLE = 20187,
    P_PUPPETPARAM = 16049, P_PUPPETVISIBLE = 16050, P_PUPPETBASE = 16053, P_PUPPETBRIGHTNESS = 16081,
    P_PUPPETCONTRAST = 16082,
};

bool is_number(const ScriptValue *v) { return val_type(v) == VAL_NUMBER; }

ScriptError number_out(int32_t n, ScriptValue *out) {
    val_set(out, VAL_NUMBER, n);
    return 0;
}
ScriptError logic_out(bool b, ScriptValue *out) {
    val_set(out, VAL_LOGIC, b ? 1 : 0);
    return 0;
}
// Whatever the reason for the failure, the script sees a wrong argument type.
ScriptError take_text(const ScriptValue *v, uint8_t *out) {
    return exec_take_text_value(v, out) ? SERR_BAD_ARGUMENT_TYPE : 0;
}

// The open puppet, or 10.
ScriptError need_puppet(VirtualFile **f) {
    *f = pupp_open_file();
    // Used before the arguments and again after them, because evaluating an argument may run
    // handlers that close the puppet.
    return *f ? 0 : SERR_NO_OBJECT;
}

// The open and visible puppet, or 45.
ScriptError need_shown(VirtualFile **f) {
    PuppetRecord r;
    // No puppet and a hidden one give the same error. With a hidden puppet *f is set all the same,
    // so the result has to be tested, not the pointer.
    return pupp_current(&r, f) && r.visible ? 0 : SERR_PUPPET_OPEN;
}

// A copy of the runtime's record; a setter must store it with runt_put_puppet. It is to be fetched
// after the arguments are evaluated, or changes made by a handler meanwhile would be overwritten.
PuppetRecord record() {
    PuppetRecord r;
    runt_get_puppet(&r);
    return r;
}

// ---- statements ----

ScriptError st_openpuppetfile(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    // Asked before the arguments, so that a refused statement evaluates nothing. pupp_open_puppet
    // asks again, since the argument itself may have opened a puppet.
    if (record().open) return SERR_PUPPET_OPEN;
    ScriptValue v[1] = {};
    if (ScriptError err = funx_eval_args(ctx, args, locals, v, 1, used)) return err;
    PStringBuffer path;
    if (take_text(&v[0], path)) return SERR_BAD_ARGUMENT_TYPE;
    return pupp_open_puppet(path);
}

ScriptError st_closepuppetfile(ScriptContext *, ScriptToken *, VarTable *, int32_t *used) {
    *used = 0;
    // An error of the `closepuppet` handler comes back as this statement's error, and the puppet
    // is then still open.
    return pupp_close_puppet();
}

ScriptError st_sendtopuppet(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    // A statement has no place for a value, so the result pointer is null; the function form below
    // passes its own.
    return pupp_send_message(ctx, args, locals, nullptr, used);
}
ScriptError fn_sendtopuppet(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                            int32_t *used) {
    return pupp_send_message(ctx, args, locals, out, used);
}

ScriptError st_puppetspeak(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    VirtualFile *f = nullptr;
    if (ScriptError err = need_shown(&f)) return err;
    ScriptValue v[1] = {};
    if (ScriptError err = funx_eval_args(ctx, args, locals, v, 1, used)) return err;
    PStringBuffer text;
    if (take_text(&v[0], text)) return SERR_BAD_ARGUMENT_TYPE;
    // The argument may have closed or hidden the puppet, so both conditions are tested once more
    // before speaking.
    if (ScriptError err = need_shown(&f)) return err;
    return pupp_speak(text);
}

ScriptError fn_puppetevent(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                           int32_t *used) {
    VirtualFile *f = nullptr;
    if (ScriptError err = need_shown(&f)) return err;
    ScriptValue v[1] = {};
    if (ScriptError err = funx_eval_args(ctx, args, locals, v, 1, used)) return err;
    // A wrong type is reported before the second look at the puppet, so it wins when both fail.
    if (!is_number(&v[0])) return SERR_BAD_ARGUMENT_TYPE;
    if (ScriptError err = need_shown(&f)) return err;
    // The number is handed to pupp_wait_for_answer as it is, and what that returns is the
    // function's value.
    return number_out(pupp_wait_for_answer(val_int(&v[0])), out);
}

// Adds one answer, a text and the number that belongs to it, to the current bevel.
ScriptError st_puppetbevel(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    VirtualFile *f = nullptr;
    if (ScriptError err = need_puppet(&f)) return err;
    ScriptValue v[2] = {};
    if (ScriptError err = funx_eval_args(ctx, args, locals, v, 2, used)) return err;
    PStringBuffer text;
    if (take_text(&v[0], text) || !is_number(&v[1])) return SERR_BAD_ARGUMENT_TYPE;
    if (ScriptError err = need_puppet(&f)) return err;
    PuppetBevel *b = pupp_bevel();
    // A full bevel refuses the answer and keeps those it has. Scripts make room with
    // `puppetclear`.
    if (b->count >= PUPP_BEVEL_ANSWERS) return SERR_BEVEL_FULL;
    // The count is also the index of the first free place: with two answers present the new one
    // goes to index 2, and then the count becomes 3.
    b->answers[b->count].value = val_int(&v[1]);
    std::memcpy(b->answers[b->count].text, text, sizeof b->answers[b->count].text);
    b->count++;
    return 0;
}

ScriptError st_puppetclear(ScriptContext *, ScriptToken *, VarTable *, int32_t *used) {
    *used = 0;
    VirtualFile *f = nullptr;
    if (ScriptError err = need_puppet(&f)) return err;
    // Only the current bevel is emptied; the previous one stays as it was.
    PuppetBevel *b = pupp_bevel();
    std::memset(b, 0, sizeof *b);
    // The same empty state that opening a puppet sets up: no answers and -1 as the choice.
    b->chosen = -1;
    return 0;
}

// Mixes the answers by random swaps. Text and number of an answer lie in one element and move
// together, so a script still gets the right number for a text.
ScriptError st_puppetscramble(ScriptContext *, ScriptToken *, VarTable *, int32_t *used) {
    *used = 0;
    VirtualFile *f = nullptr;
    if (ScriptError err = need_puppet(&f)) return err;
    PuppetBevel *b = pupp_bevel();
    // Below two answers there is nothing to swap, and with none there would be no valid range for
    // the random number.
    if (b->count < 2) return 0;
    // Five swaps for each answer, so 4 answers get 20. The random number counts from 1, hence the
    // 1 taken off for an index. Where i and j are equal, the swap changes nothing.
    for (int32_t n = 0; n < b->count * 5; n++) {
        const int32_t i = puti_random_range(b->count) - 1, j = puti_random_range(b->count) - 1;
        std::swap(b->answers[i], b->answers[j]);
    }
    return 0;
}

// Needs no open puppet, because pupp_open_puppet reads the flag on its way in: a script sets it
// before opening.
ScriptError st_puppetgrab(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    ScriptValue v[1] = {};
    if (ScriptError err = funx_eval_args(ctx, args, locals, v, 1, used)) return err;
    // Only a logic value will do; the numbers 0 and 1 are refused.
    if (val_type(&v[0]) != VAL_LOGIC) return SERR_BAD_ARGUMENT_TYPE;
    *pupp_grab_flag() = val_int(&v[0]) ? 1 : 0;
    return 0;
}

ScriptError st_puppetsubtitle(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    ScriptValue v[1] = {};
    if (ScriptError err = funx_eval_args(ctx, args, locals, v, 1, used)) return err;
    PStringBuffer text;
    if (take_text(&v[0], text)) return SERR_BAD_ARGUMENT_TYPE;
    // No puppet is asked for here; the text goes on to pupp_draw_subtitle in either case.
    pupp_draw_subtitle(text);
    return 0;
}

// The runtime holds no script editor: a request for a script that exists
// empties `result`.
ScriptError st_puppetscript(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    VirtualFile *f = nullptr;
    if (ScriptError err = need_puppet(&f)) return err;
    ScriptValue v[1] = {};
    if (ScriptError err = funx_eval_args(ctx, args, locals, v, 1, used)) return err;
    PStringBuffer name;
    if (take_text(&v[0], name)) return SERR_BAD_ARGUMENT_TYPE;
    if (ScriptError err = need_puppet(&f)) return err;
    // The limit of the 32-byte name field: a longer name cannot be in the list, so the answer is
    // the same as for an unknown one.
    if (name[0] > 31) return SERR_NO_OBJECT;
    // Fetched only after the argument is evaluated, so that no handler runs while the record is in
    // use.
    PuppHeld talk(f, PUPP_TALK, rsrc_check_talk);
    if (pupp_parse_find_script(talk.p, talk.size, name) < 0) return SERR_NO_OBJECT;
    coma_set_result("");
    return 0;
}

// ---- functions ----

ScriptError fn_countbevels(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    *used = 0;
    VirtualFile *f = nullptr;
    if (ScriptError err = need_puppet(&f)) return err;
    // The answers in the current bevel, not the places it has.
    return number_out(pupp_bevel()->count, out);
}

ScriptError fn_countpuppetscripts(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    *used = 0;
    VirtualFile *f = nullptr;
    if (ScriptError err = need_puppet(&f)) return err;
    PuppHeld talk(f, PUPP_TALK, rsrc_check_talk);
    return number_out(pupp_parse_script_count(talk.p, talk.size), out);
}

// The sounds are counted as poses: the number comes from the header, and the index functions read
// names and subtitles from the same poses.
ScriptError fn_countpuppetsounds(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    *used = 0;
    VirtualFile *f = nullptr;
    if (ScriptError err = need_puppet(&f)) return err;
    PuppHeld phed(f, PUPP_PHED, rsrc_check_phed);
    PuppHeaderInfo h;
    pupp_parse_header(phed.p, phed.size, &h);
    return number_out(h.pose_count, out);
}

// The index argument of the index functions, 1..count.
ScriptError index_arg(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used, VirtualFile **f,
                      int32_t *index) {
    // Looks for the puppet both before and after the evaluation, so *f is the file open at the
    // end. The range is left to the callers, as scripts and poses have different counts.
    if (ScriptError err = need_puppet(f)) return err;
    ScriptValue v[1] = {};
    if (ScriptError err = funx_eval_args(ctx, args, locals, v, 1, used)) return err;
    if (!is_number(&v[0])) return SERR_BAD_ARGUMENT_TYPE;
    if (ScriptError err = need_puppet(f)) return err;
    *index = val_int(&v[0]);
    return 0;
}

ScriptError fn_indextopuppetscript(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                                   int32_t *used) {
    VirtualFile *f = nullptr;
    int32_t n = 0;
    if (ScriptError err = index_arg(ctx, args, locals, used, &f, &n)) return err;
    PuppScriptInfo s;
    {
        PuppHeld talk(f, PUPP_TALK, rsrc_check_talk);
        // Scripts count from 1 and the parser from 0, hence n - 1 below. With three scripts 1
        // reads entry 0, 3 reads entry 2, and 0 or 4 gives the error.
        if (n < 1 || n > pupp_parse_script_count(talk.p, talk.size)) return SERR_NO_OBJECT;
        pupp_parse_script(talk.p, talk.size, n - 1, &s);
    }
    // The entry was copied into s, so the name is still good after the block has ended.
    return exec_new_text_value(s.name, out);
}

// One body for two functions, which differ only in the field they answer: the pose's subtitle for
// true, its name for false.
template <bool Subtitle>
ScriptError fn_indextopose(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                           int32_t *used) {
    VirtualFile *f = nullptr;
    int32_t n = 0;
    if (ScriptError err = index_arg(ctx, args, locals, used, &f, &n)) return err;
    PuppPoseInfo pose;
    {
        PuppHeld phed(f, PUPP_PHED, rsrc_check_phed);
        PuppHeaderInfo h;
        pupp_parse_header(phed.p, phed.size, &h);
        // Tested before the pose is parsed, so the parser only meets indexes from 0 to the pose
        // count less 1.
        if (n < 1 || n > h.pose_count) return SERR_NO_OBJECT;
        pupp_parse_pose(phed.p, phed.size, n - 1, &pose);
    }
    return exec_new_text_value(Subtitle ? pose.subtitle : pose.name, out);
}

ScriptError fn_currentpuppet(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    *used = 0;
    PuppetRecord r;
    VirtualFile *f = nullptr;
    // An empty Pascal string, just a length byte of 0. With no puppet open the function answers
    // this text and no error, so a script can use it to ask whether one is open.
    static const uint8_t none[1] = {0};
    return exec_new_text_value(pupp_current(&r, &f) ? r.name : none, out);
}

// ---- properties: the statement sets, the function gets ----

ScriptError set_puppetvisible(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    VirtualFile *f = nullptr;
    if (ScriptError err = need_puppet(&f)) return err;
    ScriptValue v[1] = {};
    if (ScriptError err = funx_eval_args(ctx, args, locals, v, 1, used)) return err;
    if (val_type(&v[0]) != VAL_LOGIC) return SERR_BAD_ARGUMENT_TYPE;
    if (ScriptError err = need_puppet(&f)) return err;
    // Read after the argument, so that what a handler changed in the record meanwhile is kept.
    PuppetRecord r = record();
    const int16_t visible = val_int(&v[0]) ? 1 : 0;
    // Setting the value it already has changes nothing and causes no redraw.
    if (visible == r.visible) return 0;
    r.visible = visible;
    runt_put_puppet(&r);
    // The stage view shows the other picture now: all of it is drawn anew.
    rave_services.raise_redraw_level(2);
    return 0;
}

ScriptError get_puppetvisible(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    *used = 0;
    PuppetRecord r;
    VirtualFile *f = nullptr;
    // No puppet counts as not visible, so the getter answers false where the setter gives an
    // error.
    return logic_out(pupp_current(&r, &f) && r.visible, out);
}

// Sets one field of the record, chosen by number: 5 is the font name and takes a text, the others
// from 2 to 10 take a number. The settings need the runtime's state but no open puppet, so a
// script can make them beforehand.
ScriptError set_puppetparam(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    ScriptValue v[2] = {};
    if (ScriptError err = funx_eval_args(ctx, args, locals, v, 2, used)) return err;
    // A closed state gives the same error as a selector that is no number.
    if (!is_number(&v[0]) || !runt_state_open()) return SERR_BAD_ARGUMENT_TYPE;
    const int32_t selector = val_int(&v[0]);
    PuppetRecord r = record();
    if (selector == 5) {
        PStringBuffer font;
        if (take_text(&v[1], font)) return SERR_BAD_ARGUMENT_TYPE;
        // The field holds 63 characters; a longer name is cut to them.
        if (font[0] > 63) font[0] = 63;
        // The field is cleared first, so nothing of a longer earlier name stays behind a shorter
        // one.
        std::memset(r.font, 0, sizeof r.font);
        std::memcpy(r.font, font, static_cast<size_t>(font[0]) + 1);
    } else {
        if (!is_number(&v[1])) return SERR_BAD_ARGUMENT_TYPE;
        const int32_t n = val_int(&v[1]);
        // The 16-bit fields take the low half of the number: 70000 is stored as 70000 - 65536 =
        // 4464.
        const int16_t low = static_cast<int16_t>(n);
        switch (selector) {
        case 2: r.skip = low; break;
        // Colours keep their low 24 bits, so -1 becomes 0xFFFFFF and a value in the top byte is
        // lost.
        case 3: r.answer_colour = static_cast<uint32_t>(n) & 0xFFFFFF; break;
        case 4: r.frame_colour = static_cast<uint32_t>(n) & 0xFFFFFF; break;
        case 6: r.font_size = low; break;
        case 7: r.subtitles = low; break;
        case 8: r.idle_off = low; break;
        case 9: r.pace = low; break;
        case 10: r.margin = low; break;
        // Returns before the record is stored, so an unknown selector, 1 among them, leaves it
        // unchanged.
        default: return SERR_BAD_ARGUMENT_TYPE;
        }
    }
    runt_put_puppet(&r);
    return 0;
}

// Reads back what the setter stores, under the same selectors; one added there needs its case here
// too.
ScriptError get_puppetparam(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                            int32_t *used) {
    ScriptValue v[1] = {};
    if (ScriptError err = funx_eval_args(ctx, args, locals, v, 1, used)) return err;
    if (!is_number(&v[0]) || !runt_state_open()) return SERR_BAD_ARGUMENT_TYPE;
    const PuppetRecord r = record();
    switch (val_int(&v[0])) {
    case 2: return number_out(r.skip, out);
    // The mask leaves 24 bits, so the number a script gets is never negative.
    case 3: return number_out(static_cast<int32_t>(r.answer_colour & 0xFFFFFF), out);
    case 4: return number_out(static_cast<int32_t>(r.frame_colour & 0xFFFFFF), out);
    case 5: {
        // The name is copied because r is constant and the length byte may have to be cut to the
        // 63 characters that lie in the field.
        uint8_t font[64];
        std::memcpy(font, r.font, sizeof font);
        if (font[0] > 63) font[0] = 63;
        return exec_new_text_value(font, out);
    }
    case 6: return number_out(r.font_size, out);
    case 7: return number_out(r.subtitles, out);
    case 8: return number_out(r.idle_off, out);
    case 9: return number_out(r.pace, out);
    case 10: return number_out(r.margin, out);
    default: return SERR_BAD_ARGUMENT_TYPE;
    }
}

// Stores the name only. Whether such a pose exists is not asked here, and no puppet need be open:
// pupp_base_pose looks the name up later and takes pose 0 when it finds none.
ScriptError set_puppetbase(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    ScriptValue v[1] = {};
    if (ScriptError err = funx_eval_args(ctx, args, locals, v, 1, used)) return err;
    PStringBuffer name;
    if (take_text(&v[0], name) || !runt_state_open()) return SERR_BAD_ARGUMENT_TYPE;
    // Unlike the font, a name that is too long is refused and not cut, since a shortened one could
    // no longer match its pose.
    if (name[0] > 31) return SERR_STRING_TOO_LONG;
    PuppetRecord r = record();
    // Clears the whole field, so no rest of the former name stays behind the new one.
    std::memset(r.base_pose, 0, sizeof r.base_pose);
    std::memcpy(r.base_pose, name, static_cast<size_t>(name[0]) + 1);
    runt_put_puppet(&r);
    return 0;
}

ScriptError get_puppetbase(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    *used = 0;
    // Starts as an empty text, which is the answer while the runtime's state is closed.
    uint8_t name[32] = {0};
    if (runt_state_open()) {
        const PuppetRecord r = record();
        std::memcpy(name, r.base_pose, sizeof name);
        // Keeps the length byte within the 31 characters copied.
        if (name[0] > 31) name[0] = 31;
    }
    return exec_new_text_value(name, out);
}

}  // namespace

// Enters the handlers in the statement and function tables. A script can use a puppet word only
// after this has run.
void pupp_register_handlers(void) {
    coma_register_statement(S_OPENPUPPETFILE, st_openpuppetfile);
    coma_register_statement(S_CLOSEPUPPETFILE, st_closepuppetfile);
    coma_register_statement(S_PUPPETCLEAR, st_puppetclear);
    coma_register_statement(S_PUPPETSPEAK, st_puppetspeak);
    coma_register_statement(S_PUPPETBEVEL, st_puppetbevel);
    coma_register_statement(S_SENDTOPUPPET, st_sendtopuppet);
    coma_register_statement(S_PUPPETSCRIPT, st_puppetscript);
    coma_register_statement(S_PUPPETGRAB, st_puppetgrab);
    coma_register_statement(S_PUPPETSCRAMBLE, st_puppetscramble);
    coma_register_statement(S_PUPPETSUBTITLE, st_puppetsubtitle);
    funx_register_function(F_PUPPETEVENT, fn_puppetevent);
    funx_register_function(F_COUNTPUPPETSCRIPTS, fn_countpuppetscripts);
    funx_register_function(F_INDEXTOPUPPETSCRIPT, fn_indextopuppetscript);
    funx_register_function(F_CURRENTPUPPET, fn_currentpuppet);
    funx_register_function(F_SENDTOPUPPETFX, fn_sendtopuppet);
    funx_register_function(F_COUNTBEVELS, fn_countbevels);
    funx_register_function(F_COUNTPUPPETSOUNDS, fn_countpuppetsounds);
    // Both numbers lead to the same template, which reads the pose's name here and its subtitle in
    // the next line.
    funx_register_function(F_INDEXTOPUPPETSOUNDNAME, fn_indextopose<false>);
    funx_register_function(F_INDEXTOPUPPETSUBTITLE, fn_indextopose<true>);
    // From here on a number goes into both tables, the setter as statement and the getter as
    // function.
    coma_register_statement(P_PUPPETPARAM, set_puppetparam);
    funx_register_function(P_PUPPETPARAM, get_puppetparam);
    coma_register_statement(P_PUPPETVISIBLE, set_puppetvisible);
    funx_register_function(P_PUPPETVISIBLE, get_puppetvisible);
    coma_register_statement(P_PUPPETBASE, set_puppetbase);
    funx_register_function(P_PUPPETBASE, get_puppetbase);
    // Puppet brightness and contrast have no handlers of their own here; the light words are
    // registered for LIGHT_PUPPET under these two numbers.
    coma_register_light_words(LIGHT_PUPPET, P_PUPPETBRIGHTNESS, P_PUPPETCONTRAST);
}
