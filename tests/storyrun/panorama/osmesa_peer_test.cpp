// The rasterizer against Mesa: the execute buffers of a 3 x 3-tile sprite
// at yaw 0, 45 and 80 degrees with pitch, translucent and depth-tested over
// a depth pattern (partly in front of it), replayed through OSMesa. Each pixel is within 1 per
// channel of Mesa's, or (edges, at most 0.5% of the pixels) of a colour in
// the 3 x 3 neighbourhood of Mesa's pixel.
#include <cstdlib>

#include "osmesa_peer.h"
#include "true3d_fixture.h"

namespace {

bool near(uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16}) {
        const int x = static_cast<int>((a >> shift) & 255), y = static_cast<int>((b >> shift) & 255);
        if (std::abs(x - y) > 1) return false;
    }
    return true;
}

constexpr int kWidth = 200, kHeight = 160;

class Peer3D : public True3D {
  protected:
    // The depth pattern both start from: bands at three depths.
    std::vector<uint16_t> depth_pattern() const {
        std::vector<uint16_t> d(static_cast<size_t>(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                d[static_cast<size_t>(y) * kWidth + x] = (x / 25 + y / 40) % 3 == 0   ? 0x0040
                                                         : (x / 25 + y / 40) % 3 == 1 ? 0x0062
                                                                                      : 0xFFFF;
        return d;
    }
};

TEST_F(Peer3D, TileQuadsInPerspectiveAgreeWithMesa) {
    open_view(HOST_PIXEL_XRGB8888, kHeight, kWidth);
    add_picture(true3d_picture(31, 340, 350, 175, 170));
    write_sprites();
    Peer peer(kWidth, kHeight);
    ASSERT_TRUE(peer.ok());
    const std::vector<uint16_t> depth = depth_pattern();
    // Magnified (a texel covers at least two pixels across, so a texel edge
    // that falls one pixel over still finds its colour next door), with
    // four tiles meeting at the hot spot in the middle of the stage.
    struct Case { double yaw; int32_t pitch; int32_t scale; int16_t ink; int16_t depth_test; };
    const Case cases[] = {{0, 0x060000, 7600, 8, 1}, {45, -0x080000, 10100, 4, 1}, {80, 0x040000, 35000, 3, 1},
                          {45, 0x020000, 10100, 6, 0}};
    uint32_t state[64] = {};
    for (const Case &c : cases) {
        fill_port(0x305070);
        uint16_t *z = nullptr;
        int32_t pitch = 0;
        ASSERT_EQ(pdra_lock_depth(&port, &z, &pitch), 0);
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(reinterpret_cast<uint8_t *>(z) + y * pitch, &depth[static_cast<size_t>(y) * kWidth], kWidth * 2);
        pdra_unlock_depth(&port, z);

        const PlacementBlock eye{0, 0, 0, 0, 0, 0};
        spri3d_set_camera(view, &eye, 200000, 1.4);
        const PlacementBlock where{static_cast<int32_t>(c.yaw / 360.0 * 16777216), c.pitch, 0, 300, 4, -3};
        spri3d_place_object(view, &where, c.scale, 350, 340, Point{124, 120}, 0);
        int32_t low[3], high[3], reversed = 0, codes = 0;
        ASSERT_EQ(spri3d_screen_bounds(view, low, high, &reversed, &codes), 1);
        spri3d_draw_sprite(view, sprites, 0, c.ink, -1, c.depth_test, 1, reversed);

        const std::vector<PeerTriangle> triangles = peer_triangles(view->context, state);
        ASSERT_GE(triangles.size(), 8u) << c.yaw;   // the four tiles at the hot spot at least
        for (const CachedTexture &e : cache.entries) {
            uint8_t *texels = nullptr;
            int32_t tp = 0, format = 0;
            DeviceTexture t = e.texture;
            tex3d_lock(&t, &texels, &tp, &format);
            peer.texture(t.handle, texels, tp, t.palette);
            tex3d_unlock(&t);
        }
        peer.clear(0x305070, depth);
        peer.draw(triangles);

        int edges = 0, drawn = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint32_t ours = at(x, y);
                if (ours != 0x305070u) ++drawn;
                if (near(ours, peer.at(x, y))) continue;
                bool neighbour = false;
                for (int dy = -1; dy <= 1 && !neighbour; ++dy)
                    for (int dx = -1; dx <= 1 && !neighbour; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx >= 0 && ny >= 0 && nx < kWidth && ny < kHeight && near(ours, peer.at(nx, ny)))
                            neighbour = true;
                    }
                ASSERT_TRUE(neighbour) << "yaw " << c.yaw << " at " << x << "," << y << std::hex << ": " << ours
                                       << " vs " << peer.at(x, y);
                ++edges;
            }
        EXPECT_LE(edges, kWidth * kHeight / 200) << "yaw " << c.yaw;
        EXPECT_GT(drawn, 2000) << "yaw " << c.yaw;
    }
}

} // namespace
