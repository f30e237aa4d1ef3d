// Fetching scripts into the compiled-script cache through the resource
// cache. A script read from a title file is checked once, when it is copied:
// a damaged one stops the engine like a failed get, naming its file and
// resource.
#include <cstring>

#include "boat.h"
#include "exec.h"
#include "platform/rsrc.h"
#include "platform/virt.h"
#include "runt.h"

namespace {

bool cache_started;

// The fatal stop names its module after the last component of the source it
// is given: here the script's file, with the resource number as the line.
[[noreturn]] void stop_for_script(int16_t code, VirtualFile *file, ResourceId id) {
    char name[256];
    puti_cstring_from_pstring(file->star.path, name);
    err_fatal(code, 0, name, id);
}

}  // namespace

void runt_init_cache() {
    if (cache_started) err_fatal(ERR_LOGIC, 0, "runt", __LINE__);
    cache_started = true;
    runt_cache_zone();
    runt_init_volume_slots();
    virt_set_close_hook(runt_drop_file_scripts);
}

void runt_stop_cache() {
    runt_free_cache();
    virt_set_close_hook(nullptr);
    cache_started = false;
}

MemHandle runt_get_script(VirtualFile *file, ResourceId id) {
    ScriptCacheEntry *found = runt_cache_find(file, id);
    if (found) {
        found->use_count++;
        found->stamp = runt_cache_next_stamp();
        return found->handle;
    }
    MemHandle resource = nullptr;
    ResultCode result = virt_get_resource(file, id, &resource, rsrc_accept_any);
    if (result) stop_for_script(result, file, id);
    const uint8_t *data = static_cast<const uint8_t *>(mem_lock_handle(resource));
    int32_t size = mem_handle_size(resource);
    if (!boat_check_compiled(data, size)) {
        mem_unlock_handle(resource);
        virt_release_resource(file, id);
        stop_for_script(ERR_BAD_FILE_TYPE, file, id);
    }
    MemHandle copy = runt_cache_add(file, id, file->id, data, size);
    mem_unlock_handle(resource);
    result = virt_release_resource(file, id);
    if (result) stop_for_script(result, file, id);
    return copy;
}
