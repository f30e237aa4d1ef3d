// The panorama view against ffmpeg's v360 filter (equirectangular to flat,
// nearest texel) on a panorama sphrtool makes from a PNG of 16 x 16-texel
// cells in 64 colours: 640 x 480 views of 60 degrees, where the finest
// tiles are drawn with about one texel under a pixel.
#include <gtest/gtest.h>
#include <stdio.h>

#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <sstream>
#include <string>

#include "host/surface.h"
#include "pano_fixture.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr int kImageWidth = 4096, kImageHeight = 2048;

uint32_t cell_color(int cx, int cy) {
    const uint32_t k = static_cast<uint32_t>(cx * 7 + cy * 13 + (cx * cy) % 5) % 64;
    // 64 colours well apart: two bits per channel.
    return ((k >> 4) & 3) * 0x550000u + ((k >> 2) & 3) * 0x5500u + (k & 3) * 0x55u;
}

class SphrOracle : public PanoTest {
  protected:
    std::string png;

    void SetUp() override {
        PanoTest::SetUp();
        host_surface *s = host_surface_create(HOST_PIXEL_XRGB8888, kImageWidth, kImageHeight);
        ASSERT_NE(s, nullptr);
        for (int y = 0; y < kImageHeight; ++y) {
            uint32_t *row = reinterpret_cast<uint32_t *>(s->pixels + static_cast<size_t>(y) * s->pitch);
            for (int x = 0; x < kImageWidth; ++x) row[x] = cell_color(x / 16, y / 16);
        }
        png = dir + "/cells.png";
        ASSERT_EQ(host_surface_write_png(s, png.c_str()), 0);
        host_surface_destroy(s);
        const std::string cmd = std::string(SPHRTOOL) + " make " + png + " " + dir + "/cells.star --id 3";
        FILE *p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        char line[64] = "";
        ASSERT_NE(fgets(line, sizeof line, p), nullptr);
        ASSERT_EQ(pclose(p), 0);
        EXPECT_EQ(std::string(line), "3 342\n") << "id and tiles of 171 nodes";
        file = open("cells.star");
        ASSERT_NE(file, nullptr);
        warm(file);
        ASSERT_EQ(sphr_create_tile_cache(64), 0);
    }

    // v360's view with a border of one pixel round ours (the same focal
    // length), so that every pixel of ours has its 3 x 3 neighbourhood.
    std::vector<uint8_t> ffmpeg_view(double yaw, double pitch) {
        const double t = std::tan(30 * M_PI / 180) / (kWidth / 2.0);
        const double h_fov = 2 * std::atan(t * (kWidth / 2.0 + 1)) * 180 / M_PI;
        const double v_fov = 2 * std::atan(t * (kHeight / 2.0 + 1)) * 180 / M_PI;
        char filter[256];
        std::snprintf(filter, sizeof filter,
                      "v360=input=e:output=flat:interp=near:w=%d:h=%d:h_fov=%.10f:v_fov=%.10f:yaw=%.10f:pitch=%.10f",
                      kWidth + 2, kHeight + 2, h_fov, v_fov, yaw, pitch);
        const std::string cmd = "ffmpeg -v error -nostdin -i " + png + " -vf " + filter + " -f rawvideo -pix_fmt rgb24 -";
        FILE *p = popen(cmd.c_str(), "r");
        std::vector<uint8_t> out(static_cast<size_t>(kWidth + 2) * (kHeight + 2) * 3);
        size_t got = p ? fread(out.data(), 1, out.size(), p) : 0;
        if (p) pclose(p);
        EXPECT_EQ(got, out.size()) << cmd;
        return out;
    }
};

TEST_F(SphrOracle, ViewsAgreeWithV360) {
    struct Case {
        double heading, pitch;
    };
    // Either side of longitude 0 (heading 0 looks at it), level and +/-30.
    // The view's centre column sits on a whole texel (the longitude texel
    // of the centre is an integer): headings of whole texels of the finest
    // level (4096 a turn) keep that rounding out of the comparison.
    const double texel = 360.0 / 4096;
    const Case cases[] = {{0, 0},          {64 * texel, 30},   {-100 * texel, -30},
                          {1152 * texel, 0}, {-1728 * texel, 30}, {2304 * texel, -30}};
    PanoramaView view{};
    open_view(&view, file, Rect{0, 0, kHeight, kWidth}, Point{kHeight / 2, kWidth / 2});
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "heading " << c.heading << " pitch " << c.pitch);
        const PanoramaCamera cam = pano_camera(c.heading, c.pitch, 60, 64, 2);
        sphr_set_view_camera(&view, &cam);
        ASSERT_EQ(sphr_render(&view), 1);
        std::vector<uint32_t> ours(static_cast<size_t>(kWidth) * kHeight);
        const Rect all{0, 0, kHeight, kWidth};
        sphr_draw32(&view, ours.data(), kWidth, &all);
        double yaw = std::fmod(180 - c.heading, 360);
        if (yaw >= 180) yaw -= 360;
        if (yaw < -180) yaw += 360;
        const std::vector<uint8_t> theirs = ffmpeg_view(yaw, c.pitch);
        auto at = [&](int x, int y) {
            const uint8_t *q = &theirs[(static_cast<size_t>(y + 1) * (kWidth + 2) + x + 1) * 3];
            return uint32_t{q[0]} << 16 | uint32_t{q[1]} << 8 | q[2];
        };
        int same = 0, stray = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint32_t mine = ours[static_cast<size_t>(y) * kWidth + x];
                if (mine == at(x, y)) {
                    ++same;
                    continue;
                }
                bool near = false;
                for (int dy = -1; dy <= 1 && !near; ++dy)
                    for (int dx = -1; dx <= 1 && !near; ++dx) {
                        near = at(x + dx, y + dy) == mine;
                    }
                if (!near && stray++ < 3) {
                    std::ostringstream o;
                    for (int dy = -2; dy <= 2; ++dy) {
                        for (int dx = -2; dx <= 2; ++dx) {
                            const int nx = x + dx, ny = y + dy;
                            if (nx < 0 || ny < 0 || nx >= kWidth || ny >= kHeight) {
                                o << "       -/" << std::setw(6) << at(nx, ny) << "  ";
                                continue;
                            }
                            o << std::hex << std::setw(6) << ours[static_cast<size_t>(ny) * kWidth + nx] << "/" << std::setw(6) << at(nx, ny) << "  ";
                        }
                        o << "\n";
                    }
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") " << std::hex << mine << "\n" << o.str();
                }
            }
        EXPECT_GE(same, kWidth * kHeight * 9 / 10) << "identical pixels";
        EXPECT_EQ(stray, 0);
    }
    sphr_close_view(&view);
}

} // namespace
