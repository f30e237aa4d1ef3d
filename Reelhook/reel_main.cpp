// The plug-in's entry: it names the command when opened, loads and frees
// the Smacker entry library with the runtime's open and close, and plays a
// movie for each run.
#include "host/library.h"
#include "reel.h"
#include "reel_host.h"

// The entry library's name; a build for a system that names it otherwise
// gives its own.
#ifndef REEL_SMACKER_LIBRARY
#define REEL_SMACKER_LIBRARY SMACKW_LIBRARY_NAME
#endif

ReelSmacker reel_smacker;

namespace {

// The command's name as a counted string, its count set on first use.
uint8_t *reel_make_pstring(uint8_t *literal) {
    if (literal[0] == 0) {
        uint8_t n = 0;
        while (literal[1 + n]) n++;
        literal[0] = n;
    }
    return literal;
}

uint8_t g_name[] = "\0playsmacker";

}  // namespace

int16_t reel_load_smacker() {
    host_library *library = host_library_open(REEL_SMACKER_LIBRARY, nullptr, 0);
    if (!library) return -1;
    auto entry = reinterpret_cast<SmackwEntryFn>(host_library_symbol(library, "smackw_entry"));
    void *entries[SMACKW_ENTRY_COUNT + 1] = {};
    for (uint32_t n = 1; entry && n <= SMACKW_ENTRY_COUNT; n++) {
        entries[n] = entry(n);
        if (!entries[n]) {
            entry = nullptr;
            break;
        }
    }
    if (!entry) {
        host_library_close(library);
        return -1;
    }
    reel_smacker.library = library;
    for (int n = 0; n <= SMACKW_ENTRY_COUNT; n++) reel_smacker.entries[n] = entries[n];
    return 0;
}

void reel_unload_smacker() {
    if (reel_smacker.library) host_library_close(reel_smacker.library);
    reel_smacker = ReelSmacker{};
}

extern "C" __attribute__((visibility("default"))) int16_t PlugProc(PlugParamBlock *block, PlugHostCallback host) {
    reelhost::host_set_callback(host);
    switch (block->selector) {
    case PLUG_MSG_OPEN:
        plug_set_pointer(block->slots[4], PLUG_TYPE_STRING, reel_make_pstring(g_name));
        return reel_load_smacker() == 0 ? 0 : -1;
    case PLUG_MSG_CLOSE:
        plug_set_slot(block->slots[4], PLUG_TYPE_NONE, 0);
        reel_unload_smacker();
        return 0;
    case PLUG_MSG_RUN: return reel_play_smacker(block);
    default: return 1;
    }
}
