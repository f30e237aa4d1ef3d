// Variable tables. Entries are fixed-size records; texts live in the table's
// string heap, appended and compacted once enough garbage accumulates.
#include "vars.h"

#include <cstring>

#include "boat_keywords.h"
#include "exec.h"

// Keeps script variables in tables of fixed-size entries, with texts held apart in a byte heap per
// table and addressed by offset. A caller finds or declares a name to get an entry index, then
// reads or writes through that index; the hint in a token remembers it to save the next search. A
// discard shifts later entries down, so held indexes go stale and the shared generation counter
// moves. Table memory comes from a private zone that is made current only while allocating. The
// last functions turn a table into a little-endian resource and back, checking the bytes before
// building anything.
VarTable *vars_globals;
VarTable *vars_permanents;
uint32_t vars_generation;

namespace {

MemZone vars_zone;
bool zone_ready;

// The in-line setters in vars.h compare garbage with a literal 2048, so GARBAGE_LIMIT has to stay
// in step with them.
constexpr int32_t NEW_CAPACITY = 20, NEW_HEAP = 2048, GARBAGE_LIMIT = 2048;
constexpr int FREE_KEEP = 16;

// Locals tables are made and freed on every handler call; a few freed ones
// are kept and reused as they are.
VarTable *free_tables[FREE_KEEP];
// Number of tables on the free_tables stack; the next one handed out sits at free_count - 1.
int free_count;

// The current zone is global state, so each call is paired with leave_zone before the function
// returns. Initialising ends with the application zone current, which is why the zone is set after
// it.
void enter_zone() {
    if (!zone_ready) vars_init_zone();
    mem_set_zone(&vars_zone);
}
void leave_zone() { mem_set_application_zone(); }

// Names match by length, then without regard to case; the same spelling
// (the usual case) is settled by one byte compare.
inline bool same_name(const uint8_t *a, const uint8_t *b) {
    if (a[0] != b[0]) return false;
    if (std::memcmp(a + 1, b + 1, a[0]) == 0) return true;
    return boat_equal_nocase(a + 1, a[0], b + 1, b[0]);
}

// Elements of an array lie next to each other in index order, so the first match is element 0 and
// element k is found k entries further on.
int32_t find_first(VarTable *t, const uint8_t *name) {
    for (int32_t i = 0; i < t->count; i++)
        if (same_name(t->entries[i].name, name)) return i;
    return -1;
}

// The block may move, which invalidates pointers into the old heap; entries hold offsets and need
// no change.
void grow_heap(VarTable *t, int32_t by) {
    enter_zone();
    void *p = t->heap;
    mem_resize_pointer(&p, t->heap_capacity + by);
    leave_zone();
    t->heap = static_cast<uint8_t *>(p);
    t->heap_capacity += by;
}

}  // namespace

void vars_init_zone() {
    if (zone_ready) return;
    mem_init_zone(&vars_zone, VARS_ZONE_SIZE);
    mem_set_application_zone();
    zone_ready = true;
}

ScriptError vars_new_table(VarTable **out) {
    // A recycled table still has its starting capacities and zeroed counters. Its old entry bytes
    // remain, hidden by a count of 0.
    if (free_count > 0) {
        *out = free_tables[--free_count];
        return 0;
    }
    enter_zone();
    VarTable *t = static_cast<VarTable *>(mem_new_pointer(sizeof(VarTable)));
    t->count = 0;
    t->capacity = NEW_CAPACITY;
    t->garbage = 0;
    t->heap_used = 0;
    t->heap_capacity = NEW_HEAP;
    t->entries = static_cast<VarEntry *>(mem_new_pointer(NEW_CAPACITY * VARS_ENTRY_SIZE));
    t->heap = static_cast<uint8_t *>(mem_new_pointer(NEW_HEAP));
    leave_zone();
    *out = t;
    return 0;
}

static void dispose_table(VarTable *t) {
    // The two blocks go first because their addresses are read from the table record.
    mem_dispose_pointer(t->entries);
    mem_dispose_pointer(t->heap);
    mem_dispose_pointer(t);
}

void vars_free_table(VarTable *t) {
    if (!t) return;
    // The same memory may soon be handed out as a new table, so indexes found in this one must
    // stop being believed.
    if (t->count > 0) vars_generation++;
    // Only tables still at their starting sizes are kept, which lets vars_new_table reuse them
    // unchecked. A grown table goes back to the zone.
    if (free_count < FREE_KEEP && t->capacity == NEW_CAPACITY && t->heap_capacity == NEW_HEAP) {
        t->count = 0;
        t->garbage = 0;
        t->heap_used = 0;
        free_tables[free_count++] = t;
        return;
    }
    dispose_table(t);
}

ScriptError vars_find_by_name(VarTable *t, const uint8_t *name, int32_t element, int32_t *entry, ScriptToken *token) {
    if (!t || element < 0) return SERR_NO_VARIABLE;
    if (token) {
        // A hint can be stale or come from another table, so it counts only after range, element
        // index and name all agree; otherwise the name is searched.
        int32_t h = tok_hint(token);
        if (h >= 0 && h < t->count) {
            const VarEntry &e = t->entries[h];
            if (e.index == element && same_name(e.name, name)) {
                *entry = h;
                return 0;
            }
        }
    }
    int32_t first = find_first(t, name);
    // For an array of 3 starting at entry 5, element 2 gives entry 7 and element 3 is refused. A
    // scalar has a count of 1 and accepts element 0 only.
    if (first < 0 || element >= t->entries[first].count) return SERR_NO_VARIABLE;
    *entry = first + element;
    // The index fits the 16-bit hint because tables stay below VARS_MAX_ENTRIES.
    if (token) tok_set_hint(token, static_cast<int16_t>(*entry));
    return 0;
}

ScriptError vars_discard(VarTable *t, const uint8_t *name, ScriptToken *token) {
    (void)token;
    // The name field holds a count byte and 15 characters.
    if (name[0] >= 16) return SERR_BAD_NAME;
    if (!t) return 0;
    int32_t first = find_first(t, name);
    // Discarding an unknown name succeeds, as does discarding from a null table.
    if (first < 0) return 0;
    int32_t n = t->entries[first].count;
    // A count that does not fit the table falls back to removing one entry, keeping the move below
    // in bounds.
    if (n < 1 || first + n > t->count) n = 1;
    for (int32_t i = first; i < first + n; i++)
        if (t->entries[i].type == VAL_TEXT) t->garbage += t->heap[t->entries[i].value] + 1;
    // Closes the gap, lowering the index of every later entry by n; hints to them now fail their
    // check and are looked up again.
    std::memmove(t->entries + first, t->entries + first + n,
                 static_cast<size_t>(t->count - first - n) * sizeof(VarEntry));
    t->count = static_cast<int16_t>(t->count - n);
    vars_generation++;
    // Compaction follows the removal so that the discarded texts are no longer referenced and are
    // not copied.
    if (t->garbage >= GARBAGE_LIMIT) vars_compact_heap(t);
    return 0;
}

ScriptError vars_declare(VarTable *t, const uint8_t *name, int32_t size, int32_t *entry, ScriptToken *token) {
    if (size < 0) err_fatal(ERR_LOGIC, 0, "VARS", __LINE__);
    if (name[0] >= 16) return SERR_BAD_NAME;
    if (!t) return SERR_NO_VARIABLE;
    int32_t first = find_first(t, name);
    if (first >= 0) {
        // Redeclaring with the same size keeps the current values; another size drops the variable
        // and appends a fresh one of zeros. Sizes 0 and 1 both take one entry but differ here, as
        // scalar and array.
        if (t->entries[first].declared == size) {
            *entry = first;
            if (token) tok_set_hint(token, static_cast<int16_t>(first));
            return 0;
        }
        vars_discard(t, name, nullptr);
    }
    int32_t n = size == 0 ? 1 : size;
    // Added in 64 bits so that a huge size cannot wrap past the limit.
    if (static_cast<int64_t>(t->count) + n >= VARS_MAX_ENTRIES) return SERR_NO_VARIABLE;
    if (t->count + n > t->capacity) {
        // Leaves 20 entries to spare: with 18 in use and 5 wanted, the capacity becomes 43.
        int32_t capacity = t->count + n + NEW_CAPACITY;
        enter_zone();
        void *p = t->entries;
        mem_resize_pointer(&p, capacity * VARS_ENTRY_SIZE);
        leave_zone();
        t->entries = static_cast<VarEntry *>(p);
        t->capacity = static_cast<int16_t>(capacity);
    }
    int32_t at = t->count;
    for (int32_t i = 0; i < n; i++) {
        VarEntry &e = t->entries[at + i];
        e.type = VAL_NUMBER;
        e.zero = 0;
        e.value = 0;
        e.declared = static_cast<int16_t>(size);
        e.index = static_cast<int16_t>(i);
        e.count = static_cast<int16_t>(n);
        e.zero2 = 0;
        // Clearing the tail gives all 16 name bytes a defined value, since vars_write_to_handle
        // copies the whole field.
        std::memset(e.name, 0, sizeof e.name);
        std::memcpy(e.name, name, static_cast<size_t>(name[0]) + 1);
    }
    t->count = static_cast<int16_t>(t->count + n);
    *entry = at;
    if (token) tok_set_hint(token, static_cast<int16_t>(at));
    return 0;
}

ScriptError vars_get(VarTable *t, int32_t entry, ScriptValue *out) {
    if (!t || entry < 0 || entry >= t->count) return SERR_NO_VARIABLE;
    const VarEntry &e = t->entries[entry];
    if (e.type == VAL_TEXT) {
        // A text offset outside the used heap means a corrupt table, and stops the program instead
        // of returning an error.
        if (e.value < 0 || e.value >= t->heap_used) err_fatal(ERR_LOGIC, 0, "VARS", __LINE__);
        return exec_new_text_value(t->heap + e.value, out);
    }
    val_set(out, e.type, e.value);
    return 0;
}

ScriptError vars_set(VarTable *t, int32_t entry, const ScriptValue *value) {
    if (!t || entry < 0 || entry >= t->count) return SERR_NO_VARIABLE;
    VarEntry *e = &t->entries[entry];
    // The old text stays in the heap as garbage, counted as its length plus the count byte; new
    // texts are always appended, even shorter ones.
    if (e->type == VAL_TEXT) t->garbage += t->heap[e->value] + 1;
    int16_t type = val_type(value);
    if (type == VAL_TEXT) {
        uint8_t text[256];
        exec_take_text_value(value, text);
        int32_t len = text[0];
        // With 2040 bytes used of 2048, a 10-character text needs 11 more, so the heap grows by
        // 2059 to 4107.
        if (t->heap_used + len + 1 >= t->heap_capacity) grow_heap(t, len + 1 + NEW_HEAP);
        std::memcpy(t->heap + t->heap_used, text, static_cast<size_t>(len) + 1);
        e->type = VAL_TEXT;
        e->value = t->heap_used;
        t->heap_used += len + 1;
    } else {
        e->type = type;
        e->value = val_int(value);
    }
    if (t->garbage >= GARBAGE_LIMIT) vars_compact_heap(t);
    return 0;
}

// Copies the texts still referenced into a new heap in entry order and rewrites each offset.
// Starting again from 2048 bytes lets a grown heap shrink, possibly back to the size
// vars_free_table recycles.
void vars_compact_heap(VarTable *t) {
    enter_zone();
    int32_t capacity = NEW_HEAP, used = 0;
    uint8_t *heap = static_cast<uint8_t *>(mem_new_pointer(capacity));
    for (int32_t i = 0; i < t->count; i++) {
        VarEntry &e = t->entries[i];
        if (e.type != VAL_TEXT) continue;
        const uint8_t *s = t->heap + e.value;
        int32_t len = s[0];
        if (used + len + 1 >= capacity) {
            void *p = heap;
            mem_resize_pointer(&p, capacity + len + 1 + NEW_HEAP);
            heap = static_cast<uint8_t *>(p);
            capacity += len + 1 + NEW_HEAP;
        }
        std::memcpy(heap + used, s, static_cast<size_t>(len) + 1);
        e.value = used;
        used += len + 1;
    }
    leave_zone();
    // The old heap has to last until here, as the loop reads each text from it.
    mem_dispose_pointer(t->heap);
    t->heap = heap;
    t->heap_capacity = capacity;
    t->heap_used = used;
    t->garbage = 0;
}

ScriptError vars_entry_name(VarTable *t, int32_t entry, ScriptValue *out) {
    if (!t || entry < 0 || entry >= t->count) return SERR_NO_VARIABLE;
    const VarEntry &e = t->entries[entry];
    uint8_t text[256];
    std::memcpy(text, e.name, static_cast<size_t>(e.name[0]) + 1);
    // Scripts count elements from 1, so index 2 of an array named score reads score[3]; a scalar
    // gives its bare name.
    if (e.declared > 0) {
        uint8_t number[16];
        puti_number_to_pstring(e.index + 1, number);
        // Raises the count byte first, then writes at the new last position: for score, 5 becomes
        // 6 and the bracket lands in text[6].
        text[++text[0]] = '[';
        std::memcpy(text + 1 + text[0], number + 1, number[0]);
        text[0] = static_cast<uint8_t>(text[0] + number[0]);
        text[++text[0]] = ']';
    }
    return exec_new_text_value(text, out);
}

// --- the resource form ---

void vars_write_to_handle(VarTable *t, MemHandle h) {
    // Full capacities are stored, not just the used parts: a fresh table takes 44 + 20 * 32 + 2048
    // = 2732 bytes.
    int32_t size = VARS_HEADER_SIZE + t->capacity * VARS_ENTRY_SIZE + t->heap_capacity;
    mem_resize_handle(h, size);
    uint8_t *d = static_cast<uint8_t *>(mem_lock_handle(h));
    // Header gaps, spare entries and the unused heap end would otherwise carry leftover memory
    // into the resource.
    std::memset(d, 0, static_cast<size_t>(size));
    le_store_u32(d, 0x50000);
    le_store_u32(d + 4, fourcc("VARS"));
    le_store_i16(d + 24, t->count);
    le_store_i16(d + 26, t->capacity);
    le_store_i32(d + 28, t->garbage);
    le_store_i32(d + 32, t->heap_used);
    le_store_i32(d + 36, t->heap_capacity);
    uint8_t *p = d + VARS_HEADER_SIZE;
    for (int32_t i = 0; i < t->count; i++, p += VARS_ENTRY_SIZE) {
        const VarEntry &e = t->entries[i];
        le_store_i16(p, e.type);
        le_store_i32(p + 4, e.value);
        le_store_i16(p + 8, e.declared);
        le_store_i16(p + 10, e.index);
        le_store_i16(p + 12, e.count);
        std::memcpy(p + 16, e.name, 16);
    }
    std::memcpy(d + VARS_HEADER_SIZE + t->capacity * VARS_ENTRY_SIZE, t->heap, static_cast<size_t>(t->heap_used));
    mem_unlock_handle(h);
}

// Returns 0 only if every count, offset and name length is consistent, so vars_read_from_bytes can
// copy without further tests.
int16_t vars_check_bytes(const uint8_t *d, int32_t size) {
    if (!d || size < VARS_HEADER_SIZE) return ERR_BAD_FILE_TYPE;
    if (le_load_u32(d + 4) != fourcc("VARS")) return ERR_BAD_FILE_TYPE;
    if (le_load_u32(d) != 0x50000) return ERR_BAD_VERSION;
    int32_t count = le_load_i16(d + 24), capacity = le_load_i16(d + 26);
    int32_t garbage = le_load_i32(d + 28), used = le_load_i32(d + 32), heap_capacity = le_load_i32(d + 36);
    if (count < 0 || capacity < 0 || count > capacity || count >= VARS_MAX_ENTRIES) return ERR_BAD_FILE_TYPE;
    if (heap_capacity < 0 || used < 0 || used > heap_capacity || garbage < 0 || garbage > used)
        return ERR_BAD_FILE_TYPE;
    // Summed in 64 bits, so large stored capacities cannot wrap and slip under size.
    if (static_cast<int64_t>(VARS_HEADER_SIZE) + static_cast<int64_t>(capacity) * VARS_ENTRY_SIZE + heap_capacity >
        size)
        return ERR_BAD_FILE_TYPE;
    const uint8_t *entries = d + VARS_HEADER_SIZE;
    const uint8_t *heap = entries + capacity * VARS_ENTRY_SIZE;
    int32_t i = 0;
    // Steps one whole variable at a time; an array declared as 3 at entry 4 needs a count of at
    // least 7.
    while (i < count) {
        const uint8_t *e = entries + i * VARS_ENTRY_SIZE;
        int32_t declared = le_load_i16(e + 8), n = le_load_i16(e + 12);
        if (declared < 0 || n != (declared == 0 ? 1 : declared) || i + n > count) return ERR_BAD_FILE_TYPE;
        for (int32_t k = 0; k < n; k++) {
            const uint8_t *x = entries + (i + k) * VARS_ENTRY_SIZE;
            int16_t type = le_load_i16(x);
            if (type != VAL_LOGIC && type != VAL_TEXT && type != VAL_NUMBER) return ERR_BAD_FILE_TYPE;
            // Comes before the name comparison, which would otherwise read past the 16-byte field.
            if (x[16] > 15) return ERR_BAD_FILE_TYPE;
            if (le_load_i16(x + 8) != declared || le_load_i16(x + 12) != n || le_load_i16(x + 10) != k)
                return ERR_BAD_FILE_TYPE;
            if (k > 0 && !same_name(x + 16, e + 16)) return ERR_BAD_FILE_TYPE;
            if (type == VAL_TEXT) {
                int32_t at = le_load_i32(x + 4);
                // The offset is bounded before its length byte is read. A 5-character text at
                // offset 10 needs at least 16 used bytes.
                if (at < 0 || at >= used || at + 1 + heap[at] > used) return ERR_BAD_FILE_TYPE;
            }
        }
        i += n;
    }
    return 0;
}

int16_t vars_check_resource(MemHandle h, int16_t mode) {
    (void)mode;
    const uint8_t *d = static_cast<const uint8_t *>(mem_lock_handle(h));
    int16_t result = vars_check_bytes(d, mem_handle_size(h));
    mem_unlock_handle(h);
    return result;
}

int16_t vars_read_from_bytes(const uint8_t *d, int32_t size, VarTable **out) {
    // On failure nothing has been allocated and out is left untouched.
    int16_t check = vars_check_bytes(d, size);
    if (check) return check;
    int32_t count = le_load_i16(d + 24), capacity = le_load_i16(d + 26);
    int32_t used = le_load_i32(d + 32), heap_capacity = le_load_i32(d + 36);
    enter_zone();
    VarTable *t = static_cast<VarTable *>(mem_new_pointer(sizeof(VarTable)));
    t->count = static_cast<int16_t>(count);
    t->capacity = static_cast<int16_t>(capacity);
    t->garbage = le_load_i32(d + 28);
    t->heap_used = used;
    // Empty heaps and entry arrays still get a real block. The stored entry capacity stays 0, so
    // the first declaration grows it.
    t->heap_capacity = heap_capacity > 0 ? heap_capacity : 1;
    t->entries = static_cast<VarEntry *>(mem_new_pointer((capacity > 0 ? capacity : 1) * VARS_ENTRY_SIZE));
    t->heap = static_cast<uint8_t *>(mem_new_pointer(t->heap_capacity));
    leave_zone();
    const uint8_t *p = d + VARS_HEADER_SIZE;
    for (int32_t i = 0; i < count; i++, p += VARS_ENTRY_SIZE) {
        VarEntry &e = t->entries[i];
        e.type = le_load_i16(p);
        e.zero = 0;
        e.value = le_load_i32(p + 4);
        e.declared = le_load_i16(p + 8);
        e.index = le_load_i16(p + 10);
        e.count = le_load_i16(p + 12);
        e.zero2 = 0;
        std::memcpy(e.name, p + 16, 16);
    }
    std::memcpy(t->heap, d + VARS_HEADER_SIZE + capacity * VARS_ENTRY_SIZE, static_cast<size_t>(used));
    *out = t;
    return 0;
}

// The new table holds its own copies, so the handle can be unlocked at once; the caller releases
// the table with vars_free_table.
int16_t vars_read_from_handle(MemHandle h, VarTable **out) {
    const uint8_t *d = static_cast<const uint8_t *>(mem_lock_handle(h));
    int16_t result = vars_read_from_bytes(d, mem_handle_size(h), out);
    mem_unlock_handle(h);
    return result;
}
