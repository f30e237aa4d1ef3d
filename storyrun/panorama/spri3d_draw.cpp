// Sprite tiles and the 3D sprite draw: the sprite is cut into tiles of 120
// columns by 124 rows, each in a palettised 128 x 128 texture of the cache
// with a border of repeated edge texels; tiles cached from earlier frames
// are reused, new ones are filled from the run-coded rows.
#include <algorithm>
#include <cstring>

#include "host/bytes.h"
#include "panorama/spri3d.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/spri.h"
#include "platform/virt.h"

namespace {

// Draws one sprite by finding or making a cached texture for each of its tiles, decoding pixels
// just for the tiles that were missing, refreshing palettes that no longer match, and queueing one
// textured quad per tile. The coded rows can be read forwards only, so decoded_tile_rows and
// code_offset in the view carry the reading position from one batch of tile rows to the next.
// Queued quads refer to their textures until the flush, which therefore comes before the cache
// client lets them go.
constexpr int32_t k_border_columns = 4, k_border_rows = 2;
constexpr float k_side = 128.0f;   // texels per texture side

// Decodes the coded row at *offset into out (columns below limit only) and
// moves *offset to the next row; op 0 takes the index of the same column in
// above. The sprite check has bounded every row; the reads stay inside size
// all the same.
void decode_row(const uint8_t *data, int32_t size, int32_t *offset, uint8_t *out, const uint8_t *above,
                int32_t limit) {
    // No room for even the length field: the row stays as it was and the offset does not move.
    if (*offset + SPRI_ROW_COUNT_BYTES > size) return;
    const int32_t length = le_load_i16(data + *offset);
    const uint8_t *p = data + *offset + SPRI_ROW_COUNT_BYTES;
    // The stated length is cut to the bytes that remain, and a negative one gives an empty row.
    const uint8_t *end = p + std::clamp<int32_t>(length, 0, size - *offset - SPRI_ROW_COUNT_BYTES);
    *offset += SPRI_ROW_COUNT_BYTES + std::max<int32_t>(length, 0);
    int32_t column = 0;
    while (p < end && column < limit) {
        const uint8_t code = *p++;
        // The upper six bits are the count, 0 to 63, and the lower two the operation: byte 22 is
        // operation 2 over 5 columns.
        const int32_t count = code >> 2;
        // Writing ends at limit though the run may go on: column 95, count 20 and limit 100 write
        // 5 pixels.
        const int32_t stop = std::min(column + count, limit);
        switch (code & 3) {
        case SPRITE_OP_ABOVE:
            // When a tile row is only stepped through, out and above are the same row, so the
            // pixels are already in place and memcpy must not be given overlapping memory.
            if (out != above) std::memcpy(out + column, above + column, static_cast<size_t>(stop - column));
            break;
        case SPRITE_OP_CLEAR: std::memset(out + column, 0, static_cast<size_t>(stop - column)); break;
        case SPRITE_OP_FILL:
            if (p >= end) return;
            std::memset(out + column, *p++, static_cast<size_t>(stop - column));
            break;
        default: {
            // p passes the literal bytes that are present, including those beyond limit that are
            // not copied.
            const int32_t have = static_cast<int32_t>(std::min<ptrdiff_t>(count, end - p));
            std::memcpy(out + column, p, static_cast<size_t>(std::min(have, stop - column)));
            p += have;
            break;
        }
        }
        column += count;
    }
}

uint8_t *work_row(SpriteView3D *view, int32_t row) {
    return view->work.pixels + static_cast<size_t>(row) * static_cast<size_t>(view->work.stride);
}

// One texel row: four copies of the first pixel, the tile's pixels, four
// copies of the last.
void texel_row(uint8_t *texels, const uint8_t *bitmap, int32_t x0, int32_t len) {
    // Needs len of at least 1. The repeated edge pixels give texture filtering the tile's own
    // colour to blend with at its edge.
    std::memset(texels, bitmap[x0], k_border_columns);
    std::memcpy(texels + k_border_columns, bitmap + x0, static_cast<size_t>(len));
    std::memset(texels + k_border_columns + len, bitmap[x0 + len - 1], k_border_columns);
}

void fill_tile(SpriteView3D *view, DeviceTexture *texture, int32_t column, int32_t rows) {
    const int32_t x0 = SPRI3D_TILE_WIDTH * column;
    // The last column may be narrower: at width 250, column 2 starts at 240 and holds 10 pixels.
    const int32_t len = std::min<int32_t>(SPRI3D_TILE_WIDTH, view->size_width - x0);
    uint8_t *texels = nullptr;
    int32_t pitch = 0, format = 0;
    tex3d_lock(texture, &texels, &pitch, &format);
    const size_t row_bytes = static_cast<size_t>(len + 2 * k_border_columns);
    // Texture rows 0 and 1 are the top border and row 2 is the first image row; all three carry
    // bitmap row 0, so the loop below starts at y = 1.
    texel_row(texels, work_row(view, 0), x0, len);
    std::memcpy(texels + pitch, texels, row_bytes);
    std::memcpy(texels + 2 * pitch, texels, row_bytes);
    for (int32_t y = 1; y < rows; ++y) texel_row(texels + (y + k_border_rows) * pitch, work_row(view, y), x0, len);
    // The last image row sits at texture row rows + 1 and is repeated twice below it; a full tile
    // of 124 rows ends at texture row 127.
    std::memcpy(texels + (rows + 2) * pitch, texels + (rows + 1) * pitch, row_bytes);
    std::memcpy(texels + (rows + 3) * pitch, texels + (rows + 1) * pitch, row_bytes);
    tex3d_unlock(texture);
}

} // namespace

void spri3d_upload_tiles(SpriteView3D *view, int32_t last) {
    for (int32_t r = view->decoded_tile_rows; r <= last; ++r) {
        // The last tile row takes what is left: height 300 gives 124, 124 and 52 rows.
        const int32_t rows = std::min<int32_t>(SPRI3D_TILE_HEIGHT, view->size_height - SPRI3D_TILE_HEIGHT * r);
        uint8_t *keep = work_row(view, SPRI3D_WORK_HEIGHT - 1);
        for (int32_t y = 0; y < rows; ++y) {
            uint8_t *out = view->new_row[r] ? work_row(view, y) : keep;
            // Row 0 refers back to the previous tile row, whose last row is in keep. In a full
            // tile row keep is overwritten at y = 123, long after that use.
            const uint8_t *above = view->new_row[r] ? (y == 0 ? keep : work_row(view, y - 1)) : keep;
            decode_row(view->sprite_data, view->sprite_bytes, &view->code_offset, out, above, view->size_width);
        }
        if (view->new_row[r]) {
            for (int32_t c = 0; c < view->tile_columns; ++c)
                if (view->new_tile[r][c]) fill_tile(view, view->tiles[r][c], c, rows);
            // Bitmap row 123 holds the last row of this tile row for the next.
            if (rows < SPRI3D_WORK_HEIGHT)
                std::memcpy(keep, work_row(view, rows - 1), static_cast<size_t>(view->size_width));
        }
        view->decoded_tile_rows = r + 1;
    }
}

namespace {

ColorTransform current_transform(ColorTransformNode node) {
    return node >= 0 ? glut_composed(node) : GLUT_IDENTITY;
}

// The node alone is not enough, as its composed transform can differ between draws; give_palette
// records both values compared here.
bool holds_palette_of(const DeviceTexture *t, ColorTransformNode node, const ColorTransform &transform) {
    return t->palette_node == node && std::memcmp(&t->palette_transform, &transform, sizeof transform) == 0;
}

// Needs palette_table filled by make_table and view->node set for this draw, since it stamps the
// texture with that node.
void give_palette(SpriteView3D *view, DeviceTexture *t, const ColorTransform &transform) {
    tex3d_set_palette(t, view->palette_table, 0, 256);
    t->palette_node = view->node;
    t->palette_transform = transform;
}

} // namespace

void spri3d_draw_tile(SpriteView3D *view, const Rect *tile, int32_t reversed) {
    // The rect must lie within one tile. For right = 240, subtracting 1 before the remainder and
    // adding it after gives 120, where 240 % 120 would give 0; with the border, u1 is 124 / 128.
    const float u0 = static_cast<float>((tile->left % SPRI3D_TILE_WIDTH) + k_border_columns) / k_side;
    const float u1 = static_cast<float>(((tile->right - 1) % SPRI3D_TILE_WIDTH) + 1 + k_border_columns) / k_side;
    const float v0 = static_cast<float>((tile->top % SPRI3D_TILE_HEIGHT) + k_border_rows) / k_side;
    const float v1 = static_cast<float>(((tile->bottom - 1) % SPRI3D_TILE_HEIGHT) + 1 + k_border_rows) / k_side;
    PolygonVertex q[4] = {
        {tile->left, tile->top, 0, u0, v0},
        {tile->right, tile->top, 0, u1, v0},
        {tile->right, tile->bottom, 0, u1, v1},
        {tile->left, tile->bottom, 0, u0, v1},
    };
    if (reversed) {
        // Corners move together with their texture coordinates, so the picture stays put while the
        // outline is walked the other way round.
        std::swap(q[0], q[1]);
        std::swap(q[2], q[3]);
    }
    spri3d_draw_polygon(view, q, 4);
}

void spri3d_draw_sprite(SpriteView3D *view, VirtualFile *file, ResourceId sprite, int16_t ink,
                        ColorTransformNode node, int16_t depth_test, int16_t depth_write, int32_t reversed) {
    if (ink <= 0) return;
    MemHandle handle = nullptr;
    if (ResultCode e = virt_get_resource(file, sprite, &handle, sprite_services.check_resource))
        err_fatal(e, 0, "spri3d", 1097);
    view->sprite_data = static_cast<const uint8_t *>(mem_lock_handle(handle));
    view->sprite_bytes = mem_handle_size(handle);
    // Undoes the lock and the resource request together; the error paths below call it before
    // reporting.
    auto release = [&] {
        mem_unlock_handle(handle);
        view->sprite_data = nullptr;
        if (ResultCode e = virt_release_resource(file, sprite)) err_fatal(e, 0, "spri3d", 1102);
    };
    // The placed size must lie inside the sprite: a larger one would decode
    // past its rows; a smaller one crops it.
    const int32_t own_height = le_load_i16(view->sprite_data + SPRI_OFF_HEIGHT);
    const int32_t own_width = le_load_i16(view->sprite_data + SPRI_OFF_WIDTH);
    if (view->size_height < 1 || view->size_width < 1 || view->size_height > own_height ||
        view->size_width > own_width) {
        release();
        err_fatal(ERR_LOGIC, 0, "spri3d", 1068);
    }
    // Rounds up: height 124 makes one tile row and 125 makes two.
    view->tile_rows = (view->size_height - 1) / SPRI3D_TILE_HEIGHT + 1;
    view->tile_columns = (view->size_width - 1) / SPRI3D_TILE_WIDTH + 1;
    if (view->tile_rows > SPRI3D_MAX_TILE_ROWS || view->tile_columns > SPRI3D_MAX_TILE_COLUMNS) {
        release();
        err_fatal(ERR_LOGIC, 0, "spri3d", 1072);
    }
    // A sprite of more tiles than the pool holds is drawn in batches of
    // whole tile rows.
    const int32_t pool = view->pool_override > 0 ? view->pool_override : view->cache->count_by_class[TEXFMT_PAL8];
    // With a pool of 64 and 10 columns a batch is 6 tile rows, so 20 tile rows take batches of 6,
    // 6, 6 and 2. A pool smaller than one tile row cannot draw the sprite at all.
    const int32_t batch_rows = pool / view->tile_columns;
    if (batch_rows == 0) {
        release();
        err_fatal(ERR_LOGIC, 0, "spri3d", 1085);
    }

    rend3d_begin_scene(view->port);
    rend3d_lock(&view->context);
    rend3d_set_depth(&view->context, depth_write, depth_test ? 1 : 0);
    rend3d_set_fill(&view->context, 0);
    rend3d_set_texture_blend(&view->context, 0);
    // Ink 1 to 7 becomes alpha 32 to 224, so 4 gives 128. Ink 8 would give 256, which does not fit
    // the eight alpha bits, and is drawn opaque without blending.
    if (ink < 8) {
        view->vertex_colour = static_cast<uint32_t>(ink * 32) << 24 | 0xFFFFFF;
        rend3d_set_blend(&view->context, 1);
    } else {
        view->vertex_colour = 0xFFFFFFFFu;
        rend3d_set_blend(&view->context, 0);
    }
    view->file = file;
    view->sprite = sprite;
    view->node = node;
    // Decoding restarts at the first coded row here, once per draw and not per batch.
    view->decoded_tile_rows = 0;
    view->code_offset = SPRI_OFF_ROWS;

    const bool transform_changed = node >= 0 && glut_needs_update(node);
    bool table_made = false;
    // Built at most once per draw, and not at all when every tile is cached with a matching
    // palette.
    auto make_table = [&] {
        if (table_made) return;
        uint32_t palette[256];
        for (int i = 0; i < 256; ++i) palette[i] = le_load_u32(view->sprite_data + SPRI_OFF_PALETTE + 4 * i);
        glut_apply(palette, node, GLUT_FORMAT_32, view->palette_table);
        table_made = true;
    };
    if (transform_changed) make_table();
    const ColorTransform transform = current_transform(node);

    for (int32_t first = 0; first < view->tile_rows; first += batch_rows) {
        const int32_t end = std::min(first + batch_rows, view->tile_rows);
        // The order matters: quads already queued must be drawn before their textures are
        // released, or this batch could refill a texture that they still use.
        if (first > 0) {
            rend3d_flush(&view->context);
            tcache_release_all(&view->client);
            rend3d_lock(&view->context);
        }
        view->last_new_row = -1;
        for (int32_t r = first; r < end; ++r) {
            view->new_row[r] = 0;
            for (int32_t c = 0; c < view->tile_columns; ++c) {
                const TileKey key{file->id, sprite, static_cast<int16_t>(r), static_cast<int16_t>(c)};
                DeviceTexture *t = tcache_lookup(&view->client, &key);
                // A texture just inserted does not hold this tile's pixels yet, so it is marked
                // for filling and its whole tile row for decoding.
                view->new_tile[r][c] = t == nullptr;
                if (!t) {
                    t = tcache_insert(&view->client, &key, TEXFMT_PAL8);
                    if (!t) {
                        release();
                        err_fatal(ERR_LOGIC, 0, "spri3d", 1085);
                    }
                    view->new_row[r] = 1;
                    view->last_new_row = std::max(view->last_new_row, r);
                }
                view->tiles[r][c] = t;
            }
        }
        if (view->last_new_row >= 0) {
            make_table();
            // Cached rows after the last new one are not decoded now. If new tiles are only in row
            // 2 of rows 0 to 5, decoding stops before row 3; a later batch that needs pixels steps
            // through 3 to 5, whose new_row is still 0.
            spri3d_upload_tiles(view, view->last_new_row);
        }
        // New tiles, every tile when the transform changed, and tiles that
        // hold another object's colours get this draw's palette.
        for (int32_t r = first; r < end; ++r)
            for (int32_t c = 0; c < view->tile_columns; ++c) {
                DeviceTexture *t = view->tiles[r][c];
                if (transform_changed || view->new_tile[r][c] || !holds_palette_of(t, node, transform)) {
                    make_table();
                    give_palette(view, t, transform);
                }
            }
        for (int32_t r = first; r < end; ++r)
            for (int32_t c = 0; c < view->tile_columns; ++c) {
                // top and left stay below the placed size, which is held in int16, so the casts
                // into the rect lose nothing.
                const int32_t top = SPRI3D_TILE_HEIGHT * r, left = SPRI3D_TILE_WIDTH * c;
                const Rect rect{static_cast<int16_t>(top), static_cast<int16_t>(left),
                                static_cast<int16_t>(std::min<int32_t>(top + SPRI3D_TILE_HEIGHT, view->size_height)),
                                static_cast<int16_t>(std::min<int32_t>(left + SPRI3D_TILE_WIDTH, view->size_width))};
                rend3d_set_texture(&view->context, view->tiles[r][c]);
                spri3d_draw_tile(view, &rect, reversed);
            }
    }
    // The last batch is drawn before the scene ends and the textures are released; the sprite's
    // data goes last.
    rend3d_flush(&view->context);
    rend3d_end_scene(view->port);
    tcache_release_all(&view->client);
    release();
}
