// The tile upload over sprite bytes that pass the sprite check: every tile
// of the placed size (the sprite's own, cut to the pool) new, decoded and
// written into the textures.
#include <algorithm>
#include <cstring>

#include "host/bytes.h"
#include "panorama/spri3d.h"
#include "platform/pdra_depth.h"
#include "platform/mem.h"
#include "platform/pdra_draw.h"
#include "platform/spri.h"
#include "view/sprite.h"

namespace {

struct Stage {
    DrawPort port{};
    TextureCache cache;
    SpriteView3D *view = new SpriteView3D{};
    Stage() {
        pdra_screen_hooks.display_format = [] { return HOST_PIXEL_RGB565; };
        pdra_screen_hooks.make_3d_objects = pdra_make_3d_device;
        const Rect r{0, 0, 32, 32};
        pdra_open_offscreen(&r, &port, 1);
        const double weights[5] = {1, 0, 0, 0, 0};
        tcache_create(&cache, &port, 50 * 16384, weights);
        spri3d_open_view(view, &port, &r, &cache);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool started = (mem_init_zones(), true);
    static Stage stage;
    (void)started;
    // The seeds are the sprite draw target's: 16 bytes that choose its draw,
    // then the sprite. Skip the 16 so that the seeds reach the upload.
    if (size < 16) return 0;
    data += 16;
    size -= 16;
    if (size < SPRI_OFF_ROWS || size > (1u << 20)) return 0;
    if (le_load_i32(data) != SPRI_VERSION || le_load_u32(data + 4) != static_cast<uint32_t>(SPRI_KIND)) return 0;
    if (sprite_check_data(data, size) != 0) return 0;
    SpriteView3D *view = stage.view;
    const int32_t h = le_load_i16(data + SPRI_OFF_HEIGHT), w = le_load_i16(data + SPRI_OFF_WIDTH);
    if (h < 1 || w < 1) return 0;
    // The size the draw admits, cut to what one pool holds.
    view->size_width = static_cast<int16_t>(std::min<int32_t>(w, SPRI3D_WORK_WIDTH));
    view->tile_columns = (view->size_width - 1) / SPRI3D_TILE_WIDTH + 1;
    const int32_t rows = std::min<int32_t>((h - 1) / SPRI3D_TILE_HEIGHT + 1, 50 / view->tile_columns);
    view->size_height = static_cast<int16_t>(std::min<int32_t>(h, rows * SPRI3D_TILE_HEIGHT));
    view->tile_rows = (view->size_height - 1) / SPRI3D_TILE_HEIGHT + 1;
    view->sprite_data = data;
    view->sprite_bytes = static_cast<int32_t>(size);
    view->decoded_tile_rows = 0;
    view->code_offset = SPRI_OFF_ROWS;
    for (int32_t r = 0; r < view->tile_rows; ++r) {
        view->new_row[r] = static_cast<uint8_t>((r + size) % 3 != 0);
        for (int32_t c = 0; c < view->tile_columns; ++c) {
            const TileKey key{1, static_cast<ResourceId>(size), static_cast<int16_t>(r), static_cast<int16_t>(c)};
            view->tiles[r][c] = tcache_insert(&view->client, &key, TEXFMT_PAL8);
            view->new_tile[r][c] = view->new_row[r];
        }
    }
    spri3d_upload_tiles(view, view->tile_rows - 1);
    tcache_release_all(&view->client);
    view->sprite_data = nullptr;
    return 0;
}
