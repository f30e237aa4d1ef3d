// Window positions: the engine windows' rectangles kept as preferences, and
// moving a rectangle back onto the display.
#include "boat_windpos.h"
#include "platform/puti.h"
#include "main_engine.h"
#include "platform/puti_prefs.h"
#include "platform/pwin.h"

namespace {

// ".type.windpos", the preference name of a window type.
void pref_name(FourCharCode type, PString *out) {
    puti_type_to_extension(type, out);
    puti_append_pstring(reinterpret_cast<const PString *>("\x08" ".windpos"), out);
}

}  // namespace

void boat_read_window_rect(FourCharCode type, Rect *r) {
    PStringBuffer name;
    pref_name(type, name);
    const Rect given = *r;
    puti_get_pref_rect(nullptr, name, &given, r);
}

void boat_save_window_rect(DrawPort *window, FourCharCode type) {
    PStringBuffer name;
    pref_name(type, name);
    Rect r;
    pwin_get_window_rect(window, &r);
    puti_set_pref_rect(nullptr, name, &r);
}

void boat_keep_rect_on_display(Rect *r, int16_t keep_size, int32_t w, int32_t h) {
    // The screen less a 16-pixel band at the top, bottom and right, shrunk
    // by 20 on every side.
    const int32_t top = 16 + 20, left = 0 + 20, bottom = h - 16 - 20, right = w - 16 - 20;
    int32_t t = r->top, l = r->left, b = r->bottom, rt = r->right;
    if (t >= top && l >= left && b <= bottom && rt <= right) return;
    if (rt > right) {
        l -= rt - right;
        rt = right;
    }
    if (l < left) {
        rt += left - l;
        l = left;
    }
    if (b > bottom) {
        t -= b - bottom;
        b = bottom;
    }
    if (t < top) {
        b += top - t;
        t = top;
    }
    if (!keep_size) {
        if (rt > right) rt = right;
        if (b > bottom) b = bottom;
    }
    r->top = static_cast<int16_t>(t);
    r->left = static_cast<int16_t>(l);
    r->bottom = static_cast<int16_t>(b);
    r->right = static_cast<int16_t>(rt);
}

void boat_keep_rect_on_screen(Rect *r, int16_t keep_size) {
    Rect d;
    main_display_rect(&d);
    boat_keep_rect_on_display(r, keep_size, d.right - d.left, d.bottom - d.top);
}
