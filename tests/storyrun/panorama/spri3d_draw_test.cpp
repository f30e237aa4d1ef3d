// The 3D sprite draw: at one texel per pixel it draws what the 2D sprite
// draw draws (seams, borders, the key), mirrored from behind, culled with the
// wrong winding; tiles are cached across draws with the palette of the
// object drawing them; large sprites draw in batches of tile rows equal to
// one draw with a pool large enough; sizes outside the sprite stop.
#include "true3d_fixture.h"

namespace {

// The hot spot is kept vertical first, the order in which true3d_picture takes it, while the size
// is width first. The rows of each table below depend on that mixed order.
struct Shape { int w, h, hot_v, hot_h; };

class SpriteDraw : public True3D, public ::testing::WithParamInterface<host_pixel_format> {};

TEST_P(SpriteDraw, FacingTheCameraAtOneTexelPerPixelItEqualsThe2DDraw) {
    // The sizes probe the tile grid of 120 by 124 sprite pixels: the first fits in one tile, 121
    // wide spills a single column into a second tile, 250 by 130 needs three columns and two rows,
    // and 240 by 248 fills two by two exactly.
    const Shape shapes[] = {{20, 17, 3, 5}, {121, 30, 10, 60}, {250, 130, 70, 125}, {240, 248, 124, 120}};
    open_view(GetParam(), 260, 300);
    for (size_t i = 0; i < std::size(shapes); ++i)
        add_picture(true3d_picture(static_cast<uint32_t>(i + 7), shapes[i].w, shapes[i].h, shapes[i].hot_v,
                                   shapes[i].hot_h));
    write_sprites();
    for (size_t i = 0; i < std::size(shapes); ++i) {
        fill_port(0x1234);
        const std::vector<uint32_t> want = draw_2d(static_cast<int>(i), 0);
        reference_camera();
        place_facing(static_cast<int>(i));
        // Starting at -1 makes the check for 0 prove that the bounds call wrote the winding, which
        // is then handed on to the draw.
        int32_t low[3], high[3], reversed = -1, codes = 0;
        ASSERT_EQ(spri3d_screen_bounds(view, low, high, &reversed, &codes), 1);
        EXPECT_EQ(reversed, 0);
        spri3d_draw_sprite(view, sprites, static_cast<ResourceId>(i), 8, -1, 0, 0, reversed);
        EXPECT_EQ(differences(pixels(), want, port.width), 0) << "sprite " << i;
    }
}

TEST_P(SpriteDraw, SeenFromBehindItDrawsMirroredAndTheOtherWindingIsCulled) {
    open_view(GetParam(), 160, 200);
    add_picture(true3d_picture(3, 130, 40, 12, 70));
    write_sprites();
    fill_port(0x0F0F);
    const std::vector<uint32_t> background = pixels();
    // The mirrored 2D picture is taken over the same fill as the background. The culled draw must
    // leave that fill untouched, so the second 3D draw still starts from it and needs no refill.
    const std::vector<uint32_t> want = draw_2d(0, 1);
    reference_camera();
    place_facing(0, 0x800000);   // half a turn: its back faces the camera
    int32_t low[3], high[3], reversed = -1, codes = 0;
    ASSERT_EQ(spri3d_screen_bounds(view, low, high, &reversed, &codes), 1);
    EXPECT_EQ(reversed, 1);
    spri3d_draw_sprite(view, sprites, 0, 8, -1, 0, 0, 0);   // the front's winding: culled
    EXPECT_EQ(differences(pixels(), background, port.width), 0);
    spri3d_draw_sprite(view, sprites, 0, 8, -1, 0, 0, reversed);
    EXPECT_EQ(differences(pixels(), want, port.width), 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, SpriteDraw, ::testing::ValuesIn(kPortFormats),
                         [](const auto &i) { return std::string(i.param == HOST_PIXEL_XRGB8888 ? "XRGB8888"
                                                                : i.param == HOST_PIXEL_RGB565 ? "RGB565"
                                                                                               : "RGB555"); });

TEST_F(True3D, InkSetsTheVertexAlphaAndTheBlend) {
    open_view(HOST_PIXEL_XRGB8888, 40, 60);
    SpritePicture p = true3d_picture(1, 10, 10, 5, 5);
    std::fill(p.opaque.begin(), p.opaque.end(), 1);
    std::fill(p.index.begin(), p.index.end(), 1);
    p.palette[1] = 0xFF8000;
    add_picture(p);
    write_sprites();
    struct Case { int16_t ink; uint32_t want; };
    // Blends each channel of 0xFF8000 over 0x20 with rounding to nearest. For ink 4 the alpha is
    // 128: red is (255 * 128 + 32 * 127 + 127) / 255 = 144, green 80 and blue 16, so 0x905010 is
    // expected.
    auto mix = [](uint32_t a) {
        auto ch = [a](uint32_t s, uint32_t d) { return (s * a + d * (255 - a) + 127) / 255; };
        return ch(0xFF, 0x20) << 16 | ch(0x80, 0x20) << 8 | ch(0x00, 0x20);
    };
    // Ink of zero or less must leave the background, 1 to 7 add 32 of alpha per step, and from 8
    // up the sprite is opaque. The values sit on both sides of each change.
    const Case cases[] = {{0, 0x202020}, {-3, 0x202020}, {1, mix(32)}, {4, mix(128)}, {7, mix(224)},
                          {8, 0xFF8000}, {9, 0xFF8000}};
    for (const Case &c : cases) {
        fill_port(0x202020);
        reference_camera();
        place_facing(0);
        spri3d_draw_sprite(view, sprites, 0, c.ink, -1, 0, 0, 0);
        EXPECT_EQ(at(30, 20), c.want) << "ink " << c.ink;
        // Eight steps of 32 would make 256, which does not fit the alpha byte, hence 255 from ink
        // 8 on. Inks that draw nothing are left out, as the colour is not specified for them here.
        if (c.ink > 0) { EXPECT_EQ(view->vertex_colour >> 24, c.ink >= 8 ? 255u : uint32_t(c.ink) * 32) << c.ink; }
    }
}

TEST_F(True3D, DrawingTheSameSpriteAgainFindsEveryTileAndUploadsNothing) {
    open_view(HOST_PIXEL_RGB565, 160, 300);
    add_picture(true3d_picture(5, 250, 130, 60, 120));
    write_sprites();
    reference_camera();
    place_facing(0);
    spri3d_draw_sprite(view, sprites, 0, 8, -1, 0, 0, 0);
    // 250 by 130 splits into columns of 120, 120 and 10 and rows of 124 and 6. The loops below
    // rely on this two by three grid, so a mismatch ends the test before they touch the tiles.
    ASSERT_EQ(view->tile_rows, 2);
    ASSERT_EQ(view->tile_columns, 3);
    // Scribble over the tiles' texels: a second draw must not rewrite them.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) {
            uint8_t *texels = nullptr;
            int32_t pitch = 0, format = 0;
            tex3d_lock(view->tiles[r][c], &texels, &pitch, &format);
            // The pitch counts bytes, so this marks one byte in texel row 10. Each tile is
            // unlocked again before the next draw uses it.
            texels[10 * pitch + 10] = 0x5A;
            tex3d_unlock(view->tiles[r][c]);
        }
    spri3d_draw_sprite(view, sprites, 0, 8, -1, 0, 0, 0);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) {
            // Both signs of a cache hit are checked: the tile is not flagged as new, and the
            // scribbled byte is still there. The flag alone would not show that the texels were
            // left alone.
            EXPECT_EQ(view->new_tile[r][c], 0) << r << "," << c;
            uint8_t *texels = nullptr;
            int32_t pitch = 0, format = 0;
            tex3d_lock(view->tiles[r][c], &texels, &pitch, &format);
            EXPECT_EQ(texels[10 * pitch + 10], 0x5A);
            tex3d_unlock(view->tiles[r][c]);
        }
    EXPECT_EQ(view->last_new_row, -1);
}

TEST_F(True3D, OpZeroOfANewTileRowReadsTheRowTheCachedTileRowBeforeLeft) {
    // Sprite 0 spans two tile rows whose second row starts with rows that
    // repeat the row above; sprite 1 takes every other texture, so that
    // drawing sprite 2 evicts exactly sprite 0's second tile row.
    open_view(HOST_PIXEL_XRGB8888, 300, 200);
    SpritePicture a = true3d_picture(11, 100, 200, 100, 50);
    // Copying downwards from row 123, the last row of the first tile, makes rows 124 to 139 all
    // equal to it. The second tile row therefore begins with repeats whose source lies in the tile
    // above.
    for (int r = 124; r < 140; ++r)
        for (int c = 0; c < 100; ++c) {
            a.index[static_cast<size_t>(r) * 100 + c] = a.index[static_cast<size_t>(r - 1) * 100 + c];
            a.opaque[static_cast<size_t>(r) * 100 + c] = a.opaque[static_cast<size_t>(r - 1) * 100 + c];
        }
    add_picture(a);
    add_picture(true3d_picture(12, 120 * 6, 124 * 8, 0, 0));   // 48 tiles
    add_picture(true3d_picture(13, 10, 10, 0, 0));
    write_sprites();
    reference_camera();
    place_facing(0);
    // The order of the three draws sets up the cache: sprite 0 takes 2 tiles, sprite 1 takes 6 * 8
    // = 48, and the single tile of sprite 2 then has to push one out.
    spri3d_draw_sprite(view, sprites, 0, 8, -1, 0, 0, 0);
    place_facing(1);
    spri3d_draw_sprite(view, sprites, 1, 8, -1, 0, 0, 0);
    place_facing(2);
    spri3d_draw_sprite(view, sprites, 2, 8, -1, 0, 0, 0);
    // The port is cleared only now, since the three draws before served the cache alone and left
    // their pixels behind.
    fill_port(0x00FF00);
    const std::vector<uint32_t> want = draw_2d(0, 0);
    place_facing(0);
    spri3d_draw_sprite(view, sprites, 0, 8, -1, 0, 0, 0);
    // These two checks confirm the setup: the upper tile was found and only the lower one decoded
    // anew. Without that split the picture comparison would pass without reading from a cached
    // row.
    EXPECT_EQ(view->new_tile[0][0], 0);
    EXPECT_EQ(view->new_tile[1][0], 1);
    EXPECT_EQ(differences(pixels(), want, port.width), 0);
}

TEST_F(True3D, LargeSpritesDrawInBatchesOfTileRowsEqualToOneDrawWithALargerPool) {
    // Each shape needs more than 50 tiles but fewer than 100. The first is 1 column by 51 rows,
    // one tile too many; the second is 10 columns by 6 rows, 60 tiles, of which a pool of 50 holds
    // five rows at a time.
    const Shape shapes[] = {{100, 124 * 51, 0, 50}, {120 * 10, 124 * 6, 372, 600}};
    for (const Shape &s : shapes) {
        std::vector<uint32_t> results[2];
        for (int pass = 0; pass < 2; ++pass) {
            open_view(HOST_PIXEL_RGB565, 200, 240, pass == 0 ? 50 : 100);
            // The fixture outlives both passes, so the pictures of the pass before must go, or
            // sprite 0 and the file would not be built from this shape alone.
            pictures.clear();
            encoded.clear();
            add_picture(true3d_picture(21, s.w, s.h, s.hot_v, s.hot_h));
            write_sprites(pass == 0 ? "a" : "b");
            fill_port(0x4321);
            // Farther away and turned, so the whole sprite shows small.
            const PlacementBlock eye{0, 0, 0, 0, 0, 0};
            spri3d_set_camera(view, &eye, 200000, 1.5707963267948966);
            const PlacementBlock where{0x100000, 0x080000, 0, s.h * 2, 0, 0};
            spri3d_place_object(view, &where, 1000, static_cast<int16_t>(s.h), static_cast<int16_t>(s.w),
                                Point{static_cast<int16_t>(s.hot_v), static_cast<int16_t>(s.hot_h)}, 0);
            int32_t low[3], high[3], reversed = 0, codes = 0;
            ASSERT_EQ(spri3d_screen_bounds(view, low, high, &reversed, &codes), 1);
            spri3d_draw_sprite(view, sprites, 0, 8, -1, 0, 0, reversed);
            results[pass] = pixels();
            // Two untouched ports would also compare equal, so each pass must first prove that it
            // drew something.
            EXPECT_NE(results[pass], std::vector<uint32_t>(results[pass].size(), 0x4321));
            close_all();
            EXPECT_EQ(virt_close_all_files(), 0);
        }
        EXPECT_EQ(differences(results[0], results[1], 240), 0) << s.w << " x " << s.h;
    }
}

TEST_F(True3D, APoolUnderOneTileRowAndSizesOutsideTheSpriteStop) {
    open_view(HOST_PIXEL_XRGB8888, 100, 100, 9);
    add_picture(true3d_picture(2, 1200, 10, 0, 0));   // 10 tile columns
    add_picture(true3d_picture(3, 30, 20, 0, 0));
    write_sprites();
    reference_camera();
    place_facing(0);
    const std::string pool = unwrapped(fatal_text_of([&] { spri3d_draw_sprite(view, sprites, 0, 8, -1, 0, 0, 0); }));
    // Matching the reported source line ties the stop to the pool check; any other fatal stop in
    // the draw would fail here.
    EXPECT_NE(pool.find("Source line:\t1085"), std::string::npos) << pool;
    struct Case { int16_t h, w; };
    // The sprite is 30 wide and 20 high. Each pair breaks one side only, by zero, by one too many
    // or by a negative value, so neither check can hide behind the other.
    const Case bad[] = {{0, 30}, {20, 0}, {21, 30}, {20, 31}, {-4, 30}, {20, -2}};
    for (const Case &c : bad) {
        place_facing(1, 0, c.h, c.w);
        const std::string text = unwrapped(fatal_text_of([&] { spri3d_draw_sprite(view, sprites, 1, 8, -1, 0, 0, 0); }));
        EXPECT_NE(text.find("spri3d"), std::string::npos) << c.h << "x" << c.w << ": " << text;
    }
    // The stopped draws must not leave the sprite's resource locked.
    EXPECT_EQ(virt_lock_count(sprites, 1), 0);
}

TEST_F(True3D, ASmallerPlacedSizeCropsTheSprite) {
    open_view(HOST_PIXEL_XRGB8888, 80, 100);
    SpritePicture p = true3d_picture(4, 40, 30, 0, 0);
    add_picture(p);
    write_sprites();
    fill_port(0);
    reference_camera();
    place_facing(0, 0, 12, 25);
    spri3d_draw_sprite(view, sprites, 0, 8, -1, 0, 0, 0);
    const std::vector<uint32_t> full = draw_2d(0, 0);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x) {
            // With the hot spot at 0, 0 the sprite's top left pixel lands on the port centre, 50
            // across and 40 down. The 25 by 12 crop thus covers columns 50 to 74 and rows 40 to
            // 51, and everything else stays 0.
            const int sx = x - 50, sy = y - 40;
            const bool in_crop = sx >= 0 && sx < 25 && sy >= 0 && sy < 12;
            ASSERT_EQ(at(x, y), in_crop ? full[static_cast<size_t>(y) * 100 + x] : 0u) << x << "," << y;
        }
}

TEST_F(True3D, ObjectsSharingASpriteAtDifferentBrightnessKeepTheirOwnColoursFrameAfterFrame) {
    open_view(HOST_PIXEL_XRGB8888, 40, 60);
    SpritePicture p = true3d_picture(1, 10, 10, 5, 5);
    std::fill(p.opaque.begin(), p.opaque.end(), 1);
    std::fill(p.index.begin(), p.index.end(), 1);
    p.palette[1] = 0xC08040;
    add_picture(p);
    write_sprites();
    const ColorTransform dark{64, 64, 64, 0, 0, 0};
    const ColorTransformNode bright_node = glut_new_node(-1, &GLUT_IDENTITY), dark_node = glut_new_node(-1, &dark);
    uint32_t table[256];
    glut_apply(p.palette, dark_node, GLUT_FORMAT_32, table);
    const uint32_t dark_colour = table[1];
    glut_mark_dirty(dark_node);
    // If the transform left the colour as it was, the two objects could not be told apart and the
    // loop below would prove nothing.
    ASSERT_NE(dark_colour, 0xC08040u);
    // The second frame matters most: the bright object then meets a tile last drawn with the dark
    // palette, and has to get its own colours back.
    for (int frame = 0; frame < 2; ++frame) {
        for (ColorTransformNode node : {bright_node, dark_node}) {
            fill_port(0);
            reference_camera();
            place_facing(0);
            spri3d_draw_sprite(view, sprites, 0, 8, node, 0, 0, 0);
            EXPECT_EQ(at(30, 20), node == bright_node ? 0xC08040u : dark_colour) << "frame " << frame;
        }
    }
    glut_free_node(bright_node);
    glut_free_node(dark_node);
}

} // namespace
