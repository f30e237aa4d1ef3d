// The read-ahead queue over the file layer's reader thread.
#include "platform/hotf.h"

#include <cstring>
#include <new>

#include "host/bytes.h"
#include "platform/err.h"

namespace {

// Reads a list of a file's resources ahead of their use and hands them over in list order.
// hotf_set_list installs the list, hotf_pump turns waiting items into cache holds or queued reads,
// and take waits for the item at the front and passes it on. All of them work on the one Queue,
// whose zone holds the list, the requests and the read buffers. A read still running when its list
// is replaced becomes the orphan, which a later list can adopt. Sequential mode builds on this by
// setting a fresh list of consecutive ids at each request.
struct Queue {
    bool ready = false;
    int16_t active = 0;
    // Set together with current everywhere, so both name the file whose ids are in the list;
    // resident items are released through this one.
    VirtualFile *file = nullptr;
    MemHandle buffer = nullptr;
    uint8_t *base = nullptr;
    HeapZone zone{};
    int32_t limit = 0;
    // Items before next_out have been taken; those from next_out up to next_start are started or
    // settled; the rest still wait. next_out never passes next_start.
    ReadAheadItem *items = nullptr;
    int32_t count = 0;
    int32_t next_out = 0;
    int32_t next_start = 0;
    // The request and its buffer stay allocated until done is set, because the reader may still be
    // writing to them.
    ReadRequest *orphan = nullptr;
    ResourceId orphan_id = -1;
    bool made_heap = false;
    VirtualFile *current = nullptr;
    // Sequential mode.
    bool sequential = false;
    VirtualFile *sequence_file = nullptr;
    ResourceId expected = 0;
};

Queue q;

[[noreturn]] void broken(int line) { err_fatal(ERR_LOGIC, 0, "hotf", line); }

// Resources the queue takes from the cache keep the check they were loaded
// with; this one is never meant to run.
int16_t never_called(MemHandle, int16_t) { broken(__LINE__); }

// What hotf_take_next handed over.
enum Taken { TAKEN_READ, TAKEN_RESIDENT, TAKEN_DIRECT };

// heap_new_block allocates from the thread's current zone, hence the push and pop. It stops the
// program when nothing fits rather than returning null, so callers check the room first.
void *zone_block(int32_t n) {
    heap_push_zone(&q.zone);
    void *p = heap_new_block(n);
    heap_pop_zone();
    return p;
}

int32_t zone_largest_free() {
    heap_push_zone(&q.zone);
    int32_t n = heap_max_free_block();
    heap_pop_zone();
    return n;
}

// The request must be done. It was built with placement new, so its destructor is called by hand,
// and the buffer pointer is saved beforehand. No zone is pushed, since heap_free_block finds the
// zone in the block's header.
void free_request(ReadRequest *r) {
    if (!r) return;
    void *buffer = r->buffer;
    r->~ReadRequest();
    heap_free_block(r);
    if (buffer) heap_free_block(buffer);
}

void free_orphan_if_done() {
    if (q.orphan && q.orphan->done.load()) {
        free_request(q.orphan);
        q.orphan = nullptr;
        q.orphan_id = -1;
    }
}

void wait_and_free_orphan() {
    if (!q.orphan) return;
    pfil_wait_request(q.orphan);
    free_orphan_if_done();
}

// Step 1 of a list change: cancel the queued reads and keep the one in flight
// as the orphan.
void detach_reads() {
    // After the cancel, at most one read is still running: either the orphan from an earlier list
    // or an item of this one. Two at once would break the queue's bookkeeping and stop the
    // program.
    ReadRequest *in_flight = nullptr;
    pfil_cancel_reads(&in_flight);
    free_orphan_if_done();
    if (!in_flight) return;
    if (q.orphan) {
        if (in_flight != q.orphan) broken(__LINE__);
        return;
    }
    for (int32_t i = q.next_out; i < q.count; ++i)
        if (q.items[i].state == HOTF_READING && q.items[i].data == in_flight) {
            q.orphan = in_flight;
            q.orphan_id = q.items[i].id;
            // Resetting the item moves ownership of the request to the orphan; otherwise
            // free_items would find an unfinished read and stop.
            q.items[i].state = HOTF_WAITING;
            q.items[i].data = nullptr;
            return;
        }
    broken(__LINE__);
}

// Step 4: frees what old items still hold.
void free_items(ReadAheadItem *items, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        ReadAheadItem &it = items[i];
        if (it.state == HOTF_READING) {
            ReadRequest *r = static_cast<ReadRequest *>(it.data);
            // Holds because detach_reads runs first: it cancels the queued reads and takes the
            // running one out of the list.
            if (!r->done.load()) broken(__LINE__);
            free_request(r);
        } else if (it.state == HOTF_RESIDENT) {
            ResultCode rc = virt_release_resource(q.file, it.id);
            if (rc) err_fatal(rc, 0, "hotf", __LINE__);
        }
        it.state = HOTF_WAITING;
        it.data = nullptr;
    }
    if (items) heap_free_block(items);
}

// Takes a hold on a resource already in the cache. The hold ends in free_items, or passes to
// whoever takes the item.
void make_resident(ReadAheadItem &it) {
    MemHandle h = nullptr;
    ResultCode r = virt_get_cached_resource(q.file, it.id, &h, never_called);
    if (r) err_fatal(r, 0, "hotf", __LINE__);
    it.state = HOTF_RESIDENT;
    it.data = h;
}

// The order matters. Cancelling releases resident items through q.file, so it must come before the
// assignment. The orphan must be gone too, since it is matched by id alone and could be mistaken
// for the same id in the new file.
void switch_to(VirtualFile *f) {
    if (q.active) hotf_cancel_all();
    wait_and_free_orphan();
    q.file = f;
    q.current = f;
    q.active = 0;
}

// Up to n consecutive ids from first that the file has.
int32_t consecutive_ids(VirtualFile *f, ResourceId first, int32_t n, ResourceId *out) {
    // Stops at the first gap: with 100, 101 and 103 in the file, first 100 and n 4 give 2 ids.
    int32_t k = 0;
    for (; k < n; ++k) {
        int32_t offset = 0;
        if (star_record_offset(&f->star, first + k, &offset)) break;
        out[k] = first + k;
    }
    return k;
}

// Hands over the next item.
Taken take(MemHandle *out, ResourceId *id) {
    if (!q.active || q.next_out >= q.count) broken(__LINE__);
    // Runs only when the front item has not been started. Each pass either advances next_start,
    // frees the orphan, or gives up on reading the item ahead, so the loop ends.
    while (q.next_out >= q.next_start) {
        int32_t before = q.next_start;
        hotf_pump();
        if (q.next_start != before) continue;
        // No room for the read yet: the orphan's buffer comes back once its
        // read is done; without one the item is loaded directly.
        if (q.orphan) {
            wait_and_free_orphan();
            continue;
        }
        ReadAheadItem &it = q.items[q.next_out];
        if (it.state == HOTF_WAITING) it.state = HOTF_TOO_BIG;
        // Stepping past the item satisfies the loop condition, and the TOO_BIG state makes the
        // switch below report TAKEN_DIRECT.
        ++q.next_start;
    }
    ReadAheadItem &it = q.items[q.next_out++];
    *id = it.id;
    *out = nullptr;
    Taken taken = TAKEN_DIRECT;
    switch (it.state) {
    case HOTF_TOO_BIG:
        break;
    case HOTF_READING: {
        ReadRequest *r = static_cast<ReadRequest *>(it.data);
        pfil_wait_request(r);
        const uint8_t *bytes = static_cast<const uint8_t *>(r->buffer);
        // The record begins with its id at byte 0 and its data length at byte 4. A read shorter
        // than the header gets length -1, which the test below rejects.
        int32_t length = r->length >= STAR_RECORD_HEADER ? le_load_i32(bytes + 4) : -1;
        // A failed read, or a record that does not fit what was read, is
        // loaded again through the cache and the file layer, whose box lets
        // the user retry.
        if (r->status == 0 && le_load_i32(bytes) == it.id && length >= 0 &&
            length <= r->length - STAR_RECORD_HEADER) {
            int16_t fits = 0;
            ResultCode rc = virt_reserve_memory(length, &fits);
            if (rc || !fits) err_fatal(rc ? rc : ResultCode{ERR_MEMORY}, 0, "hotf", __LINE__);
            // The data is copied out without the record header, because the zone buffer is freed
            // with the request just below.
            MemHandle h = mem_new_handle(length);
            std::memcpy(mem_lock_handle(h), bytes + STAR_RECORD_HEADER, static_cast<size_t>(length));
            mem_unlock_handle(h);
            *out = h;
            taken = TAKEN_READ;
        }
        free_request(r);
        break;
    }
    case HOTF_RESIDENT:
        *out = static_cast<MemHandle>(it.data);
        taken = TAKEN_RESIDENT;
        break;
    default:
        broken(__LINE__);
    }
    // The taken item no longer owns anything, so free_items will not free its request or release
    // its resource a second time.
    it.state = HOTF_WAITING;
    it.data = nullptr;
    return taken;
}

}  // namespace

ResultCode hotf_init_queue(int32_t buffer_size) {
    // Keeps q.limit, set further down, above zero.
    if (buffer_size <= HOTF_RESERVE) return ERR_MEMORY;
    int16_t fits = 0;
    ResultCode r = virt_reserve_memory(buffer_size, &fits);
    if (r) return r;
    if (!fits) return ERR_MEMORY;
    // heap_init clears the master pointer table that blocks in use depend on, so it runs only when
    // this thread has no current zone.
    if (!heap_current_zone()) {
        heap_init(65536, 1024);
        q.made_heap = true;
    }
    q.buffer = mem_new_handle(buffer_size);
    // The handle stays locked until hotf_free_queue, as the zone keeps raw addresses inside this
    // memory.
    q.base = static_cast<uint8_t *>(mem_lock_handle(q.buffer));
    q.limit = buffer_size - HOTF_RESERVE;
    heap_init_zone(&q.zone, q.base, buffer_size);
    q.file = q.current = nullptr;
    q.active = 0;
    q.orphan = nullptr;
    q.orphan_id = -1;
    q.ready = true;
    return 0;
}

void hotf_free_queue(void) {
    if (!q.ready) return;
    hotf_cancel_all();
    // The orphan's buffer lies in the zone, so its read must end before the zone and the memory
    // under it go away.
    wait_and_free_orphan();
    heap_dispose_zone(&q.zone);
    mem_unlock_handle(q.buffer);
    mem_dispose_handle(q.buffer);
    q.ready = false;
    q.active = 0;
    q.file = q.current = nullptr;
    q.buffer = nullptr;
    q.base = nullptr;
    q.items = nullptr;
    q.count = q.next_out = q.next_start = 0;
    q.sequential = false;
    q.sequence_file = nullptr;
}

// Starts items strictly in list order and never waits for a read. It can be called at any time;
// with no active list it only frees a finished orphan.
void hotf_pump(void) {
    free_orphan_if_done();
    if (!q.active) return;
    while (q.next_start < q.count) {
        ReadAheadItem &it = q.items[q.next_start];
        if (it.state == HOTF_WAITING) {
            int16_t cached = 0;
            if (virt_is_cached(q.file, it.id, &cached)) broken(__LINE__);
            if (cached) {
                make_resident(it);
            } else {
                int32_t space = 0;
                ResultCode r = star_record_space(&q.file->star, it.id, &space);
                if (r || space <= 0 || space > q.limit) {
                    // Not read ahead; the cache loads it (and reports a
                    // missing record) when it is taken.
                    it.state = HOTF_TOO_BIG;
                } else {
                    // Returning leaves next_start on this item, so a later pump tries it again
                    // once blocks have been freed. The slack has to cover the request block as
                    // well as headers and rounding: a 100-byte buffer, for example, takes 112
                    // bytes of data plus a 48-byte header.
                    if (zone_largest_free() < space + HOTF_READ_SLACK) return;
                    void *block = zone_block(static_cast<int32_t>(sizeof(ReadRequest)));
                    ReadRequest *req = new (block) ReadRequest{};
                    void *buffer = zone_block(space);
                    int32_t offset = 0;
                    (void)star_record_offset(&q.file->star, it.id, &offset);
                    it.state = HOTF_READING;
                    it.data = req;
                    pfil_queue_read(req, &q.file->star.file, offset, buffer, space);
                }
            }
        }
        ++q.next_start;
    }
}

// True when taking the front item needs no wait for its read. An item marked too big counts as
// ready because it has no read at all; a waiting one does not.
bool hotf_next_ready(VirtualFile *f) {
    if (f != q.file) broken(__LINE__);
    if (!q.active || q.next_out >= q.count) return false;
    const ReadAheadItem &it = q.items[q.next_out];
    if (it.state == HOTF_TOO_BIG || it.state == HOTF_RESIDENT) return true;
    if (it.state == HOTF_READING) return static_cast<ReadRequest *>(it.data)->done.load() != 0;
    return false;
}

// A null handle with resident false means the item was not read ahead, or its read was unusable,
// and the caller must load the id itself.
void hotf_take_next(MemHandle *out, ResourceId *id, bool *resident) {
    Taken t = take(out, id);
    *resident = t == TAKEN_RESIDENT;
}

// Takes at most one item per call. With 10, 11, 12 listed, asking for 11 takes 10, leaves it in
// the cache and then loads 11 through virt_get_resource. A matching item that was not read ahead
// goes the same way.
ResultCode hotf_load_resource(VirtualFile *f, ResourceId id, MemHandle *out, ResourceCheckProc check) {
    if (q.ready && f == q.current && q.active && q.next_out < q.count) {
        MemHandle h = nullptr;
        ResourceId got = -1;
        Taken t = take(&h, &got);
        if (got == id && t != TAKEN_DIRECT) {
            if (t == TAKEN_READ) {
                ResultCode r = virt_adopt_resource(f, id, &h, check);
                if (r) return r;
            }
            *out = h;
            return 0;
        }
        if (t != TAKEN_DIRECT) {
            // Another resource: it goes into the cache unlocked. Its own kind
            // is checked by whoever asks for it.
            if (t == TAKEN_READ) {
                ResultCode r = virt_adopt_resource(f, got, &h, check);
                if (r && r != ERR_BAD_FILE_TYPE && r != ERR_BAD_VERSION) return r;
            }
            ResultCode r = virt_release_resource(f, got);
            if (r) return r;
        }
    }
    return virt_get_resource(f, id, out, check);
}

// Replaces the list but carries over what the old one already has: the orphan, finished good reads
// and resident items. The new list is allocated while the old one still exists, so both must fit
// in the zone for a moment.
void hotf_set_list(const ResourceId *ids, int32_t n) {
    ReadAheadItem *old = q.items;
    int32_t old_count = q.count, old_out = q.next_out;
    if (q.active) detach_reads();
    // The list is cut to what the buffer can describe; the rest is loaded
    // directly when asked for.
    int32_t room = (zone_largest_free() - HOTF_READ_SLACK) / static_cast<int32_t>(sizeof(ReadAheadItem));
    // With no room at all the list becomes empty but active, and hotf_load_resource then loads
    // everything directly.
    if (n > room) n = room > 0 ? room : 0;
    ReadAheadItem *items = n > 0 ? static_cast<ReadAheadItem *>(zone_block(n * static_cast<int32_t>(sizeof(ReadAheadItem))))
                                 : nullptr;
    for (int32_t i = 0; i < n; ++i) {
        items[i] = ReadAheadItem{HOTF_WAITING, ids[i], nullptr};
        if (q.orphan && ids[i] == q.orphan_id) {
            items[i].state = HOTF_READING;
            items[i].data = q.orphan;
            q.orphan = nullptr;
            q.orphan_id = -1;
            continue;
        }
        if (!q.active) continue;
        for (int32_t k = old_out; k < old_count; ++k) {
            ReadAheadItem &o = old[k];
            if (o.id != ids[i]) continue;
            bool keep = o.state == HOTF_RESIDENT ||
                        (o.state == HOTF_READING && static_cast<ReadRequest *>(o.data)->done.load() &&
                         static_cast<ReadRequest *>(o.data)->status == 0);
            if (!keep) continue;
            items[i].state = o.state;
            items[i].data = o.data;
            // Clearing the old item hands its request or hold to the new one. If an id is listed
            // twice, only the first entry gets it.
            o.state = HOTF_WAITING;
            o.data = nullptr;
            break;
        }
    }
    q.items = items;
    // Cached items are taken before free_items drops the old list's holds.
    for (int32_t i = 0; i < n; ++i) {
        int16_t cached = 0;
        if (items[i].state == HOTF_WAITING && !virt_is_cached(q.file, items[i].id, &cached) && cached)
            make_resident(items[i]);
    }
    if (old_count || old) free_items(old, old_count);
    q.count = n;
    q.next_out = q.next_start = 0;
    q.active = 1;
    hotf_pump();
}

void hotf_cancel_all(void) {
    if (!q.active) return;
    detach_reads();
    free_items(q.items, q.count);
    q.items = nullptr;
    q.count = q.next_out = q.next_start = 0;
    q.active = 0;
}

void hotf_prefetch_ids(VirtualFile *f, const ResourceId *ids, int32_t count) {
    if (count <= 0 || !q.ready) return;
    if (f != q.current) switch_to(f);
    hotf_set_list(ids, count);
}

// On return no read of f is running and the queue holds none of its resources.
void hotf_forget_file(VirtualFile *f) {
    if (q.ready && f == q.current) switch_to(nullptr);
}

bool hotf_poll_ready(VirtualFile *f) {
    if (!q.ready || f != q.current) return false;
    hotf_pump();
    return hotf_next_ready(f);
}

void hotf_begin_sequence(VirtualFile *f, ResourceId first) {
    if (q.sequential) err_fatal(0, 0, "hotf", __LINE__);
    ResourceId ids[HOTF_SEQUENCE_WINDOW];
    int32_t n = consecutive_ids(f, first, HOTF_SEQUENCE_WINDOW, ids);
    if (n == 0) err_fatal(0, 0, "hotf", __LINE__);
    q.sequential = true;
    q.sequence_file = f;
    q.expected = first;
    if (f != q.current) switch_to(f);
    hotf_set_list(ids, n);
}

void hotf_end_sequence(void) {
    if (!q.sequential) err_fatal(0, 0, "hotf", __LINE__);
    // hotf_prefetch_ids may have moved the queue to another file meanwhile; that file's list is
    // left alone.
    if (q.current == q.sequence_file) switch_to(nullptr);
    q.sequential = false;
    q.sequence_file = nullptr;
}

ResultCode hotf_try_sequential(ResourceId id, MemHandle *out, ResourceCheckProc check) {
    if (!q.sequential) err_fatal(0, 0, "hotf", __LINE__);
    // An id out of turn that is cached is served without moving the sequence. With 21 expected,
    // asking again for a cached 20 leaves 21 expected, while an uncached 40 restarts the sequence
    // there.
    if (id != q.expected) {
        int16_t cached = 0;
        if (!virt_is_cached(q.sequence_file, id, &cached) && cached)
            return virt_get_resource(q.sequence_file, id, out, check);
        q.expected = id;
    }
    ResourceId ids[HOTF_SEQUENTIAL_LIST];
    int32_t n = consecutive_ids(q.sequence_file, id, HOTF_SEQUENTIAL_LIST, ids);
    if (n == 0) return ERR_NO_RECORD;
    if (q.sequence_file != q.current) switch_to(q.sequence_file);
    // The list is rebuilt with id at its front, so the load below takes the matching item. Going
    // from 20, 21, 22 to 21, 22, 23 keeps finished reads of 21 and 22.
    hotf_set_list(ids, n);
    ResultCode r = hotf_load_resource(q.sequence_file, id, out, check);
    // After a failure expected stays at id, so the same request can be repeated.
    if (!r) q.expected = id + 1;
    return r;
}

// Brings the resource into the cache and drops the hold at once, so the caller has nothing to
// release.
ResultCode hotf_try_touch(ResourceId id, ResourceCheckProc check) {
    MemHandle h = nullptr;
    ResultCode r = hotf_try_sequential(id, &h, check);
    return r ? r : virt_release_resource(q.sequence_file, id);
}

void hotf_get_sequential(ResourceId id, MemHandle *out, ResourceCheckProc check) {
    ResultCode r = hotf_try_sequential(id, out, check);
    if (r) err_fatal(r, 0, "hotf", __LINE__);
}

void hotf_touch_sequential(ResourceId id, ResourceCheckProc check) {
    ResultCode r = hotf_try_touch(id, check);
    if (r) err_fatal(r, 0, "hotf", __LINE__);
}

// Counts the whole list, including items already taken.
int32_t hotf_item_count(void) { return q.active ? q.count : 0; }
const ReadAheadItem *hotf_items(void) { return q.items; }
ResourceId hotf_orphan_id(void) { return q.orphan ? q.orphan_id : -1; }
int32_t hotf_size_limit(void) { return q.limit; }
