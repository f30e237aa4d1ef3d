// The install step of save games, the CD-to-disk file cache and the
// file-system functions.
#include "coma_hooks.h"
#include "main_engine.h"
#include "runt.h"
#include "save.h"
#include "slsp.h"

void save_install() {
    static bool installed;
    if (installed) return;
    installed = true;
    save_world = save_frame_table_ops();
    save_register_file_functions();
    save_register_game_statements();
    coma_files.copy_to_local = [](const PString *source, const PString *local, bool progress, bool register_copy) {
        return slsp_copy_to_local(source, local, progress, register_copy) != 0;
    };
    // Another CD: its copies go and the table starts afresh.
    runt_set_disk_cache_reset_hook([] {
        slsp_purge_disk_cache();
        slsp_init_disk_cache();
    });
    runt_set_disk_copy_source_hook(slsp_lookup_cached_path);
}

void save_fill_main_hooks(MainHooks *h) {
    if (!h->disk_cache_start) h->disk_cache_start = slsp_init_disk_cache;
    if (!h->disk_cache_free) h->disk_cache_free = slsp_purge_disk_cache;
    if (!h->file_lists_free) h->file_lists_free = save_free_name_lists;
}
