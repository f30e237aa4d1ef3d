#pragma once
// The read-ahead queue: drawing code names the resources of one VirtualFile
// it will want next; the queue reads the ones not yet cached on the file
// layer's reader thread, into a buffer reserved at start-up and divided by
// the private heap, and hands them over in list order. A sequential mode
// serves the slide-movie player, which walks through consecutive ids.
#include "platform/heap.h"
#include "platform/pfil.h"
#include "platform/virt.h"

enum : int32_t {
    HOTF_WAITING = 0,   // not looked at yet, or handed out
    HOTF_TOO_BIG = 2,   // loaded directly by the cache when taken
    HOTF_READING = 3,   // data: its ReadRequest
    HOTF_RESIDENT = 4,  // data: the cached handle, locked once by the queue
};

struct ReadAheadItem {
    int32_t state;
    ResourceId id;
    void *data;
};

// Space kept free in the buffer beyond the largest read-ahead resource.
constexpr int32_t HOTF_RESERVE = 104192;
constexpr int32_t HOTF_READ_SLACK = 16384;
constexpr int32_t HOTF_SEQUENCE_WINDOW = 64;
constexpr int32_t HOTF_SEQUENTIAL_LIST = 16;

ResultCode hotf_init_queue(int32_t buffer_size);
void hotf_free_queue(void);
void hotf_prefetch_ids(VirtualFile *f, const ResourceId *ids, int32_t count);
void hotf_forget_file(VirtualFile *f);
ResultCode hotf_load_resource(VirtualFile *f, ResourceId id, MemHandle *out, ResourceCheckProc check);
bool hotf_poll_ready(VirtualFile *f);
void hotf_begin_sequence(VirtualFile *f, ResourceId first);
void hotf_end_sequence(void);
void hotf_get_sequential(ResourceId id, MemHandle *out, ResourceCheckProc check);
void hotf_touch_sequential(ResourceId id, ResourceCheckProc check);
// The same two without the fatal stop: the cache's error, or ERR_NO_RECORD
// for an id the file does not have, for callers that report it as their
// own (the slide-movie player).
ResultCode hotf_try_sequential(ResourceId id, MemHandle *out, ResourceCheckProc check);
ResultCode hotf_try_touch(ResourceId id, ResourceCheckProc check);
void hotf_set_list(const ResourceId *ids, int32_t count);
void hotf_cancel_all(void);
void hotf_pump(void);
void hotf_take_next(MemHandle *out, ResourceId *id, bool *resident);
bool hotf_next_ready(VirtualFile *f);

// Views for tests: the items of the active list and the orphan read.
int32_t hotf_item_count(void);
const ReadAheadItem *hotf_items(void);
ResourceId hotf_orphan_id(void);  // -1 when there is none
int32_t hotf_size_limit(void);
