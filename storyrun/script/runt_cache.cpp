// The compiled-script cache: private copies of script resources in a zone of
// their own, counted by use and evicted least recently used first, and the
// compiled message texts of events.
#include <cstdint>
#include <cstring>

#include "boat.h"
#include "exec.h"
#include "form.h"
#include "runt.h"

namespace {

MemZone cache_zone;
bool zone_ready;
ScriptCacheEntry *entries;
int32_t entry_count;
int32_t capacity;
int32_t use_counter;
// Counts every change to the entries: one added, removed (which moves the
// last into its place) or marked for dropping, and the cache emptied.
uint32_t generation;

void ensure_zone() {
    if (zone_ready) return;
    mem_init_zone(&cache_zone, RUNT_CACHE_ZONE_SIZE);
    mem_set_application_zone();
    zone_ready = true;
}

void remove_entry(int32_t i) {
    generation++;
    exec_forget_script(static_cast<ScriptToken *>(mem_lock_handle(entries[i].handle)));
    mem_unlock_handle(entries[i].handle);
    mem_dispose_handle(entries[i].handle);
    entries[i] = entries[entry_count - 1];
    entry_count--;
}

// A small memo of where recent lookups found their entry, by handle and by
// file and id: every send looks up and releases the scripts of its chain,
// and a title holds hundreds of them. A memo slot is only a guess, checked
// against the entry before it is used, so moved or removed entries cost
// only a scan.
enum { MEMO_SLOTS = 64 };
int32_t memo_by_handle[MEMO_SLOTS];
int32_t memo_by_script[MEMO_SLOTS];

uint32_t handle_slot(MemHandle h) {
    return static_cast<uint32_t>((reinterpret_cast<uintptr_t>(h) >> 4) * 2654435761u) % MEMO_SLOTS;
}
uint32_t script_slot(const VirtualFile *file, ResourceId id) {
    return static_cast<uint32_t>(((reinterpret_cast<uintptr_t>(file) >> 4) ^ static_cast<uint32_t>(id) * 40503u) *
                                 2654435761u) %
           MEMO_SLOTS;
}

int32_t find_by_handle(MemHandle h) {
    const uint32_t slot = handle_slot(h);
    const int32_t guess = memo_by_handle[slot];
    if (guess >= 0 && guess < entry_count && entries[guess].handle == h) return guess;
    for (int32_t i = 0; i < entry_count; i++)
        if (entries[i].handle == h) {
            memo_by_handle[slot] = i;
            return i;
        }
    return -1;
}

}  // namespace

MemZone *runt_cache_zone() {
    ensure_zone();
    return &cache_zone;
}

int32_t runt_cache_count() { return entry_count; }
const ScriptCacheEntry *runt_cache_entry(int32_t i) { return (i >= 0 && i < entry_count) ? &entries[i] : nullptr; }

void runt_evict_script() {
    int32_t best = -1;
    for (int32_t i = 0; i < entry_count; i++)
        if (entries[i].use_count == 0 && (best < 0 || entries[i].stamp < entries[best].stamp)) best = i;
    if (best < 0) err_fatal(ERR_LOGIC, 0, "runt", __LINE__);
    remove_entry(best);
}

MemHandle runt_cache_add(VirtualFile *file, ResourceId id, int32_t file_id, const uint8_t *data, int32_t size) {
    ensure_zone();
    mem_set_zone(&cache_zone);
    while (mem_get_usable_bytes() < size + RUNT_SCRIPT_ROOM) runt_evict_script();
    MemHandle h = mem_new_handle(size);
    std::memcpy(mem_lock_handle(h), data, static_cast<size_t>(size));
    // The decoded form is made as the script enters the cache and dropped
    // with the entry (remove_entry).
    form_prepare(static_cast<ScriptToken *>(mem_lock_handle(h)));
    mem_unlock_handle(h);
    mem_unlock_handle(h);
    if (entry_count == capacity) {
        capacity += 10;
        if (!entries)
            entries = static_cast<ScriptCacheEntry *>(mem_new_pointer(capacity * int32_t(sizeof(ScriptCacheEntry))));
        else {
            void *p = entries;
            mem_resize_pointer(&p, capacity * int32_t(sizeof(ScriptCacheEntry)));
            entries = static_cast<ScriptCacheEntry *>(p);
        }
    }
    mem_set_application_zone();
    generation++;
    ScriptCacheEntry &e = entries[entry_count++];
    std::memset(&e, 0, sizeof e);
    e.file = file;
    e.script_id = id;
    e.stamp = use_counter++;
    e.handle = h;
    e.use_count = 1;
    e.drop = 0;
    e.file_id = file_id;
    return h;
}

ScriptCacheEntry *runt_cache_find(VirtualFile *file, ResourceId id) {
    // A file and id have one entry not dropped (runt_get_script adds one
    // only when none is found), so the memo's checked guess is the entry a
    // scan would find.
    const uint32_t slot = script_slot(file, id);
    const int32_t guess = memo_by_script[slot];
    if (guess >= 0 && guess < entry_count && entries[guess].file == file && entries[guess].script_id == id &&
        !entries[guess].drop)
        return &entries[guess];
    for (int32_t i = 0; i < entry_count; i++)
        if (entries[i].file == file && entries[i].script_id == id && !entries[i].drop) {
            memo_by_script[slot] = i;
            return &entries[i];
        }
    return nullptr;
}

int32_t runt_cache_next_stamp() { return use_counter++; }

uint32_t runt_cache_generation() { return generation; }

int32_t runt_cache_index(MemHandle h) { return find_by_handle(h); }

MemHandle runt_refetch_script(int32_t i) {
    if (i < 0 || i >= entry_count || entries[i].drop) err_fatal(ERR_LOGIC, 0, "runt", __LINE__);
    entries[i].use_count++;
    entries[i].stamp = use_counter++;
    return entries[i].handle;
}

void runt_release_script(MemHandle h) {
    int32_t i = find_by_handle(h);
    if (i < 0 || entries[i].use_count <= 0) err_fatal(ERR_LOGIC, 0, "runt", __LINE__);
    entries[i].use_count--;
}

void runt_release_script_at(int32_t i, MemHandle h) {
    if (i < 0 || i >= entry_count || entries[i].handle != h) i = find_by_handle(h);
    if (i < 0 || entries[i].use_count <= 0) err_fatal(ERR_LOGIC, 0, "runt", __LINE__);
    entries[i].use_count--;
}

void runt_refetch_scripts(const int32_t *at, int32_t n, MemHandle *handles) {
    for (int32_t j = 0; j < n; j++) handles[j] = runt_refetch_script(at[j]);
}

void runt_release_scripts_at(const int32_t *at, const MemHandle *handles, int32_t n) {
    for (int32_t j = 0; j < n; j++) runt_release_script_at(at[j], handles[j]);
}

int16_t runt_drop_file_scripts(VirtualFile *file) {
    generation++;
    for (int32_t i = 0; i < entry_count; i++)
        if (entries[i].file == file) entries[i].drop = 1;
    return 0;
}

void runt_cache_upkeep() {
    for (int32_t i = 0; i < entry_count; i++)
        if (entries[i].use_count != 0) err_fatal(ERR_LOGIC, 0, "runt", __LINE__);
    for (int32_t i = 0; i < entry_count; i++)
        if (entries[i].drop) {
            remove_entry(i);
            break;
        }
    if (entry_count > RUNT_CACHE_KEEP) runt_evict_script();
}

bool runt_cache_upkeep_pending() {
    if (entry_count > RUNT_CACHE_KEEP) return true;
    for (int32_t i = 0; i < entry_count; i++)
        if (entries[i].drop) return true;
    return false;
}

void runt_free_cache() {
    for (int32_t i = 0; i < entry_count; i++)
        if (entries[i].use_count != 0) err_fatal(ERR_LOGIC, 0, "runt", __LINE__);
    while (entry_count > 0) remove_entry(entry_count - 1);
    if (entries) mem_dispose_pointer(entries);
    generation++;
    entries = nullptr;
    capacity = 0;
}

ScriptError runt_compile_message(const uint8_t *text, int32_t length, MemHandle *out, int32_t *error_offset) {
    ensure_zone();
    mem_set_zone(&cache_zone);
    while (mem_get_usable_bytes() < RUNT_MESSAGE_ROOM) runt_evict_script();
    int32_t size = 0;
    ScriptError err = boat_tokenize(text, length, out, &size, error_offset);
    mem_set_application_zone();
    if (err == 0) {
        form_prepare(static_cast<ScriptToken *>(mem_lock_handle(*out)));
        mem_unlock_handle(*out);
    }
    return err;
}

void runt_free_message(MemHandle h) {
    if (!h) return;
    exec_forget_script(static_cast<ScriptToken *>(mem_lock_handle(h)));
    mem_unlock_handle(h);
    mem_dispose_handle(h);
}

void runt_message_handler_name(const uint8_t *message, uint8_t *out) {
    exec_message_handler_name(message + 1, message[0], out);
}
