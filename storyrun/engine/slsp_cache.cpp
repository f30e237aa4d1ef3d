// The CD-to-disk file cache: local copies of files on the mounted CD, each
// made behind the progress dialog (which Cancel stops) in a sibling file
// that is renamed onto the local path only when complete, so a crash never
// leaves a partial copy that a later run would take for whole. At least
// 30 MB stay free on the local volume: the oldest copies not in use are
// deleted to make room. The copies go when the CD changes or the engine
// stops.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>

#include "boat_keywords.h"
#include "platform/err.h"
#include "platform/pfil.h"
#include "platform/puti.h"
#include "platform/volume.h"
#include "platform/wins_progress.h"
#include "runt.h"
#include "slsp.h"

namespace {

std::unique_ptr<DiskCacheEntry[]> g_table;
int32_t g_stamp = SLSP_FIRST_STAMP;

constexpr uint8_t k_part_suffix[] = "\x05~part";
// Copied in blocks of 64 KiB: fewer transfers than 8 KiB ones keep the copy
// as fast as cp (the progress bar moves once a block).
constexpr uint32_t k_block = 65536;

bool exists(const uint8_t *path, int16_t *in_use = nullptr) {
    int16_t used = 0, read_only = 0;
    if (pfil_get_status(path, &used, &read_only) != 0) return false;
    if (in_use) *in_use = used;
    return true;
}

bool same_nocase(const uint8_t *a, const uint8_t *b) {
    return a[0] == b[0] && boat_equal_nocase(a + 1, a[0], b + 1, b[0]);
}

// The length of a path's volume name (the text before its first ':').
int32_t volume_length(const uint8_t *path) {
    int32_t n = 0;
    while (n < path[0] && path[1 + n] != ':') n++;
    return n;
}

bool on_mounted_cd(const uint8_t *source) {
    const uint8_t *cd = runt_mounted_cd();
    if (!cd || cd[0] == 0) return false;
    const int32_t a = volume_length(source), b = volume_length(cd);
    return a == b && boat_equal_nocase(source + 1, a, cd + 1, b);
}

// Free bytes of the path's volume beyond the 30 MB kept free, in 64 bits.
bool room_on(const uint8_t *path, int64_t *room) {
    int32_t bytes = 0;
    if (pfil_free_space(path, &bytes) != 0) return false;
    *room = int64_t{bytes} - SLSP_KEEP_FREE;
    return true;
}

int32_t first_free_slot() {
    for (int32_t i = 0; i < SLSP_CACHE_ENTRIES; i++)
        if (g_table[i].local[0] == 0) return i;
    return -1;
}

// The oldest copy whose file is there and not in use (the lowest entry wins
// a tie), -1 when none.
int32_t oldest_evictable() {
    int32_t best = -1;
    for (int32_t i = 0; i < SLSP_CACHE_ENTRIES; i++) {
        DiskCacheEntry &e = g_table[i];
        int16_t in_use = 0;
        if (e.local[0] == 0 || !exists(e.local, &in_use) || in_use) continue;
        if (best < 0 || e.stamp < g_table[best].stamp) best = i;
    }
    return best;
}

void native_lower(const uint8_t *path, std::string *out) {
    char native[WINS_NATIVE_PATH_MAX];
    wins_volume_to_native(path, native);
    *out = native;
    for (char &c : *out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Copies source into the sibling file part and, when complete, renames it
// onto local (synced first): 1 done, 0 cancelled (the sibling removed).
// Failing transfers are fatal.
int16_t copy_file(const uint8_t *source, const uint8_t *part, const uint8_t *local, WinsProgress *progress) {
    PfilFile in{}, out{};
    if (pfil_open_read_only(source, &in)) ERR_FATAL(ERR_FILE, 4000);
    if (pfil_create(part, &out)) ERR_FATAL(ERR_FILE, 4001);
    int32_t size = 0;
    if (pfil_get_size(&in, &size)) ERR_FATAL(ERR_FILE, 4002);
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[k_block]);
    if (!buffer) ERR_FATAL(ERR_MEMORY, 4003);
    bool cancelled = false;
    for (int64_t remaining = size; remaining > 0;) {
        if (progress) {
            wins_progress_set(progress, slsp_progress_position(size, remaining));
            if ((cancelled = wins_progress_cancelled(progress))) break;
        }
        const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(remaining, k_block));
        if (pfil_read(&in, buffer.get(), n)) ERR_FATAL(ERR_FILE, 4004);
        if (progress && (cancelled = wins_progress_cancelled(progress))) break;
        if (pfil_write(&out, buffer.get(), n)) ERR_FATAL(ERR_FILE, 4005);
        remaining -= n;
    }
    if (pfil_close(&in)) ERR_FATAL(ERR_FILE, 4100);
    if (!cancelled && pfil_replace(&out, local)) ERR_FATAL(ERR_FILE, 4101);
    if (pfil_close(&out)) ERR_FATAL(ERR_FILE, 4101);
    if (cancelled) {
        if (pfil_delete(part) && exists(part)) ERR_FATAL(ERR_FILE, 5305);
        return 0;
    }
    return 1;
}

} // namespace

int32_t slsp_progress_position(int64_t size, int64_t remaining) {
    if (size <= 0) return 1000;
    if (size < 1024) return static_cast<int32_t>(1000 - remaining * 1000 / size);
    return static_cast<int32_t>(1000 - (remaining / 1024) * 1000 / (size / 1024));
}

void slsp_init_disk_cache() {
    g_table.reset(new DiskCacheEntry[SLSP_CACHE_ENTRIES]);
    std::memset(g_table.get(), 0, SLSP_CACHE_BYTES);
    g_stamp = SLSP_FIRST_STAMP;
}

void slsp_purge_disk_cache() {
    if (!g_table) return;
    for (int32_t i = 0; i < SLSP_CACHE_ENTRIES; i++) {
        DiskCacheEntry &e = g_table[i];
        if (e.local[0] == 0) continue;
        // A copy that is gone already counts as deleted.
        if (!exists(e.local)) continue;
        (void)pfil_make_writable(e.local);
        if (pfil_delete(e.local) && exists(e.local)) ERR_FATAL(ERR_FILE, 5301);
    }
    g_table.reset();
}

bool slsp_lookup_cached_path(const uint8_t *path, uint8_t *source) {
    if (!g_table || !path) return false;
    for (int32_t i = 0; i < SLSP_CACHE_ENTRIES; i++) {
        const DiskCacheEntry &e = g_table[i];
        if (e.local[0] && same_nocase(e.local, path)) {
            std::memcpy(source, e.source, e.source[0] + 1u);
            return true;
        }
    }
    return false;
}

DiskCacheEntry *slsp_cache_table() { return g_table.get(); }
int32_t slsp_stamp_counter() { return g_stamp; }

int16_t slsp_copy_to_local(const uint8_t *source, const uint8_t *local, bool show_progress, bool register_copy) {
    if (!g_table) slsp_init_disk_cache();
    if (!exists(source)) return 0;
    if (exists(local)) return 1;   // there already: nothing copied, nothing registered
    // The sibling the copy is made in.
    PStringBuffer part;
    if (local[0] + k_part_suffix[0] > 255) return 0;
    puti_copy_pstring(local, part);
    puti_append_pstring(k_part_suffix, part);
    int64_t room = 0;
    if (!room_on(local, &room)) return 0;
    if (register_copy && !on_mounted_cd(source)) return 0;
    int32_t size = 0;
    {
        PfilFile f{};
        if (pfil_open_read_only(source, &f)) ERR_FATAL(ERR_FILE, 5302);
        if (pfil_get_size(&f, &size)) ERR_FATAL(ERR_FILE, 5303);
        if (pfil_close(&f)) ERR_FATAL(ERR_FILE, 5304);
    }
    // Make room: the oldest copies not in use go until the file fits and,
    // in register mode, an entry is free.
    int32_t slot = -1;
    for (;;) {
        if (!room_on(local, &room)) ERR_FATAL(ERR_FILE, 5305);
        slot = register_copy ? first_free_slot() : -1;
        if (size <= room && (!register_copy || slot >= 0)) break;
        const int32_t victim = oldest_evictable();
        if (victim < 0) return 0;
        DiskCacheEntry &e = g_table[victim];
        (void)pfil_make_writable(e.local);
        if (pfil_delete(e.local)) ERR_FATAL(ERR_FILE, 5305);
        e.local[0] = 0;
    }
    // A sibling left by an earlier run that stopped half way goes first.
    if (exists(part)) (void)pfil_delete(part);
    WinsProgress *progress = nullptr;
    if (show_progress) {
        std::string text;
        native_lower(source, &text);
        puti_set_arrow_cursor();
        progress = wins_progress_open(text.c_str());
    }
    const int16_t done = copy_file(source, part, local, progress);
    if (progress) wins_progress_close(progress);
    if (!done) return 0;
    if (register_copy) {
        DiskCacheEntry &e = g_table[slot];
        e.stamp = g_stamp++;
        e.with_progress = show_progress ? 1 : 0;
        std::memcpy(e.local, local, local[0] + 1u);
        std::memcpy(e.source, source, source[0] + 1u);
    }
    return 1;
}
