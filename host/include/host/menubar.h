#pragma once
// The menu bar we draw across the top of a window, with its drop-down menus
// and cascading submenus, worked by mouse and keyboard.
//
// A menu bar tracker belongs to one window. The program hands it that
// window's events (mouse positions in the window's client pixels, the bar
// along its top edge) and every key, paints it into the window's surface, and
// acts on what it reports:
//   - ENTER: the menu is about to open (a title was clicked, Alt was pressed
//     and released, or Alt+letter named a title). The program tells whoever
//     needs to know (the engine's menu-opening event), then calls
//     host_menubar_entered; only then does a drop-down open, so it shows the
//     menu as the program left it.
//   - CHOSEN: an enabled item without a submenu was chosen (mouse release
//     over it, Enter, or its '&' letter); the menus are closed.
//   - CLOSED: menu mode ended without a choice.
// A title without a submenu is a command of its own: clicking it, or Enter
// on it, chooses it.
//
// Keys: Alt alone enters and leaves menu mode; Alt+letter opens the title
// whose '&' letter it is; Left and Right move between titles (and close or
// open submenus), Up and Down between items; Enter chooses or opens; Esc
// closes one level; a letter chooses the item of the open menu marked with
// it. Grayed items show but cannot be chosen; separators are skipped.
//
// The items of a drop-down are copied when it opens, so a menu the program
// changes meanwhile is never read half-changed.
#include <cstdint>

#include "host/input.h"
#include "host/menu.h"
#include "host/surface.h"

typedef struct host_menubar host_menubar;

enum { HOST_MENUBAR_HEIGHT = 20 };   // the bar, its bottom line included

typedef enum host_menubar_action {
    HOST_MENUBAR_NOTHING = 0,
    HOST_MENUBAR_ENTER,
    HOST_MENUBAR_CHOSEN,
    HOST_MENUBAR_CLOSED,
} host_menubar_action;

typedef struct host_menubar_result {
    bool consumed;   // the event belonged to the menu: hand it on to nobody
    bool repaint;    // the menu's looks changed
    host_menubar_action action;
    uint32_t id;     // CHOSEN: the item's id
} host_menubar_result;

host_menubar *host_menubar_create(void);
void host_menubar_destroy(host_menubar *mb);

// The bar's menu (not owned; null: no bar). A different menu closes any open one.
void host_menubar_set_menu(host_menubar *mb, host_menu *bar);
host_menu *host_menubar_menu(const host_menubar *mb);

host_menubar_result host_menubar_handle_event(host_menubar *mb, const host_event *ev);
// After ENTER: opens the drop-down asked for (or selects the title). A
// command title whose click was released while the program was being told
// is chosen now: the result says so (CHOSEN). The mouse and keys that came
// meanwhile are replayed on the open menu in order; one that ends menu mode
// gives CHOSEN or CLOSED, one that asks for another title ENTER again.
host_menubar_result host_menubar_entered(host_menubar *mb);
// Input the tracker held but that is not the menu's after all (it came
// after menu mode ended): the program routes it as it would have, oldest
// first. False when none is left.
bool host_menubar_take_leftover(host_menubar *mb, host_event *out);
// Leaves menu mode at once (another window was clicked, the window closes).
void host_menubar_close(host_menubar *mb);

// In menu mode (a title selected, a drop-down open, or ENTER pending).
bool host_menubar_active(const host_menubar *mb);
// Index of the selected title, -1 when none.
int host_menubar_title(const host_menubar *mb);
// Open drop-down levels (0: none; 1: a title's drop-down; 2: a submenu of it ...).
int host_menubar_levels(const host_menubar *mb);
// The highlighted item's position in a level (0-based), -1 when none.
int host_menubar_highlight(const host_menubar *mb, int level);

// Where things are, in window pixels (false when there is no such thing):
// a title of the bar, and an item of an open level.
bool host_menubar_title_rect(host_menubar *mb, int index, host_rect *out);
bool host_menubar_item_rect(const host_menubar *mb, int level, int position, host_rect *out);

// Paints the bar across the surface's top and the open drop-downs over
// whatever is below them. The caller holds the surface's lock.
void host_menubar_paint(host_menubar *mb, host_surface *s);

// Finds the item a path of titles names, such as "File > Save As..."
// (UTF-8; parts separated by '>', blanks around them ignored; compared
// without '&' marks and shortcut texts, ASCII letters without regard to
// case). True with its id, whether it and the menus above it are enabled,
// and the bar title's index. A path that ends at a submenu is not found.
bool host_menubar_find_path(const host_menu *bar, const char *path, uint32_t *id, bool *enabled, int *title);
