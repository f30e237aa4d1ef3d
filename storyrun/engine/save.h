#pragma once
// Save games (`savegame`, `opengame`) and the file-system functions scripts
// use to split paths, ask for free space, delete files and list folders.
#include <cstdint>
#include <vector>

#include "platform/types.h"

struct MainHooks;
struct VirtualFile;

// Registers the statements and functions of save games, the CD-to-disk file
// cache and the file-system functions (once), and gives the script core the
// cache's hooks (the copy behind `copylocal`, the reset on a CD change, the
// source of a local copy).
void save_install();
// Fills the engine's unset hooks of the CD-to-disk file cache and the name
// lists (start, shutdown, boot-file closing).
void save_fill_main_hooks(MainHooks *hooks);

// --- the file-system functions ---
// Frees the lists `buildfilenames` made (when the boot file closes).
void save_free_name_lists();
int32_t save_file_name_count();
int32_t save_folder_name_count();
void save_register_file_functions();

// --- save games ---
// Registers `savegame` and `opengame`.
void save_register_game_statements();

// True when the world cannot be saved now (a puppet is open, or the camera
// travels a road); the message telling why has been shown.
bool save_refused_now();
// Writes a saved game at path under the game name. The file is built
// beside path and renamed over it only when complete and read back whole:
// a failure leaves the previous save as it was, shows a message and
// answers 1; 0 when written.
int16_t save_write_game(const PString *path, const PString *name);
// Reads and checks a saved game whole, asks for its disc, then replaces the
// world by it: 0 when restored, 1 when nothing changed (a message told why:
// not a saved game, damaged, another title's version, a missing file, the
// disc not given).
int16_t save_read_game(const PString *path, const PString *name);
// After save_read_game answered 0: reopens the files of the saved records,
// re-attaches the records to them, brings back the set, the camera and the
// stage, and drops the input queued meanwhile.
void save_restore_game();
// The open file that stood under a saved file key (opened anew); null
// outside a restore or for a key the saved game does not list.
VirtualFile *save_map_file(uint32_t key);

// What the owners of later parts of the world give saved games. Each entry
// may be null: then that part has nothing to save (every walk, loop and
// cricket slot is stored empty), and a saved game that holds such a part
// (an active slot, an open stage) is refused rather than restored without
// it.
struct SaveWorldOps {
    // The loop, cricket and walk tables as stored (64 x 158, 16 x 84 and
    // 16 x 128 bytes), and the walk path of a slot whose path field is set,
    // as its 'DRIV' resource.
    void (*slot_tables)(uint8_t *loops, uint8_t *crickets, uint8_t *walks);
    std::vector<uint8_t> (*walk_path)(int32_t slot);
    // Takes the tables read back (tick deadlines already 0) and the paths
    // of the walk slots that own one, in slot order.
    void (*restore_slot_tables)(const uint8_t *loops, const uint8_t *crickets, const uint8_t *walks,
                                const std::vector<std::vector<uint8_t>> &paths);
    // Judges the tables read back before anything of the world changes:
    // false refuses the saved game (a slot its owner cannot take). Null:
    // every table is taken as it is.
    bool (*check_slot_tables)(const uint8_t *loops, const uint8_t *crickets, const uint8_t *walks);
};
extern SaveWorldOps save_world;
// The entries of the frame's tables: walks (with their paths), loops and
// crickets through their owners' byte images. save_install puts them in
// place.
SaveWorldOps save_frame_table_ops();
