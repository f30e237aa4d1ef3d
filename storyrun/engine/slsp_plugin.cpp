// Loading one plug-in library: the file must be a shared library (its name
// ends in ".so", in any case; other files of the plug-in folder are passed
// over), loadable, and export PlugProc.
#include <cstring>

#include "plug.h"
#include "platform/volume.h"
#include "platform/wins_library.h"

namespace {

bool named_as_library(const char *native) {
    const size_t n = std::strlen(native);
    if (n < 3) return false;
    const char *tail = native + n - 3;
    return tail[0] == '.' && (tail[1] == 's' || tail[1] == 'S') && (tail[2] == 'o' || tail[2] == 'O');
}

}  // namespace

ScriptError slsp_load_plugin(const PString *folder, const PString *file_name, PlugEntry *out) {
    if (folder[0] + file_name[0] > 255) return SERR_PLUGIN_ERROR;
    PStr255 path;
    std::memcpy(path + 1, folder + 1, folder[0]);
    std::memcpy(path + 1 + folder[0], file_name + 1, file_name[0]);
    path[0] = static_cast<uint8_t>(folder[0] + file_name[0]);
    char native[WINS_NATIVE_PATH_MAX];
    wins_volume_to_native(path, native);
    if (!named_as_library(native)) return SERR_PLUGIN_ERROR;
    WinsLibrary *library = wins_load_library(native);
    if (!library) return SERR_PLUGIN_ERROR;
    auto proc = reinterpret_cast<PlugProcFn>(wins_library_proc(library, PLUG_PROC_NAME));
    if (!proc) {
        wins_free_library(library);
        return SERR_PLUGIN_ERROR;
    }
    out->library = library;
    out->proc = proc;
    return 0;
}

int16_t slsp_call_plugproc(const PlugEntry *entry, PlugParamBlock *block) {
    return entry->proc(block, plug_host_callback);
}

bool slsp_unload_plugin(PlugEntry *entry) {
    const bool freed = wins_free_library(entry->library);
    entry->library = nullptr;
    entry->proc = nullptr;
    return freed;
}
