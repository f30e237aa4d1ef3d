// The slide-movie transitions: 23 ways of bringing the new picture, already
// in the frame bitmap, over the old one in the window, paced one step a tick
// so that the transition fills the time left until the frame's deadline.
#include <algorithm>
#include <cstring>

#include "platform/err.h"
#include "platform/mem.h"
#include "platform/pdra_display.h"
#include "platform/pdra_draw.h"
#include "platform/prim.h"
#include "platform/puti.h"
#include "platform/pwin.h"
#include "platform/pwin_blend.h"
#include "platform/virt.h"
#include "view/move_internal.h"

namespace {

MovePlayer &P = move_player;

// One transition's frame Rect, edges, start and step count.
struct Run {
    Rect f;
    int32_t T, L, B, R, W, H;
    Ticks start;
    int32_t n;
};

Rect rect(int64_t t, int64_t l, int64_t b, int64_t r) {
    auto c = [](int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); };
    return Rect{c(t), c(l), c(b), c(r)};
}

void blit(const Rect &r) { move_blit_rect(r, r); }

// The waits after step i: rounds until the tick count reaches start + i.
int16_t pace(const Run &run, int32_t i) { return move_wait_until(static_cast<Ticks>(run.start + i)); }

// A cut: a Rect that does not reach every edge of the frame is drawn as it
// is; one that does is drawn inside a drawing frame that does not copy the
// shown page first.
void cut_draw(const Run &run, const Rect &r) {
    const Rect &f = run.f;
    if (r.top > f.top || r.left > f.left || r.bottom < f.bottom || r.right < f.right) {
        blit(r);
        return;
    }
    move_frame_bracket(1, 1);
    blit(r);
    move_frame_bracket(0, 0);
}

// A cut, then one wait round without a time condition.
int16_t cut(const Run &run, const Rect &r) {
    cut_draw(run, r);
    const int16_t res = move_idle_step();
    return res == MOVE_CLICK ? int16_t{MOVE_DONE} : res;
}

// Types 0-15: step k of n draws what `draw` gives, inside a drawing frame
// when `framed`.
template <typename Draw>
int16_t stepped(const Run &run, bool framed, Draw draw) {
    for (int32_t k = 0; k < run.n; k++) {
        if (framed) move_frame_bracket(1, 0);
        draw(k);
        if (framed) move_frame_bracket(0, 0);
        if (int16_t r = pace(run, k)) return r;
    }
    return MOVE_DONE;
}

// Slides: the source part of the new picture drawn at the destination.
void slide(const Rect &src, const Rect &dst) { move_blit_rect(src, dst); }

void *new_map(int64_t n) {
    if (n <= 0 || n > INT32_MAX) move_fatal(ERR_MEMORY, MOVE_FATAL_MEMORY, __LINE__);
    void *p = mem_new_pointer(static_cast<int32_t>(n));
    if (!p) move_fatal(ERR_MEMORY, MOVE_FATAL_MEMORY, __LINE__);
    puti_zero_memory(p, static_cast<uint32_t>(n));
    return p;
}

int16_t random_blocks(const Run &run) {
    const int64_t b = P.frame.block;
    const int64_t cols = (run.W + b - 1) / b, rows = (run.H + b - 1) / b;
    const int64_t cells = cols * rows;
    const int64_t g = int64_t{run.n} + 1;
    const int64_t groups = cells / g;
    auto *shown = static_cast<uint8_t *>(new_map(std::max<int64_t>(cells, 1)));
    const int16_t r = stepped(run, true, [&](int32_t) {
        for (int64_t gi = 0; gi < groups; gi++) {
            uint8_t *cell = shown + gi * g;
            int32_t hidden = 0;
            for (int64_t c = 0; c < g; c++) hidden += cell[c] == 0;
            if (hidden == 0) continue;
            int32_t pick = puti_random_range(hidden);
            int64_t c = 0;
            for (;; c++)
                if (cell[c] == 0 && --pick == 0) break;
            cell[c] = 1;
            const int64_t index = gi * g + c, row = index / cols, col = index % cols;
            blit(rect(run.T + row * b, run.L + col * b, run.T + row * b + b, run.L + col * b + b));
        }
    });
    mem_dispose_pointer(shown);
    return r;
}

// Bands 14 (rows) and 15 (columns): n + 1 bands of the frame, one random
// hidden band a step; band j of n + 1 scaled onto the frame, truncated.
int16_t random_bands(const Run &run, bool rows) {
    const int64_t bands = int64_t{run.n} + 1;
    auto *shown = static_cast<uint8_t *>(new_map(bands));
    int64_t hidden = bands;
    const int16_t r = stepped(run, true, [&](int32_t) {
        if (hidden <= 0) return;
        int32_t pick = puti_random_range(static_cast<int32_t>(hidden));
        int64_t j = 0;
        for (;; j++)
            if (shown[j] == 0 && --pick == 0) break;
        shown[j] = 1;
        hidden--;
        if (rows)
            blit(rect(run.T + j * run.H / bands, run.L, run.T + (j + 1) * run.H / bands, run.R));
        else
            blit(rect(run.T, run.L + j * run.W / bands, run.B, run.L + (j + 1) * run.W / bands));
    });
    mem_dispose_pointer(shown);
    return r;
}

// The frame's Rect in the window and whether it lies wholly inside the
// window port, with the memory for `buffers` 32-bit copies of it. false:
// the transition falls back to a cut.
bool room_for(const Run &run, int32_t buffers, Rect *window_rect) {
    int32_t bytes = 0;
    int16_t stride = 0;
    pdra_bitmap32_size(&run.f, &bytes, &stride);
    const int64_t total = int64_t{bytes} * buffers;
    int16_t fits = 0;
    if (ResultCode r = virt_reserve_memory(static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX)), &fits))
        move_fatal(r, MOVE_FATAL_MEMORY, __LINE__);
    if (total > INT32_MAX) fits = 0;
    *window_rect = run.f;
    prim_offset_rect(window_rect, P.header.h, P.header.v);
    return fits && !pdra_clip_to_port(P.window, window_rect);
}

int16_t fall_back(const Run &run) {
    cut_draw(run, run.f);
    const int16_t r = move_idle_step();
    return r == MOVE_JUMP || r == MOVE_STOPPED ? r : int16_t{MOVE_DONE};
}

// Draws the new picture into an offscreen port of the frame's size.
void picture_into(DrawPort *port, const Run &run) {
    const Rect src{0, 0, static_cast<int16_t>(run.H), static_cast<int16_t>(run.W)};
    if (P.node != -1)
        pdra_draw_picture(&P.bitmap, P.palette, P.node, port, &src, &src);
    else
        pdra_draw_picture_plain(&P.bitmap, P.palette, port, &src, &src);
}

// The old picture: the window's frame area copied into an offscreen port.
void old_into(DrawPort *port, const Run &run, const Rect &window_rect) {
    const Rect local{0, 0, static_cast<int16_t>(run.H), static_cast<int16_t>(run.W)};
    move_frame_bracket(1, 0);
    pdra_copy_port(P.window, port, &window_rect, &local);
    move_frame_bracket(0, 0);
}

int16_t dissolve(const Run &run) {
    const int32_t buffers = pwin_double_buffer_state() ? 2 : 3;
    Rect wr;
    if (!room_for(run, buffers, &wr)) return fall_back(run);
    const Rect local{0, 0, static_cast<int16_t>(run.H), static_cast<int16_t>(run.W)};
    DrawPort n{}, o{}, m{};
    pdra_open_offscreen(&run.f, &n, 0);
    picture_into(&n, run);
    pdra_open_offscreen(&run.f, &o, 0);
    old_into(&o, run, wr);
    if (buffers == 3) pdra_open_offscreen(&run.f, &m, 0);
    int16_t r = MOVE_DONE;
    for (int32_t i = 0; i < run.n && !r; i++) {
        move_frame_bracket(1, 1);
        if (buffers == 3) {
            pwin_blend_ports(&o, &n, &m, static_cast<int16_t>(i), static_cast<int16_t>(run.n), &local);
            pdra_copy_port(&m, P.window, &local, &wr);
        } else {
            pwin_blend_ports(&o, &n, P.window, static_cast<int16_t>(i), static_cast<int16_t>(run.n), &wr);
        }
        move_frame_bracket(0, 0);
        r = pace(run, i);
    }
    blit(run.f);
    if (buffers == 3) pdra_close_port(&m);
    pdra_close_port(&o);
    pdra_close_port(&n);
    return r;
}

int16_t push(const Run &run, int16_t type) {
    Rect wr;
    if (!room_for(run, 1, &wr)) return fall_back(run);
    DrawPort o{};
    pdra_open_offscreen(&run.f, &o, 0);
    old_into(&o, run, wr);
    const bool across = type == 19 || type == 20;
    const int64_t w = (across ? run.W : run.H) / run.n + 1;
    const int32_t T = run.T, L = run.L, B = run.B, R = run.R;
    int16_t r = MOVE_DONE;
    for (int32_t k = 0; k < run.n && !r; k++) {
        const int64_t d = (k + 1) * w;
        Rect old_src, old_dst, new_src, new_dst;
        switch (type) {
        case 19:
            old_src = rect(T, L + d, B, R), old_dst = rect(T, L, B, R - d);
            new_src = rect(T, L, B, L + d), new_dst = rect(T, R - d, B, R);
            break;
        case 20:
            old_src = rect(T, L, B, R - d), old_dst = rect(T, L + d, B, R);
            new_src = rect(T, R - d, B, R), new_dst = rect(T, L, B, L + d);
            break;
        case 21:
            old_src = rect(T, L, B - d, R), old_dst = rect(T + d, L, B, R);
            new_src = rect(B - d, L, B, R), new_dst = rect(T, L, T + d, R);
            break;
        default:
            old_src = rect(T + d, L, B, R), old_dst = rect(T, L, B - d, R);
            new_src = rect(T, L, T + d, R), new_dst = rect(B - d, L, B, R);
            break;
        }
        move_frame_bracket(1, 1);
        // The old part from O (whose (0, 0) is the frame's top-left) to the
        // window, both clipped to the frame.
        if (prim_intersect_rects(&old_src, &run.f, &old_src) && prim_intersect_rects(&old_dst, &run.f, &old_dst)) {
            prim_offset_rect(&old_src, static_cast<int16_t>(-L), static_cast<int16_t>(-T));
            prim_offset_rect(&old_dst, P.header.h, P.header.v);
            pdra_copy_port(&o, P.window, &old_src, &old_dst);
        }
        move_blit_rect(new_src, new_dst);
        move_frame_bracket(0, 0);
        r = pace(run, k);
    }
    blit(run.f);
    pdra_close_port(&o);
    return r;
}

}  // namespace

int16_t move_run_transition(Rect change) {
    Run run;
    run.f = P.header.frame;
    run.T = run.f.top, run.L = run.f.left, run.B = run.f.bottom, run.R = run.f.right;
    run.W = run.R - run.L, run.H = run.B - run.T;
    run.start = move_ticks();
    // Held as int16: a frame time past 32767 ticks must not wrap negative.
    run.n = static_cast<int32_t>(std::clamp<int64_t>(int64_t{P.deadline} - run.start, 1, 32767));
    int16_t type = P.frame.transition;
    // Random blocks of no size are a cut of the frame.
    if (type == 13 && P.frame.block <= 0) type = 17;
    if (type < 0 || type > 22) return MOVE_DONE;
    if (type == 16) return cut(run, change);
    if (type == 17) return cut(run, run.f);
    if (type == 18) return dissolve(run);
    if (type >= 19) return push(run, type);

    const int32_t T = run.T, L = run.L, B = run.B, R = run.R, n = run.n;
    const int64_t half_w = run.W / (2 * int64_t{n}) + 1, half_h = run.H / (2 * int64_t{n}) + 1;
    const int64_t w_w = run.W / n + 1, w_h = run.H / n + 1;
    int16_t r = MOVE_DONE;
    switch (type) {
    case 0:
        r = stepped(run, true, [&](int64_t k) {
            blit(rect(T, L + k * half_w, B, L + (k + 1) * half_w));
            blit(rect(T, R - (k + 1) * half_w, B, R - k * half_w));
        });
        break;
    case 1: {
        const int64_t m = (L + R) >> 1;
        r = stepped(run, true, [&](int64_t k) {
            blit(rect(T, m - (k + 1) * half_w, B, m - k * half_w));
            blit(rect(T, m + k * half_w, B, m + (k + 1) * half_w));
        });
        break;
    }
    case 2:
        r = stepped(run, true, [&](int64_t k) {
            blit(rect(T + k * half_h, L, T + (k + 1) * half_h, R));
            blit(rect(B - (k + 1) * half_h, L, B - k * half_h, R));
            blit(rect(T, R - (k + 1) * half_w, B, R - k * half_w));
            blit(rect(T, L + k * half_w, B, L + (k + 1) * half_w));
        });
        break;
    case 3: {
        const int64_t mv = (T + B) >> 1, mh = (L + R) >> 1;
        r = stepped(run, false, [&](int64_t k) {
            blit(rect(mv - (k + 1) * half_h, mh - (k + 1) * half_w, mv + (k + 1) * half_h, mh + (k + 1) * half_w));
        });
        break;
    }
    case 4:
        r = stepped(run, false, [&](int64_t k) { slide(rect(B - (k + 1) * w_h, L, B, R), rect(T, L, T + (k + 1) * w_h, R)); });
        break;
    case 5:
        r = stepped(run, false, [&](int64_t k) { slide(rect(T, L, T + (k + 1) * w_h, R), rect(B - (k + 1) * w_h, L, B, R)); });
        break;
    case 6:
        r = stepped(run, false, [&](int64_t k) { slide(rect(T, R - (k + 1) * w_w, B, R), rect(T, L, B, L + (k + 1) * w_w)); });
        break;
    case 7:
        r = stepped(run, false, [&](int64_t k) { slide(rect(T, L, B, L + (k + 1) * w_w), rect(T, R - (k + 1) * w_w, B, R)); });
        break;
    case 8:
        r = stepped(run, false, [&](int64_t k) { blit(rect(T + k * w_h, L, T + (k + 1) * w_h, R)); });
        break;
    case 9:
        r = stepped(run, false, [&](int64_t k) { blit(rect(B - (k + 1) * w_h, L, B - k * w_h, R)); });
        break;
    case 10:
        r = stepped(run, false, [&](int64_t k) { blit(rect(T, L + k * w_w, B, L + (k + 1) * w_w)); });
        break;
    case 11:
        r = stepped(run, false, [&](int64_t k) { blit(rect(T, R - (k + 1) * w_w, B, R - k * w_w)); });
        break;
    case 12:
        r = stepped(run, true, [&](int64_t k) {
            for (int64_t s = 0; s < run.H; s += int64_t{n} + 1) blit(rect(T + s, L, T + s + k + 1, R));
        });
        break;
    case 13:
        r = random_blocks(run);
        break;
    default:
        r = random_bands(run, type == 14);
        break;
    }
    // The whole new frame once more, also after a step ended it early.
    blit(run.f);
    return r;
}
