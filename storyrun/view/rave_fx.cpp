// Screen transitions: the new picture, composed whole in the stage port,
// reaches the window piece by piece, one step per tick (step k is shown
// once the tick count reaches t0 + k), and the whole rect once more at the
// end so the window ends on exactly the new picture. Every step is a drawing
// frame of its own, so the effects also animate while pages flip.
#include <algorithm>

#include "platform/err.h"
#include "platform/pdra_display.h"
#include "platform/pdra_draw.h"
#include "platform/puti.h"
#include "platform/pwin_blend.h"
#include "view/rave_internal.h"

namespace {

// Band edges are computed in 32 bits and can overshoot the rect, so they are limited here instead
// of wrapping to the opposite sign.
int16_t c16(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, -32768, 32767)); }

Rect rows(const Rect &r, int32_t top, int32_t bottom) { return Rect{c16(top), r.left, c16(bottom), r.right}; }
Rect cols(const Rect &r, int32_t left, int32_t right) { return Rect{r.top, c16(left), r.bottom, c16(right)}; }
Rect box(int32_t top, int32_t left, int32_t bottom, int32_t right) {
    return Rect{c16(top), c16(left), c16(bottom), c16(right)};
}

// Trims r in place and returns false when nothing is left, which includes a rect whose edges have
// crossed.
bool clip(Rect *r, const Rect &bounds) {
    r->top = std::max(r->top, bounds.top);
    r->left = std::max(r->left, bounds.left);
    r->bottom = std::min(r->bottom, bounds.bottom);
    r->right = std::min(r->right, bounds.right);
    return r->bottom > r->top && r->right > r->left;
}

// The old picture of a turn or a dissolve, kept in a port of R's size.
struct OldPicture {
    // Nothing closes this port automatically; the effect that opened it has to call
    // pdra_close_port.
    DrawPort port{};
    Rect bounds{};
};

// Src and dst both arrive in window coordinates. Src is shifted to the old picture's own origin:
// with r.left at 100, a src.left of 150 becomes 50.
void copy_from_old(OldPicture &old, const Rect &r, Rect src, Rect dst) {
    src = box(src.top - r.top, src.left - r.left, src.bottom - r.top, src.right - r.left);
    if (!clip(&src, old.bounds) || !clip(&dst, rave.port_rect)) return;
    pdra_copy_port(&old.port, rave.window, &src, &dst);
}

// Steps follow one another a tick apart, the first at once.
struct Pacer {
    Ticks t0 = puti_get_ticks();
    // Waits count from t0 and not from the previous step, so one slow step doesn't delay all those
    // after it.
    void after(int32_t k) const { rave_wait_until(t0 + k); }
};

void framed_copy(Rect src, Rect dst) {
    rave_frame_bracket.begin(0);
    rave_fx_copy_rect(src, dst);
    rave_frame_bracket.end();
}

void finish(const Rect &r) { framed_copy(r, r); }

void barn_doors(const Rect &r, int16_t n, bool open) {
    // The added 1 makes the bands cover each half despite the rounding down: 640 columns in 10
    // steps give 33, and ten bands span 330 of the 320 needed.
    const int32_t s = (r.right - r.left) / (2 * n) + 1;
    int32_t a, b;   // left edges of the left and right bands
    if (open) {
        const int32_t m = (r.left + r.right) >> 1;
        a = m - s;
        b = m;
    } else {
        a = r.left;
        b = r.right - s;
    }
    Pacer p;
    for (int32_t k = 0; k < n; ++k) {
        // Both bands go into one frame, so the two doors move together.
        rave_frame_bracket.begin(0);
        rave_fx_copy_rect(cols(r, a, a + s), cols(r, a, a + s));
        rave_fx_copy_rect(cols(r, b, b + s), cols(r, b, b + s));
        rave_frame_bracket.end();
        a += open ? -s : s;
        b += open ? s : -s;
        p.after(k);
    }
}

// Opening copies a box that grows around the centre; closing copies four bands that move in from
// the edges. With 400 rows, 640 columns and 10 steps, the first opening box is 42 rows by 66
// columns.
void iris(const Rect &r, int16_t n, bool open) {
    const int32_t sv = (r.bottom - r.top) / (2 * n) + 1, sh = (r.right - r.left) / (2 * n) + 1;
    Pacer p;
    if (open) {
        const int32_t cv = (r.top + r.bottom) >> 1, ch = (r.left + r.right) >> 1;
        for (int32_t k = 0; k < n; ++k) {
            const Rect b = box(cv - (k + 1) * sv, ch - (k + 1) * sh, cv + (k + 1) * sv, ch + (k + 1) * sh);
            framed_copy(b, b);
            p.after(k);
        }
        return;
    }
    int32_t top = r.top, bottom = r.bottom - sv, left = r.left, right = r.right - sh;
    for (int32_t k = 0; k < n; ++k) {
        rave_frame_bracket.begin(0);
        // The bands run the full length of r and overlap at the corners. That does no harm, as
        // each copies the new picture to its own place.
        const Rect bands[4] = {rows(r, top, top + sv), rows(r, bottom, bottom + sv), cols(r, right, right + sh),
                               cols(r, left, left + sh)};
        for (const Rect &b : bands) rave_fx_copy_rect(b, b);
        rave_frame_bracket.end();
        top += sv;
        bottom -= sv;
        left += sh;
        right -= sh;
        p.after(k);
    }
}

void scroll_or_wipe(const Rect &r, int16_t n, int16_t effect) {
    const bool vertical = effect == RAVE_FX_SCROLLDOWN || effect == RAVE_FX_SCROLLUP || effect == RAVE_FX_WIPEDOWN ||
                          effect == RAVE_FX_WIPEUP;
    // Rounded up so that n steps reach the far edge: 100 rows in 10 steps give 11 a step.
    const int32_t s = (vertical ? r.bottom - r.top : r.right - r.left) / n + 1;
    Pacer p;
    for (int32_t k = 0; k < n; ++k) {
        const int32_t in = (k + 1) * s;
        Rect src{}, dst{};
        switch (effect) {
        // A scroll slides the new picture in over the old one, which stays put: scrolling down
        // first shows the new picture's bottom 11 rows at the top. A wipe has equal source and
        // destination and copies just the strip for this step.
        case RAVE_FX_SCROLLDOWN: src = rows(r, r.bottom - in, r.bottom); dst = rows(r, r.top, r.top + in); break;
        case RAVE_FX_SCROLLUP: src = rows(r, r.top, r.top + in); dst = rows(r, r.bottom - in, r.bottom); break;
        case RAVE_FX_SCROLLRIGHT: src = cols(r, r.right - in, r.right); dst = cols(r, r.left, r.left + in); break;
        case RAVE_FX_SCROLLLEFT: src = cols(r, r.left, r.left + in); dst = cols(r, r.right - in, r.right); break;
        case RAVE_FX_WIPEDOWN: src = dst = rows(r, r.top + k * s, r.top + in); break;
        case RAVE_FX_WIPEUP: src = dst = rows(r, r.bottom - in, r.bottom - k * s); break;
        case RAVE_FX_WIPERIGHT: src = dst = cols(r, r.left + k * s, r.left + in); break;
        // The left wipe is the one effect rave_run_transition can still send here.
        default: src = dst = cols(r, r.right - in, r.right - k * s); break;
        }
        framed_copy(src, dst);
        p.after(k);
    }
}

void venetian(const Rect &r, int16_t n) {
    const int32_t h = r.bottom - r.top;
    Pacer p;
    for (int32_t k = 0; k < n; ++k) {
        rave_frame_bracket.begin(0);
        // Slats repeat every n + 1 rows, and step k shows k + 1 rows of each. With 8 steps the
        // period is 9, so the ninth row of each slat stays old until the closing full copy.
        for (int32_t y = 0; y < h; y += n + 1) {
            const Rect slat = rows(r, r.top + y, r.top + y + k + 1);
            rave_fx_copy_rect(slat, slat);
        }
        rave_frame_bracket.end();
        p.after(k);
    }
}

// Room for extra 32-bit copies of R from the resource cache, and R wholly
// inside the window; else the effect is one plain copy.
bool old_picture_fits(const Rect &r, int32_t copies) {
    int32_t bytes = 0;
    int16_t stride = 0;
    pdra_bitmap32_size(&r, &bytes, &stride);
    int16_t fits = 0;
    // Failure of the call itself is fatal; a plain lack of room only makes the caller fall back.
    if (ResultCode e = virt_reserve_memory(bytes * copies, &fits)) ERR_FATAL(e, 0);
    return fits && !pdra_clip_to_port(rave.window, &r);
}

// Has to run before the first step draws, because it reads the old picture back from the window.
// The port gets r's size with its origin at zero: a rect from (50, 100) to (250, 400) gives 200
// rows by 300 columns.
void open_old(OldPicture &old, const Rect &r) {
    old.bounds = Rect{0, 0, static_cast<int16_t>(r.bottom - r.top), static_cast<int16_t>(r.right - r.left)};
    pdra_open_offscreen(&old.bounds, &old.port, 0);
    rave_frame_bracket.begin(0);
    Rect src = r;
    pdra_copy_port(rave.window, &old.port, &src, &old.bounds);
    rave_frame_bracket.end();
}

// Both pictures move here, unlike in a scroll. Turning right over 100 columns in 10 steps first
// shows old columns 11 to 100 shifted 11 to the left, with new columns 0 to 11 filling the gap at
// the right edge.
void turn(const Rect &r, int16_t n, int16_t effect) {
    // Leaves before any port is opened, so there is nothing to close on this path.
    if (!old_picture_fits(r, 1)) {
        finish(r);
        return;
    }
    OldPicture old;
    open_old(old, r);
    const bool horizontal = effect == RAVE_FX_TURNRIGHT || effect == RAVE_FX_TURNLEFT;
    const int32_t s = (horizontal ? r.right - r.left : r.bottom - r.top) / n + 1;
    // Started after the old picture is saved, so the time that takes isn't counted against the
    // steps.
    Pacer p;
    for (int32_t k = 0; k < n; ++k) {
        const int32_t in = (k + 1) * s;
        rave_frame_bracket.begin(1);
        switch (effect) {
        case RAVE_FX_TURNRIGHT:
            // In the last step the strip can exceed r (110 of 100 columns), leaving the old part
            // with crossed edges; copy_from_old then draws nothing.
            copy_from_old(old, r, cols(r, r.left + in, r.right), cols(r, r.left, r.right - in));
            rave_fx_copy_rect(cols(r, r.left, r.left + in), cols(r, r.right - in, r.right));
            break;
        case RAVE_FX_TURNLEFT:
            copy_from_old(old, r, cols(r, r.left, r.right - in), cols(r, r.left + in, r.right));
            rave_fx_copy_rect(cols(r, r.right - in, r.right), cols(r, r.left, r.left + in));
            break;
        case RAVE_FX_TURNUP:
            copy_from_old(old, r, rows(r, r.top, r.bottom - in), rows(r, r.top + in, r.bottom));
            rave_fx_copy_rect(rows(r, r.bottom - in, r.bottom), rows(r, r.top, r.top + in));
            break;
        default:
            copy_from_old(old, r, rows(r, r.top + in, r.bottom), rows(r, r.top, r.bottom - in));
            rave_fx_copy_rect(rows(r, r.top, r.top + in), rows(r, r.bottom - in, r.bottom));
            break;
        }
        rave_frame_bracket.end();
        p.after(k);
    }
    finish(r);
    pdra_close_port(&old.port);
}

void dissolve(const Rect &r, int16_t n) {
    // Read once, because the room asked for, the opening of the mix port and its closing must all
    // agree. While pages flip, the blend goes straight to the window and needs one saved copy;
    // otherwise it is built offscreen and needs two.
    const bool flipping = rave_frame_bracket.buffer_state() != 0;
    if (!old_picture_fits(r, flipping ? 1 : 2)) {
        finish(r);
        return;
    }
    OldPicture old, mix;
    open_old(old, r);
    if (!flipping) {
        mix.bounds = old.bounds;
        pdra_open_offscreen(&mix.bounds, &mix.port, 0);
    }
    Pacer p;
    for (int32_t k = 0; k < n; ++k) {
        rave_frame_bracket.begin(1);
        if (flipping) {
            // K runs from 0 to n - 1 and never reaches n, so the blend stops short of its last
            // stage; the full copy after the loop shows the new picture whole.
            pwin_blend_ports(&old.port, &rave.stage, rave.window, static_cast<int16_t>(k), n, &r);
        } else {
            pwin_blend_ports(&old.port, &rave.stage, &mix.port, static_cast<int16_t>(k), n, &mix.bounds);
            // The finished mix reaches the window in a single copy, so the blending itself isn't
            // done on screen.
            copy_from_old(mix, r, r, r);
        }
        rave_frame_bracket.end();
        p.after(k);
    }
    finish(r);
    if (!flipping) pdra_close_port(&mix.port);
    pdra_close_port(&old.port);
}

} // namespace

// Returns ERR_NONE even when there is nothing to copy. It opens no frame of its own; the effects
// above call it between begin and end of the frame bracket.
ResultCode rave_fx_copy_rect(Rect source, Rect destination) {
    if (!rave.window || !rave.surfaces) return ERR_NONE;
    if (!clip(&source, rave.port_rect) || !clip(&destination, rave.port_rect)) return ERR_NONE;
    pdra_copy_port(&rave.stage, rave.window, &source, &destination);
    return ERR_NONE;
}

int16_t rave_run_transition(const Rect *rect, int16_t steps, int16_t effect) {
    // Tested before the window state, so nodraw gives 1 even with no stage up. The range check
    // relies on the enum being consecutive, 24001 to 24020; an effect added at its end needs this
    // bound moved.
    if (effect < RAVE_FX_BARNDOORCLOSE || effect > RAVE_FX_PHOTODISSOLVE || effect == RAVE_FX_NODRAW) return 1;
    if (!rave.up || !rave.window || !rave.surfaces) return 0;
    const Rect r = *rect;
    // The effects divide by n, so zero or negative steps become 1.
    const int16_t n = std::max<int16_t>(steps, 1);
    switch (effect) {
    case RAVE_FX_BARNDOORCLOSE: barn_doors(r, n, false); break;
    case RAVE_FX_BARNDOOROPEN: barn_doors(r, n, true); break;
    case RAVE_FX_IRISCLOSE: iris(r, n, false); break;
    case RAVE_FX_IRISOPEN: iris(r, n, true); break;
    case RAVE_FX_VENETIAN: venetian(r, n); break;
    case RAVE_FX_PLAIN: break;
    case RAVE_FX_TURNRIGHT:
    case RAVE_FX_TURNLEFT:
    case RAVE_FX_TURNUP:
    // Turns and the dissolve return directly because they make the closing full copy themselves,
    // before releasing their ports.
    case RAVE_FX_TURNDOWN: turn(r, n, effect); return 0;
    case RAVE_FX_PHOTODISSOLVE: dissolve(r, n); return 0;
    default: scroll_or_wipe(r, n, effect); break;
    }
    finish(r);
    return 0;
}
