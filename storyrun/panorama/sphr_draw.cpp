// Drawing the warped image: into 16-bit and 32-bit pixels through each
// slot's pixel table (so colour transforms cost nothing per pixel), and
// into a 16-bit z-buffer through each slot's z table. The completed level
// says which rows hold the picture: the half image alone, the even full rows
// with the half image between them, or every full row.
#include <algorithm>

#include "panorama/sphr.h"
#include "panorama/sphr_draw_rows.h"
#include "panorama/sphr_internal.h"
#include "platform/pdra.h"
#include "platform/pdra_display.h"
#include "platform/pdra_draw.h"

namespace {

void refresh(PanoNode *node, int32_t format) {
    if (node->listed) {
        TileCacheSlot *s = node->slot;
        if (s && s->color_node >= 0 && (s->table_format != format || glut_needs_update(s->color_node))) {
            glut_apply(s->palette, s->color_node, format, s->table);
            s->table_format = format;
        }
    }
    if (node->stop) return;
    for (PanoNode *c : node->active)
        if (c) refresh(c, format);
}

template <class T, class Map> void draw(PanoramaView *v, T *origin, int32_t pitch, const Rect *r, Map map) {
    sphr_each_shown_run(v, r, [&](int32_t row, int32_t col, int32_t dir, int32_t count, const TileCacheSlot *slot,
                                  const uint16_t *src, int32_t shift, int32_t k0) {
        T *d = origin + static_cast<ptrdiff_t>(row) * pitch + col;
        if (shift == 0) {
            if (dir > 0)
                for (int32_t i = 0; i < count; ++i) d[i] = map(slot, src[k0 + i]);
            else
                for (int32_t i = 0; i < count; ++i) d[-i] = map(slot, src[k0 + i]);
        } else {
            for (int32_t i = 0; i < count; ++i) d[dir * i] = map(slot, src[(k0 + i) >> 1]);
        }
    });
}

} // namespace

void sphr_refresh_tables(PanoNode *from, int32_t format) { refresh(from, format); }

void sphr_draw16(PanoramaView *v, uint16_t *origin, int32_t pitch, const Rect *r, int32_t layout) {
    if (!sphr_shown_level(v)) return;
    sphr_refresh_tables(v->root, layout == 1 ? GLUT_FORMAT_ARGB1555 : GLUT_FORMAT_RGB565);
    draw(v, origin, pitch, r, [](const TileCacheSlot *s, uint16_t pair) {
        return reinterpret_cast<const uint16_t *>(s->table)[pair & 0xFF];
    });
}

void sphr_draw32(PanoramaView *v, uint32_t *origin, int32_t pitch, const Rect *r) {
    if (!sphr_shown_level(v)) return;
    sphr_refresh_tables(v->root, GLUT_FORMAT_32);
    draw(v, origin, pitch, r, [](const TileCacheSlot *s, uint16_t pair) { return s->table[pair & 0xFF]; });
}

void sphr_fill_zbuffer(PanoramaView *v, uint16_t *origin, int32_t pitch, const Rect *r) {
    if (!sphr_shown_level(v)) return;
    draw(v, origin, pitch, r, [](const TileCacheSlot *s, uint16_t pair) { return s->z[pair >> 8]; });
}

void sphr_draw_to_port(PanoramaView *v, DrawPort *port, const Rect *r) {
    if (!sphr_shown_level(v) || !port || !r) return;
    int16_t width = 0, height = 0, depth = 0, layout = 0;
    if (pwin_get_display_format(&width, &height, &depth, &layout) != 0) return;
    if (depth != 16 && depth != 32) return;
    void *address = nullptr;
    int32_t pitch = 0;
    if (pdra_lock_pixels(port, &address, &pitch) != 0) return;
    // Only the part of the rectangle the port's pixels hold.
    const Rect c{std::max(r->top, port->origin.v), std::max(r->left, port->origin.h),
                 std::min<int16_t>(r->bottom, static_cast<int16_t>(port->origin.v + port->height)),
                 std::min<int16_t>(r->right, static_cast<int16_t>(port->origin.h + port->width))};
    if (c.top < c.bottom && c.left < c.right) {
        if (depth == 32)
            sphr_draw32(v, static_cast<uint32_t *>(address), pitch / 4, &c);
        else
            sphr_draw16(v, static_cast<uint16_t *>(address), pitch / 2, &c, layout);
    }
    pdra_unlock_pixels(port, address);
}
