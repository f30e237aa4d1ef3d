#pragma once
// Reelhook: the plug-in that answers "playsmacker" and plays a Smacker
// movie over the stage, through the Smacker entry library it loads by name
// when the runtime opens it.
#include <cstdint>

#include "host/smacker.h"
#include "plugin_abi.h"

// The entry library: its handle and its entries by number (1-61).
struct ReelSmacker {
    struct host_library *library;
    void *entries[SMACKW_ENTRY_COUNT + 1];
};
extern ReelSmacker reel_smacker;

// Loads the entry library and takes all 61 entries: 0, or -1 (nothing kept)
// when the library or any entry is missing.
int16_t reel_load_smacker();
void reel_unload_smacker();

// The command: plays the movie of the block's slots; 0, or 1 for wrong
// argument types.
int16_t reel_play_smacker(PlugParamBlock *block);

// The processor class (586, 686, ...); scaling to the window needs 686.
int32_t reel_cpu_class();
bool reel_space_down();
bool reel_escape_down();

// The Smacker volume of a level: 0-8 from silent up towards full, any
// other level full.
int32_t reel_volume_of_level(int32_t level);
