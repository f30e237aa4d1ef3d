// The resource cache: per-file hash tables with LRU and changed lists, the
// global purge over all files, and the open and recently closed files.
#include "platform/virt.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/err.h"
#include "platform/pfil.h"
#include "platform/prim.h"
#include "platform/puti.h"

namespace {

// Keeps resources of open files in memory with a use count on each, so that one asked for again
// needs no new read. A caller gets a locked handle and must release it; unlocked entries stay
// until a purge takes the oldest over all files, writing changed ones back first. The entries of a
// file sit in one array, linked by index through hash chains, an age list and a changed list.
// Closing a file only sets it aside with its cache, until it is reopened or disposed of. Apart
// from virt_generation and virt_budget, the public functions run under one lock.
constexpr int32_t NONE = -1;
// When free memory is below this many bytes, reserve purges before it even tests for room.
constexpr int32_t ROOM_FLOOR = 409600;
constexpr int32_t PURGE_STEP = 204800;
constexpr int32_t RESERVE_SLACK = 20000;

Lock g_lock;
bool g_ready = false;
// Holds the recently closed files too: virt_close_file leaves a file in this list, and only
// dispose takes it out. Purges and flushes that walk it therefore reach closed files as well.
VirtualFile *g_open = nullptr;    // newest first
VirtualFile *g_closed = nullptr;  // newest first, at most four
int32_t g_id_counter = 0;
// One counter for all files, so that the ages of entries in different files can be compared in
// purge.
int32_t g_stamp = 0;
// Bytes held by cached entries with no locks. An entry's size must be added or taken off whenever
// its lock count passes between 0 and 1, and when an unlocked entry is freed.
int64_t g_unlocked = 0;
VirtCloseHook g_close_hook = nullptr;
// Counts every open, close and disposal of a file (virt_generation).
std::atomic<uint32_t> g_generation{0};
VirtGetHook g_get_hook = nullptr;
int32_t g_budget = 0;

ResultCode dispose_for_path(const PString *path);

void ensure_ready() {
    if (g_ready) return;
    // The cache frees and takes blocks all the time; an allocator that gives
    // memory back to the system after each purge and asks for it again at
    // the next load spends more than the reads themselves.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    // Blocks under 4 MiB now come from the heap and not from mappings of their own. Both settings
    // hold for the whole process, not just for the cache.
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    heap_new_lock(&g_lock);
    pfil_set_path_hook(dispose_for_path);
    g_ready = true;
}

// Holds the cache lock for a scope. Public functions call each other with it held (virt_open_file
// calls virt_open_new_file, virt_flush_all calls virt_flush_file), so the same thread must be able
// to enter it again.
struct Guard {
    Guard() {
        // Must come first, since it creates the lock that the next line enters.
        ensure_ready();
        heap_enter_lock(&g_lock);
    }
    ~Guard() { heap_leave_lock(&g_lock); }
};

// Picks the largest prime in the table that is at most a quarter of the nominal capacity, and
// never less than 19. For 1000 the quarter is 250, so the result is 223.
int32_t bucket_count_for(int32_t nominal) {
    static const int32_t primes[] = {19,  53,  89,  131, 173, 223, 263, 311, 359, 409, 457,
                                     503, 569, 613, 659, 719, 769, 827, 881, 941, 997, 1021};
    int32_t quarter = nominal / 4, result = 19;
    for (int32_t p : primes) {
        if (p > quarter) break;
        result = p;
    }
    return result;
}

// A file may cache far more resources than its nominal capacity (up to
// VIRT_MAX_CACHED); a table sized for the nominal capacity would then walk
// chains of dozens of entries on every lookup and eviction. Past two entries
// per bucket the table takes the next prime at least twice as large.
void grow_buckets(VirtCache *c) {
    // With 223 buckets the target is 446 and the next size is 2039; with 1021 it is 2042, just
    // past 2039, so the next size is 4093.
    static const int32_t larger[] = {2039, 4093, 8191, 16381, 32749};
    int32_t count = c->bucket_count;
    for (int32_t p : larger)
        if (p >= 2 * c->bucket_count) {
            count = p;
            break;
        }
    // No prime in the table is large enough any more: the buckets stay as they are and the chains
    // grow longer.
    if (count == c->bucket_count) return;
    c->bucket_count = count;
    c->buckets.assign(static_cast<size_t>(count), NONE);
    for (int32_t i = 0; i < c->used; ++i) {
        VirtEntry &e = c->entries[static_cast<size_t>(i)];
        // A free slot uses next_in_bucket as its link in the free list, so it must not be put into
        // a bucket.
        if (e.id == NONE) continue;
        size_t b = static_cast<size_t>(e.id % count);
        e.next_in_bucket = c->buckets[b];
        c->buckets[b] = i;
    }
}

VirtCache *new_cache(int32_t nominal) {
    VirtCache *c = new VirtCache;
    c->bucket_count = bucket_count_for(nominal);
    c->entries.resize(static_cast<size_t>(c->bucket_count));
    c->used = 0;
    c->nominal = nominal;
    c->free_head = c->oldest = c->newest = c->changed_head = NONE;
    c->changed_count = c->cached_count = 0;
    c->buckets.assign(static_cast<size_t>(c->bucket_count), NONE);
    return c;
}

int32_t data_bytes(const VirtEntry &e) { return e.handle ? mem_handle_size(e.handle) : 0; }

int32_t find_entry(const VirtCache *c, ResourceId id) {
    // NONE marks the id of a free slot, and a negative id would also give a negative bucket index.
    if (id < 0) return NONE;
    for (int32_t i = c->buckets[static_cast<size_t>(id % c->bucket_count)]; i != NONE; i = c->entries[i].next_in_bucket)
        if (c->entries[i].id == id) return i;
    return NONE;
}

// Takes an entry out of the age list. A missing neighbour means the entry was at that end, so the
// oldest or newest index of the cache moves instead.
void lru_unlink(VirtCache *c, int32_t i) {
    VirtEntry &e = c->entries[i];
    if (e.older != NONE)
        c->entries[e.older].newer = e.newer;
    else
        c->oldest = e.newer;
    if (e.newer != NONE)
        c->entries[e.newer].older = e.older;
    else
        c->newest = e.older;
    e.newer = e.older = NONE;
}

void lru_append(VirtCache *c, int32_t i) {
    VirtEntry &e = c->entries[i];
    e.older = c->newest;
    e.newer = NONE;
    if (c->newest != NONE)
        c->entries[c->newest].newer = i;
    else
        c->oldest = i;
    c->newest = i;
}

// Moves an entry to the newest end with a fresh stamp. Stamps thus rise from oldest to newest
// within a file, and purge relies on this when it compares just one candidate per file.
void touch(VirtCache *c, int32_t i) {
    if (c->newest == i) return;
    lru_unlink(c, i);
    lru_append(c, i);
    c->entries[i].stamp = g_stamp++;
}

// Joins at the head and does nothing for an entry already in the list; a second join would make it
// its own neighbour and spoil the count.
void changed_join(VirtCache *c, int32_t i) {
    VirtEntry &e = c->entries[i];
    if (e.changed) return;
    e.changed = 1;
    e.previous_changed = NONE;
    e.next_changed = c->changed_head;
    if (c->changed_head != NONE) c->entries[c->changed_head].previous_changed = i;
    c->changed_head = i;
    ++c->changed_count;
}

void changed_leave(VirtCache *c, int32_t i) {
    VirtEntry &e = c->entries[i];
    if (!e.changed) return;
    if (e.previous_changed != NONE)
        c->entries[e.previous_changed].next_changed = e.next_changed;
    else
        c->changed_head = e.next_changed;
    if (e.next_changed != NONE) c->entries[e.next_changed].previous_changed = e.previous_changed;
    e.changed = 0;
    e.next_changed = e.previous_changed = NONE;
    --c->changed_count;
}

// Takes a slot from the free list, or else the next unused one, and links it into its bucket and
// the age list. The caller must have made sure the id is not cached yet, and must fill in handle,
// locks and check itself.
int32_t new_entry(VirtCache *c, ResourceId id) {
    int32_t i;
    if (c->free_head != NONE) {
        i = c->free_head;
        c->free_head = c->entries[i].next_in_bucket;
    } else {
        if (c->used >= static_cast<int32_t>(c->entries.size())) {
            int32_t size = static_cast<int32_t>(c->entries.size());
            if (size >= VIRT_MAX_ENTRIES) err_fatal(ERR_VIRTUAL_CACHE, 0, "Virt", __LINE__);
            // Grows by a sixteenth, at least one slot, up to VIRT_MAX_ENTRIES: 320 slots become
            // 340. The array may move here, so references to entries taken before this call are no
            // longer valid.
            c->entries.resize(static_cast<size_t>(std::min(VIRT_MAX_ENTRIES, size + std::max(1, size / 16))));
        }
        i = c->used++;
    }
    VirtEntry &e = c->entries[i];
    e = VirtEntry{id, g_stamp++, nullptr, 0, 0, NONE, NONE, NONE, NONE, NONE, nullptr};
    size_t b = static_cast<size_t>(id % c->bucket_count);
    e.next_in_bucket = c->buckets[b];
    c->buckets[b] = i;
    lru_append(c, i);
    ++c->cached_count;
    // With 223 buckets the table grows when the 447th entry arrives. The new entry is already
    // linked, and the rebuild links it again from its id.
    if (c->cached_count > 2 * c->bucket_count) grow_buckets(c);
    return i;
}

// Unlinks an entry whose handle is already gone.
void remove_entry(VirtCache *c, int32_t i) {
    VirtEntry &e = c->entries[i];
    // The bucket is found from the id, so this must happen before the id is set to NONE. Following
    // pointers to links lets the head of the chain be handled like the rest.
    int32_t *link = &c->buckets[static_cast<size_t>(e.id % c->bucket_count)];
    while (*link != NONE && *link != i) link = &c->entries[*link].next_in_bucket;
    if (*link == i) *link = e.next_in_bucket;
    lru_unlink(c, i);
    changed_leave(c, i);
    e.id = NONE;
    e.handle = nullptr;
    // From here on the field links free slots, which is why the entry had to leave its bucket
    // chain first.
    e.next_in_bucket = c->free_head;
    c->free_head = i;
    --c->cached_count;
}

void lock_entry(VirtEntry &e) {
    // Only the first lock changes the total: a 5000-byte resource locked twice takes off 5000
    // once, and the bytes return when the second lock is released.
    if (e.locks == 0) g_unlocked -= data_bytes(e);
    ++e.locks;
}

void unlock_entry(VirtEntry &e) {
    --e.locks;
    if (e.locks == 0) g_unlocked += data_bytes(e);
    if (g_unlocked < 0) err_fatal(ERR_PACK_USE_COUNT, 0, "Virt", __LINE__);
}

// Records how the file looks on disk after the engine's own write. Without this, virt_open_file
// would take that write for a change from outside and throw the kept cache away.
void note_identity(VirtualFile *f) {
    if (f->star.file.fd >= 0) (void)host_fio_identity(f->star.file.fd, &f->identity);
}

// Runs check with 0 before the record is written and with 1 afterwards, the same value a record
// gets when it has just been read. The entry leaves the changed list only when all steps
// succeeded, so a failed one is still marked for writing.
ResultCode write_back(VirtualFile *f, int32_t i) {
    VirtCache *c = f->cache;
    VirtEntry &e = c->entries[i];
    ResultCode r = e.check(e.handle, 0);
    if (!r) r = star_write_record(&f->star, e.id, e.handle);
    note_identity(f);
    if (!r) r = c->entries[i].check(c->entries[i].handle, 1);
    if (r) return r;
    changed_leave(c, i);
    return 0;
}

// Frees an unlocked entry (written back first when changed).
ResultCode drop_unlocked(VirtualFile *f, int32_t i) {
    VirtCache *c = f->cache;
    if (c->entries[i].changed) {
        ResultCode r = write_back(f, i);
        if (r) return r;
    }
    // The size has to be read while the handle still exists. The entry must have no locks, or
    // bytes would be taken off that were never counted.
    g_unlocked -= data_bytes(c->entries[i]);
    mem_dispose_handle(c->entries[i].handle);
    c->entries[i].handle = nullptr;
    remove_entry(c, i);
    return 0;
}

ResultCode evict_oldest(VirtualFile *f) {
    VirtCache *c = f->cache;
    int32_t i = c->oldest;
    while (i != NONE && c->entries[i].locks != 0) i = c->entries[i].newer;
    // Every entry is locked, so nothing can make way; this is fatal rather than an error for the
    // caller.
    if (i == NONE) err_fatal(ERR_VIRTUAL_CACHE, 0, "Virt", __LINE__);
    return drop_unlocked(f, i);
}

ResultCode evict_while_full(VirtualFile *f) {
    while (f->cache->cached_count > VIRT_MAX_CACHED) {
        ResultCode r = evict_oldest(f);
        if (r) return r;
    }
    return 0;
}

int32_t next_unlocked(const VirtCache *c, int32_t from) {
    while (from != NONE && c->entries[from].locks != 0) from = c->entries[from].newer;
    return from;
}

// Frees unlocked entries, oldest first over all files in g_open, until the wanted bytes are
// reached. Each file offers its oldest unlocked entry and the lowest stamp wins. left receives
// what is still lacking: asked for 1000, freeing 600 and then 700 leaves -300, while a positive
// value means that the unlocked entries ran out or a write-back failed.
ResultCode purge(int32_t bytes, int32_t *left) {
    struct Candidate {
        VirtualFile *file;
        int32_t entry;
    };
    std::vector<Candidate> candidates;
    for (VirtualFile *f = g_open; f; f = f->next_open)
        if (f->cache) candidates.push_back({f, next_unlocked(f->cache, f->cache->oldest)});
    int64_t b = bytes;
    while (true) {
        Candidate *best = nullptr;
        for (Candidate &k : candidates)
            if (k.entry != NONE &&
                (!best || k.file->cache->entries[k.entry].stamp < best->file->cache->entries[best->entry].stamp))
                best = &k;
        if (!best) break;
        VirtCache *c = best->file->cache;
        int32_t chosen = best->entry;
        // The successor must be found before the drop, which clears the links of the chosen entry.
        best->entry = next_unlocked(c, c->entries[chosen].newer);
        int32_t size = data_bytes(c->entries[chosen]);
        ResultCode r = drop_unlocked(best->file, chosen);
        if (r) {
            if (left) *left = static_cast<int32_t>(std::clamp<int64_t>(b, INT32_MIN, INT32_MAX));
            return r;
        }
        b -= size;
        if (b <= 0) break;
    }
    if (left) *left = static_cast<int32_t>(std::clamp<int64_t>(b, INT32_MIN, INT32_MAX));
    return 0;
}

// Tries to make room for n bytes by purging. An error is returned only when a purge fails; plain
// lack of room is reported as fits 0 with result 0.
ResultCode reserve(int64_t n, int16_t *fits) {
    if (n > INT32_MAX) {
        *fits = 0;
        return 0;
    }
    int32_t want = static_cast<int32_t>(n);
    if (mem_get_free_bytes() < ROOM_FLOOR) {
        ResultCode r = purge(static_cast<int32_t>(std::min<int64_t>(INT32_MAX, n + PURGE_STEP)), nullptr);
        if (r) return r;
    }
    *fits = 1;
    while (mem_test_room(want) == ERR_MEMORY) {
        int32_t left = 0;
        ResultCode r = purge(PURGE_STEP, &left);
        if (r) return r;
        // A value below zero means that more than the step was freed, so the test is worth
        // repeating. Otherwise there is little or nothing left to free, and one last test decides.
        if (left >= 0) {
            *fits = mem_test_room(want) == 0 ? 1 : 0;
            break;
        }
    }
    return 0;
}

// Room for a record of length bytes: twice its size and some slack, else
// once its size and the slack; ERR_MEMORY when not even that fits.
ResultCode reserve_for(int32_t length) {
    int16_t fits = 0;
    // For 100000 bytes this asks for 220000 and, failing that, 120000. The sum is done in 64 bits
    // because twice a large length would not fit in 32.
    ResultCode r = reserve(2 * static_cast<int64_t>(length) + RESERVE_SLACK, &fits);
    if (r || fits) return r;
    r = reserve(static_cast<int64_t>(length) + RESERVE_SLACK, &fits);
    if (r) return r;
    return fits ? 0 : ERR_MEMORY;
}

bool same_path(const PString *a, const PString *b) { return a[0] == b[0] && prim_equal_nocase(a + 1, b + 1, a[0]); }

bool same_file(const HostFioIdentity &a, const HostFioIdentity &b) {
    return a.device == b.device && a.inode == b.inode;
}

// The recently closed file that path names (by name, or by the file it
// reaches), or null.
VirtualFile *recently_closed_for(const PString *path, HostFioIdentity *found, bool *exists) {
    char native[WINS_NATIVE_PATH_MAX];
    wins_volume_to_native(path, native);
    HostFioIdentity id;
    *exists = native[0] && host_fio_path_identity(native, &id) == 0;
    if (found && *exists) *found = id;
    // Comparing identities as well as names finds the file when another path leads to it.
    for (VirtualFile *f = g_closed; f; f = f->next_closed)
        if (same_path(f->star.path, path) || (*exists && same_file(f->identity, id))) return f;
    return nullptr;
}

// Looks in both lists, since a recently closed file is in both. The file must be gone from each
// before it is deleted, or a later walk would follow a dead pointer.
void unlink_from_lists(VirtualFile *f) {
    g_generation.fetch_add(1, std::memory_order_relaxed);
    for (VirtualFile **p = &g_open; *p; p = &(*p)->next_open)
        if (*p == f) {
            *p = f->next_open;
            break;
        }
    for (VirtualFile **p = &g_closed; *p; p = &(*p)->next_closed)
        if (*p == f) {
            *p = f->next_closed;
            break;
        }
}

// Writes back and frees every cached resource, then closes the star file.
// A write-back that fails (the user has been told with the box) does not
// stop the close: the changes not yet written are given up, and the file is
// still closed with a header and index that describe what is on disk, so it
// opens next time with its last good records. The first error is returned.
ResultCode dispose(VirtualFile *f) {
    // The hook and the lock check come before any change, so a refusal from either leaves the file
    // and its cache whole.
    if (g_close_hook) {
        ResultCode r = g_close_hook(f);
        if (r) return r;
    }
    VirtCache *c = f->cache;
    for (int32_t i = c->oldest; i != NONE; i = c->entries[i].newer)
        if (c->entries[i].locks) return ERR_PACK_USE_COUNT;
    ResultCode first = 0;
    // Each round removes one entry: if the write-back fails, the entry is taken off the changed
    // list and dropped again, this time without a write. The loop therefore ends even when the
    // disk refuses every record.
    while (c->oldest != NONE) {
        int32_t i = c->oldest;
        // After a failure the user was told once; the rest is dropped.
        if (first) changed_leave(c, i);
        ResultCode r = drop_unlocked(f, i);
        if (r) {
            first = r;
            changed_leave(c, i);
            (void)drop_unlocked(f, i);
        }
    }
    // Must follow the write-backs, which still write through f->star.
    ResultCode r = star_close_whole(&f->star);
    if (!first) first = r;
    delete c;
    f->cache = nullptr;
    unlink_from_lists(f);
    delete f;
    return first;
}

// Before a file is created or deleted: a recently closed file of that path
// must not keep the old file alive under a stale descriptor.
ResultCode dispose_for_path(const PString *path) {
    Guard g;
    bool exists = false;
    VirtualFile *f = recently_closed_for(path, nullptr, &exists);
    return f ? dispose(f) : 0;
}

// A recently closed file is refused like a null pointer, although its cache is still there.
ResultCode usable(VirtualFile *f) { return (!f || f->closed) ? ERR_LOGIC : 0; }

int32_t cached_or_error(VirtualFile *f, ResourceId id, ResultCode *r) {
    *r = usable(f);
    if (*r) return NONE;
    int32_t i = find_entry(f->cache, id);
    if (i == NONE) *r = ERR_VIRTUAL_CACHE;
    return i;
}

}  // namespace

ResultCode virt_get_resource(VirtualFile *f, ResourceId id, MemHandle *out, ResourceCheckProc check) {
    Guard g;
    if (usable(f) || !check) return ERR_LOGIC;
    VirtCache *c = f->cache;
    int32_t i = find_entry(c, id);
    if (i != NONE) {
        // Locked before anything else can run a purge, so the handle given out cannot be freed
        // until it is released.
        lock_entry(c->entries[i]);
        *out = c->entries[i].handle;
        touch(c, i);
        if (g_get_hook) g_get_hook(f, id, VIRT_GOT_CACHED);
        return 0;
    }
    if (g_get_hook) g_get_hook(f, id, VIRT_GOT_READ);
    // Header and data come in one read where the record's space allows; the
    // block stays uncharged until the steps below have made room for it, so
    // the record's checks, the reservation and the eviction answer as they
    // would with the header read on its own first. A record that could not
    // be read in one pass takes the two reads (and the file layer's box).
    int32_t length = 0;
    MemHandle h = nullptr;
    ResultCode r = star_read_record_once(&f->star, id, &h, &length);
    if (!r && !h) r = star_record_size(&f->star, id, &length);
    // Room is made before the entry exists, so neither the purge nor the eviction can pick the new
    // resource itself.
    if (!r) r = reserve_for(length);
    if (!r) r = evict_while_full(f);
    if (r) {
        mem_dispose_handle(h);
        return r;
    }
    if (h)
        mem_charge_handle(h, length);
    else if ((r = star_read_record_data(&f->star, id, length, &h)) != 0)
        return r;
    i = new_entry(c, id);
    c->entries[i].handle = h;
    // Set directly and not through lock_entry: the bytes of this new entry were never part of
    // g_unlocked, so there is nothing to take off.
    c->entries[i].locks = 1;
    c->entries[i].check = check;
    *out = h;
    // The entry is cached and locked by now and stays so whatever check returns.
    return check(h, 1);
}

ResultCode virt_get_cached_resource(VirtualFile *f, ResourceId id, MemHandle *out, ResourceCheckProc check) {
    Guard g;
    if (usable(f) || !check) return ERR_LOGIC;
    int32_t i = find_entry(f->cache, id);
    // Nothing is read from disk here; a resource that is not cached is an error.
    if (i == NONE) return ERR_LOGIC;
    lock_entry(f->cache->entries[i]);
    *out = f->cache->entries[i].handle;
    touch(f->cache, i);
    return 0;
}

ResultCode virt_adopt_resource(VirtualFile *f, ResourceId id, MemHandle *h, ResourceCheckProc check) {
    Guard g;
    if (usable(f) || !check) return ERR_LOGIC;
    if (g_get_hook) g_get_hook(f, id, VIRT_GOT_ADOPTED);
    VirtCache *c = f->cache;
    int32_t i = find_entry(c, id);
    if (i != NONE) {
        // The cached copy wins: the caller's handle is freed and replaced by the cached one, so
        // other copies of the old handle must not be used afterwards.
        mem_dispose_handle(*h);
        lock_entry(c->entries[i]);
        *h = c->entries[i].handle;
        touch(c, i);
        return 0;
    }
    ResultCode r = evict_while_full(f);
    if (r) return r;
    i = new_entry(c, id);
    // The cache owns the handle from here on. The entry is not marked changed, so it is written to
    // the file only if virt_mark_changed follows.
    c->entries[i].handle = *h;
    c->entries[i].locks = 1;
    c->entries[i].check = check;
    return check(*h, 1);
}

ResultCode virt_release_resource(VirtualFile *f, ResourceId id) {
    Guard g;
    ResultCode r;
    int32_t i = cached_or_error(f, id, &r);
    if (r) return r;
    VirtEntry &e = f->cache->entries[i];
    if (e.locks == 0) return ERR_PACK_USE_COUNT;
    unlock_entry(e);
    int64_t budget = virt_budget();
    // Purges just the excess: with a budget of 1000000 and 1250000 bytes unlocked it asks for
    // 250000. The oldest entries go first, but the one just released may be among them, so its
    // handle must not be used after this call.
    if (g_unlocked > budget) return purge(static_cast<int32_t>(std::min<int64_t>(INT32_MAX, g_unlocked - budget)), nullptr);
    return 0;
}

ResultCode virt_release_and_drop(VirtualFile *f, ResourceId id) {
    Guard g;
    ResultCode r;
    int32_t i = cached_or_error(f, id, &r);
    if (r) return r;
    VirtEntry &e = f->cache->entries[i];
    if (e.locks == 0) return ERR_PACK_USE_COUNT;
    // The last release frees the data at once and without a write-back, so a pending change is
    // given up. g_unlocked is left alone because the bytes were still counted as locked.
    if (--e.locks == 0) {
        mem_dispose_handle(e.handle);
        e.handle = nullptr;
        remove_entry(f->cache, i);
    }
    return 0;
}

ResultCode virt_mark_changed(VirtualFile *f, ResourceId id) {
    Guard g;
    ResultCode r;
    int32_t i = cached_or_error(f, id, &r);
    if (r) return r;
    if (f->cache->entries[i].locks == 0) return ERR_PACK_USE_COUNT;
    // On a read-only file the call succeeds but the change is never queued for writing.
    if (!f->read_only) changed_join(f->cache, i);
    touch(f->cache, i);
    return 0;
}

ResultCode virt_delete_resource(VirtualFile *f, ResourceId id) {
    Guard g;
    if (usable(f)) return ERR_LOGIC;
    int32_t i = find_entry(f->cache, id);
    if (i != NONE) {
        VirtEntry &e = f->cache->entries[i];
        if (e.locks) return ERR_PACK_USE_COUNT;
        // The cached copy goes without a write-back, even when changed, as its record is deleted
        // next.
        g_unlocked -= data_bytes(e);
        mem_dispose_handle(e.handle);
        e.handle = nullptr;
        remove_entry(f->cache, i);
    }
    ResultCode r = star_delete_record(&f->star, id);
    note_identity(f);
    return r;
}

ResultCode virt_add_resource(VirtualFile *f, ResourceId *out, MemHandle h, ResourceCheckProc check) {
    Guard g;
    if (usable(f) || !check) return ERR_LOGIC;
    ResultCode r = check(h, 0);
    if (r) return r;
    int32_t number = 0;
    r = star_add_record(&f->star, &number, h);
    note_identity(f);
    if (r) return r;
    // On success the handle is used up and the resource is not cached; the next virt_get_resource
    // reads it from the file. On an error the handle remains the caller's.
    mem_dispose_handle(h);
    *out = number;
    return 0;
}

ResultCode virt_is_cached(VirtualFile *f, ResourceId id, int16_t *out) {
    Guard g;
    if (usable(f)) return ERR_LOGIC;
    *out = find_entry(f->cache, id) != NONE ? 1 : 0;
    return 0;
}

ResultCode virt_reserve_memory(int32_t n, int16_t *fits) {
    Guard g;
    return reserve(n, fits);
}

ResultCode virt_purge(int32_t bytes, int32_t *left) {
    Guard g;
    return purge(bytes, left);
}

ResultCode virt_open_file(const PString *path, VirtualFile **out) {
    Guard g;
    HostFioIdentity now{};
    bool exists = false;
    VirtualFile *f = recently_closed_for(path, &now, &exists);
    if (f) {
        // Reused only while the path still reaches the very file it holds,
        // unchanged since the engine's own last write.
        bool same = exists && same_file(f->identity, now) && f->identity.size == now.size &&
                    f->identity.mtime_ns == now.mtime_ns;
        if (same) {
            for (VirtualFile **p = &g_closed; *p; p = &(*p)->next_closed)
                if (*p == f) {
                    *p = f->next_closed;
                    break;
                }
            // Only the closed list needs mending, because the file never left g_open. Its cache
            // comes back with it, so earlier resources need no new read.
            f->next_closed = nullptr;
            f->closed = 0;
            g_generation.fetch_add(1, std::memory_order_relaxed);
            *out = f;
            return 0;
        }
        ResultCode r = dispose(f);
        if (r) return r;
    }
    return virt_open_new_file(path, out);
}

ResultCode virt_open_new_file(const PString *path, VirtualFile **out) {
    Guard g;
    int16_t in_use = 0, read_only = 0;
    ResultCode r = pfil_get_status(path, &in_use, &read_only);
    if (r) return r;
    if (in_use) return ERR_FILE;
    VirtualFile *f = new VirtualFile{};
    r = star_open(path, &f->star);
    if (r) {
        delete f;
        return r;
    }
    f->id = ++g_id_counter;
    f->nominal_capacity = VIRT_NOMINAL_CAPACITY;
    f->cache = new_cache(VIRT_NOMINAL_CAPACITY);
    // Either source is enough: the status of the path, or a file that was opened without write
    // access.
    f->read_only = (read_only || !f->star.file.writable) ? 1 : 0;
    f->closed = 0;
    f->next_closed = nullptr;
    f->next_open = g_open;
    g_open = f;
    g_generation.fetch_add(1, std::memory_order_relaxed);
    note_identity(f);
    *out = f;
    return 0;
}

// Sets the file aside without writing its changes; a later flush, purge or disposal does that.
// Locks should be released first, since afterwards virt_release_resource refuses the file and
// dispose fails while any remain.
ResultCode virt_close_file(VirtualFile *f) {
    Guard g;
    if (!f || f->closed) return ERR_LOGIC;
    int n = 0;
    VirtualFile *last = nullptr;
    for (VirtualFile *c = g_closed; c; c = c->next_closed) {
        ++n;
        last = c;
    }
    if (n >= VIRT_RECENTLY_CLOSED) {
        // The last in the list was closed longest ago. If its disposal fails, f has not been
        // touched and is still open.
        ResultCode r = dispose(last);
        if (r) return r;
    }
    f->closed = 1;
    f->next_closed = g_closed;
    g_closed = f;
    g_generation.fetch_add(1, std::memory_order_relaxed);
    note_identity(f);
    return 0;
}

ResultCode virt_dispose_file(VirtualFile *f) {
    Guard g;
    return dispose(f);
}

ResultCode virt_close_all_files(void) {
    Guard g;
    // Every file is closed, even after one failed; the first error is kept.
    ResultCode first = 0;
    while (g_open) {
        VirtualFile *f = g_open;
        ResultCode r = dispose(f);
        if (r && !first) first = r;
        // A file still locked (or kept by the close hook) stays open.
        if (r && g_open == f) break;
    }
    return first ? first : (g_closed ? ERR_LOGIC : 0);
}

bool virt_is_recently_closed(const PString *path) {
    Guard g;
    for (VirtualFile *f = g_closed; f; f = f->next_closed)
        if (same_path(f->star.path, path)) return true;
    return false;
}

bool virt_find_file(int32_t id, VirtualFile **out) {
    Guard g;
    for (VirtualFile *f = g_open; f; f = f->next_open)
        if (f->id == id && !f->closed) {
            *out = f;
            return true;
        }
    return false;
}

// The head can be a recently closed file; with no files at all the result is null.
void virt_get_first_file(VirtualFile **out) {
    Guard g;
    *out = g_open;
}

// Read without the lock. A changed number tells that the set of files changed, but it puts no
// order on other data.
uint32_t virt_generation(void) { return g_generation.load(std::memory_order_relaxed); }

int32_t virt_next_unique_id(void) {
    Guard g;
    // Drawn from the same counter as the file ids, so the number differs from those already given
    // to files.
    return ++g_id_counter;
}

void virt_set_close_hook(VirtCloseHook hook) {
    Guard g;
    g_close_hook = hook;
}

void virt_set_get_hook(VirtGetHook hook) {
    Guard g;
    g_get_hook = hook;
}

ResultCode virt_flush_file(VirtualFile *f) {
    Guard g;
    VirtCache *c = f->cache;
    // write_back takes the head off the list, so the loop moves on; an error ends it with the
    // remaining changes still queued.
    while (c->changed_head != NONE) {
        ResultCode r = write_back(f, c->changed_head);
        if (r) return r;
    }
    // The rest trims the cache to its nominal size: 1050 entries with a nominal 1000 drop the 50
    // oldest unlocked ones. Locked entries are passed over, so the count may stay above it.
    int32_t k = c->cached_count - c->nominal;
    for (int32_t i = c->oldest; i != NONE && k > 0;) {
        int32_t newer = c->entries[i].newer;
        if (c->entries[i].locks == 0) {
            ResultCode r = drop_unlocked(f, i);
            if (r) return r;
            --k;
        }
        i = newer;
    }
    return 0;
}

ResultCode virt_flush_all(void) {
    Guard g;
    for (VirtualFile *f = g_open; f; f = f->next_open) {
        ResultCode r = virt_flush_file(f);
        if (!r) r = star_flush(&f->star);
        note_identity(f);
        // Stops at the first failure, leaving later files unflushed, unlike virt_purge_all.
        if (r) return r;
    }
    return 0;
}

ResultCode virt_purge_all(void) {
    Guard g;
    // Every file is flushed even after a failure, and a changed resource
    // whose write-back failed stays cached: freeing it would lose the change.
    ResultCode first = 0;
    for (VirtualFile *f = g_open; f; f = f->next_open) {
        ResultCode r = virt_flush_file(f);
        if (!r) r = star_flush(&f->star);
        note_identity(f);
        if (r && !first) first = r;
    }
    for (VirtualFile *f = g_open; f; f = f->next_open) {
        VirtCache *c = f->cache;
        for (int32_t i = c->oldest; i != NONE;) {
            int32_t newer = c->entries[i].newer;
            // An unchanged entry needs no write-back, the only step of drop_unlocked that can
            // fail, so the result may be ignored.
            if (c->entries[i].locks == 0 && !c->entries[i].changed) (void)drop_unlocked(f, i);
            i = newer;
        }
    }
    return first;
}

void virt_set_budget(int32_t bytes) {
    Guard g;
    g_budget = bytes;
}

// A budget of zero or less set by virt_set_budget hands the choice back to mem_get_cache_budget.
int32_t virt_budget(void) { return g_budget > 0 ? g_budget : mem_get_cache_budget(); }

int64_t virt_unlocked_total(void) {
    Guard g;
    return g_unlocked;
}

int32_t virt_lock_count(VirtualFile *f, ResourceId id) {
    Guard g;
    int32_t i = find_entry(f->cache, id);
    // -1 means not cached, while 0 means cached with no locks.
    return i == NONE ? -1 : f->cache->entries[i].locks;
}

int32_t virt_cached_count(VirtualFile *f) {
    Guard g;
    return f->cache->cached_count;
}
