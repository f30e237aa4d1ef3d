// The menu model that scripts fill, and its translation into the host's
// platform menus for the frame window's menu bar. A rebuild compares each
// platform item with its record and writes only what changed.
#include <atomic>
#include <cstdio>
#include <cstring>

#include "host/menu.h"
#include "platform/err.h"
#include "platform/puti.h"
#include "platform/seams.h"

namespace {

// Scripts fill MenuRecords item by item, and puti_build_menu turns a record and its submenus into
// host menus, collecting Ctrl shortcuts on the way. A record is one allocation: the header, room
// for its capacity of items, then a pool for their counted texts. Installing a bar empties the
// shortcut table, builds the tree and gives it to the frame unless the bar is hidden or the screen
// is full. Edits to a record reach the platform only at the next build. Failed checks and host
// calls stop the program.
constexpr int k_pool_bytes_per_item = 255;
// With its length byte a text takes at most 255 bytes, exactly one item's share of the pool, so a
// full menu of longest texts still fits.
constexpr int k_item_text_max = 254;

// Ctrl+key shortcuts of the installed bar. Written by the engine thread
// while it installs a bar, read by the event thread when Ctrl+key arrives.
struct ShortcutSlot {
    std::atomic<int32_t> command_id;
    std::atomic<uint8_t> character;
};
ShortcutSlot g_shortcuts[PUTI_SHORTCUT_SLOTS];
std::atomic<int32_t> g_shortcut_count;

// Both stay set while the bar is hidden, so that puti_show_menu_bar can attach it again without a
// rebuild.
MenuRecord *g_installed_bar;
host_menu *g_installed_menu;
bool g_menu_bar_shown;

[[noreturn]] void menu_failure(int32_t line) { err_fatal(0, 0, __FILE__, line); }
// A macro, so that __LINE__ names the check that failed and not a line in menu_failure.
#define MENU_FAILURE() menu_failure(__LINE__)

uint8_t upper(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - ('a' - 'A')) : c; }

void clear_shortcuts() {
    // The count drops first: a search that starts now on the event thread looks at no slot while
    // they are being cleared.
    g_shortcut_count.store(0);
    for (ShortcutSlot &s : g_shortcuts) {
        s.command_id.store(0);
        s.character.store(0);
    }
}

void add_shortcut(uint32_t command_id, uint8_t character) {
    int32_t n = g_shortcut_count.load();
    // Shortcuts beyond the table's size are left out without a failure.
    if (n >= PUTI_SHORTCUT_SLOTS)
        return;
    g_shortcuts[n].command_id.store(static_cast<int32_t>(command_id));
    g_shortcuts[n].character.store(character);
    // The count rises only after the slot is filled, so a reader that sees the new count finds
    // both values in place.
    g_shortcut_count.store(n + 1);
}

void check_item_number(const MenuRecord *m, int16_t item) {
    if (!m || item < 1 || item > m->count)
        MENU_FAILURE();
}

void set_frame_menu(host_menu *menu) {
    if (!platform_seams.set_frame_menu(menu))
        MENU_FAILURE();
    platform_seams.redraw_menu_bar();
}

} // namespace

// The items lie directly behind the header. The index counts from 0 and is not checked, unlike the
// item numbers scripts pass, which count from 1.
MenuItem *puti_menu_item(MenuRecord *m, int i) { return reinterpret_cast<MenuItem *>(m + 1) + i; }

const MenuItem *puti_menu_item(const MenuRecord *m, int i) {
    return reinterpret_cast<const MenuItem *>(m + 1) + i;
}

MenuRecord *puti_new_menu(int16_t capacity, int32_t menu_id) {
    if (capacity < 0)
        MENU_FAILURE();
    int32_t bytes = static_cast<int32_t>(sizeof(MenuRecord)) + capacity * static_cast<int32_t>(sizeof(MenuItem)) +
                    capacity * k_pool_bytes_per_item;
    MenuRecord *m = static_cast<MenuRecord *>(mem_new_pointer(bytes));
    m->count = 0;
    m->capacity = capacity;
    m->menu_id = menu_id;
    m->platform_menu = host_menu_create();
    if (!m->platform_menu)
        MENU_FAILURE();
    // The pool begins where item number capacity would lie, just past the last real item.
    m->pool_end = reinterpret_cast<uint8_t *>(puti_menu_item(m, capacity));
    return m;
}

void puti_append_menu_item(MenuRecord *m, PString *text, uint8_t shortcut) {
    if (!m || m->count >= m->capacity)
        MENU_FAILURE();
    int16_t number = static_cast<int16_t>(m->count + 1);
    // The command id joins menu id and item number: item 2 of menu 3 gets 3 * 256 + 2 = 770.
    MenuItem *item = puti_menu_item(m, m->count);
    *item = MenuItem{nullptr, nullptr, 0, 0, shortcut, static_cast<uint32_t>(m->menu_id) * 256u + static_cast<uint32_t>(number)};
    // An item without text keeps a null pointer, which puti_build_menu shows as a separator.
    if (text) {
        // The cut is made in the caller's own string, by lowering its length byte.
        if (text[0] > k_item_text_max)
            text[0] = k_item_text_max;
        item->text = m->pool_end;
        std::memcpy(m->pool_end, text, size_t{text[0]} + 1);
        m->pool_end += text[0] + 1;
    }
    m->count = number;
}

void puti_set_submenu(MenuRecord *m, int16_t item, MenuRecord *sub) {
    check_item_number(m, item);
    if (!sub)
        MENU_FAILURE();
    MenuItem *it = puti_menu_item(m, item - 1);
    it->submenu = sub;
    // The item gives up its joined command id for the submenu's menu id.
    it->command_id = static_cast<uint32_t>(sub->menu_id);
}

void puti_check_menu_item(MenuRecord *m, int16_t item, bool on) {
    check_item_number(m, item);
    MenuItem *it = puti_menu_item(m, item - 1);
    it->flags = static_cast<uint8_t>(on ? it->flags | MENU_FLAG_CHECKED : it->flags & ~MENU_FLAG_CHECKED);
}

void puti_disable_menu_item(MenuRecord *m, int16_t item) {
    check_item_number(m, item);
    puti_menu_item(m, item - 1)->flags |= MENU_FLAG_DISABLED;
}

// Looks exactly one level below the bar: neither the bar's own titles nor nested submenus are
// searched. The output is written only on a match.
bool puti_find_menu_text(const MenuRecord *bar, int32_t command_id, PString *out) {
    for (int i = 0; i < bar->count; i++) {
        const MenuRecord *sub = puti_menu_item(bar, i)->submenu;
        if (!sub)
            continue;
        for (int k = 0; k < sub->count; k++) {
            const MenuItem *it = puti_menu_item(sub, k);
            if (it->text && it->command_id == static_cast<uint32_t>(command_id)) {
                puti_copy_pstring(it->text, out);
                return true;
            }
        }
    }
    return false;
}

// Shortcuts are added to the table, not replaced, so the table must be cleared before a whole bar
// is built again.
host_menu *puti_build_menu(MenuRecord *m) {
    host_menu *pm = m->platform_menu;
    int have = host_menu_count(pm);
    if (have < 0)
        MENU_FAILURE();
    // The lengths are evened out at the end of the menu. With 3 platform items and 5 in the
    // record, two separators are appended, and the loop below gives them their real type and text.
    for (; have < m->count; have++)
        if (!host_menu_append_separator(pm))
            MENU_FAILURE();
    for (; have > m->count; have--)
        if (!host_menu_remove(pm, have - 1))
            MENU_FAILURE();

    for (int i = 0; i < m->count; i++) {
        MenuItem *item = puti_menu_item(m, i);
        host_menu_item cur;
        if (!host_menu_get_item(pm, i, &cur))
            MENU_FAILURE();
        // Starting from the current state leaves unchanged members valid; the bits in fields tell
        // the host which ones to write.
        host_menu_item want = cur;
        unsigned fields = 0;

        if (!item->text) {
            if (cur.type != HOST_MENU_SEPARATOR) {
                want.type = HOST_MENU_SEPARATOR;
                fields |= HOST_MENU_SET_TYPE;
            }
        } else {
            char shown[HOST_MENU_TEXT_MAX];
            std::memcpy(shown, item->text + 1, item->text[0]);
            shown[item->text[0]] = 0;
            // The tab sets off the key: "Open" with shortcut O is shown as "Open", a tab,
            // "Ctrl+O". The shortcut is registered even if the item is unchanged or disabled,
            // because installing has emptied the table.
            if (item->shortcut) {
                std::snprintf(shown + item->text[0], sizeof shown - item->text[0], "\tCtrl+%c", item->shortcut);
                add_shortcut(item->command_id, item->shortcut);
            }
            if (cur.type != HOST_MENU_TEXT) {
                want.type = HOST_MENU_TEXT;
                fields |= HOST_MENU_SET_TYPE;
            }
            if (cur.id != item->command_id) {
                want.id = item->command_id;
                fields |= HOST_MENU_SET_ID;
            }
            // The submenu is built before it is attached; an item that has
            // lost its submenu loses the platform's too.
            host_menu *sub = item->submenu ? puti_build_menu(item->submenu) : nullptr;
            if (cur.submenu != sub) {
                want.submenu = sub;
                fields |= HOST_MENU_SET_SUBMENU;
            }
            // The highlight belongs to the platform and is carried over; otherwise a highlighted
            // item would always differ and lose its highlight in a rebuild.
            unsigned state = cur.state & unsigned{HOST_MENU_HIGHLIGHT};
            if (item->flags & MENU_FLAG_CHECKED)
                state |= HOST_MENU_CHECKED;
            if (item->flags & MENU_FLAG_DISABLED)
                state |= HOST_MENU_GRAYED;
            if (cur.state != state) {
                want.state = state;
                fields |= HOST_MENU_SET_STATE;
            }
            if (std::strncmp(cur.text, shown, HOST_MENU_TEXT_MAX) != 0) {
                std::memcpy(want.text, shown, sizeof shown);
                fields |= HOST_MENU_SET_TEXT;
            }
        }
        if (fields && !host_menu_set_item(pm, i, fields, &want))
            MENU_FAILURE();
    }
    return pm;
}

void puti_install_menu_bar(MenuRecord *bar) {
    clear_shortcuts();
    host_menu *pm = puti_build_menu(bar);
    // While the bar is hidden or the screen is full, the bar is only recorded. The bar it replaces
    // is not disposed here.
    if (!platform_seams.in_full_screen() && g_menu_bar_shown)
        set_frame_menu(pm);
    g_installed_bar = bar;
    g_installed_menu = pm;
}

void puti_dispose_menu(MenuRecord *m) {
    if (!m)
        return;
    if (m == g_installed_bar) {
        // The frame lets go of the menu before it is destroyed.
        g_installed_bar = nullptr;
        g_installed_menu = nullptr;
        set_frame_menu(nullptr);
    }
    // Removing from the end keeps the remaining positions valid. Records of submenus are not
    // disposed with their parent.
    for (int n = host_menu_count(m->platform_menu); n > 0; n--)
        if (!host_menu_remove(m->platform_menu, n - 1))
            MENU_FAILURE();
    if (!host_menu_destroy(m->platform_menu))
        MENU_FAILURE();
    // The items and their texts go with this one block, so pointers to them end here.
    mem_dispose_pointer(m);
}

void puti_show_menu_bar(void) {
    g_menu_bar_shown = true;
    if (!platform_seams.in_full_screen() && g_installed_menu)
        set_frame_menu(g_installed_menu);
}

void puti_hide_menu_bar(void) {
    // Only the frame lets go of the menu; the installed bar and its shortcuts remain.
    g_menu_bar_shown = false;
    set_frame_menu(nullptr);
}

MenuRecord *puti_installed_menu_bar(void) { return g_installed_bar; }

bool puti_menu_bar_shown(void) { return g_menu_bar_shown; }

// Letter case is ignored for a to z, and several commands may share a key. The result is the
// number of entries written, so the array needs room for every slot.
int32_t puti_find_shortcuts(uint8_t ch, int32_t commands[PUTI_SHORTCUT_SLOTS]) {
    uint8_t want = upper(ch);
    // Cleared slots hold character 0, so 0 must not count as a key.
    if (want == 0)
        return 0;
    int32_t n = g_shortcut_count.load(), found = 0;
    for (int32_t i = 0; i < n && i < PUTI_SHORTCUT_SLOTS; i++)
        if (upper(g_shortcuts[i].character.load()) == want)
            commands[found++] = g_shortcuts[i].command_id.load();
    return found;
}

int32_t puti_shortcut_count(void) { return g_shortcut_count.load(); }

// Set before the first install, so that the first bar appears without a call to
// puti_show_menu_bar.
void puti_init_menus(void) { g_menu_bar_shown = true; }
