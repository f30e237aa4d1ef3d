#pragma once
// The platform's small utilities: counted strings, numbers, random numbers,
// ticks, keys, file names, program resources, the cursor and menus.
#include "platform/mem.h"
#include "platform/types.h"

// ---- counted strings and numbers ----

void puti_copy_pstring(const PString *src, PString *dst);
// Appends src to dst; a sum past 255 stops the program (ERR_LOGIC) rather
// than truncate.
void puti_append_pstring(const PString *src, PString *dst);
void puti_pstring_from_cstring(const char *text, PString *out);
void puti_cstring_from_pstring(const PString *p, char *buffer);
void puti_number_to_pstring(int32_t n, PString *out);
int32_t puti_pstring_to_number(const PString *p);
void puti_load_string(int16_t base, int16_t index, PString *out);
void puti_zero_memory(void *address, uint32_t n);
int32_t puti_sqrt(uint32_t n);

// ---- random numbers ----

// A lagged XOR generator over 55 words. Two states seeded alike give the
// same sequence on every machine; networked sessions rely on it.
struct RandomState {
    uint32_t words[55];
    int16_t position;
};

extern RandomState puti_random_state;

void puti_seed_random(RandomState *s, int32_t seed);
uint32_t puti_next_random(RandomState *s);
int32_t puti_random_range(int32_t n);

// ---- clock and keys ----

int32_t puti_get_milliseconds(void);
Ticks puti_get_ticks(void);
void puti_wait_ticks(int32_t n);
bool puti_is_space_down(void);
bool puti_is_escape_down(void);
bool puti_is_control_down(void);
bool puti_is_shift_down(void);
// Forgets the clock base, so that the next query starts the count again.
void puti_reset_clock_base(void);

// ---- file names and types ----

void puti_type_to_extension(FourCharCode t, PString *out);
void puti_make_file_name(const PString *title, FourCharCode t, PString *out);
void puti_cut_at_colon(PString *p);
void puti_keep_last_component(PString *p);
void puti_get_extension(const PString *p, PString *out);
void puti_set_file_creator(const PString *path, FourCharCode creator);
void puti_get_machine_type(PString *out);
// The VolumePath of the folder that holds the program file, with a
// trailing separator.
void puti_get_program_folder(PString *out);
int32_t puti_get_processor_type(void);

// ---- program resources ----

// A program resource: a cursor for 'CURS', else a MemHandle of the raw data.
using ProgramResource = void *;

ProgramResource puti_load_named_resource(FourCharCode t, const PString *name);
ProgramResource puti_load_numbered_resource(FourCharCode t, int16_t n);
ProgramResource puti_load_program_resource(const char *name, FourCharCode t);
void puti_release_resource(ProgramResource r, FourCharCode t);

// ---- cursor ----

// A cursor of the program's own set (the host's compiled-in cursor images).
using CursorHandle = const struct host_cursor_image *;

void puti_set_cursor(CursorHandle c);
void puti_set_arrow_cursor(void);
void puti_reset_cursor(void);
void puti_hide_cursor(void);
void puti_show_cursor(void);
CursorHandle puti_current_cursor(void);
int32_t puti_cursor_hide_count(void);

// ---- menus ----

enum : uint8_t {
    MENU_FLAG_CHECKED = 1,
    MENU_FLAG_DISABLED = 2,
};

struct MenuRecord;

struct MenuItem {
    PString *text;       // null for a separator
    MenuRecord *submenu; // null for none
    uint8_t flags;
    uint8_t unused;
    uint8_t shortcut; // 0 = none; else the item answers Ctrl+shortcut
    uint32_t command_id;
};

// A menu held in one pointer block: this header, then capacity item slots,
// then a text pool of capacity x 255 bytes into which appended texts are
// copied.
struct MenuRecord {
    int16_t count;
    int16_t capacity;
    int32_t menu_id;
    struct host_menu *platform_menu;
    uint8_t *pool_end;
};

// Item slot i (0-based) of m.
MenuItem *puti_menu_item(MenuRecord *m, int i);
const MenuItem *puti_menu_item(const MenuRecord *m, int i);

constexpr int PUTI_SHORTCUT_SLOTS = 64;

MenuRecord *puti_new_menu(int16_t capacity, int32_t menu_id);
void puti_append_menu_item(MenuRecord *m, PString *text, uint8_t shortcut);
void puti_set_submenu(MenuRecord *m, int16_t item, MenuRecord *sub);
void puti_check_menu_item(MenuRecord *m, int16_t item, bool on);
void puti_disable_menu_item(MenuRecord *m, int16_t item);
bool puti_find_menu_text(const MenuRecord *bar, int32_t command_id, PString *out);
struct host_menu *puti_build_menu(MenuRecord *m);
void puti_install_menu_bar(MenuRecord *bar);
void puti_dispose_menu(MenuRecord *m);
void puti_show_menu_bar(void);
void puti_hide_menu_bar(void);
MenuRecord *puti_installed_menu_bar(void);
bool puti_menu_bar_shown(void);
// The command ids of every shortcut slot whose character matches ch (both
// upper-cased), in slot order, and their count (0 for none). Read by the
// event thread when Ctrl+key arrives: each match is a menu command.
int32_t puti_find_shortcuts(uint8_t ch, int32_t commands[PUTI_SHORTCUT_SLOTS]);
int32_t puti_shortcut_count(void);
// Sets the menu-bar-shown flag (part of puti_init_utilities).
void puti_init_menus(void);

// ---- start-up ----

void puti_init_utilities(void);
void puti_empty_hook(void);
