#pragma once
// Plug-ins: the libraries in a title's "plugins" folder, loaded when its boot
// file opens and unloaded when it closes; each answers one command name that
// scripts call with `plugin` and `pluginfx` (and ask about with
// `pluginexists`). While it runs, a plug-in reaches the engine through
// plug_host_callback and its 64 services.
#include <cstdint>

#include "platform/types.h"
#include "plugin_abi.h"
#include "script_types.h"

struct MainHooks;
struct WinsLibrary;

// A registered plug-in: its command name (at most 15 characters), the
// library and its entry.
struct PlugEntry {
    uint8_t name[16];
    WinsLibrary *library;
    PlugProcFn proc;
};

// Registers `plugin`, `pluginfx` and `pluginexists` (once).
void plug_install();
// Puts plug_load_all and plug_unload_all at the boot file's open and close
// steps, where no test has put a hook of its own.
void plug_fill_main_hooks(MainHooks *hooks);

// Loads every library of the folder "plugins:" under volume slot 0, in byte
// order of the file names, and registers those that answer a name.
void plug_load_all();
// Closes and frees every registered plug-in (a plug-in that fails to close
// is a fatal stop) and empties the registry.
void plug_unload_all();
int32_t plug_count();
// Entry i (0-based) of the registry, in loading order; null past the end.
const PlugEntry *plug_entry(int32_t i);
// The first entry with that name, compared without regard to case; null
// when none.
const PlugEntry *plug_find(const PString *name);
// Runs a plug-in's command with a block of PLUG_MSG_RUN whose slots 1-4 are
// filled: the plug-in's result (0 or a script error; a result that is no
// script error the runtime knows is SERR_PLUGIN_ERROR) and, when it answers
// a value, the value (a text is copied out at once).
ScriptError plug_run(const PlugEntry *entry, PlugParamBlock *block, ScriptValue *value, bool *has_value);

// The host callback handed to every plug-in.
int16_t plug_host_callback(PlugParamBlock *block);

// One row per service: its number, the slot types it takes in slots 1-4
// (PLUG_TYPE_NONE where it takes nothing), the type it answers in slot 5 and
// the engine operation that serves it. The dispatcher and the tests read the
// same table.
struct PlugServiceRow {
    int16_t code;
    const char *name;
    int16_t args[4];
    int16_t result;
    int16_t (*serve)(PlugParamBlock *block);
};
extern const PlugServiceRow plug_services[PLUG_SVC_COUNT];
// How many blocks of a selector reached the callback (tests count the polls
// of a plug-in's loop through them).
int64_t plug_service_calls(int16_t selector);

// Fatal message numbers of the plug-in host.
enum : int16_t {
    PLUG_FATAL_UNLOAD_ON_LOAD = 4176,
    PLUG_FATAL_CLOSE = 4177,
    PLUG_FATAL_FREE = 4178,
    PLUG_FATAL_ASKED = 4179,
    PLUG_FATAL_SLOT_1 = 4180,  // 4181, 4182, 4183: slots 2 to 4
};

// The loader underneath: one library file into an entry (0, or 51 when the
// file is no plug-in), a call of its entry with the host callback, and
// freeing it (false when the system refused).
ScriptError slsp_load_plugin(const PString *folder, const PString *file_name, PlugEntry *out);
int16_t slsp_call_plugproc(const PlugEntry *entry, PlugParamBlock *block);
bool slsp_unload_plugin(PlugEntry *entry);
