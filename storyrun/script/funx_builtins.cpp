// Built-in functions that compute purely from their arguments: texts,
// numbers, bits, angles and packed points.
#include <cstring>

#include "boat_keywords.h"
#include "dispatch.h"
#include "exec.h"
#include "funx_builtins.h"
#include "rave_vect.h"
#include "idle_math.h"

namespace {

// Implements script functions on texts, numbers, angles and packed points, and registers them by
// code. A function evaluates its arguments, checks their types, and either stores one value in out
// and returns 0 or returns an error code. Texts are length-prefixed and copied into shared work
// buffers after the arguments have been evaluated, because an argument may itself call a function
// that uses those buffers. The tables behind fn_serial and fn_norepeat are the state that is meant
// to last from call to call.
enum : int16_t {
    F_RANDOM = 20001,
    F_POINTX = 20002,
    F_POINTY = 20003,
    F_MAKEPOINT = 20004,
    F_STRINGTONUM = 20025,
    F_NUMTOSTRING = 20026,
    F_TYPE = 20050,
    F_FINDWORD = 20054,
    F_SUBSTRING = 20055,
    F_STRINGLENGTH = 20056,
    F_PUTWORD = 20057,
    F_CALCVECTX = 20061,
    F_CALCVECTY = 20062,
    F_CALCHEAD = 20071,
    F_CALCTURN = 20072,
    F_CALCDIST = 20081,
    F_CALCMOD = 20082,
    F_SQRT = 20108,
    F_CALCAND = 20134,
    F_CALCOR = 20135,
    F_CALCLEFT = 20136,
    F_CALCRIGHT = 20137,
    F_CALCSET = 20138,
    F_CALCCLEAR = 20139,
    F_DEGDIFF = 20143,
    F_DEGMASK = 20144,
    F_DEGTOSIMPLE = 20148,
    F_SIMPLETODEG = 20149,
    F_CALCRGB = 20152,
    F_SERIAL = 20171,
    F_NOREPEAT = 20172,
    F_STRINGTOASCII = 20181,
    F_ASCIITOSTRING = 20182,
};

// The built-ins' two shared work buffers and the word being put.
uint8_t work_t[256], work_s[256], work_w[256];

// Indexed directly by n from 1 to 256, so entry 0 is unused. serial_table[n] holds the value to
// give next, norepeat_table[n] the value given last.
uint32_t serial_table[257], norepeat_table[257];
int16_t serial_filled, norepeat_filled;

// Returns the success code so that a function can end with it in one statement.
ScriptError set_number(ScriptValue *out, int32_t n) {
    val_set(out, VAL_NUMBER, n);
    return 0;
}

// Evaluates n arguments and checks that each one is a number.
ScriptError numbers(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int n, int32_t *out, int32_t *count) {
    // Room for four values, so n must not exceed 4. The arguments are evaluated together before
    // the first type check, and out may be partly filled when an error comes back.
    ScriptValue v[4] = {};
    ScriptError err = funx_eval_args(ctx, args, locals, v, n, count);
    if (err) return err;
    for (int i = 0; i < n; i++) {
        if (val_type(&v[i]) != VAL_NUMBER) return SERR_BAD_ARGUMENT_TYPE;
        out[i] = val_int(&v[i]);
    }
    return 0;
}

bool same_at(const uint8_t *t, int32_t i, const uint8_t *s) {
    // t and s are PStrings; compares s with the characters of t from
    // position i (1-based) without regard to case.
    return boat_equal_nocase(t + i, s[0], s + 1, s[0]);
}

// Finds the n-th field of t (with s appended) by the field scan. Gives true
// and the field's 1-based start and end (end may lie before start) or false.
bool find_field(const uint8_t *t, const uint8_t *s, int32_t n, int32_t *start, int32_t *end) {
    // from is where the current field starts. In "a,b," with "," and n = 2, the match at 2 moves
    // from to 3, and the match at 4 gives start 3 and end 3.
    int32_t from = 1;
    // The last position at which s still fits into t. It is below 1 when s is longer, and the loop
    // then does not run.
    int32_t last = t[0] - s[0] + 1;
    for (int32_t i = 1; i <= last; i++) {
        if (!same_at(t, i, s)) continue;
        n--;
        // An n of 0 stops at the first separator just as 1 does, so both give the first field.
        if (n <= 0) {
            *start = from;
            *end = i - 1;
            return true;
        }
        // from jumps past the separator but i moves on by one, so overlapping matches count. In
        // "aaa" with "aa" and n = 2, matches at 1 and 2 give start 3 and end 1.
        from = i + s[0];
    }
    return false;
}

// Closes the last field with a separator so that find_field can treat it like the others. It
// lengthens t in place and needs the sum to fit the one-byte length: 254 characters and a
// separator of 2 are refused.
ScriptError append_separator(uint8_t *t, const uint8_t *s) {
    if (t[0] + s[0] > 255) return SERR_STRING_TOO_LONG;
    std::memcpy(t + 1 + t[0], s + 1, s[0]);
    t[0] = static_cast<uint8_t>(t[0] + s[0]);
    return 0;
}

ScriptError fn_stringlength(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *count) {
    ScriptValue v;
    ScriptError err = exec_eval_expression(ctx, args, locals, &v, count);
    if (err) return err;
    if (exec_take_text_value(&v, work_t)) return SERR_BAD_ARGUMENT_TYPE;
    return set_number(out, work_t[0]);
}

ScriptError fn_substring(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *count) {
    ScriptValue v[2] = {};
    ScriptError err = funx_eval_args(ctx, args, locals, v, 2, count);
    if (err) return err;
    if (exec_take_text_value(&v[0], work_t) || exec_take_text_value(&v[1], work_s)) return SERR_BAD_ARGUMENT_TYPE;
    // Stays -1 when the text is not found, is empty, or is longer than the one searched.
    int32_t found = -1;
    if (work_s[0] > 0 && work_s[0] <= work_t[0]) {
        // Tries the positions at which the whole pattern fits: for "cd" in "abcd" these are 1 to
        // 3, and the answer is 3.
        for (int32_t i = 1; i <= work_t[0] - work_s[0] + 1; i++)
            if (same_at(work_t, i, work_s)) {
                found = i;
                break;
            }
    }
    return set_number(out, found);
}

ScriptError fn_findword(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *count) {
    ScriptValue v[3] = {};
    ScriptError err = funx_eval_args(ctx, args, locals, v, 3, count);
    if (err) return err;
    if (val_type(&v[2]) != VAL_NUMBER) return SERR_BAD_ARGUMENT_TYPE;
    int32_t n = val_int(&v[2]);
    if (exec_take_text_value(&v[0], work_t) || exec_take_text_value(&v[1], work_s)) return SERR_BAD_ARGUMENT_TYPE;
    // Stays the empty text when the field or character asked for does not exist.
    uint8_t result[256] = {0};
    if (work_s[0] > 0) {
        err = append_separator(work_t, work_s);
        if (err) return err;
        int32_t start = 0, end = 0;
        // An empty field has its end just before its start: field 2 of "a,,b" gives start 3 and
        // end 2, and the result is the empty text.
        if (find_field(work_t, work_s, n, &start, &end) && end >= start) {
            result[0] = static_cast<uint8_t>(end - start + 1);
            std::memcpy(result + 1, work_t + start, result[0]);
        }
    } else if (n >= 1 && n <= work_t[0]) {
        // With an empty separator n counts characters, so the result is the n-th one.
        result[0] = 1;
        result[1] = work_t[n];
    }
    return exec_new_text_value(result, out);
}

ScriptError fn_putword(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *count) {
    ScriptValue v[4] = {};
    ScriptError err = funx_eval_args(ctx, args, locals, v, 4, count);
    if (err) return err;
    if (val_type(&v[2]) != VAL_NUMBER) return SERR_BAD_ARGUMENT_TYPE;
    int32_t n = val_int(&v[2]);
    if (exec_take_text_value(&v[0], work_t) || exec_take_text_value(&v[1], work_s)) return SERR_BAD_ARGUMENT_TYPE;
    if (exec_take_text_value(&v[3], work_w)) return SERR_BAD_ARGUMENT_TYPE;
    // The empty text is also the result when neither branch below fills it.
    uint8_t result[256] = {0};
    // Taken before the separator is appended, so that the appended characters never reach the
    // result.
    int32_t length = work_t[0];
    auto build = [&](int32_t keep_before, int32_t resume_at) -> ScriptError {
        // result := t[1..keep_before] + word + t[resume_at..length]
        int32_t tail = length - resume_at + 1;
        // When the last field is replaced, resume_at is length + 1 and the tail is 0.
        if (tail < 0) tail = 0;
        // Checked before anything is copied, as the result has room for a length byte and 255
        // characters.
        if (keep_before + work_w[0] + tail > 255) return SERR_STRING_TOO_LONG;
        std::memcpy(result + 1, work_t + 1, static_cast<size_t>(keep_before));
        std::memcpy(result + 1 + keep_before, work_w + 1, work_w[0]);
        std::memcpy(result + 1 + keep_before + work_w[0], work_t + resume_at, static_cast<size_t>(tail));
        result[0] = static_cast<uint8_t>(keep_before + work_w[0] + tail);
        return 0;
    };
    if (work_s[0] > 0) {
        err = append_separator(work_t, work_s);
        if (err) return err;
        int32_t start = 0, end = 0;
        if (find_field(work_t, work_s, n, &start, &end)) {
            // An empty field, like the one between the commas of "a,,b", also has its end before
            // its start and leaves the text unchanged.
            if (end >= start) {
                err = build(start - 1, end + 1);
                if (err) return err;
            } else {
                // Overlapping separators put the field's start after its end:
                // nothing is replaced.
                result[0] = static_cast<uint8_t>(length);
                std::memcpy(result + 1, work_t + 1, static_cast<size_t>(length));
            }
        }
    } else if (n >= 1 && n <= length + 1) {
        // Resuming at n drops no character, so the word is inserted before the n-th one: "abc"
        // with n = 2 and "X" gives "aXbc". An n of length + 1 appends it.
        err = build(n - 1, n);
        if (err) return err;
    }
    return exec_new_text_value(result, out);
}

ScriptError fn_stringtonum(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *count) {
    ScriptValue v;
    ScriptError err = exec_eval_expression(ctx, args, locals, &v, count);
    if (err) return err;
    if (exec_take_text_value(&v, work_t)) return SERR_BAD_ARGUMENT_TYPE;
    // Only the first 19 characters take part in the conversion; shortening the length byte is
    // enough to hide the rest.
    if (work_t[0] > 19) work_t[0] = 19;
    return set_number(out, puti_pstring_to_number(work_t));
}

ScriptError fn_numtostring(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *count) {
    int32_t n;
    ScriptError err = numbers(ctx, args, locals, 1, &n, count);
    if (err) return err;
    // The buffer serves as scratch space here; no text argument is involved.
    puti_number_to_pstring(n, work_t);
    return exec_new_text_value(work_t, out);
}

// Takes a text of exactly one character and gives its byte as a number. The opposite direction is
// fn_stringtoascii.
ScriptError fn_asciitostring(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                             int32_t *count) {
    ScriptValue v;
    ScriptError err = exec_eval_expression(ctx, args, locals, &v, count);
    if (err) return err;
    if (exec_take_text_value(&v, work_t)) return SERR_BAD_ARGUMENT_TYPE;
    if (work_t[0] != 1) return SERR_NO_OBJECT;
    return set_number(out, work_t[1]);
}

ScriptError fn_stringtoascii(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                             int32_t *count) {
    int32_t n;
    ScriptError err = numbers(ctx, args, locals, 1, &n, count);
    if (err) return err;
    // The number has to fit one character, so values outside a byte are refused and not cut down.
    if (n < 0 || n > 255) return SERR_NO_OBJECT;
    uint8_t c = static_cast<uint8_t>(n);
    return exec_new_text_bytes(&c, 1, out);
}

ScriptError fn_type(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *count) {
    ScriptValue v;
    ScriptError err = exec_eval_expression(ctx, args, locals, &v, count);
    if (err) return err;
    // The answer for a value that is neither logic nor text.
    const char *name = "number";
    if (val_type(&v) == VAL_LOGIC) name = "logic";
    if (val_type(&v) == VAL_TEXT) {
        exec_take_text_value(&v, work_t);
        name = "text";
    }
    return exec_new_text_bytes(reinterpret_cast<const uint8_t *>(name), static_cast<int32_t>(std::strlen(name)), out);
}

ScriptError fn_random(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *count) {
    int32_t n;
    ScriptError err = numbers(ctx, args, locals, 1, &n, count);
    if (err) return err;
    if (n < 1) return SERR_NO_OBJECT;
    return set_number(out, puti_random_range(n));
}

ScriptError fn_serial(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *count) {
    int32_t n;
    ScriptError err = numbers(ctx, args, locals, 1, &n, count);
    if (err) return err;
    if (n < 1 || n > 256) return SERR_NO_OBJECT;
    // The first call, for whatever n, draws a starting point for all 256 sequences, so a sequence
    // need not begin at 1.
    if (!serial_filled) {
        for (int32_t k = 1; k <= 256; k++) serial_table[k] = static_cast<uint32_t>(puti_random_range(k));
        serial_filled = 1;
    }
    uint32_t c = serial_table[n];
    // Steps through 1 to n and wraps around: with n = 3 and 2 stored, the calls give 2, 3, 1, 2.
    serial_table[n] = (c + 1 > static_cast<uint32_t>(n)) ? 1 : c + 1;
    return set_number(out, static_cast<int32_t>(c));
}

ScriptError fn_norepeat(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *count) {
    int32_t n;
    ScriptError err = numbers(ctx, args, locals, 1, &n, count);
    if (err) return err;
    // At least two values are needed, as one of them is always ruled out by the previous answer.
    if (n < 2 || n > 256) return SERR_NO_OBJECT;
    if (!norepeat_filled) {
        for (int32_t k = 1; k <= 256; k++) norepeat_table[k] = static_cast<uint32_t>(puti_random_range(k));
        norepeat_filled = 1;
    }
    // Draws from one value fewer and steps over the last answer, which needs no second draw. With
    // n = 4 and 2 given last, draws of 1, 2 and 3 become 1, 3 and 4.
    int32_t r = puti_random_range(n - 1);
    if (static_cast<uint32_t>(r) >= norepeat_table[n]) r++;
    norepeat_table[n] = static_cast<uint32_t>(r);
    return set_number(out, r);
}

ScriptError fn_sqrt(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *count) {
    int32_t n;
    ScriptError err = numbers(ctx, args, locals, 1, &n, count);
    if (err) return err;
    // The argument is read as unsigned, so -1 counts as 4294967295. The root of a 32-bit number
    // fits 16 bits, which is what the mask keeps.
    return set_number(out, puti_sqrt(static_cast<uint32_t>(n)) & 0xFFFF);
}

// The two-number functions share one reader; the operation picks the result.
template <int16_t Code>
ScriptError fn_two(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *count) {
    int32_t v[2];
    ScriptError err = numbers(ctx, args, locals, 2, v, count);
    if (err) return err;
    int32_t a = v[0], b = v[1];
    uint32_t ua = static_cast<uint32_t>(a);
    // Code is fixed at compile time, so each registered instantiation carries out one case. The
    // default answers only for a code that has no case here.
    switch (Code) {
    case F_CALCMOD:
        if (b == 0) return SERR_DIVIDE_BY_ZERO;
        // Dividing the smallest number by -1 overflows, and the remainder by -1 is 0 for any a, so
        // that case skips the division. Otherwise the sign follows a: -7 and 3 give -1.
        return set_number(out, b == -1 ? 0 : a % b);
    case F_CALCAND: return set_number(out, a & b);
    case F_CALCOR: return set_number(out, a | b);
    // The count is reduced to 0 to 31, since a shift by 32 or more is undefined in C++: 33 shifts
    // by 1. Shifting the unsigned copy lets bits run through the sign position.
    case F_CALCLEFT: return set_number(out, static_cast<int32_t>(ua << (b & 31)));
    // Shifts the signed value, so the sign is kept: -8 by 1 gives -4.
    case F_CALCRIGHT: return set_number(out, a >> (b & 31));
    // The unsigned 1 lets bit 31 be set without a signed overflow.
    case F_CALCSET: return set_number(out, static_cast<int32_t>(ua | (1u << (b & 31))));
    case F_CALCCLEAR: return set_number(out, static_cast<int32_t>(ua & ~(1u << (b & 31))));
    case F_DEGDIFF: return set_number(out, idle_angle_diff(a & IDLE_ANGLE_MASK, b & IDLE_ANGLE_MASK));
    case F_CALCVECTX: return set_number(out, rave_calc_vect_x(a, b));
    case F_CALCVECTY: return set_number(out, rave_calc_vect_y(a, b));
    case F_MAKEPOINT:
        // a goes to the high half and b to the low half. Masking b keeps a negative one from
        // spilling into a: 3 and -1 give 0x0003FFFF.
        return set_number(out, static_cast<int32_t>(((ua & 0xFFFFu) << 16) | (static_cast<uint32_t>(b) & 0xFFFFu)));
    default: return SERR_BAD_NAME;
    }
}

template <int16_t Code>
ScriptError fn_one(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *count) {
    int32_t a;
    ScriptError err = numbers(ctx, args, locals, 1, &a, count);
    if (err) return err;
    // Works like the switch in fn_two, for functions of a single number.
    switch (Code) {
    case F_DEGMASK: return set_number(out, a & IDLE_ANGLE_MASK);
    // The last two arguments swap places between this case and the next, which convert between
    // 16777216 units to a full turn and 360 degrees.
    case F_DEGTOSIMPLE: return set_number(out, idle_scale_ratio(a & IDLE_ANGLE_MASK, 360, 16777216));
    // The remainder drops whole turns but keeps the sign: 450 becomes 90, and -90 stays -90.
    case F_SIMPLETODEG: return set_number(out, idle_scale_ratio(a % 360, 16777216, 360));
    // The cast to 16 bits brings back the sign of a half, so 0x0003FFFF splits into 3 here and -1
    // in the next case.
    case F_POINTX: return set_number(out, static_cast<int16_t>(static_cast<uint32_t>(a) >> 16));
    case F_POINTY: return set_number(out, static_cast<int16_t>(static_cast<uint32_t>(a) & 0xFFFFu));
    default: return SERR_BAD_NAME;
    }
}

ScriptError fn_calcrgb(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *count) {
    int32_t v[3];
    ScriptError err = numbers(ctx, args, locals, 3, v, count);
    if (err) return err;
    // Keeps the low 8 bits of each part, so 256 counts as 0. The parts 255, 128 and 0 give
    // 16744448, and the largest result, 16777215, fits the number type.
    return set_number(out, (v[0] & 255) * 65536 + (v[1] & 255) * 256 + (v[2] & 255));
}

ScriptError fn_calcturn(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *count) {
    int32_t v[3];
    ScriptError err = numbers(ctx, args, locals, 3, v, count);
    if (err) return err;
    // Only the size of the step counts, not its sign. The 64-bit type is needed because the
    // smallest 32-bit number has no positive counterpart in 32 bits.
    int64_t step = v[2] < 0 ? -static_cast<int64_t>(v[2]) : v[2];
    return set_number(out, idle_turn_step(v[0] & IDLE_ANGLE_MASK, v[1] & IDLE_ANGLE_MASK, step, IDLE_FULL_TURN));
}

ScriptError fn_calchead(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *count) {
    int32_t v[4];
    ScriptError err = numbers(ctx, args, locals, 4, v, count);
    if (err) return err;
    // The arguments are two points in the order first, second, third, fourth: the pair at 0 and 1
    // is the start, the pair at 2 and 3 the target. They go into entries 3 and 4 of each array,
    // and the other entries stay 0.
    int32_t from[6] = {0, 0, 0, v[0], v[1], 0}, to[6] = {0, 0, 0, v[2], v[3], 0};
    return set_number(out, idle_heading_to(from, to));
}

ScriptError fn_calcdist(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *count) {
    int32_t v[4];
    ScriptError err = numbers(ctx, args, locals, 4, v, count);
    if (err) return err;
    // The differences are taken in 64 bits: 2000000000 minus -2000000000 is 4000000000, which 32
    // bits cannot hold. The third component is 0 because the points are flat.
    return set_number(out, idle_vector_length(static_cast<int64_t>(v[0]) - v[2], static_cast<int64_t>(v[1]) - v[3], 0));
}

}  // namespace

// Ties the codes to their functions, and must run before a script calls one of them. For fn_one
// and fn_two the code appears twice, and both must agree: the first selects the entry, the second
// the calculation.
void funx_register_builtins() {
    funx_register_function(F_STRINGLENGTH, fn_stringlength);
    funx_register_function(F_SUBSTRING, fn_substring);
    funx_register_function(F_FINDWORD, fn_findword);
    funx_register_function(F_PUTWORD, fn_putword);
    funx_register_function(F_STRINGTONUM, fn_stringtonum);
    funx_register_function(F_NUMTOSTRING, fn_numtostring);
    funx_register_function(F_ASCIITOSTRING, fn_asciitostring);
    funx_register_function(F_STRINGTOASCII, fn_stringtoascii);
    funx_register_function(F_TYPE, fn_type);
    funx_register_function(F_RANDOM, fn_random);
    funx_register_function(F_SERIAL, fn_serial);
    funx_register_function(F_NOREPEAT, fn_norepeat);
    funx_register_function(F_SQRT, fn_sqrt);
    funx_register_function(F_CALCMOD, fn_two<F_CALCMOD>);
    funx_register_function(F_CALCAND, fn_two<F_CALCAND>);
    funx_register_function(F_CALCOR, fn_two<F_CALCOR>);
    funx_register_function(F_CALCLEFT, fn_two<F_CALCLEFT>);
    funx_register_function(F_CALCRIGHT, fn_two<F_CALCRIGHT>);
    funx_register_function(F_CALCSET, fn_two<F_CALCSET>);
    funx_register_function(F_CALCCLEAR, fn_two<F_CALCCLEAR>);
    funx_register_function(F_CALCRGB, fn_calcrgb);
    funx_register_function(F_DEGMASK, fn_one<F_DEGMASK>);
    funx_register_function(F_DEGDIFF, fn_two<F_DEGDIFF>);
    funx_register_function(F_DEGTOSIMPLE, fn_one<F_DEGTOSIMPLE>);
    funx_register_function(F_SIMPLETODEG, fn_one<F_SIMPLETODEG>);
    funx_register_function(F_CALCHEAD, fn_calchead);
    funx_register_function(F_CALCDIST, fn_calcdist);
    funx_register_function(F_CALCTURN, fn_calcturn);
    funx_register_function(F_CALCVECTX, fn_two<F_CALCVECTX>);
    funx_register_function(F_CALCVECTY, fn_two<F_CALCVECTY>);
    funx_register_function(F_MAKEPOINT, fn_two<F_MAKEPOINT>);
    funx_register_function(F_POINTX, fn_one<F_POINTX>);
    funx_register_function(F_POINTY, fn_one<F_POINTY>);
}
