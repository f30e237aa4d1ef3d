#pragma once
// Save games (`savegame`, `opengame`) and the file-system functions scripts
// use to split paths, ask for free space, delete files and list folders.
#include <cstdint>

#include "platform/types.h"

struct MainHooks;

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
