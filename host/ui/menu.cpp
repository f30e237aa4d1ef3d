// Menu objects with a count of writes.
#include "host/menu.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

// Stores menus as lists of items and counts the changes made to them, per menu and in total. One
// mutex guards the menus, the counts and the set of live menus; a handle is looked up in that set
// before it is dereferenced. Most calls first pass through usable, which can also make them fail
// on request, and successful edits end in wrote.
struct host_menu {
    std::vector<host_menu_item> items;
    uint64_t writes = 0;
};

namespace {
std::mutex g_mutex;
std::set<const host_menu *> g_live;
// Kept apart from the menus, so the total doesn't drop when one is destroyed.
uint64_t g_total_writes = 0;
int g_fail_next = 0;

// Called with g_mutex held: true when the call may go on.
bool usable(const host_menu *m) {
    // Tested before the handle, so a call with a bad menu uses up a planned failure too.
    if (g_fail_next > 0) {
        --g_fail_next;
        return false;
    }
    return m && g_live.count(m);
}

void wrote(host_menu *m) {
    ++m->writes;
    ++g_total_writes;
}

host_menu_item clean(const host_menu_item &in) {
    host_menu_item it = in;
    // Ends the text within its array even if the caller filled it to the last byte.
    it.text[HOST_MENU_TEXT_MAX - 1] = 0;
    if (it.type == HOST_MENU_SEPARATOR) it.text[0] = 0;
    return it;
}
}  // namespace

host_menu *host_menu_create(void) {
    std::lock_guard<std::mutex> lk(g_mutex);
    if (g_fail_next > 0) {
        --g_fail_next;
        return nullptr;
    }
    host_menu *m = new host_menu;
    g_live.insert(m);
    return m;
}

// Frees this menu alone; submenus its items point to stay live.
bool host_menu_destroy(host_menu *m) {
    std::lock_guard<std::mutex> lk(g_mutex);
    if (!usable(m)) return false;
    g_live.erase(m);
    delete m;
    return true;
}

bool host_menu_is_valid(const host_menu *m) {
    std::lock_guard<std::mutex> lk(g_mutex);
    // Bypasses usable so that asking doesn't consume a planned failure; host_menu_writes does the
    // same.
    return m && g_live.count(m);
}

int host_menu_count(const host_menu *m) {
    std::lock_guard<std::mutex> lk(g_mutex);
    // -1 marks a refused call, as 0 is the count of an empty menu.
    return usable(m) ? static_cast<int>(m->items.size()) : -1;
}

bool host_menu_get_item(const host_menu *m, int position, host_menu_item *out) {
    std::lock_guard<std::mutex> lk(g_mutex);
    if (!usable(m) || position < 0 || position >= static_cast<int>(m->items.size())) return false;
    *out = m->items[position];
    return true;
}

bool host_menu_append(host_menu *m, const host_menu_item *item) {
    std::lock_guard<std::mutex> lk(g_mutex);
    if (!usable(m) || !item) return false;
    m->items.push_back(clean(*item));
    wrote(m);
    return true;
}

bool host_menu_append_separator(host_menu *m) {
    host_menu_item it{};
    it.type = HOST_MENU_SEPARATOR;
    // The lock is left to host_menu_append, because std::mutex can't be locked twice by one
    // thread.
    return host_menu_append(m, &it);
}

bool host_menu_remove(host_menu *m, int position) {
    std::lock_guard<std::mutex> lk(g_mutex);
    if (!usable(m) || position < 0 || position >= static_cast<int>(m->items.size())) return false;
    m->items.erase(m->items.begin() + position);
    wrote(m);
    return true;
}

bool host_menu_set_item(host_menu *m, int position, unsigned fields, const host_menu_item *in) {
    std::lock_guard<std::mutex> lk(g_mutex);
    if (!usable(m) || !in || position < 0 || position >= static_cast<int>(m->items.size())) return false;
    host_menu_item &it = m->items[position];
    host_menu_item src = clean(*in);
    // The type goes first because the text step below tests the item's new type: text and type set
    // together turn a separator into a text item, while text alone leaves a separator blank.
    if (fields & HOST_MENU_SET_TYPE) {
        it.type = src.type;
        if (it.type == HOST_MENU_SEPARATOR) it.text[0] = 0;
    }
    if (fields & HOST_MENU_SET_ID) it.id = src.id;
    if (fields & HOST_MENU_SET_SUBMENU) it.submenu = src.submenu;
    if (fields & HOST_MENU_SET_STATE) it.state = src.state;
    if ((fields & HOST_MENU_SET_TEXT) && it.type == HOST_MENU_TEXT) memcpy(it.text, src.text, sizeof it.text);
    // One call is one write, however many fields it sets, even none.
    wrote(m);
    return true;
}

uint64_t host_menu_writes(const host_menu *m) {
    std::lock_guard<std::mutex> lk(g_mutex);
    return m && g_live.count(m) ? m->writes : 0;
}

uint64_t host_menu_total_writes(void) {
    std::lock_guard<std::mutex> lk(g_mutex);
    return g_total_writes;
}

void host_menu_fail_next(int n) {
    std::lock_guard<std::mutex> lk(g_mutex);
    // Replaces any failures still pending rather than adding to them; 0 cancels them.
    g_fail_next = n;
}
