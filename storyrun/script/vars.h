#pragma once
// Variable tables: the globals, the permanents and the locals of each handler
// call, with their string heaps; the 'VARS' resource form.
#include <cstdint>

#include "script_types.h"

struct VarEntry {
    int16_t type;  // VAL_LOGIC, VAL_TEXT or VAL_NUMBER
    int16_t zero;
    int32_t value;     // number or logic, or the heap offset of a text
    int16_t declared;  // 0 for a scalar, n for an array of n
    int16_t index;     // element index 0..n-1
    int16_t count;     // element count (1 for a scalar)
    int16_t zero2;
    uint8_t name[16];  // PString, at most 15 characters
};
static_assert(sizeof(VarEntry) == 32, "a variable entry is a 32-byte record");

struct VarTable {
    int16_t count;
    int16_t capacity;
    int32_t garbage;
    int32_t heap_used;
    int32_t heap_capacity;
    uint8_t *heap;
    VarEntry *entries;
};

constexpr int32_t VARS_HEADER_SIZE = 44, VARS_ENTRY_SIZE = 32, VARS_ZONE_SIZE = 307200, VARS_MAX_ENTRIES = 32000;

// The engine's globals and permanents (null while no boot file is open).
extern VarTable *vars_globals;
extern VarTable *vars_permanents;

void vars_init_zone();
ScriptError vars_new_table(VarTable **out);
void vars_free_table(VarTable *table);

// token may be null; when given, its lookup hint is tried first and updated.
ScriptError vars_find_by_name(VarTable *table, const uint8_t *name, int32_t element, int32_t *entry,
                              ScriptToken *token);
// The hint tried in line: the entry it names is taken when its element index
// and its name (spelled the same way) match; anything else goes the long way.
inline ScriptError vars_find(VarTable *table, const uint8_t *name, int32_t element, int32_t *entry,
                             ScriptToken *token) {
    if (table && token) {
        int32_t h = tok_hint(token);
        if (h >= 0 && h < table->count) {
            const VarEntry &e = table->entries[h];
            if (e.index == element && e.name[0] == name[0] && __builtin_memcmp(e.name + 1, name + 1, name[0]) == 0) {
                *entry = h;
                return 0;
            }
        }
    }
    return vars_find_by_name(table, name, element, entry, token);
}
ScriptError vars_declare(VarTable *table, const uint8_t *name, int32_t size, int32_t *entry, ScriptToken *token);
ScriptError vars_discard(VarTable *table, const uint8_t *name, ScriptToken *token);
ScriptError vars_get(VarTable *table, int32_t entry, ScriptValue *out);
ScriptError vars_set(VarTable *table, int32_t entry, const ScriptValue *value);
// Stores a number or logic value over a number or logic value in line;
// false (nothing changed) where vars_set has heap work to do.
inline bool vars_set_plain(VarTable *table, int32_t entry, int16_t type, int32_t value) {
    VarEntry &e = table->entries[entry];
    if (e.type == VAL_TEXT || type == VAL_TEXT || table->garbage >= 2048) return false;
    e.type = type;
    e.value = value;
    return true;
}
// vars_set with its common case in line: a number or logic value stored over
// a number or logic value, with no heap work due.
inline ScriptError vars_set_fast(VarTable *table, int32_t entry, const ScriptValue *value) {
    if (table && entry >= 0 && entry < table->count) {
        VarEntry &e = table->entries[entry];
        int16_t type = val_type(value);
        if (e.type != VAL_TEXT && type != VAL_TEXT && table->garbage < 2048) {
            e.type = type;
            e.value = val_int(value);
            return 0;
        }
    }
    return vars_set(table, entry, value);
}
ScriptError vars_entry_name(VarTable *table, int32_t entry, ScriptValue *out);
void vars_compact_heap(VarTable *table);
// Bumped whenever entries move (a discard or a replacing declaration), so a
// caller that found an entry can tell whether its index still holds.
extern uint32_t vars_generation;

// The resource form.
void vars_write_to_handle(VarTable *table, MemHandle h);
int16_t vars_read_from_handle(MemHandle h, VarTable **out);
int16_t vars_read_from_bytes(const uint8_t *data, int32_t size, VarTable **out);
int16_t vars_check_resource(MemHandle h, int16_t mode);
int16_t vars_check_bytes(const uint8_t *data, int32_t size);
