// Loops: delayed messages. makeloop stores a handler call for an object of
// one of four kinds; the frame update counts the slot down (in passes or to
// a tick) and sends the call once. A handler that wants a repeating effect
// calls makeloop again.
#include <cstring>

#include "exec.h"
#include "mess_value.h"
#include "platform/prim.h"
#include "platform/puti.h"
#include "world/acto.h"
#include "world/idle.h"
#include "world/prop.h"
#include "world/scen.h"

// Holds delayed handler calls in a fixed table and sends each when its wait runs out.
// idle_makeloop evaluates its arguments into a slot, ends the object's earlier loop of that kind
// and takes the first free place; idle_loops_step, run from idle_update_frame, picks the due
// slots, frees them and hands their text to the sender for their kind. The stop, pause and query
// functions work on the same table, matching by kind word and name without regard to case. Saving
// writes the table as fixed-size byte images, and restoring replaces it only once the whole image
// has passed its checks.
LoopSlot idle_loops[IDLE_LOOP_SLOTS];
// While this is null, a flat's loop that comes due ends with SERR_NO_OBJECT, which also stops the
// frame update.
ScriptError (*idle_flat_send)(const PString *text) = nullptr;

namespace {

// Strings here carry their length in byte 0 and their characters from byte 1. Comparing lengths
// first keeps a mere prefix from matching.
bool same_word(const uint8_t *a, const char *word) {
    const size_t n = std::strlen(word);
    return a[0] == n && prim_equal_nocase(a + 1, reinterpret_cast<const uint8_t *>(word), static_cast<int16_t>(n));
}

bool same_name(const uint8_t *a, const uint8_t *b) {
    return a[0] == b[0] && prim_equal_nocase(a + 1, b + 1, a[0]);
}

bool is_all(const PString *name) { return same_word(name, "all"); }

// Appends bytes to the message being built; false once it would reach the
// field's 128 characters.
bool append(uint8_t *msg, const uint8_t *bytes, size_t n) {
    // The length byte shares the field, so 127 characters is the most that fits: 120 + 7 is taken,
    // 120 + 8 is refused and leaves the message as it was.
    if (msg[0] + n >= IDLE_LOOP_MESSAGE) return false;
    std::memcpy(msg + 1 + msg[0], bytes, n);
    msg[0] = static_cast<uint8_t>(msg[0] + n);
    return true;
}
bool append(uint8_t *msg, const char *text) { return append(msg, reinterpret_cast<const uint8_t *>(text), std::strlen(text)); }

// A handler call: its name, "(", each argument's text with a "," after those
// a comma follows, ")". Arguments are evaluated in order; the text stops
// with 26 as soon as it would reach 128 characters.
ScriptError build_call(ScriptContext *ctx, ScriptToken *call, VarTable *locals, uint8_t *msg, int32_t *used) {
    // Arguments become text now, not when the loop fires: a call with a variable holding 3 keeps
    // sending 3 even if the variable changes during the wait.
    PStr255 name;
    exec_token_name(call, name);
    if (!append(msg, name + 1, name[0]) || !append(msg, "(")) return SERR_STRING_TOO_LONG;
    // Steps over the handler's name and the "(", which idle_makeloop has already seen.
    ScriptToken *t = call + 2;
    if (tok_code(t) != KW_RPAREN) {
        for (;;) {
            ScriptValue v;
            int32_t n = 0;
            ScriptError err = exec_eval_expression(ctx, t, locals, &v, &n);
            if (err) return err;
            t += n;
            PStr255 text;
            mess_value_to_text(&v, text);
            if (!append(msg, text + 1, text[0])) return SERR_STRING_TOO_LONG;
            if (tok_code(t) == KW_RPAREN) break;
            if (tok_code(t) != KW_COMMA) {
                ctx->current = t;
                return SERR_EXPECTED_PAREN;
            }
            if (!append(msg, ",")) return SERR_STRING_TOO_LONG;
            t++;
        }
    }
    if (!append(msg, ")")) return SERR_STRING_TOO_LONG;
    *used = static_cast<int32_t>(t + 1 - call);
    return 0;
}

ScriptError expect_comma(ScriptContext *ctx, ScriptToken *t) {
    if (tok_code(t) == KW_COMMA) return 0;
    ctx->current = t;
    return SERR_EXPECTED_COMMA;
}

// Builds the quoted name, a comma, a space and the call. For bob and go() the text is "bob", go(),
// whose length is 4 + 3 + 4 = 11; the call starts at index 5 + 3 = 8.
ScriptError send_to(int16_t kind, const uint8_t *name, const uint8_t *message) {
    PStr255 text;
    text[0] = 0;
    const uint8_t quote = '"';
    const uint8_t gap[3] = {'"', ',', ' '};
    // name under 16 and message under 128 characters: always fits.
    std::memcpy(text + 1, &quote, 1);
    std::memcpy(text + 2, name + 1, name[0]);
    std::memcpy(text + 2 + name[0], gap, 3);
    std::memcpy(text + 5 + name[0], message + 1, message[0]);
    text[0] = static_cast<uint8_t>(4 + name[0] + message[0]);
    switch (kind) {
    case KIND_ACTOR: return acto_send_message_text(text);
    case KIND_PROP: return prop_send_message_text(text);
    case KIND_SCENE: return scen_send_scene_message(text);
    case KIND_FLAT: return idle_flat_send ? idle_flat_send(text) : ScriptError{SERR_NO_OBJECT};
    default: return SERR_NO_OBJECT;
    }
}

// Paused loops are found too, since a pause leaves the slot active.
LoopSlot *find_active(int16_t kind, const PString *name) {
    for (LoopSlot &s : idle_loops)
        if (s.active && s.kind == kind && same_name(s.name, name)) return &s;
    return nullptr;
}

}  // namespace

ObjectKind idle_kind_from_name(const PString *word) {
    if (same_word(word, "actor")) return KIND_ACTOR;
    if (same_word(word, "prop")) return KIND_PROP;
    if (same_word(word, "scene")) return KIND_SCENE;
    if (same_word(word, "flat")) return KIND_FLAT;
    return KIND_NONE;
}

ScriptError idle_makeloop(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *count) {
    ScriptToken *t = args;
    int32_t n = 0;
    ScriptValue v;
    PStr255 word, object;
    ScriptError err = exec_eval_expression(ctx, t, locals, &v, &n);
    if (err) return err;
    t += n;
    if ((err = expect_comma(ctx, t))) return err;
    if (exec_take_text_value(&v, word)) return SERR_BAD_ARGUMENT_TYPE;
    const ObjectKind kind = idle_kind_from_name(word);
    if (kind == KIND_NONE) return SERR_NO_OBJECT;
    t++;

    if ((err = exec_eval_expression(ctx, t, locals, &v, &n))) return err;
    t += n;
    if ((err = expect_comma(ctx, t))) return err;
    if (exec_take_text_value(&v, object)) return SERR_BAD_ARGUMENT_TYPE;
    t++;

    uint8_t message[IDLE_LOOP_MESSAGE] = {};
    // A name directly followed by "(" is kept as a call to make later, with only its arguments
    // evaluated. Anything else is evaluated now and must give the handler's name as text, so
    // "blink" is stored as blink().
    if (tok_code(t) == TOK_IDENT && tok_code(t + 1) == KW_LPAREN) {
        if ((err = build_call(ctx, t, locals, message, &n))) return err;
    } else {
        if ((err = exec_eval_expression(ctx, t, locals, &v, &n))) return err;
        PStr255 text;
        if (exec_take_text_value(&v, text)) return SERR_BAD_ARGUMENT_TYPE;
        if (!append(message, text + 1, text[0]) || !append(message, "()")) return SERR_STRING_TOO_LONG;
    }
    t += n;
    if ((err = expect_comma(ctx, t))) return err;
    t++;

    if ((err = exec_eval_expression(ctx, t, locals, &v, &n))) return err;
    if (val_type(&v) != VAL_NUMBER) return SERR_BAD_ARGUMENT_TYPE;
    const int32_t delay = val_int(&v);
    t += n;
    // The slot's name field is 16 bytes: the length and up to 15 characters.
    if (object[0] >= 16) return SERR_STRING_TOO_LONG;

    LoopSlot slot{};
    slot.active = 1;
    slot.kind = kind;
    // A delay from 0 up counts frame passes, a negative one counts ticks from now: at tick 1000,
    // -60 gives deadline 1060. The slot starts zeroed, and a deadline of 0 is what tells the step
    // to count passes.
    if (delay >= 0) {
        slot.passes = delay;
    } else {
        // In 64 bits, then held to the field: a delay of -2^31 still waits.
        int64_t at = static_cast<int64_t>(puti_get_ticks()) - delay;
        slot.deadline = at > INT32_MAX ? INT32_MAX : static_cast<int32_t>(at);
    }
    std::memcpy(slot.name, object, object[0] + 1u);
    std::memcpy(slot.message, message, sizeof message);

    // Done after the argument checks, so a rejected statement does not end the old loop here.
    // Stopping first also lets a full table take a replacement. An object named "all" ends every
    // loop of the kind.
    idle_stop_loop(word, object);
    for (LoopSlot &s : idle_loops) {
        if (s.active) continue;
        s = slot;
        *count = static_cast<int32_t>(t - args);
        return 0;
    }
    // Reached only when the table is full and the stop above freed nothing, so no loop was lost.
    return SERR_TOO_MANY_LOOPS;
}

ScriptError idle_loops_step(void) {
    // Index by index over the live table: a handler run by a firing loop may
    // make a loop in a later slot, which is then stepped in this same pass.
    for (int i = 0; i < IDLE_LOOP_SLOTS; i++) {
        LoopSlot &s = idle_loops[i];
        // A pause holds a pass count still but does not move a deadline: a loop whose tick goes by
        // while paused fires in the first step after it resumes.
        if (!s.active || s.pause) continue;
        if (s.deadline != 0) {
            if (puti_get_ticks() < s.deadline) continue;
        } else {
            // Counted before the test, so 3 fires on the third pass, while 0 and 1 both fire on
            // the first. The guard keeps the decrement from overflowing, as a restored image may
            // hold any count.
            if (s.passes > INT32_MIN) s.passes--;
            if (s.passes > 0) continue;
        }
        // Freed before the send: the slot is the handler's to reuse, and a
        // failing send leaves the loop ended without touching what the
        // handler put there.
        uint8_t name[16], message[IDLE_LOOP_MESSAGE];
        std::memcpy(name, s.name, sizeof name);
        std::memcpy(message, s.message, sizeof message);
        const int16_t kind = s.kind;
        s.active = 0;
        ScriptError err = send_to(kind, name, message);
        // Later slots are not stepped in this pass: their pass counts stand still for it, and due
        // deadlines wait for the next.
        if (err) return err;
    }
    return 0;
}

void idle_stop_loop(const PString *kind_word, const PString *name) {
    const ObjectKind kind = idle_kind_from_name(kind_word);
    if (kind == KIND_NONE) return;
    if (is_all(name)) {
        for (LoopSlot &s : idle_loops)
            if (s.kind == kind) s.active = 0;
        return;
    }
    if (LoopSlot *s = find_active(kind, name)) s->active = 0;
}

void idle_set_loop_pause(const PString *kind_word, const PString *name, bool paused) {
    const ObjectKind kind = idle_kind_from_name(kind_word);
    if (kind == KIND_NONE) return;
    // Pauses nest: two pauses need two resumes, and a resume too many is ignored.
    auto change = [paused](LoopSlot &s) {
        if (paused) {
            if (s.pause < INT16_MAX) s.pause++;
        } else if (s.pause > 0) {
            s.pause--;
        }
    };
    if (is_all(name)) {
        // Free slots may change as well, but idle_makeloop overwrites the whole slot, so a loop
        // made after this starts unpaused.
        for (LoopSlot &s : idle_loops)
            if (s.kind == kind) change(s);
        return;
    }
    if (LoopSlot *s = find_active(kind, name)) change(*s);
}

// "all" has no special meaning here; it is looked up as an ordinary name.
bool idle_is_looping(const PString *kind_word, const PString *name) {
    const ObjectKind kind = idle_kind_from_name(kind_word);
    return kind != KIND_NONE && find_active(kind, name) != nullptr;
}

int32_t idle_count_loops(const PString *kind_word) {
    const ObjectKind kind = idle_kind_from_name(kind_word);
    int32_t n = 0;
    for (const LoopSlot &s : idle_loops)
        if (kind != KIND_NONE && s.active && s.kind == kind) n++;
    return n;
}

// Counts from 1 in slot order; the index drops only on active slots of the kind. With actors in
// slots 0 and 3, i = 2 falls to 1 at slot 0 and to 0 at slot 3, whose name is copied.
void idle_loop_name_at(const PString *kind_word, int32_t i, PString *out) {
    const ObjectKind kind = idle_kind_from_name(kind_word);
    for (const LoopSlot &s : idle_loops) {
        if (kind == KIND_NONE || !s.active || s.kind != kind || --i > 0) continue;
        std::memcpy(out, s.name, s.name[0] + 1u);
        return;
    }
    static const char unknown[] = "unknown";
    out[0] = sizeof unknown - 1;
    std::memcpy(out + 1, unknown, sizeof unknown - 1);
}

// 0 means either not paused or no such loop; idle_is_looping tells them apart.
int32_t idle_get_loop_pause(const PString *kind_word, const PString *name) {
    const ObjectKind kind = idle_kind_from_name(kind_word);
    const LoopSlot *s = kind == KIND_NONE ? nullptr : find_active(kind, name);
    return s ? s->pause : 0;
}

void idle_clear_loops(void) {
    for (LoopSlot &s : idle_loops) s.active = 0;
}

// ---- byte images ----

void idle_loop_to_image(const LoopSlot *s, uint8_t *p) {
    // Fixed little-endian offsets keep the image independent of the struct's padding.
    // idle_loop_from_image reads the same ones, so the two must change together.
    le_store_i16(p + 0, s->active);
    le_store_i16(p + 2, s->pause);
    le_store_i16(p + 4, s->kind);
    le_store_i32(p + 6, s->deadline);
    le_store_i32(p + 10, s->passes);
    std::memcpy(p + 14, s->name, 16);
    std::memcpy(p + 30, s->message, IDLE_LOOP_MESSAGE);
}

bool idle_loop_from_image(const uint8_t *p, LoopSlot *out) {
    LoopSlot s;
    s.active = le_load_i16(p + 0);
    s.pause = le_load_i16(p + 2);
    s.kind = le_load_i16(p + 4);
    s.deadline = le_load_i32(p + 6);
    s.passes = le_load_i32(p + 10);
    std::memcpy(s.name, p + 14, 16);
    std::memcpy(s.message, p + 30, IDLE_LOOP_MESSAGE);
    if (s.active != 0 && s.active != 1) return false;
    // A free slot's other fields are not checked, since nothing uses them until idle_makeloop
    // refills the slot.
    if (s.active) {
        if (s.kind < KIND_ACTOR || s.kind > KIND_FLAT || s.pause < 0) return false;
        // send_to copies by these lengths into one text, so its bounds rest on this check for
        // restored loops.
        if (s.name[0] >= 16 || s.message[0] >= IDLE_LOOP_MESSAGE) return false;
    }
    *out = s;
    return true;
}

void idle_loops_save(uint8_t *image) {
    for (int i = 0; i < IDLE_LOOP_SLOTS; i++) idle_loop_to_image(&idle_loops[i], image + i * IDLE_LOOP_IMAGE);
}

bool idle_loops_restore(const uint8_t *image, size_t size) {
    if (size != size_t{IDLE_LOOP_SLOTS} * IDLE_LOOP_IMAGE) return false;
    // Decoded aside first: one bad slot refuses the image and leaves the running loops untouched.
    LoopSlot table[IDLE_LOOP_SLOTS] = {};
    for (int i = 0; i < IDLE_LOOP_SLOTS; i++)
        if (!idle_loop_from_image(image + i * IDLE_LOOP_IMAGE, &table[i])) return false;
    std::memcpy(idle_loops, table, sizeof table);
    return true;
}
