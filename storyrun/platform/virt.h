#pragma once
// The resource cache: every resource of a title comes through here. Open
// star files are VirtualFiles; their records are resources kept in memory as
// MemHandles, with lock counts, a kind check on first load, write-back of
// changed ones and eviction of the least recently used unlocked ones when
// memory runs short or the unlocked resources pass the cache budget. A
// closed file stays, with its cache, among the four most recently closed.
// One re-entrant Lock serialises the whole cache.
#include <vector>

#include "host/fileio.h"
#include "platform/heap.h"
#include "platform/mem.h"
#include "platform/star.h"
#include "platform/types.h"

// Accepts (0) or refuses (111 wrong kind, 112 wrong version) a resource.
// Mode 1: after it was read or adopted and after a write-back; mode 0:
// before a write-back and before an add.
typedef int16_t (*ResourceCheckProc)(MemHandle h, int16_t mode);

constexpr int32_t VIRT_NOMINAL_CAPACITY = 1024;
constexpr int32_t VIRT_MAX_ENTRIES = 32767;
constexpr int32_t VIRT_MAX_CACHED = 32667;
constexpr int VIRT_RECENTLY_CLOSED = 4;

struct VirtEntry {
    ResourceId id;  // -1 when free
    int32_t stamp;
    MemHandle handle;
    int32_t locks;
    int16_t changed;
    int32_t next_in_bucket;  // or the next free entry
    int32_t newer, older;    // LRU links
    int32_t next_changed, previous_changed;
    ResourceCheckProc check;
};

struct VirtCache {
    std::vector<VirtEntry> entries;  // capacity grows by a sixteenth
    int32_t used;                    // high-water mark
    int32_t nominal;
    int32_t bucket_count;
    int32_t free_head;
    int32_t oldest, newest;
    int32_t changed_head;
    int32_t changed_count;
    int32_t cached_count;
    std::vector<int32_t> buckets;
};

struct VirtualFile {
    StarFile star;      // star.path names the file
    int32_t id;         // unique id
    int32_t nominal_capacity;
    VirtCache *cache;
    VirtualFile *next_open;
    int16_t read_only;
    int16_t closed;
    VirtualFile *next_closed;
    HostFioIdentity identity;  // of the file after the engine's last write
};

ResultCode virt_get_resource(VirtualFile *f, ResourceId id, MemHandle *out, ResourceCheckProc check);
ResultCode virt_get_cached_resource(VirtualFile *f, ResourceId id, MemHandle *out, ResourceCheckProc check);
ResultCode virt_adopt_resource(VirtualFile *f, ResourceId id, MemHandle *h, ResourceCheckProc check);
ResultCode virt_release_resource(VirtualFile *f, ResourceId id);
ResultCode virt_release_and_drop(VirtualFile *f, ResourceId id);
ResultCode virt_mark_changed(VirtualFile *f, ResourceId id);
ResultCode virt_delete_resource(VirtualFile *f, ResourceId id);
ResultCode virt_add_resource(VirtualFile *f, ResourceId *out, MemHandle h, ResourceCheckProc check);
ResultCode virt_is_cached(VirtualFile *f, ResourceId id, int16_t *out);
ResultCode virt_reserve_memory(int32_t n, int16_t *fits);
ResultCode virt_open_file(const PString *path, VirtualFile **out);
ResultCode virt_open_new_file(const PString *path, VirtualFile **out);
ResultCode virt_close_file(VirtualFile *f);
ResultCode virt_dispose_file(VirtualFile *f);
ResultCode virt_close_all_files(void);
bool virt_is_recently_closed(const PString *path);
bool virt_find_file(int32_t id, VirtualFile **out);
void virt_get_first_file(VirtualFile **out);
int32_t virt_next_unique_id(void);
// Changes whenever a file is opened, closed or disposed of: what was found
// about the open files (a file id's VirtualFile, whether it is open) holds
// while it reads the same.
uint32_t virt_generation(void);
typedef int16_t (*VirtCloseHook)(VirtualFile *f);
void virt_set_close_hook(VirtCloseHook hook);
ResultCode virt_flush_all(void);
ResultCode virt_flush_file(VirtualFile *f);
ResultCode virt_purge_all(void);
// Frees unlocked resources, oldest first over all files, until b bytes are
// freed; the bytes still to free (0 or less when enough went).
ResultCode virt_purge(int32_t bytes, int32_t *left);

// ---- Our additions ----

// The budget of unlocked bytes (0: the memory layer's figure).
void virt_set_budget(int32_t bytes);
int32_t virt_budget(void);
// Data bytes of all cached resources whose lock count is 0.
int64_t virt_unlocked_total(void);
// Lock count of a cached resource, -1 when not cached.
int32_t virt_lock_count(VirtualFile *f, ResourceId id);
int32_t virt_cached_count(VirtualFile *f);
// A log of the resources asked for, for tests: every virt_get_resource
// (VIRT_GOT_CACHED when the resource was in memory, VIRT_GOT_READ when it
// was read from the file) and every adoption of a resource read ahead
// (VIRT_GOT_ADOPTED). Null to stop.
enum : int16_t { VIRT_GOT_CACHED = 0, VIRT_GOT_READ = 1, VIRT_GOT_ADOPTED = 2 };
typedef void (*VirtGetHook)(VirtualFile *f, ResourceId id, int16_t how);
void virt_set_get_hook(VirtGetHook hook);
