// The plug-in host: the registry of loaded plug-ins, their loading when a
// boot file opens and unloading when it closes, and the script words that
// call them.
#include "plug.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "dispatch.h"
#include "exec.h"
#include "main_engine.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/pfil.h"
#include "platform/prim.h"
#include "runt.h"

namespace {

enum : int16_t { S_PLUGIN = 12027, F_PLUGINFX = 20098, F_PLUGINEXISTS = 20109 };

// The registry: entries in loading order in one handle.
MemHandle g_registry;
int32_t g_count;

PlugEntry *entries() { return g_registry ? static_cast<PlugEntry *>(mem_lock_handle(g_registry)) : nullptr; }
void done_with_entries() {
    if (g_registry) mem_unlock_handle(g_registry);
}

void append(const PlugEntry &e) {
    const int32_t bytes = (g_count + 1) * static_cast<int32_t>(sizeof(PlugEntry));
    if (!g_registry)
        g_registry = mem_new_handle(bytes);
    else
        mem_resize_handle(g_registry, bytes);
    PlugEntry *all = entries();
    all[g_count] = e;
    done_with_entries();
    g_count++;
}

// The file names of a folder (sub-folders left out), in byte order, so that
// of two plug-ins answering one name the same one wins on every machine.
std::vector<std::array<uint8_t, 256>> library_names(const PString *folder) {
    std::vector<std::array<uint8_t, 256>> names;
    FolderListing listing{};
    if (pfil_find_first(folder, &listing) != 0) return names;
    std::array<uint8_t, 256> name{};
    int16_t is_folder = 0;
    while (pfil_find_next(name.data(), &is_folder, &listing) == 0)
        if (!is_folder && name[0]) names.push_back(name);
    pfil_end_listing(&listing);
    std::sort(names.begin(), names.end(), [](const auto &a, const auto &b) {
        const int n = std::min(a[0], b[0]);
        const int c = std::memcmp(a.data() + 1, b.data() + 1, static_cast<size_t>(n));
        return c != 0 ? c < 0 : a[0] < b[0];
    });
    return names;
}

// The name a plug-in answered to PLUG_MSG_OPEN, when it is one.
bool answered_name(const PlugParamBlock &b, uint8_t out[16]) {
    if (b.slots[4].type != PLUG_TYPE_STRING) return false;
    const uint8_t *name = plug_slot_pointer<const uint8_t>(b.slots[4]);
    if (!name || name[0] > 15) return false;
    std::memset(out, 0, 16);
    std::memcpy(out, name, static_cast<size_t>(name[0]) + 1);
    return true;
}

// What a plug-in's result to PLUG_MSG_RUN becomes: 0, or a script error the
// runtime can tell the user about. A number that is no script error (below
// 1, or past the last) is the plug-in's failure all the same: it must
// neither pass for success nor for one of the runtime's own signals.
ScriptError run_result(int16_t result) {
    if (result == 0) return 0;
    if (result >= 1 && result <= SERR_LAST) return result;
    return SERR_PLUGIN_ERROR;
}

// ---- script words ----

// The plug-in named by the first argument, then up to four arguments into
// slots 1-4: numbers as integers, texts copied into the caller's buffers.
ScriptError take_arguments(ScriptContext *ctx, ScriptToken *args, VarTable *locals, PlugParamBlock *block,
                           PStr255 buffers[4], const PlugEntry **entry, int32_t *used) {
    PStr255 name;
    ScriptValue v;
    int32_t n = 0;
    ScriptError err = exec_eval_expression(ctx, args, locals, &v, &n);
    if (err) return err;
    if (exec_take_text_value(&v, name)) return SERR_BAD_ARGUMENT_TYPE;
    *entry = plug_find(name);
    if (!*entry) return SERR_NO_OBJECT;
    ScriptToken *t = args + n;
    int taken = 0;
    while (taken < 4 && tok_code(t) == KW_COMMA) {
        err = exec_eval_expression(ctx, t + 1, locals, &v, &n);
        if (err) return err;
        PlugSlot &slot = block->slots[taken];
        if (val_type(&v) == VAL_NUMBER) {
            plug_set_int(slot, val_int(&v));
        } else if (val_type(&v) == VAL_TEXT) {
            exec_take_text_value(&v, buffers[taken]);
            plug_set_pointer(slot, PLUG_TYPE_STRING, buffers[taken]);
        } else {
            return SERR_BAD_ARGUMENT_TYPE;
        }
        t += 1 + n;
        taken++;
    }
    *used = static_cast<int32_t>(t - args);
    return 0;
}

ScriptError st_plugin(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    PlugParamBlock block;
    plug_clear_block(&block, PLUG_MSG_RUN);
    PStr255 buffers[4];
    const PlugEntry *entry = nullptr;
    if (ScriptError err = take_arguments(ctx, args, locals, &block, buffers, &entry, used)) return err;
    if (ScriptError err = run_result(slsp_call_plugproc(entry, &block))) return err;
    const int16_t type = block.slots[4].type;
    return type == PLUG_TYPE_INTEGER || type == PLUG_TYPE_STRING ? SERR_FUNCTION_NEEDS_VALUE : 0;
}

ScriptError fn_pluginfx(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *used) {
    PlugParamBlock block;
    plug_clear_block(&block, PLUG_MSG_RUN);
    PStr255 buffers[4];
    const PlugEntry *entry = nullptr;
    if (ScriptError err = take_arguments(ctx, args, locals, &block, buffers, &entry, used)) return err;
    bool has_value = false;
    if (ScriptError err = plug_run(entry, &block, out, &has_value)) return err;
    return has_value ? 0 : SERR_COMMAND_RETURNS_VALUE;
}

ScriptError fn_pluginexists(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                            int32_t *used) {
    ScriptValue v;
    PStr255 name;
    if (ScriptError err = exec_eval_expression(ctx, args, locals, &v, used)) return err;
    if (exec_take_text_value(&v, name)) return SERR_BAD_ARGUMENT_TYPE;
    val_set(out, VAL_LOGIC, plug_find(name) ? 1 : 0);
    return 0;
}

}  // namespace

void plug_install() {
    static bool installed;
    if (installed) return;
    installed = true;
    coma_register_statement(S_PLUGIN, st_plugin);
    funx_register_function(F_PLUGINFX, fn_pluginfx);
    funx_register_function(F_PLUGINEXISTS, fn_pluginexists);
}

void plug_fill_main_hooks(MainHooks *h) {
    if (!h->plugins_load) h->plugins_load = plug_load_all;
    if (!h->plugins_unload) h->plugins_unload = plug_unload_all;
}

void plug_load_all() {
    if (g_count) plug_unload_all();
    PStr255 folder;
    runt_get_volume_path(0, folder);
    static const uint8_t k_plugins[] = "\x08" "plugins:";
    if (folder[0] + k_plugins[0] > 255) return;
    std::memcpy(folder + 1 + folder[0], k_plugins + 1, k_plugins[0]);
    folder[0] = static_cast<uint8_t>(folder[0] + k_plugins[0]);
    for (const auto &file : library_names(folder)) {
        PlugEntry entry{};
        if (slsp_load_plugin(folder, file.data(), &entry) != 0) continue;
        PlugParamBlock block;
        plug_clear_block(&block, PLUG_MSG_OPEN);
        const int16_t result = slsp_call_plugproc(&entry, &block);
        if (result == 0 && answered_name(block, entry.name)) {
            append(entry);
            continue;
        }
        if (!slsp_unload_plugin(&entry)) ERR_FATAL(ERR_VELX, PLUG_FATAL_UNLOAD_ON_LOAD);
    }
}

void plug_unload_all() {
    for (int32_t i = 0; i < g_count; i++) {
        PlugEntry entry = entries()[i];
        done_with_entries();
        PlugParamBlock block;
        plug_clear_block(&block, PLUG_MSG_CLOSE);
        const int16_t result = slsp_call_plugproc(&entry, &block);
        // The engine cannot safely go on past a plug-in that will not close.
        if (result != 0) ERR_FATAL(result, PLUG_FATAL_CLOSE);
        if (block.slots[4].type != PLUG_TYPE_NONE) ERR_FATAL(ERR_VELX, PLUG_FATAL_CLOSE);
        if (!slsp_unload_plugin(&entry)) ERR_FATAL(ERR_VELX, PLUG_FATAL_FREE);
    }
    if (g_registry) mem_dispose_handle(g_registry);
    g_registry = nullptr;
    g_count = 0;
}

int32_t plug_count() { return g_count; }

const PlugEntry *plug_entry(int32_t i) {
    if (i < 0 || i >= g_count) return nullptr;
    // The registry only moves when it grows, which happens while loading.
    const PlugEntry *e = entries() + i;
    done_with_entries();
    return e;
}

const PlugEntry *plug_find(const PString *name) {
    for (int32_t i = 0; i < g_count; i++) {
        const PlugEntry *e = plug_entry(i);
        if (e->name[0] == name[0] && prim_equal_nocase(e->name + 1, name + 1, name[0])) return e;
    }
    return nullptr;
}

ScriptError plug_run(const PlugEntry *entry, PlugParamBlock *block, ScriptValue *value, bool *has_value) {
    *has_value = false;
    if (ScriptError err = run_result(slsp_call_plugproc(entry, block))) return err;
    const PlugSlot &result = block->slots[4];
    if (result.type == PLUG_TYPE_INTEGER) {
        val_set(value, VAL_NUMBER, plug_slot_int(result));
        *has_value = true;
    } else if (result.type == PLUG_TYPE_STRING) {
        // Copied now: the plug-in may reuse its buffer on its next call.
        const uint8_t *text = plug_slot_pointer<const uint8_t>(result);
        static const uint8_t k_empty[1] = {0};
        if (ScriptError err = exec_new_text_value(text ? text : k_empty, value)) return err;
        *has_value = true;
    }
    return 0;
}
