#pragma once
// The CD-to-disk file cache (local copies of files on the mounted CD, made
// behind a progress dialog and deleted when the CD changes or the engine
// stops), the debugger's edit-variable dialog and the screen-size query.
#include <cstdint>

#include "platform/types.h"
#include "script_types.h"

// One local copy; the table of 32 is stored as is in saved games, so the
// layout is fixed: 520 bytes, little-endian.
#pragma pack(push, 1)
struct DiskCacheEntry {
    int32_t stamp;            // the stamp counter when the copy was made (smallest = oldest)
    int32_t with_progress;    // 1 when made with the progress dialog
    PStringBuffer local;      // VolumePath of the local copy; empty = free entry
    PStringBuffer source;     // VolumePath of the source on the CD
};
#pragma pack(pop)
static_assert(sizeof(DiskCacheEntry) == 520, "a local-copy entry is a 520-byte record");
enum { SLSP_CACHE_ENTRIES = 32, SLSP_CACHE_BYTES = 32 * 520, SLSP_FIRST_STAMP = 10 };
// The space the cache leaves free on the local volume: 30 MB.
constexpr int64_t SLSP_KEEP_FREE = 0x1E00000;

void slsp_init_disk_cache();
void slsp_purge_disk_cache();
// 1 and the source on the CD (a PString) when a copy's local path equals
// path (without regard to case).
bool slsp_lookup_cached_path(const uint8_t *path, uint8_t *source);
// The table (32 entries; null before slsp_init_disk_cache).
DiskCacheEntry *slsp_cache_table();
int32_t slsp_stamp_counter();
// Copies source to local (VolumePaths): 1 when the local file exists
// afterwards, 0 when nothing was copied (missing source, no room, a file of
// another volume than the mounted CD in register mode, Cancel pressed).
int16_t slsp_copy_to_local(const uint8_t *source, const uint8_t *local, bool show_progress, bool register_copy);
// The progress position 0..1000 of a copy of size bytes with remaining left.
int32_t slsp_progress_position(int64_t size, int64_t remaining);

// What the debugger passes to the edit-variable dialog about a variable:
// its name, its table and when to break on it.
struct SlspVariable {
    uint8_t name[16];            // PString, at most 15 characters
    bool global;                 // of the global table (else a local one)
    int16_t condition;           // 0 never, 1 accessed, 2 modified, 3 equal to a number, 4 to a text, 5 to a logic value
    int32_t compare_value;       // the number (3) or logic value 0/1 (5)
    PStringBuffer compare_text;  // the text (4)
};
// Shows the variable's current value (logic, number or text; another type
// is a logic error, fatal) and its break condition. 0 after OK: var's
// condition and compare value set and out (a PString) the new value text;
// 1 after Cancel, nothing changed.
int16_t slsp_edit_variable_dialog(SlspVariable *var, const ScriptValue *current, uint8_t *out);

// The screen width in pixels when which is not 0, else its height.
int32_t slsp_system_metric(int16_t which);
