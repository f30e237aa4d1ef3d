// Script values: the 20 round-robin text slots and the name readers of
// identifier tokens.
#include <cstring>

#include "boat_keywords.h"
#include "exec.h"

namespace {

// Keeps script texts in a fixed table of length-prefixed buffers, so that a text value carries
// just a slot number. Creating a text claims a free slot and moves the search start past it;
// taking the text copies it out and releases the slot, while peeking leaves it claimed. The name
// readers below don't touch the table: they check token kinds, then copy or compare identifier
// text.
enum { SLOT_COUNT = 20 };
uint8_t slots[SLOT_COUNT][256];
int16_t busy[SLOT_COUNT];
int16_t search_start;

}  // namespace

void exec_eval_reset_stacks();  // exec_eval.cpp

void exec_init_values() { exec_reset_values(); }

void exec_free_values() { exec_reset_values(); }

void exec_reset_values() {
    // Clears the claims but not the bytes, so text values made before a reset must not be used
    // after it: their slot numbers can be handed out again.
    std::memset(busy, 0, sizeof busy);
    search_start = 0;
    exec_eval_reset_stacks();
}

namespace {

// The free slot a new text takes: the first from where the last search
// ended, round the table; -1 when all are in use.
int free_slot() {
    for (int i = search_start; i < SLOT_COUNT; i++)
        if (!busy[i]) return i;
    // After slot 19 is claimed, search_start is 20: the first loop runs zero times and this one
    // covers the whole table.
    for (int i = 0; i < search_start; i++)
        if (!busy[i]) return i;
    return -1;
}

}  // namespace

ScriptError exec_new_text_bytes(const uint8_t *bytes, int32_t len, ScriptValue *out) {
    const int slot = free_slot();
    if (slot < 0) return SERR_NO_TEXT_SLOT;
    // The length must fit its one-byte prefix, so a 300-byte text keeps its first 255 bytes. A
    // negative len isn't clamped; callers must pass 0 or more.
    if (len > 255) len = 255;
    slots[slot][0] = static_cast<uint8_t>(len);
    std::memmove(slots[slot] + 1, bytes, static_cast<size_t>(len));
    busy[slot] = 1;
    search_start = static_cast<int16_t>(slot + 1);
    val_set(out, VAL_TEXT, slot);
    return 0;
}

ScriptError exec_pass_text_slot() {
    const int slot = free_slot();
    if (slot < 0) return SERR_NO_TEXT_SLOT;
    // Moves the search on without claiming the slot: if 4 is the free slot found, the next search
    // starts at 5.
    search_start = static_cast<int16_t>(slot + 1);
    return 0;
}

ScriptError exec_new_text_value(const uint8_t *text, ScriptValue *out) {
    return exec_new_text_bytes(text + 1, text[0], out);
}

// Needs room for up to 256 bytes in out. Take each value once, since its slot may hold another
// text afterwards.
ScriptError exec_take_text_value(const ScriptValue *value, uint8_t *out) {
    if (val_type(value) != VAL_TEXT) return SERR_BAD_ARGUMENT_TYPE;
    int32_t slot = val_int(value);
    if (slot < 0 || slot >= SLOT_COUNT) err_fatal(ERR_LOGIC, 0, "EXEC", __LINE__);
    std::memmove(out, slots[slot], static_cast<size_t>(slots[slot][0]) + 1);
    busy[slot] = 0;
    return 0;
}

const uint8_t *exec_peek_text_value(const ScriptValue *value) {
    int32_t slot = val_int(value);
    if (val_type(value) != VAL_TEXT || slot < 0 || slot >= SLOT_COUNT) return nullptr;
    return slots[slot];
}

int32_t exec_busy_text_slots() {
    int32_t n = 0;
    for (int16_t b : busy) n += b ? 1 : 0;
    return n;
}

ScriptError exec_token_name(const ScriptToken *t, uint8_t *out) {
    if (tok_code(t) != TOK_IDENT) return SERR_BAD_ARGUMENT_TYPE;
    const uint8_t *s = tok_text(t);
    std::memcpy(out, s, static_cast<size_t>(s[0]) + 1);
    return 0;
}

ScriptError exec_plain_name(const ScriptToken *t, uint8_t *out) {
    if (tok_code(t) != TOK_IDENT) return SERR_BAD_ARGUMENT_TYPE;
    int16_t next = tok_code(t + 1);
    // Looks one token ahead, so a name that starts an expression or a call is refused.
    if (tok_is_operator(next) || next == KW_LPAREN) return SERR_BAD_ARGUMENT_TYPE;
    return exec_token_name(t, out);
}

ScriptError exec_get_handler_name(const ScriptToken *t, uint8_t *out) {
    if (tok_code(t) != TOK_IDENT || tok_code(t + 1) != KW_LPAREN) return SERR_BAD_ARGUMENT_TYPE;
    return exec_token_name(t, out);
}

ScriptError exec_same_token_name(const ScriptToken *a, const ScriptToken *b, int16_t *equal) {
    // On this error *equal is left unwritten.
    if (tok_code(a) != TOK_IDENT || tok_code(b) != TOK_IDENT) return SERR_BAD_ARGUMENT_TYPE;
    const uint8_t *x = tok_text(a), *y = tok_text(b);
    *equal = (x == y || boat_equal_nocase(x + 1, x[0], y + 1, y[0])) ? 1 : 0;
    return 0;
}
