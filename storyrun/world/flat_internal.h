#pragma once
// Shared by the stage module's files: a resource of the stage file held and
// locked for the span of a scope, and the open stage's record.
#include <cstdint>

#include "platform/mem.h"
#include "platform/virt.h"
#include "runt_areas.h"
#include "world/flat.h"
#include "world/flat_parse.h"

// A resource got from the stage file with its check and locked while in
// scope; any failure of the cache on the open file is the module's fatal
// stop. Never held across a send.
struct FlatHeld {
    VirtualFile *f;
    ResourceId id;
    MemHandle h = nullptr;
    const uint8_t *p = nullptr;
    int32_t size = 0;
    FlatHeld(VirtualFile *file, ResourceId rid, ResourceCheckProc check) : f(file), id(rid) {
        const ResultCode r = virt_get_resource(f, id, &h, check);
        if (r) flat_fatal(r, __LINE__);
        p = static_cast<const uint8_t *>(mem_lock_handle(h));
        size = mem_handle_size(h);
    }
    ~FlatHeld() {
        mem_unlock_handle(h);
        virt_release_resource(f, id);
    }
    FlatHeld(const FlatHeld &) = delete;
    FlatHeld &operator=(const FlatHeld &) = delete;
};

// The open stage's record and file: false when no stage is open.
bool flat_current(StageRecord *s, VirtualFile **f);

// The name of flat i of the open stage's header (empty when out of range).
void flat_name_of(VirtualFile *f, int32_t i, uint8_t name[16]);
