// Push buttons drawn by the debugger and the console: tracking a click.
#include "debg.h"

#include "platform/pdra_draw.h"
#include "platform/pevt.h"
#include "platform/pmed.h"
#include "platform/puti.h"
#include "platform/pwin.h"

namespace {

bool inside(const Rect &r, Point p) { return p.v >= r.top && p.v < r.bottom && p.h >= r.left && p.h < r.right; }

}  // namespace

bool debg_track_button(DrawPort *port, const Rect *r) {
    const Ticks pressed = puti_get_ticks();
    bool shown = false;  // the rect is drawn inverted
    Point p{};
    for (;;) {
        pwin_get_mouse(port, &p);
        const bool down = pevt_mouse_still_down() != 0;
        const bool in = inside(*r, p);
        if ((in && down) != shown) {
            pdra_invert_rect(port, r);
            shown = !shown;
        }
        if (!down && puti_get_ticks() - pressed >= 10) break;
        // A tick's wait, or less when input comes.
        pmed_wait_for_input(17);
    }
    if (shown) pdra_invert_rect(port, r);
    pwin_get_mouse(port, &p);
    if (!inside(*r, p)) return false;
    pdra_invalidate_rect(port, r);
    return true;
}
