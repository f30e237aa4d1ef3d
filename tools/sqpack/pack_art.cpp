#include "pack_art.h"
#include "tool_files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "host/surface.h"
#include "host/text.h"

namespace {

constexpr int kRate = 22050;
const int kLevels[6] = {0, 12, 25, 38, 51, 63};

int Widen(int x) { return (x << 2) | (x >> 4); }

// A palette colour as 0x00RRGGBB: entry 10 + r*36 + g*6 + b of the cube.
uint32_t Cube(int r, int g, int b) {
    return static_cast<uint32_t>(Widen(kLevels[r]) << 16 | Widen(kLevels[g]) << 8 | Widen(kLevels[b]));
}

uint32_t NameHash(const std::string &name) {
    uint32_t h = 2166136261u;
    for (unsigned char c : name) h = (h ^ c) * 16777619u;
    return h;
}

void FillPolygon(host_surface *s, const std::vector<std::pair<int, int>> &pts, uint32_t colour) {
    if (pts.size() < 3) return;
    int top = s->height, bottom = 0;
    for (auto &p : pts) top = std::min(top, p.second), bottom = std::max(bottom, p.second);
    top = std::max(top, 0);
    bottom = std::min(bottom, s->height - 1);
    for (int y = top; y <= bottom; ++y) {
        std::vector<int> xs;
        double sy = y + 0.5;
        for (size_t i = 0; i < pts.size(); ++i) {
            auto a = pts[i], b = pts[(i + 1) % pts.size()];
            if ((a.second <= sy) == (b.second <= sy)) continue;
            xs.push_back(static_cast<int>(a.first + (sy - a.second) * (b.first - a.first) / (b.second - a.second)));
        }
        std::sort(xs.begin(), xs.end());
        for (size_t i = 0; i + 1 < xs.size(); i += 2) {
            host_rect r = {xs[i], y, xs[i + 1] - xs[i], 1};
            host_surface_fill_rect(s, &r, colour);
        }
    }
}

void Line(host_surface *s, int x0, int y0, int x1, int y1, uint32_t colour) {
    int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i <= steps; ++i) {
        int x = steps ? x0 + (x1 - x0) * i / steps : x0, y = steps ? y0 + (y1 - y0) * i / steps : y0;
        host_rect r = {x - 1, y - 1, 3, 3};
        host_surface_fill_rect(s, &r, colour);
    }
}

// The labels' font at a size, opened once for the whole pack: thousands of
// labels come in a few sizes. Null when the font cannot be had.
host_font *LabelFont(int size) {
    struct Fonts {
        std::map<int, host_font *> open;
        ~Fonts() {
            for (auto &f : open)
                if (f.second) host_font_close(f.second);
        }
    };
    static Fonts fonts;
    auto it = fonts.open.find(size);
    if (it == fonts.open.end())
        it = fonts.open.emplace(size, host_font_open("DejaVu Sans", size, HOST_FONT_PIXELS, HOST_FONT_BOLD)).first;
    return it->second;
}

void Text(host_surface *s, int size, int cx, int cy, const std::string &text, uint32_t colour) {
    host_font *font = LabelFont(size);
    if (!font) return;
    host_text_extent e = host_text_measure(font, text);
    host_text_draw(s, nullptr, font, cx - e.advance / 2, cy + (e.ascent - e.descent) / 2, text, colour);
}

// Puts every pixel in the nearest colour of the pack's entries 10..245:
// the host draws text smoothed, in shades the palette lacks. celc would map
// them as well; smktool takes only the palette's own colours, and a movie
// frame must look as the picture of the same name does.
// A stretch of a row drawn exactly as the same stretch of the row above
// snaps as that one did and is copied from it: most of a placeholder (its
// plain ground, its edges, the inside of its hotspots) repeats the row
// above, and only where the drawing changes is each colour looked at.
void SnapToPalette(host_surface *s) {
    static const std::vector<uint8_t> palette = PackPalette();
    uint32_t last_in = 0xFFFFFFFFu, last_out = 0;
    auto snap = [&](uint32_t pixel) {
        uint32_t c = pixel & 0xFFFFFFu;
        if (c != last_in) {
            int r = c >> 16, g = (c >> 8) & 255, b = c & 255;
            long best = -1;
            for (int i = 10; i <= 245; ++i) {
                long dr = r - palette[i * 3], dg = g - palette[i * 3 + 1], db = b - palette[i * 3 + 2];
                long d = dr * dr + dg * dg + db * db;
                if (best < 0 || d < best) {
                    best = d;
                    last_out = static_cast<uint32_t>(palette[i * 3]) << 16 | palette[i * 3 + 1] << 8 | palette[i * 3 + 2];
                }
            }
            last_in = c;
        }
        return (pixel & 0xFF000000u) | last_out;
    };
    constexpr int kStretch = 32;
    const size_t width = static_cast<size_t>(s->width);
    std::vector<uint32_t> drawnAbove(width), drawn(width);  // rows as drawn, before snapping
    const uint32_t *above = nullptr;                        // the row above, snapped
    for (int y = 0; y < s->height; ++y) {
        uint32_t *row = reinterpret_cast<uint32_t *>(s->pixels + static_cast<size_t>(y) * s->pitch);
        std::memcpy(drawn.data(), row, width * 4);
        for (size_t x0 = 0; x0 < width; x0 += kStretch) {
            const size_t n = std::min<size_t>(kStretch, width - x0);
            if (above && std::memcmp(row + x0, drawnAbove.data() + x0, n * 4) == 0) {
                std::memcpy(row + x0, above + x0, n * 4);
                continue;
            }
            for (size_t x = x0; x < x0 + n; ++x) row[x] = snap(row[x]);
        }
        drawnAbove.swap(drawn);
        above = row;
    }
}

void PutBE32(std::vector<uint8_t> &v, uint32_t x) {
    for (int i = 3; i >= 0; --i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void PutBE16(std::vector<uint8_t> &v, uint16_t x) {
    v.push_back(static_cast<uint8_t>(x >> 8));
    v.push_back(static_cast<uint8_t>(x));
}
void PutLE32(std::vector<uint8_t> &v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void PutLE16(std::vector<uint8_t> &v, uint16_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}
void PutText(std::vector<uint8_t> &v, const char *t) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(t[i]));
}

}  // namespace

std::vector<uint8_t> PackPalette() {
    std::vector<uint8_t> rgb(768, 0);
    int entry = 10;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b, ++entry) {
                rgb[entry * 3] = static_cast<uint8_t>(Widen(kLevels[r]));
                rgb[entry * 3 + 1] = static_cast<uint8_t>(Widen(kLevels[g]));
                rgb[entry * 3 + 2] = static_cast<uint8_t>(Widen(kLevels[b]));
            }
    for (int i = 0; entry <= 245; ++i, ++entry) {
        int grey = Widen(3 + i * 3);
        rgb[entry * 3] = rgb[entry * 3 + 1] = rgb[entry * 3 + 2] = static_cast<uint8_t>(grey);
    }
    return rgb;
}

bool WritePicturePng(const PackAsset &asset, int frame, const std::vector<PackHotspot> &hotspots,
                     const std::string &path, std::string &why) {
    host_surface *s = host_surface_create(HOST_PIXEL_XRGB8888, asset.width, asset.height);
    if (!s) return why = asset.where + ": cannot make a " + std::to_string(asset.width) + "x" +
                         std::to_string(asset.height) + " picture",
                  false;
    // A light colour of its own per asset, a dark frame round the edge.
    uint32_t h = NameHash(asset.name);
    host_surface_fill_rect(s, nullptr, Cube(3 + h % 3, 3 + (h / 3) % 3, 3 + (h / 9) % 3));
    uint32_t dark = Cube(0, 0, 1);
    for (int i = 0; i < 4; ++i) {
        host_rect edges[4] = {{0, i, asset.width, 1},
                              {0, asset.height - 1 - i, asset.width, 1},
                              {i, 0, 1, asset.height},
                              {asset.width - 1 - i, 0, 1, asset.height}};
        for (auto &r : edges) host_surface_fill_rect(s, &r, dark);
    }
    // Hotspots: filled, outlined and labelled, so the scene can be found
    // around. The game finds the first of overlapping hotspots, so the
    // first is drawn last, on top.
    for (auto it = hotspots.rbegin(); it != hotspots.rend(); ++it) {
        const PackHotspot &spot = *it;
        uint32_t hs = NameHash(spot.name);
        FillPolygon(s, spot.points, Cube(4 + hs % 2, 5, 2 + (hs / 2) % 3));
        for (size_t i = 0; i < spot.points.size(); ++i) {
            auto a = spot.points[i], b = spot.points[(i + 1) % spot.points.size()];
            Line(s, a.first, a.second, b.first, b.second, Cube(0, 2, 0));
        }
        if (!spot.points.empty()) {
            int cx = 0, cy = 0;
            for (auto &p : spot.points) cx += p.first, cy += p.second;
            cx /= static_cast<int>(spot.points.size());
            cy /= static_cast<int>(spot.points.size());
            Text(s, 14, cx, cy, spot.name, Cube(0, 0, 0));
        }
    }
    int size = std::max(10, std::min(asset.height / 6, asset.width / std::max<int>(4, asset.name.size() / 2 + 2)));
    std::string label = asset.frames > 1 ? asset.name + " " + std::to_string(frame) : asset.name;
    Text(s, size, asset.width / 2, asset.height / 2, label, Cube(0, 0, 0));
    SnapToPalette(s);
    // The cleared rectangles take a colour the palette lacks, written as
    // transparent (celc makes such pixels colour 0).
    const uint32_t key = 0x010203;
    for (const PackAsset::Rect &r : asset.clear) {
        host_rect rect = {r.x, r.y, r.w, r.h};
        host_surface_fill_rect(s, &rect, key);
    }
    bool ok = (asset.clear.empty() ? host_surface_write_png(s, path.c_str())
                                   : host_surface_write_png_keyed(s, path.c_str(), key)) == 0;
    host_surface_destroy(s);
    if (!ok) why = "cannot write " + path;
    return ok;
}

std::vector<int16_t> ToneFor(const PackAsset &asset) {
    char kind = asset.name.size() > 3 ? asset.name[3] : 'm';
    double seconds = kind == 's' ? 1.2 : kind == 'x' ? 0.3 : 0.6;
    double pitch = kind == 's' ? 330.0 : kind == 'x' ? 880.0 : 550.0;
    if (asset.seconds > 0) seconds = std::clamp(asset.seconds, 0.05, 30.0);
    // A slight pitch per name, so that two clips sound apart.
    pitch += NameHash(asset.name) % 8 * 20.0;
    size_t count = static_cast<size_t>(seconds * kRate);
    std::vector<int16_t> out(count);
    for (size_t i = 0; i < count; ++i) {
        double t = static_cast<double>(i) / kRate;
        double fade = std::min(1.0, std::min(t, seconds - t) * 50.0);
        out[i] = static_cast<int16_t>(std::lround(8000.0 * fade * std::sin(2 * M_PI * pitch * t)));
    }
    return out;
}

std::vector<uint8_t> AiffBytes(const std::vector<int16_t> &samples) {
    std::vector<uint8_t> v;
    uint32_t data = static_cast<uint32_t>(samples.size() * 2);
    PutText(v, "FORM");
    PutBE32(v, 4 + 8 + 18 + 8 + 8 + data);
    PutText(v, "AIFF");
    PutText(v, "COMM");
    PutBE32(v, 18);
    PutBE16(v, 1);
    PutBE32(v, static_cast<uint32_t>(samples.size()));
    PutBE16(v, 16);
    // 22,050 as an 80-bit extended number.
    const uint8_t rate[10] = {0x40, 0x0D, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
    v.insert(v.end(), rate, rate + 10);
    PutText(v, "SSND");
    PutBE32(v, 8 + data);
    PutBE32(v, 0);
    PutBE32(v, 0);
    for (int16_t s : samples) PutBE16(v, static_cast<uint16_t>(s));
    return v;
}

std::vector<uint8_t> WavBytes(const std::vector<int16_t> &samples) {
    std::vector<uint8_t> v;
    uint32_t data = static_cast<uint32_t>(samples.size() * 2);
    PutText(v, "RIFF");
    PutLE32(v, 36 + data);
    PutText(v, "WAVE");
    PutText(v, "fmt ");
    PutLE32(v, 16);
    PutLE16(v, 1);
    PutLE16(v, 1);
    PutLE32(v, kRate);
    PutLE32(v, kRate * 2);
    PutLE16(v, 2);
    PutLE16(v, 16);
    PutText(v, "data");
    PutLE32(v, data);
    for (int16_t s : samples) PutLE16(v, static_cast<uint16_t>(s));
    return v;
}

bool WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes, std::string &why) {
    std::string error;
    if (tool_write_file(path, {}, bytes.data(), bytes.size(), &error)) return true;
    why = path + ": " + error;
    return false;
}
