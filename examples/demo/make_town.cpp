// Paints the pictures of the demo's set: reads the set's manifest and, for
// every view and road frame it names, renders the town from that camera
// (for a panorama node, the whole sphere round its place) into the picture
// (at most 256 colours, ordered dither over a fixed palette) and its depth (8-bit grey, one level per 10 units of distance,
// which the manifest's "depth 256 2560" tells the engine). The camera is the
// stage's own: heading turns from x towards y, z is up, a quarter-turn field
// of view over the 640-pixel width, the view axis through the centre.
//
//   demo_make_town MANIFEST OUTDIR
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int W = 640, H = 480;
constexpr double kTurn = 2 * M_PI / 16777216.0;
constexpr double kUnitsPerLevel = 10;

struct Vec {
    double x, y, z;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator*(Vec a, double k) { return {a.x * k, a.y * k, a.z * k}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

struct Colour {
    double r, g, b;
};
Colour mix(Colour a, Colour b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

struct Box {
    Vec lo, hi;
    Colour colour;
};

// The town: houses round the square (open to the east), a hedge and a lamp
// post in the square, the garden's trees, beds and fence further east.
std::vector<Box> town() {
    const Colour plaster{0.86, 0.78, 0.62}, brick{0.70, 0.36, 0.28}, blue{0.45, 0.55, 0.75}, roof{0.45, 0.22, 0.2},
        hedge{0.22, 0.48, 0.2}, iron{0.2, 0.2, 0.24}, bark{0.42, 0.3, 0.18}, leaf{0.3, 0.6, 0.25},
        dark_leaf{0.2, 0.45, 0.22}, red{0.85, 0.25, 0.3}, yellow{0.95, 0.8, 0.25}, white{0.92, 0.92, 0.9};
    std::vector<Box> b = {
        // West side of the square.
        {{-800, -560, 0}, {-520, -180, 420}, plaster},
        {{-800, -560, 420}, {-500, -180, 470}, roof},
        {{-760, -160, 0}, {-520, 200, 520}, brick},
        {{-780, -160, 520}, {-500, 200, 560}, roof},
        {{-800, 220, 0}, {-520, 580, 380}, blue},
        // North side.
        {{-480, 560, 0}, {-80, 820, 460}, brick},
        {{-40, 600, 0}, {360, 860, 360}, plaster},
        {{-40, 600, 360}, {360, 860, 400}, roof},
        {{400, 560, 0}, {700, 800, 300}, blue},
        // South side.
        {{-480, -860, 0}, {-60, -600, 380}, blue},
        {{-20, -820, 0}, {380, -560, 480}, plaster},
        {{-20, -820, 480}, {380, -560, 520}, roof},
        {{420, -800, 0}, {700, -560, 340}, brick},
        // In the square: a hedge an actor can stand behind, a lamp post.
        {{380, -240, 0}, {440, -20, 72}, hedge},
        {{-180, 180, 0}, {-166, 194, 300}, iron},
        {{-196, 164, 300}, {-150, 210, 330}, yellow},
        // The garden: a fence, trees, flower beds, a shed.
        {{800, -700, 0}, {810, -160, 90}, white},
        {{800, 160, 0}, {810, 700, 90}, white},
        {{1480, 260, 0}, {1520, 300, 200}, bark},
        {{1400, 180, 200}, {1600, 380, 380}, leaf},
        {{1460, -320, 0}, {1500, -280, 180}, bark},
        {{1380, -400, 180}, {1580, -200, 340}, dark_leaf},
        {{1080, 420, 0}, {1110, 450, 220}, bark},
        {{1000, 340, 220}, {1190, 530, 400}, leaf},
        {{950, -380, 0}, {1150, -300, 30}, red},
        {{950, 300, 0}, {1030, 360, 30}, yellow},
        {{1300, 80, 0}, {1400, 160, 25}, red},
        {{1750, -300, 0}, {1950, 200, 260}, brick},
        {{1730, -320, 260}, {1970, 220, 300}, roof},
    };
    return b;
}

Colour sky(Vec d) {
    const double up = d.z / std::sqrt(dot(d, d));
    return mix(Colour{0.85, 0.9, 0.95}, Colour{0.45, 0.65, 0.92}, std::clamp(up * 2.5, 0.0, 1.0));
}

Colour ground(double x, double y) {
    const bool square = std::abs(x) < 780 && std::abs(y) < 540;
    const bool path = x >= 0 && x < 1700 && std::abs(y) < 70;
    if (square) {
        const bool odd = (static_cast<long>(std::floor(x / 100)) + static_cast<long>(std::floor(y / 100))) & 1;
        return odd ? Colour{0.62, 0.6, 0.56} : Colour{0.72, 0.7, 0.65};
    }
    if (path) return Colour{0.78, 0.72, 0.58};
    const double n = std::sin(x * 0.05) * std::sin(y * 0.043);
    return Colour{0.35 + 0.04 * n, 0.58 + 0.05 * n, 0.3};
}

// The nearest box a ray hits: its distance along the ray and the face's
// normal axis (0 x, 1 y, 2 z) and sign.
bool hit_box(const Box &b, Vec o, Vec d, double *t, int *axis, int *sign) {
    double tmin = 1e-6, tmax = 1e30;
    int ax = -1, sg = 0;
    const double os[3] = {o.x, o.y, o.z}, ds[3] = {d.x, d.y, d.z}, lo[3] = {b.lo.x, b.lo.y, b.lo.z},
                 hi[3] = {b.hi.x, b.hi.y, b.hi.z};
    for (int i = 0; i < 3; i++) {
        if (std::abs(ds[i]) < 1e-12) {
            if (os[i] < lo[i] || os[i] > hi[i]) return false;
            continue;
        }
        double t0 = (lo[i] - os[i]) / ds[i], t1 = (hi[i] - os[i]) / ds[i];
        int s = -1;
        if (t0 > t1) std::swap(t0, t1), s = 1;
        if (t0 > tmin) tmin = t0, ax = i, sg = s;
        if (t1 < tmax) tmax = t1;
        if (tmin > tmax) return false;
    }
    if (ax < 0) return false;
    *t = tmin, *axis = ax, *sign = sg;
    return true;
}

// A 6 x 7 x 6 colour cube: every picture's colours come from it.
uint8_t level(double v, int n, double dither) {
    const double x = std::clamp(v, 0.0, 1.0) * (n - 1) + dither;
    return static_cast<uint8_t>(std::lround(std::clamp(std::floor(x), 0.0, double(n - 1)) * 255.0 / (n - 1)));
}

struct Render {
    int width = W, height = H;
    std::vector<uint8_t> rgb, depth;
};

// What a ray from the eye meets: the lit colour, hazed with distance, and
// the distance (1e30 for the sky).
Colour shade(const std::vector<Box> &boxes, Vec eye, Vec d, double *distance) {
    const Vec sun = Vec{-0.4, -0.6, 0.7} * (1 / std::sqrt(0.16 + 0.36 + 0.49));
    const double len = std::sqrt(dot(d, d));
    double best = 1e30;
    Colour c = sky(d);
    int axis = 0, sign = 0;
    const Box *hit = nullptr;
    for (const Box &b : boxes) {
        double t;
        int a, s;
        if (hit_box(b, eye, d, &t, &a, &s) && t < best) best = t, hit = &b, axis = a, sign = s;
    }
    if (d.z < 0) {
        const double t = -eye.z / d.z;
        if (t < best) {
            best = t, hit = nullptr;
            const Vec p = eye + d * t;
            c = ground(p.x, p.y);
            const double light = 0.75 + 0.25 * sun.z;
            c = {c.r * light, c.g * light, c.b * light};
        }
    }
    if (hit) {
        Vec n{0, 0, 0};
        (axis == 0 ? n.x : axis == 1 ? n.y : n.z) = sign;
        const double light = 0.55 + 0.45 * std::max(0.0, dot(n, sun));
        c = {hit->colour.r * light, hit->colour.g * light, hit->colour.b * light};
    }
    *distance = best < 1e29 ? best * len : 1e30;
    if (*distance < 1e29) c = mix(c, sky(d), std::clamp((*distance - 1500) / 4000, 0.0, 0.6));
    return c;
}

// One pixel of a picture: the colour dithered onto the colour cube and the
// depth level.
void put(Render *out, int v, int h, Colour c, double distance) {
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    const double dither = (bayer[v & 3][h & 3] + 0.5) / 16.0;
    uint8_t *px = &out->rgb[(size_t(v) * out->width + h) * 3];
    px[0] = level(c.r, 6, dither);
    px[1] = level(c.g, 7, dither);
    px[2] = level(c.b, 6, dither);
    out->depth[size_t(v) * out->width + h] = static_cast<uint8_t>(std::min(255.0, std::floor(distance / kUnitsPerLevel)));
}

Render render(const std::vector<Box> &boxes, Vec eye, double heading, double fov) {
    const double sh = std::sin(heading), ch = std::cos(heading);
    const Vec F{ch, sh, 0}, L{-sh, ch, 0}, U{0, 0, 1};
    const double focal = (W / 2) / std::tan(fov / 2);
    Render out;
    out.rgb.resize(size_t(W) * H * 3);
    out.depth.resize(size_t(W) * H);
    for (int v = 0; v < H; v++)
        for (int h = 0; h < W; h++) {
            const Vec d = F + L * ((W / 2 - h - 0.5) / focal) + U * ((H / 2 - v - 0.5) / focal);
            double distance = 0;
            const Colour c = shade(boxes, eye, d, &distance);
            put(&out, v, h, c, distance);
        }
    return out;
}

// The whole sphere round the eye as an equirectangular picture of
// 2^(levels + 8) x 2^(levels + 7): column 0 looks along x (heading 0),
// headings grow with the column, row 0 looks straight up.
Render render_sphere(const std::vector<Box> &boxes, Vec eye, int levels) {
    Render out;
    out.width = 1 << (levels + 8);
    out.height = out.width / 2;
    out.rgb.resize(size_t(out.width) * out.height * 3);
    out.depth.resize(size_t(out.width) * out.height);
    for (int v = 0; v < out.height; v++)
        for (int h = 0; h < out.width; h++) {
            const double heading = 2 * M_PI * (h + 0.5) / out.width, polar = M_PI * (v + 0.5) / out.height;
            const Vec d{std::sin(polar) * std::cos(heading), std::sin(polar) * std::sin(heading), std::cos(polar)};
            double distance = 0;
            const Colour c = shade(boxes, eye, d, &distance);
            put(&out, v, h, c, distance);
        }
    return out;
}

bool write_png(const std::string &path, const uint8_t *pixels, int channels, int width, int height) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int v = 0; v < height; v++) png_write_row(png, const_cast<uint8_t *>(pixels + size_t(v) * width * channels));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: demo_make_town MANIFEST OUTDIR\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "demo_make_town: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string out = std::string(argv[2]) + "/";
    const std::vector<Box> boxes = town();
    std::set<std::string> done;
    double at[3] = {0, 0, 0};
    auto write = [&](const Render &r, const std::string &picture, const std::string &depth) {
        if (!write_png(out + picture, r.rgb.data(), 3, r.width, r.height) ||
            (!depth.empty() && !write_png(out + depth, r.depth.data(), 1, r.width, r.height))) {
            std::fprintf(stderr, "demo_make_town: cannot write %s\n", (out + picture).c_str());
            return false;
        }
        return true;
    };
    auto paint = [&](Vec eye, double heading, double fov, const std::string &picture, const std::string &depth) {
        if (picture.empty() || done.count(picture)) return true;
        done.insert(picture);
        return write(render(boxes, eye, heading, fov), picture, depth);
    };
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word, name, picture, depth;
        words >> word;
        if (word == "at") {
            words >> at[0] >> at[1] >> at[2];
        } else if (word == "view") {
            double heading = 0;
            words >> name >> heading >> picture >> depth;
            if (!paint({at[0], at[1], at[2]}, heading * kTurn, M_PI / 2, picture, depth)) return 1;
        } else if (word == "panorama") {
            int levels = 0;
            words >> picture >> levels;
            if (!picture.empty() && !done.count(picture)) {
                done.insert(picture);
                if (!write(render_sphere(boxes, {at[0], at[1], at[2]}, levels), picture, "")) return 1;
            }
        } else if (word == "frame" || word == "backframe") {
            double x, y, z, heading, pitch, roll, fov;
            words >> x >> y >> z >> heading >> pitch >> roll >> fov >> picture >> depth;
            if (!paint({x, y, z}, heading * kTurn, fov * kTurn, picture, depth)) return 1;
        }
    }
    return 0;
}
