// Paints the demo's pictures as PNG files (RGBA; alpha 0 is transparent)
// and its palette (256 RGB triples: a 6 x 6 x 6 colour cube and greys in
// the framework's entries 10 to 245), for celc to turn into pods.
//
//   qor2d_make_art FOLDER
#include <png.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Paints each picture pixel by pixel from formulas into an RGBA buffer and writes it out through
// libpng. The buffer starts fully transparent, so pixels a painter skips stay clear; the ball's
// corners rely on this. main joins the pictures with &&, so after the first failure no further one
// is painted. The palette is computed last and shares no data with the pictures.
struct Image {
    int w, h;
    std::vector<uint8_t> rgba;
    Image(int w_, int h_) : w(w_), h(h_), rgba(static_cast<size_t>(w_) * h_ * 4, 0) {}
    // Points outside the picture are dropped, but colours are cut to a byte without clamping, so
    // callers must keep them in 0 to 255.
    void Set(int x, int y, int r, int g, int b, int a = 255) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        uint8_t *p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
        p[0] = static_cast<uint8_t>(r), p[1] = static_cast<uint8_t>(g), p[2] = static_cast<uint8_t>(b);
        p[3] = static_cast<uint8_t>(a);
    }
};

bool Write(const Image &img, const std::string &path) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, so a failure in any later png call frees the
    // structs, closes the file and returns false.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, img.w, img.h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < img.h; ++y)
        png_write_row(png, const_cast<png_bytep>(&img.rgba[static_cast<size_t>(y) * img.w * 4]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only at the close, so its result counts as part of the
    // write.
    return std::fclose(f) == 0;
}

// A sky 1280 pixels wide: a gradient, a sun, two rows of hills and a fence
// whose posts make the pan easy to follow.
Image Sky() {
    Image img(1280, 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 1280; ++x) {
            int r = 60 + y / 4, g = 120 + y / 4, b = 230 - y / 8;
            double far = 300 + 40 * std::sin(x / 90.0) + 20 * std::sin(x / 37.0);
            double nearHill = 360 + 30 * std::sin(x / 140.0 + 1.0);
            // The tests run from back to front and the last match wins: at y = 450 the ground
            // replaces both hills.
            if (y > far) r = 60, g = 150, b = 60;
            if (y > nearHill) r = 40, g = 110, b = 30;
            if (y > 440) r = 150, g = 110, b = 60;
            if ((x - 1000) * (x - 1000) + (y - 90) * (y - 90) < 45 * 45) r = 255, g = 230, b = 80;
            if (y > 400 && y < 440 && x % 160 < 10) r = 230, g = 220, b = 200;
            if ((y == 410 || y == 425) && y < 440) r = 230, g = 220, b = 200;
            img.Set(x, y, r, g, b);
        }
    return img;
}

// A ball with a hand that turns 45 degrees per frame, so the order of the
// frames shows.
Image Ball(int frame, int r0, int g0, int b0) {
    Image img(64, 64);
    double angle = frame * M_PI / 4;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // 31.5 is the midpoint of pixels 0 to 63, which keeps the ball symmetrical.
            double dx = x - 31.5, dy = y - 31.5, d = std::sqrt(dx * dx + dy * dy);
            if (d > 30) continue;
            // Light comes from the top left: shade falls from about 1 there to about 0.5 at the
            // bottom right. With r0 = 220 the brightest red is near 260, hence the clamp in the
            // Set call.
            double shade = 1.0 - 0.5 * (dx + dy + 42) / 84;
            int r = static_cast<int>(r0 * shade + 40), g = static_cast<int>(g0 * shade + 40),
                b = static_cast<int>(b0 * shade + 40);
            // The hand: points along the frame's angle.
            double along = dx * std::cos(angle) + dy * std::sin(angle);
            // Distance from the hand's axis. As y grows downward, the hand turns clockwise: frame
            // 2 (90 degrees) points down.
            double across = -dx * std::sin(angle) + dy * std::cos(angle);
            if (along > 0 && along < 27 && std::fabs(across) < 3.5) r = g = b = 255;
            if (d > 28) r = g = b = 20;
            img.Set(x, y, r > 255 ? 255 : r, g > 255 ? 255 : g, b > 255 ? 255 : b);
        }
    return img;
}

Image Block() {
    Image img(80, 60);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x) {
            bool edge = x < 4 || y < 4 || x >= 76 || y >= 56;
            bool grip = (x / 8 + y / 8) % 2 == 0;
            img.Set(x, y, edge ? 60 : 255, edge ? 30 : (grip ? 160 : 120), edge ? 0 : 40);
        }
    return img;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qor2d_make_art FOLDER\n");
        return 2;
    }
    std::string dir = argv[1];
    bool ok = Write(Sky(), dir + "/sky.png") && Write(Block(), dir + "/block.png");
    // File numbers start at 1 but angles at 0, so ball_1 has the hand pointing right and ball_8 is
    // at 315 degrees.
    for (int f = 1; f <= 8; ++f) ok = ok && Write(Ball(f - 1, 220, 60, 40), dir + "/ball_" + std::to_string(f) + ".png");
    std::vector<uint8_t> pal(768, 0);
    // i runs on through both loops: the cube fills 10 + 36r + 6g + b, up to 225, and the greys
    // start at 226. Entries outside 10 to 245 stay black.
    int i = 10;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b, ++i) {
                pal[3 * i] = static_cast<uint8_t>(r * 51);
                pal[3 * i + 1] = static_cast<uint8_t>(g * 51);
                pal[3 * i + 2] = static_cast<uint8_t>(b * 51);
            }
    // Twenty greys, from 6 (k = 0) to 234 (k = 19).
    for (int k = 0; i <= 245; ++i, ++k) pal[3 * i] = pal[3 * i + 1] = pal[3 * i + 2] = static_cast<uint8_t>(12 * k + 6);
    FILE *f = std::fopen((dir + "/demo.pal").c_str(), "wb");
    ok = ok && f && std::fwrite(pal.data(), 1, pal.size(), f) == pal.size();
    // The close comes first in the test so that it runs even when ok is already false.
    if (f) ok = std::fclose(f) == 0 && ok;
    if (!ok) std::fprintf(stderr, "qor2d_make_art: cannot write into %s\n", dir.c_str());
    return ok ? 0 : 1;
}
