// The drawn menu bar and its drop-downs (see host/menubar.h).
#include "host/menubar.h"

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "host/text.h"
#include "host/widgets.h"
#include "../core/internal.h"

namespace {

constexpr int k_title_pad = 7;       // blank on each side of a title
constexpr int k_item_height = 18;
constexpr int k_separator_height = 9;
constexpr int k_frame = 3;           // drop-down frame and inner margin
constexpr int k_check_column = 18;   // room for the check mark on the left
constexpr int k_arrow_column = 18;   // room for the submenu arrow on the right
constexpr int k_shortcut_gap = 24;
constexpr uint32_t k_select_colour = 0x000080;
constexpr uint32_t k_gray_text = 0x808080;

enum Mode { CLOSED, PENDING, BAR, OPEN };

// One item's text split for showing: the label with its '&' marks taken
// out, the position of the marked letter (-1 when none) and the shortcut
// text after the tab. UTF-8.
struct Label {
    std::string text;
    int mnemonic_at = -1;   // byte offset in text
    std::string shortcut;
};

Label split_label(const char *program_text) {
    std::string utf8 = host_utf8(program_text);
    Label l;
    size_t tab = utf8.find('\t');
    std::string main = tab == std::string::npos ? utf8 : utf8.substr(0, tab);
    if (tab != std::string::npos) l.shortcut = utf8.substr(tab + 1);
    for (size_t i = 0; i < main.size(); ++i) {
        if (main[i] == '&' && i + 1 < main.size()) {
            ++i;
            if (main[i] != '&' && l.mnemonic_at < 0) l.mnemonic_at = static_cast<int>(l.text.size());
        }
        l.text += main[i];
    }
    return l;
}

char upper_ascii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

char mnemonic_of(const Label &l) {
    return l.mnemonic_at >= 0 ? upper_ascii(l.text[static_cast<size_t>(l.mnemonic_at)]) : 0;
}

bool inside(const host_rect &r, int x, int y) { return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h; }

void fill(host_surface *s, int x, int y, int w, int h, uint32_t colour) {
    if (w <= 0 || h <= 0) return;
    host_rect r{x, y, w, h};
    host_surface_fill_rect(s, &r, colour);
}

void frame(host_surface *s, const host_rect &r, uint32_t top_left, uint32_t bottom_right) {
    fill(s, r.x, r.y, r.w, 1, top_left);
    fill(s, r.x, r.y, 1, r.h, top_left);
    fill(s, r.x, r.y + r.h - 1, r.w, 1, bottom_right);
    fill(s, r.x + r.w - 1, r.y, 1, r.h, bottom_right);
}

struct Level {
    host_menu *menu = nullptr;
    std::vector<host_menu_item> items;   // copied when the level opened
    std::vector<Label> labels;
    std::vector<host_rect> rects;        // each item's rectangle, window pixels
    host_rect rect{};                    // the whole drop-down
    int highlight = -1;
};

bool selectable(const host_menu_item &it) { return it.type == HOST_MENU_TEXT; }
bool choosable(const host_menu_item &it) { return it.type == HOST_MENU_TEXT && !(it.state & HOST_MENU_GRAYED); }

} // namespace

struct host_menubar {
    host_menu *bar = nullptr;
    host_font *font = nullptr;
    Mode mode = CLOSED;
    int title = -1;
    bool pending_open = false;       // ENTER asked for the drop-down, not the bar alone
    bool pending_keyboard = false;   // ... by the keyboard: its first item is highlighted
    bool alt_armed = false;          // Alt is down and nothing else was pressed since
    int pressed_title = -1;          // a title without a submenu the left button went down on
    bool pending_release = false;    // ... and was released on it while ENTER was pending
    bool release_decided = false;    // that release has come (later ones are input like any)
    // The mouse and keys while ENTER was pending, replayed on the menu once
    // it opens, in order: a press on a title dragged to an item and released
    // there before the program answered still chooses it, and a click beside
    // the menu closes it as it would have, had it been open.
    std::vector<host_event> pending_input;
    // Input that came after menu mode ended (during the replay, or held
    // while ENTER was pending when the menu was closed): the program's to
    // route as if the menu had never held it.
    std::deque<host_event> leftover;
    std::vector<Level> levels;
    // The bar's titles as last laid out.
    std::vector<host_menu_item> titles;
    std::vector<Label> title_labels;
    std::vector<host_rect> title_rects;
    int surface_width = 1 << 20;     // the window's width at the last paint: drop-downs stay inside it
};

namespace {

host_font *font_of(host_menubar *mb) {
    if (!mb->font) mb->font = host_font_open("MS Sans Serif", 8, HOST_FONT_POINTS, HOST_FONT_REGULAR);
    return mb->font;
}

int text_width(host_menubar *mb, const std::string &t) {
    host_font *f = font_of(mb);
    return f ? host_text_width(f, t) : static_cast<int>(t.size()) * 6;
}

// Reads the bar's titles afresh and lays them out left to right.
void layout_titles(host_menubar *mb) {
    mb->titles.clear();
    mb->title_labels.clear();
    mb->title_rects.clear();
    if (!mb->bar) return;
    const int n = host_menu_count(mb->bar);
    int x = 0;
    for (int i = 0; i < n; ++i) {
        host_menu_item it;
        if (!host_menu_get_item(mb->bar, i, &it)) it = host_menu_item{};
        Label l = it.type == HOST_MENU_TEXT ? split_label(it.text) : Label{};
        const int w = it.type == HOST_MENU_TEXT ? text_width(mb, l.text) + 2 * k_title_pad : 0;
        mb->titles.push_back(it);
        mb->title_labels.push_back(l);
        mb->title_rects.push_back(host_rect{x, 0, w, HOST_MENUBAR_HEIGHT - 1});
        x += w;
    }
}

int title_at(host_menubar *mb, int x, int y) {
    for (size_t i = 0; i < mb->title_rects.size(); ++i)
        if (mb->title_rects[i].w > 0 && inside(mb->title_rects[i], x, y)) return static_cast<int>(i);
    return -1;
}

// Opens menu m as level number `index` (the levels from it on are closed),
// placed with its top-left corner at (x, y).
void open_level(host_menubar *mb, size_t index, host_menu *m, int x, int y) {
    mb->levels.resize(index);
    Level lv;
    lv.menu = m;
    const int n = host_menu_count(m);
    int text_w = 0, shortcut_w = 0;
    for (int i = 0; i < n; ++i) {
        host_menu_item it;
        if (!host_menu_get_item(m, i, &it)) continue;
        lv.items.push_back(it);
        lv.labels.push_back(it.type == HOST_MENU_TEXT ? split_label(it.text) : Label{});
        const Label &l = lv.labels.back();
        text_w = std::max(text_w, text_width(mb, l.text));
        if (!l.shortcut.empty()) shortcut_w = std::max(shortcut_w, text_width(mb, l.shortcut));
    }
    const int width = 2 * k_frame + k_check_column + text_w + (shortcut_w ? k_shortcut_gap + shortcut_w : 0) +
                      k_arrow_column;
    int top = y + k_frame;
    for (const host_menu_item &it : lv.items) {
        const int h = it.type == HOST_MENU_TEXT ? k_item_height : k_separator_height;
        lv.rects.push_back(host_rect{x + k_frame, top, width - 2 * k_frame, h});
        top += h;
    }
    lv.rect = host_rect{x, y, width, top + k_frame - y};
    mb->levels.push_back(std::move(lv));
}

// Keeps the drop-downs inside the window: a level that would leave it on
// the right moves left (a submenu opens to the left of its parent instead).
void fit_level(Level &lv, int surface_w, const Level *parent) {
    int dx = 0;
    if (lv.rect.x + lv.rect.w > surface_w) {
        int x = parent ? parent->rect.x - lv.rect.w + k_frame : surface_w - lv.rect.w;
        if (x < 0) x = 0;
        dx = x - lv.rect.x;
    }
    lv.rect.x += dx;
    for (host_rect &r : lv.rects) r.x += dx;
}

host_menubar *with_fit(host_menubar *mb) {
    for (size_t i = 0; i < mb->levels.size(); ++i)
        fit_level(mb->levels[i], mb->surface_width, i ? &mb->levels[i - 1] : nullptr);
    return mb;
}

int first_selectable(const Level &lv, int from, int step) {
    const int n = static_cast<int>(lv.items.size());
    for (int k = 0; k < n; ++k) {
        int i = ((from + step * k) % n + n) % n;
        if (selectable(lv.items[static_cast<size_t>(i)])) return i;
    }
    return -1;
}

// Opens the drop-down of title t (level 0); with the keyboard its first
// item is highlighted.
void open_title(host_menubar *mb, int t, bool keyboard) {
    mb->title = t;
    mb->levels.clear();
    const host_menu_item &it = mb->titles[static_cast<size_t>(t)];
    if (it.submenu && host_menu_is_valid(it.submenu)) {
        const host_rect &r = mb->title_rects[static_cast<size_t>(t)];
        open_level(mb, 0, it.submenu, r.x, HOST_MENUBAR_HEIGHT - 1);
        if (keyboard) mb->levels[0].highlight = first_selectable(mb->levels[0], 0, 1);
        with_fit(mb);
        mb->mode = OPEN;
    } else {
        mb->mode = BAR;   // nothing drops down from a command title
    }
}

// Opens the submenu of the highlighted item of level l, if it has one.
bool open_submenu(host_menubar *mb, size_t l, bool keyboard) {
    Level &lv = mb->levels[l];
    if (lv.highlight < 0) return false;
    const host_menu_item &it = lv.items[static_cast<size_t>(lv.highlight)];
    if (!it.submenu || !choosable(it) || !host_menu_is_valid(it.submenu)) return false;
    if (mb->levels.size() > l + 1 && mb->levels[l + 1].menu == it.submenu) return true;
    const host_rect &r = lv.rects[static_cast<size_t>(lv.highlight)];
    open_level(mb, l + 1, it.submenu, lv.rect.x + lv.rect.w - k_frame, r.y - k_frame);
    if (keyboard) mb->levels[l + 1].highlight = first_selectable(mb->levels[l + 1], 0, 1);
    with_fit(mb);
    return true;
}

int next_title(host_menubar *mb, int step) {
    const int n = static_cast<int>(mb->titles.size());
    for (int k = 1; k <= n; ++k) {
        int i = ((mb->title + step * k) % n + n) % n;
        if (mb->titles[static_cast<size_t>(i)].type == HOST_MENU_TEXT) return i;
    }
    return mb->title;
}

// The title marked with that letter; else the first unmarked title that
// begins with it (titles a script made carry no '&' marks).
int title_with_mnemonic(host_menubar *mb, char c) {
    for (size_t i = 0; i < mb->titles.size(); ++i)
        if (mb->titles[i].type == HOST_MENU_TEXT && mnemonic_of(mb->title_labels[i]) == c) return static_cast<int>(i);
    for (size_t i = 0; i < mb->titles.size(); ++i) {
        const Label &l = mb->title_labels[i];
        if (mb->titles[i].type == HOST_MENU_TEXT && l.mnemonic_at < 0 && !l.text.empty() && upper_ascii(l.text[0]) == c)
            return static_cast<int>(i);
    }
    return -1;
}

void close_all(host_menubar *mb) {
    // Input held for a menu that never opened is handed back, not lost.
    if (mb->mode == PENDING)
        mb->leftover.insert(mb->leftover.end(), mb->pending_input.begin(), mb->pending_input.end());
    mb->pending_input.clear();
    mb->mode = CLOSED;
    mb->title = -1;
    mb->levels.clear();
    mb->pressed_title = -1;
    mb->pending_release = false;
    mb->release_decided = false;
    mb->alt_armed = false;
}

host_menubar_result result(bool consumed, bool repaint, host_menubar_action a = HOST_MENUBAR_NOTHING,
                           uint32_t id = 0) {
    return host_menubar_result{consumed, repaint, a, id};
}

host_menubar_result choose(host_menubar *mb, const host_menu_item &it) {
    const uint32_t id = it.id;
    close_all(mb);
    return result(true, true, HOST_MENUBAR_CHOSEN, id);
}

host_menubar_result leave(host_menubar *mb) {
    close_all(mb);
    return result(true, true, HOST_MENUBAR_CLOSED);
}

host_menubar_result ask_enter(host_menubar *mb, int t, bool open, bool keyboard, bool consumed) {
    mb->mode = PENDING;
    mb->title = t;
    mb->pending_open = open;
    mb->pending_keyboard = keyboard;
    mb->pending_release = false;
    mb->release_decided = false;
    mb->pending_input.clear();
    mb->alt_armed = false;
    return result(consumed, true, HOST_MENUBAR_ENTER);
}

// The deepest level whose item rectangle holds the point: its index and item.
bool item_at(const host_menubar *mb, int x, int y, size_t *level, int *item) {
    for (size_t l = mb->levels.size(); l-- > 0;) {
        const Level &lv = mb->levels[l];
        if (!inside(lv.rect, x, y)) continue;
        *level = l;
        *item = -1;
        for (size_t i = 0; i < lv.rects.size(); ++i)
            if (inside(lv.rects[i], x, y)) *item = static_cast<int>(i);
        return true;
    }
    return false;
}

// Keeps input that came while ENTER was pending; a run of moves is kept as
// its last one. The program answers ENTER within moments, so the list stays
// short; past its bound the oldest moves give way first.
void keep_pending(host_menubar *mb, const host_event *ev) {
    constexpr size_t kMostKept = 256;
    std::vector<host_event> &q = mb->pending_input;
    if (ev->type == HOST_EVENT_MOUSE_MOVE && !q.empty() && q.back().type == HOST_EVENT_MOUSE_MOVE) {
        q.back() = *ev;
        return;
    }
    if (q.size() >= kMostKept) {
        auto move = std::find_if(q.begin(), q.end(), [](const host_event &e) { return e.type == HOST_EVENT_MOUSE_MOVE; });
        if (move == q.end()) return;
        q.erase(move);
    }
    q.push_back(*ev);
}

host_menubar_result mouse(host_menubar *mb, const host_event *ev) {
    const int t = ev->y >= 0 && ev->y < HOST_MENUBAR_HEIGHT ? title_at(mb, ev->x, ev->y) : -1;
    if (mb->mode == CLOSED) {
        if (ev->type != HOST_EVENT_MOUSE_DOWN || ev->y < 0 || ev->y >= HOST_MENUBAR_HEIGHT || ev->x < 0)
            return result(false, false);
        if (t < 0 || ev->button != HOST_BUTTON_LEFT) return result(true, false);   // the bar, not a title
        const host_menu_item &it = mb->titles[static_cast<size_t>(t)];
        mb->pressed_title = it.submenu ? -1 : t;
        return ask_enter(mb, t, true, false, true);
    }
    if (mb->mode == PENDING) {
        // The release of the click that asked for the menu counts once it is open.
        if (ev->type == HOST_EVENT_MOUSE_UP && ev->button == HOST_BUTTON_LEFT && mb->pressed_title >= 0 &&
            !mb->release_decided) {
            mb->pending_release = t == mb->pressed_title;
            mb->release_decided = true;
        } else {
            keep_pending(mb, ev);
        }
        return result(true, false);
    }

    size_t level = 0;
    int item = -1;
    const bool in_menu = item_at(mb, ev->x, ev->y, &level, &item);
    switch (ev->type) {
    case HOST_EVENT_MOUSE_MOVE:
        if (t >= 0 && mb->mode == OPEN && t != mb->title && mb->titles[static_cast<size_t>(t)].type == HOST_MENU_TEXT) {
            open_title(mb, t, false);
            return result(true, true);
        }
        if (in_menu && item >= 0) {
            Level &lv = mb->levels[level];
            const bool changed = lv.highlight != item || mb->levels.size() > level + 1;
            lv.highlight = selectable(lv.items[static_cast<size_t>(item)]) ? item : -1;
            if (!(mb->levels.size() > level + 1 && lv.highlight >= 0 &&
                  mb->levels[level + 1].menu == lv.items[static_cast<size_t>(item)].submenu))
                mb->levels.resize(level + 1);
            open_submenu(mb, level, false);
            return result(true, changed);
        }
        return result(true, false);
    case HOST_EVENT_MOUSE_DOWN:
        if (t >= 0) {
            if (mb->mode == OPEN && t == mb->title) return leave(mb);
            if (mb->titles[static_cast<size_t>(t)].type != HOST_MENU_TEXT) return result(true, false);
            mb->pressed_title = mb->titles[static_cast<size_t>(t)].submenu ? -1 : t;
            open_title(mb, t, false);
            return result(true, true);
        }
        if (in_menu) return result(true, false);
        if (ev->y >= 0 && ev->y < HOST_MENUBAR_HEIGHT && ev->x >= 0) return result(true, false);
        return leave(mb);   // a click outside the menus ends menu mode
    case HOST_EVENT_MOUSE_UP:
        if (ev->button != HOST_BUTTON_LEFT) return result(true, false);
        if (t >= 0 && t == mb->pressed_title) {
            const host_menu_item it = mb->titles[static_cast<size_t>(t)];
            if (choosable(it)) return choose(mb, it);
            return leave(mb);
        }
        // A command title's click released elsewhere chooses nothing and ends menu mode.
        if (mb->pressed_title >= 0 && mb->mode == BAR) return leave(mb);
        mb->pressed_title = -1;
        if (in_menu && item >= 0) {
            const host_menu_item it = mb->levels[level].items[static_cast<size_t>(item)];
            if (choosable(it) && !it.submenu) return choose(mb, it);
        }
        return result(true, false);
    default:
        return result(true, false);
    }
}

bool is_mnemonic_key(int key) { return (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'); }

host_menubar_result keys(host_menubar *mb, const host_event *ev) {
    if (mb->mode == PENDING) {
        keep_pending(mb, ev);
        return result(true, false);
    }
    if (ev->type == HOST_EVENT_KEY_UP) {
        if (ev->key == HOST_KEY_ALT && mb->alt_armed) {
            mb->alt_armed = false;
            if (mb->mode == CLOSED) {
                const int t = mb->titles.empty() ? -1 : 0;
                if (t < 0) return result(false, false);
                mb->title = -1;
                const int first = next_title(mb, 1);
                return ask_enter(mb, first, false, true, false);
            }
            return leave(mb);   // Alt alone in menu mode leaves it
        }
        return result(mb->mode != CLOSED, false);
    }
    if (ev->type != HOST_EVENT_KEY_DOWN) return result(mb->mode != CLOSED, false);   // typed text

    if (mb->mode == CLOSED) {
        if (ev->key == HOST_KEY_ALT) {
            mb->alt_armed = true;
            return result(false, false);
        }
        mb->alt_armed = false;
        if ((ev->mods & HOST_MOD_ALT) && !(ev->mods & HOST_MOD_CONTROL) && is_mnemonic_key(ev->key)) {
            const int t = title_with_mnemonic(mb, static_cast<char>(ev->key));
            if (t >= 0) return ask_enter(mb, t, true, true, true);
        }
        return result(false, false);
    }
    if (ev->key == HOST_KEY_ALT) {
        // Pressed and released alone it leaves menu mode; with a letter it
        // still names a title.
        mb->alt_armed = true;
        return result(true, false);
    }
    mb->alt_armed = false;
    if (mb->mode == BAR) {
        switch (ev->key) {
        case HOST_KEY_LEFT:
        case HOST_KEY_RIGHT:
            mb->title = next_title(mb, ev->key == HOST_KEY_LEFT ? -1 : 1);
            return result(true, true);
        case HOST_KEY_RETURN:
        case HOST_KEY_DOWN:
        case HOST_KEY_UP: {
            const host_menu_item it = mb->titles[static_cast<size_t>(mb->title)];
            if (!it.submenu) {
                if (ev->key == HOST_KEY_RETURN && choosable(it)) return choose(mb, it);
                return result(true, false);
            }
            open_title(mb, mb->title, true);
            return result(true, true);
        }
        case HOST_KEY_ESCAPE: return leave(mb);
        default:
            if (is_mnemonic_key(ev->key)) {
                const int t = title_with_mnemonic(mb, static_cast<char>(ev->key));
                if (t >= 0) {
                    const host_menu_item it = mb->titles[static_cast<size_t>(t)];
                    if (!it.submenu) return choosable(it) ? choose(mb, it) : result(true, false);
                    open_title(mb, t, true);
                    return result(true, true);
                }
            }
            return result(true, false);
        }
    }

    // A drop-down is open: keys work on the deepest level.
    const size_t l = mb->levels.size() - 1;
    Level &lv = mb->levels[l];
    switch (ev->key) {
    case HOST_KEY_UP:
    case HOST_KEY_DOWN: {
        const int step = ev->key == HOST_KEY_UP ? -1 : 1;
        const int from = lv.highlight < 0 ? (step > 0 ? 0 : -1) : lv.highlight + step;
        lv.highlight = first_selectable(lv, from, step);
        return result(true, true);
    }
    case HOST_KEY_RIGHT:
        if (open_submenu(mb, l, true)) return result(true, true);
        open_title(mb, next_title(mb, 1), true);
        return result(true, true);
    case HOST_KEY_LEFT:
        if (l > 0) {
            mb->levels.resize(l);
            return result(true, true);
        }
        open_title(mb, next_title(mb, -1), true);
        return result(true, true);
    case HOST_KEY_RETURN: {
        if (lv.highlight < 0) return result(true, false);
        const host_menu_item it = lv.items[static_cast<size_t>(lv.highlight)];
        if (it.submenu) return result(true, open_submenu(mb, l, true));
        if (choosable(it)) return choose(mb, it);
        return result(true, false);
    }
    case HOST_KEY_ESCAPE:
        if (l > 0) mb->levels.resize(l);
        else {
            mb->levels.clear();
            mb->mode = BAR;
        }
        return result(true, true);
    default:
        if (is_mnemonic_key(ev->key)) {
            for (size_t i = 0; i < lv.items.size(); ++i) {
                if (!choosable(lv.items[i]) || mnemonic_of(lv.labels[i]) != static_cast<char>(ev->key)) continue;
                lv.highlight = static_cast<int>(i);
                const host_menu_item it = lv.items[i];
                if (it.submenu) {
                    open_submenu(mb, l, true);
                    return result(true, true);
                }
                return choose(mb, it);
            }
        }
        return result(true, false);
    }
}

// Draws a label with its marked letter underlined; returns nothing.
void draw_label(host_menubar *mb, host_surface *s, const host_rect &clip, int x, int baseline, const Label &l,
                uint32_t colour) {
    host_font *f = font_of(mb);
    if (!f) return;
    host_text_draw(s, &clip, f, x, baseline, l.text, colour);
    if (l.mnemonic_at >= 0) {
        size_t at = static_cast<size_t>(l.mnemonic_at), next = at;
        host_utf8_next(l.text, &next);
        const int ux = x + host_text_width(f, l.text.substr(0, at));
        const int uw = host_text_width(f, l.text.substr(at, next - at));
        fill(s, ux, baseline + 1, uw, 1, colour);
    }
}

void draw_check(host_surface *s, int x, int y, uint32_t colour) {
    // A tick of two strokes, three pixels thick.
    for (int i = 0; i < 3; ++i) fill(s, x + i, y + 2 + i, 1, 3, colour);
    for (int i = 0; i < 5; ++i) fill(s, x + 3 + i, y + 4 - i, 1, 3, colour);
}

void draw_arrow(host_surface *s, int x, int y, uint32_t colour) {
    for (int i = 0; i < 4; ++i) fill(s, x + i, y + i, 1, 7 - 2 * i, colour);
}

void paint_level(host_menubar *mb, host_surface *s, const Level &lv) {
    const host_rect &r = lv.rect;
    fill(s, r.x, r.y, r.w, r.h, HOST_COLOUR_FACE);
    frame(s, r, HOST_COLOUR_LIGHT, HOST_COLOUR_DARK_SHADOW);
    frame(s, host_rect{r.x + 1, r.y + 1, r.w - 2, r.h - 2}, HOST_COLOUR_HIGHLIGHT, HOST_COLOUR_SHADOW);
    host_font *f = font_of(mb);
    const host_font_metrics m = f ? host_font_get_metrics(f) : host_font_metrics{11, 9, 2, 13};
    for (size_t i = 0; i < lv.items.size(); ++i) {
        const host_menu_item &it = lv.items[i];
        const host_rect &ir = lv.rects[i];
        if (it.type != HOST_MENU_TEXT) {
            fill(s, ir.x + 1, ir.y + ir.h / 2 - 1, ir.w - 2, 1, HOST_COLOUR_SHADOW);
            fill(s, ir.x + 1, ir.y + ir.h / 2, ir.w - 2, 1, HOST_COLOUR_HIGHLIGHT);
            continue;
        }
        const bool lit = static_cast<int>(i) == lv.highlight;
        const bool gray = it.state & HOST_MENU_GRAYED;
        if (lit) fill(s, ir.x, ir.y, ir.w, ir.h, k_select_colour);
        uint32_t colour = lit ? (gray ? k_gray_text : 0xFFFFFF) : (gray ? k_gray_text : HOST_COLOUR_TEXT);
        const int baseline = ir.y + (ir.h - m.ascent - m.descent) / 2 + m.ascent;
        const Label &l = lv.labels[i];
        if (gray && !lit) {   // engraved: a white copy one pixel down and right
            draw_label(mb, s, ir, ir.x + k_check_column + 1, baseline + 1, l, HOST_COLOUR_HIGHLIGHT);
            if (!l.shortcut.empty() && f)
                host_text_draw(s, &ir, f, ir.x + ir.w - k_arrow_column - host_text_width(f, l.shortcut) + 1,
                               baseline + 1, l.shortcut, HOST_COLOUR_HIGHLIGHT);
        }
        draw_label(mb, s, ir, ir.x + k_check_column, baseline, l, colour);
        if (!l.shortcut.empty() && f)
            host_text_draw(s, &ir, f, ir.x + ir.w - k_arrow_column - host_text_width(f, l.shortcut), baseline,
                           l.shortcut, colour);
        if (it.state & HOST_MENU_CHECKED) draw_check(s, ir.x + 5, ir.y + (ir.h - 8) / 2, colour);
        if (it.submenu) draw_arrow(s, ir.x + ir.w - 10, ir.y + (ir.h - 7) / 2, colour);
    }
}

} // namespace

host_menubar *host_menubar_create(void) { return new host_menubar; }

void host_menubar_destroy(host_menubar *mb) {
    if (!mb) return;
    if (mb->font) host_font_close(mb->font);
    delete mb;
}

void host_menubar_set_menu(host_menubar *mb, host_menu *bar) {
    if (!mb) return;
    if (bar != mb->bar) close_all(mb);
    mb->bar = bar;
    layout_titles(mb);
}

host_menu *host_menubar_menu(const host_menubar *mb) { return mb ? mb->bar : nullptr; }

host_menubar_result host_menubar_handle_event(host_menubar *mb, const host_event *ev) {
    if (!mb || !ev) return result(false, false);
    // The titles are read afresh while no menu is open, so a changed bar
    // is what the next click meets.
    if (mb->mode == CLOSED) layout_titles(mb);
    if (mb->titles.empty() && mb->mode == CLOSED) return result(false, false);
    switch (ev->type) {
    case HOST_EVENT_MOUSE_DOWN:
    case HOST_EVENT_MOUSE_UP:
    case HOST_EVENT_MOUSE_MOVE: return mouse(mb, ev);
    case HOST_EVENT_KEY_DOWN:
    case HOST_EVENT_KEY_UP:
    case HOST_EVENT_TEXT: return keys(mb, ev);
    case HOST_EVENT_WINDOW_BLUR:
    case HOST_EVENT_WINDOW_CLOSE: {
        // The menu closes; the window still hears of it.
        mb->alt_armed = false;
        if (mb->mode == CLOSED || mb->mode == PENDING) return result(false, false);
        host_menubar_result r = leave(mb);
        r.consumed = false;
        return r;
    }
    default: return result(false, false);
    }
}

host_menubar_result host_menubar_entered(host_menubar *mb) {
    if (!mb || mb->mode != PENDING) return result(false, false);
    layout_titles(mb);
    if (mb->title < 0 || mb->title >= static_cast<int>(mb->titles.size()) ||
        mb->titles[static_cast<size_t>(mb->title)].type != HOST_MENU_TEXT) {
        close_all(mb);
        return result(false, true, HOST_MENUBAR_CLOSED);
    }
    const host_menu_item it = mb->titles[static_cast<size_t>(mb->title)];
    if (mb->pending_release && !it.submenu) {
        if (choosable(it)) return choose(mb, it);
        return leave(mb);
    }
    mb->pending_release = false;
    std::vector<host_event> replay = std::move(mb->pending_input);
    mb->pending_input.clear();
    if (mb->pending_open) open_title(mb, mb->title, mb->pending_keyboard);
    else mb->mode = BAR;
    // The input that came meanwhile meets the menu now, as it would have,
    // had the menu been open; once it ends menu mode, the rest is handed back.
    host_menubar_result out = result(false, true);
    size_t next = 0;
    int swallowed_release = -1;   // the button whose press ended menu mode
    while (next < replay.size() && mb->mode != CLOSED && mb->mode != PENDING) {
        const host_event &e = replay[next++];
        const host_menubar_result r = host_menubar_handle_event(mb, &e);
        if (r.action == HOST_MENUBAR_NOTHING) continue;
        out = result(false, true, r.action, r.id);
        if (e.type == HOST_EVENT_MOUSE_DOWN && r.consumed) swallowed_release = e.button;
        break;
    }
    for (; next < replay.size(); ++next) {
        const host_event &e = replay[next];
        if (mb->mode == PENDING) {
            keep_pending(mb, &e);   // asked to enter again: the rest waits for that
            continue;
        }
        // The release of the press that closed the menu belongs to the menu.
        if (e.type == HOST_EVENT_MOUSE_UP && e.button == swallowed_release) {
            swallowed_release = -1;
            continue;
        }
        mb->leftover.push_back(e);
    }
    return out;
}

bool host_menubar_take_leftover(host_menubar *mb, host_event *out) {
    if (!mb || mb->leftover.empty()) return false;
    *out = mb->leftover.front();
    mb->leftover.pop_front();
    return true;
}

void host_menubar_close(host_menubar *mb) {
    if (mb) close_all(mb);
}

bool host_menubar_active(const host_menubar *mb) { return mb && mb->mode != CLOSED; }
int host_menubar_title(const host_menubar *mb) { return mb && mb->mode != CLOSED ? mb->title : -1; }
int host_menubar_levels(const host_menubar *mb) { return mb ? static_cast<int>(mb->levels.size()) : 0; }

int host_menubar_highlight(const host_menubar *mb, int level) {
    if (!mb || level < 0 || level >= static_cast<int>(mb->levels.size())) return -1;
    return mb->levels[static_cast<size_t>(level)].highlight;
}

bool host_menubar_title_rect(host_menubar *mb, int index, host_rect *out) {
    if (!mb) return false;
    if (mb->mode == CLOSED) layout_titles(mb);
    if (index < 0 || index >= static_cast<int>(mb->title_rects.size()) || mb->title_rects[static_cast<size_t>(index)].w == 0)
        return false;
    *out = mb->title_rects[static_cast<size_t>(index)];
    return true;
}

bool host_menubar_item_rect(const host_menubar *mb, int level, int position, host_rect *out) {
    if (!mb || level < 0 || level >= static_cast<int>(mb->levels.size())) return false;
    const Level &lv = mb->levels[static_cast<size_t>(level)];
    if (position < 0 || position >= static_cast<int>(lv.rects.size())) return false;
    *out = lv.rects[static_cast<size_t>(position)];
    return true;
}

void host_menubar_paint(host_menubar *mb, host_surface *s) {
    if (!mb || !s) return;
    if (mb->mode == CLOSED) layout_titles(mb);
    mb->surface_width = s->width;
    with_fit(mb);
    fill(s, 0, 0, s->width, HOST_MENUBAR_HEIGHT - 1, HOST_COLOUR_FACE);
    fill(s, 0, HOST_MENUBAR_HEIGHT - 1, s->width, 1, HOST_COLOUR_SHADOW);
    host_font *f = font_of(mb);
    const host_font_metrics m = f ? host_font_get_metrics(f) : host_font_metrics{11, 9, 2, 13};
    for (size_t i = 0; i < mb->titles.size(); ++i) {
        if (mb->titles[i].type != HOST_MENU_TEXT) continue;
        const host_rect &r = mb->title_rects[i];
        const bool selected = static_cast<int>(i) == mb->title && mb->mode != CLOSED;
        if (selected) {
            if (mb->mode == OPEN || mb->mode == PENDING) frame(s, r, HOST_COLOUR_SHADOW, HOST_COLOUR_HIGHLIGHT);
            else frame(s, r, HOST_COLOUR_HIGHLIGHT, HOST_COLOUR_SHADOW);
        }
        const int shift = selected && mb->mode != BAR ? 1 : 0;
        const int baseline = r.y + (r.h - m.ascent - m.descent) / 2 + m.ascent + shift;
        const bool gray = mb->titles[i].state & HOST_MENU_GRAYED;
        draw_label(mb, s, r, r.x + k_title_pad + shift, baseline, mb->title_labels[i],
                   gray ? k_gray_text : HOST_COLOUR_TEXT);
    }
    for (const Level &lv : mb->levels) paint_level(mb, s, lv);
}

bool host_menubar_find_path(const host_menu *bar, const char *path, uint32_t *id, bool *enabled, int *title) {
    if (!bar || !path) return false;
    std::vector<std::string> parts;
    std::string p = path;
    size_t start = 0;
    for (;;) {
        size_t gt = p.find('>', start);
        std::string part = p.substr(start, gt == std::string::npos ? std::string::npos : gt - start);
        size_t b = part.find_first_not_of(" \t"), e = part.find_last_not_of(" \t");
        parts.push_back(b == std::string::npos ? "" : part.substr(b, e - b + 1));
        if (gt == std::string::npos) break;
        start = gt + 1;
    }
    auto same = [](const std::string &a, const std::string &b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (upper_ascii(a[i]) != upper_ascii(b[i])) return false;
        return true;
    };
    const host_menu *m = bar;
    bool on = true;
    for (size_t k = 0; k < parts.size(); ++k) {
        const int n = host_menu_count(m);
        bool found = false;
        for (int i = 0; i < n && !found; ++i) {
            host_menu_item it;
            if (!host_menu_get_item(m, i, &it) || it.type != HOST_MENU_TEXT) continue;
            if (!same(split_label(it.text).text, parts[k])) continue;
            found = true;
            if (k == 0 && title) *title = i;
            on = on && !(it.state & HOST_MENU_GRAYED);
            if (k + 1 == parts.size()) {
                if (it.submenu) return false;
                if (id) *id = it.id;
                if (enabled) *enabled = on;
                return true;
            }
            if (!it.submenu) return false;
            m = it.submenu;
        }
        if (!found) return false;
    }
    return false;
}
