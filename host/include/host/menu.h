#pragma once
// Menu objects: the platform menus the programs build their menu bars and
// pop-ups from. A menu is a list of items (text or separator), each with an
// id, an optional submenu, and check/gray state. The menu bar is drawn by our
// window system from these objects.
//
// Every call that changes a menu counts as one write, on the menu and in a
// process-wide count, so tests can check that a rebuild writes only what
// changed.
#include <cstddef>
#include <cstdint>

typedef struct host_menu host_menu;

typedef enum host_menu_item_type { HOST_MENU_TEXT = 0, HOST_MENU_SEPARATOR = 1 } host_menu_item_type;

enum { HOST_MENU_CHECKED = 1, HOST_MENU_GRAYED = 2, HOST_MENU_HIGHLIGHT = 4 };

// Which fields host_menu_set_item writes.
enum {
    HOST_MENU_SET_TYPE = 1,
    HOST_MENU_SET_ID = 2,
    HOST_MENU_SET_SUBMENU = 4,
    HOST_MENU_SET_STATE = 8,
    HOST_MENU_SET_TEXT = 16
};

enum { HOST_MENU_TEXT_MAX = 256 };

typedef struct host_menu_item {
    host_menu_item_type type;
    uint32_t id;
    host_menu *submenu;               // not owned by the item
    unsigned state;                   // HOST_MENU_CHECKED | HOST_MENU_GRAYED | HOST_MENU_HIGHLIGHT
    char text[HOST_MENU_TEXT_MAX];    // program charset, 0-terminated; "\t" starts the shortcut text
} host_menu_item;

host_menu *host_menu_create(void);
// Destroys the menu (not its submenus). False when m is not a live menu.
bool host_menu_destroy(host_menu *m);
bool host_menu_is_valid(const host_menu *m);

int host_menu_count(const host_menu *m);        // -1 for an invalid menu
bool host_menu_get_item(const host_menu *m, int position, host_menu_item *out);
bool host_menu_append(host_menu *m, const host_menu_item *item);
bool host_menu_append_separator(host_menu *m);
bool host_menu_remove(host_menu *m, int position);
bool host_menu_set_item(host_menu *m, int position, unsigned fields, const host_menu_item *in);

uint64_t host_menu_writes(const host_menu *m);
uint64_t host_menu_total_writes(void);

// Test hook: make the next n menu calls of any kind fail (platform failures
// are fatal in the programs, and tests check that path).
void host_menu_fail_next(int n);
