#pragma once
// What the set module's files share: the resources held while a set is
// open, a locked view of a resource's data, and the small helpers every
// part of the module uses.
#include <cstdint>
#include <cstring>

#include "platform/mem.h"
#include "platform/rsrc.h"
#include "platform/services.h"
#include "platform/virt.h"
#include "script_types.h"
#include "world/scen_parse.h"

// The resources held while the set is open (null while none is).
struct ScenHeld {
    MemHandle header, directory, stars;
    ResourceId script;
    VirtualFile *file;
};
ScenHeld *scen_held(void);

// A resource's data, locked while in scope.
struct ScenLocked {
    MemHandle h;
    const uint8_t *p;
    int32_t size;
    explicit ScenLocked(MemHandle handle)
        : h(handle), p(static_cast<const uint8_t *>(mem_lock_handle(handle))), size(mem_handle_size(handle)) {}
    ~ScenLocked() { mem_unlock_handle(h); }
    ScenLocked(const ScenLocked &) = delete;
    ScenLocked &operator=(const ScenLocked &) = delete;
};

// Gets a resource of the open set with its check, and releases it: any
// failure is the module's fatal stop.
MemHandle scen_get(ResourceId id, ResourceCheckProc check);
void scen_release(ResourceId id);
// Gets and releases at once, so the resource is in the cache.
void scen_touch(ResourceId id, ResourceCheckProc check);

// A resource's data read under its lock by a function of the readers.
template <typename F>
auto scen_read(ResourceId id, ResourceCheckProc check, F f) {
    MemHandle h = scen_get(id, check);
    struct Release {
        ResourceId id;
        ~Release() { scen_release(id); }
    } release{id};
    ScenLocked d(h);
    return f(d.p, d.size);
}

// Names: counted, at most 15 characters, compared by length and then
// without regard to case (A-Z folded).
bool scen_same_name(const uint8_t *a, const uint8_t *b);
void scen_copy_name(uint8_t *out, const uint8_t *in);
void scen_set_name(uint8_t *out, const char *text);

// The header values read by other parts (the set must be open).
ScenSetInfo scen_header_info(void);

// The directory's entry i as the stage view sees it.
void scen_entry_from_info(const ScenEntryInfo &in, SetEntry *out);

// Changes to that view of the current scene: closescene, the scene kept
// and the view made current, the scene entered, openscene; 0 when a
// handler closed or replaced the set on the way.
ScriptError scen_switch_view(const PString *view);

// Marks a set as just opened (a new scen_open_token).
void scen_note_opened(void);
