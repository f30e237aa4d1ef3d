// rasterc: 'SPRI' sprites and 'STEP' pictures from PNG, and back.
//
//   rasterc sprite IN.png OUT [--hot V,H]
//   rasterc step IN.png OUT [--against PREV.png] [--coding literal|delta|cover]
//                           [--depth LEVELS.png [--levels D0,D1,...]]
//   rasterc show RES OUT.png [--onto PREV.png]
//
// OUT is the raw resource data, as `startool put` and mktitle take it.
// Output goes to a temporary file beside OUT, renamed over it when
// complete; OUT may not be an input.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/bytes.h"
#include "host/surface.h"
#include "panorama/step.h"
#include "sprite_writer.h"
#include "step_writer.h"

namespace {

constexpr size_t kMaxInput = 64u << 20;

int fail(const std::string &why) {
    std::fprintf(stderr, "rasterc: %s\n", why.c_str());
    return 1;
}

int usage() {
    std::fprintf(stderr,
                 "usage: rasterc sprite IN.png OUT [--hot V,H]\n"
                 "       rasterc step IN.png OUT [--against PREV.png] [--coding literal|delta|cover]\n"
                 "                               [--depth LEVELS.png [--levels D0,D1,...]]\n"
                 "       rasterc show RES OUT.png [--onto PREV.png]\n");
    return 2;
}

bool same_file(const std::string &a, const std::string &b) {
    struct stat sa, sb;
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool read_regular(const std::string &path, std::vector<uint8_t> *out, std::string *why) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return *why = "cannot read " + path, false;
    if (!S_ISREG(st.st_mode)) return *why = path + " is not a regular file", false;
    if (static_cast<size_t>(st.st_size) > kMaxInput) return *why = path + " is too large", false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return *why = "cannot read " + path, false;
    out->assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

bool load_png(const std::string &path, host_png_image *image, std::string *why) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return *why = path + " is not a regular file", false;
    char error[512] = "";
    if (host_png_load(path.c_str(), image, error, sizeof error) != 0) return *why = path + ": " + error, false;
    if (image->format != HOST_PNG_RGBA8) {
        host_png_free(image);
        return *why = path + ": a 16-bit grey picture is not a colour picture", false;
    }
    return true;
}

// Writes beside path, then renames over it.
bool write_atomically(const std::string &path, const std::vector<uint8_t> &bytes, std::string *why) {
    const std::string temp = path + ".tmp" + std::to_string(getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::remove(temp.c_str());
            return *why = "cannot write " + path, false;
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return *why = "cannot write " + path, false;
    }
    return true;
}

bool parse_pair(const std::string &text, int *a, int *b) {
    char tail = 0;
    return std::sscanf(text.c_str(), "%d,%d%c", a, b, &tail) == 2 && *a >= -32768 && *a <= 32767 && *b >= -32768 &&
           *b <= 32767;
}

int make_sprite(int argc, char **argv) {
    if (argc < 2) return usage();
    const std::string in = argv[0], out = argv[1];
    int hot_v = 0, hot_h = 0;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--hot") == 0 && i + 1 < argc) {
            if (!parse_pair(argv[++i], &hot_v, &hot_h)) return fail("--hot takes V,H");
        } else {
            return usage();
        }
    }
    if (same_file(in, out)) return fail("OUT is the input " + in);
    std::string why;
    host_png_image image{};
    if (!load_png(in, &image, &why)) return fail(why);
    SpritePicture picture;
    const bool ok = sprite_picture_from_rgba(image.rgba, image.width, image.height, &picture, &why);
    host_png_free(&image);
    if (!ok) return fail(in + ": " + why);
    picture.hot_v = hot_v;
    picture.hot_h = hot_h;
    std::vector<uint8_t> bytes;
    if (!sprite_encode(picture, &bytes, &why)) return fail(in + ": " + why);
    return write_atomically(out, bytes, &why) ? 0 : fail(why);
}

// Indexes of an RGBA picture in palette, adding its new colours (at most 256).
bool index_colours(const host_png_image &image, uint32_t palette[256], int *used, std::vector<uint8_t> *out,
                   std::string *why) {
    out->resize(static_cast<size_t>(image.width) * image.height);
    for (size_t i = 0; i < out->size(); ++i) {
        const uint8_t *px = image.rgba + 4 * i;
        const uint32_t colour = (uint32_t{px[0]} << 16) | (uint32_t{px[1]} << 8) | px[2];
        int k = 0;
        while (k < *used && palette[k] != colour) ++k;
        if (k == *used) {
            if (*used == 256) return *why = "more than 256 colours", false;
            palette[(*used)++] = colour;
        }
        (*out)[i] = static_cast<uint8_t>(k);
    }
    return true;
}

int make_step(int argc, char **argv) {
    if (argc < 2) return usage();
    const std::string in = argv[0], out = argv[1];
    std::string against, depth_png, levels_text;
    StepCoding coding = StepCoding::delta;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--against" && i + 1 < argc) {
            against = argv[++i];
        } else if (a == "--coding" && i + 1 < argc) {
            const std::string c = argv[++i];
            if (c == "literal") coding = StepCoding::literal;
            else if (c == "delta") coding = StepCoding::delta;
            else if (c == "cover") coding = StepCoding::cover;
            else return fail("--coding takes literal, delta or cover");
        } else if (a == "--depth" && i + 1 < argc) {
            depth_png = argv[++i];
        } else if (a == "--levels" && i + 1 < argc) {
            levels_text = argv[++i];
        } else {
            return usage();
        }
    }
    if (!levels_text.empty() && depth_png.empty()) return fail("--levels needs --depth");
    for (const std::string &input : {in, against, depth_png})
        if (!input.empty() && same_file(input, out)) return fail("OUT is the input " + input);
    std::string why;
    StepImage pic, prev;
    int used = 0;
    if (!against.empty()) {   // the old picture's colours first: its indexes stay what its own picture holds
        host_png_image image{};
        if (!load_png(against, &image, &why)) return fail(why);
        prev.width = image.width;
        prev.height = image.height;
        const bool ok = index_colours(image, prev.palette, &used, &prev.pixels, &why);
        host_png_free(&image);
        if (!ok) return fail(against + ": " + why);
    }
    host_png_image image{};
    if (!load_png(in, &image, &why)) return fail(why);
    pic.width = image.width;
    pic.height = image.height;
    std::memcpy(pic.palette, prev.palette, sizeof pic.palette);
    const bool ok = index_colours(image, pic.palette, &used, &pic.pixels, &why);
    host_png_free(&image);
    if (!ok) return fail(in + ": " + why);
    if (pic.width % 2) return fail(in + ": a picture's width must be even");
    if (!against.empty() && (prev.width != pic.width || prev.height != pic.height))
        return fail(against + ": not the size of " + in);
    StepDepth depth;
    if (!depth_png.empty()) {
        host_png_image levels{};
        if (!load_png(depth_png, &levels, &why)) return fail(why);
        if (levels.width != pic.width || levels.height != pic.height) {
            host_png_free(&levels);
            return fail(depth_png + ": not the size of " + in);
        }
        depth.levels.resize(static_cast<size_t>(levels.width) * levels.height);
        for (size_t i = 0; i < depth.levels.size(); ++i) depth.levels[i] = levels.rgba[4 * i];   // grey: the red channel
        host_png_free(&levels);
        std::string rest = levels_text;
        while (!rest.empty()) {
            const size_t comma = rest.find(',');
            const std::string item = rest.substr(0, comma);
            char *end = nullptr;
            const long v = std::strtol(item.c_str(), &end, 10);
            if (item.empty() || *end || v < INT32_MIN || v > INT32_MAX) return fail("--levels takes integers D0,D1,...");
            depth.table.push_back(static_cast<int32_t>(v));
            rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
        }
        if (depth.table.size() > 256) return fail("--levels takes at most 256 depths");
    }
    std::vector<uint8_t> bytes;
    if (!step_encode(pic, against.empty() ? nullptr : &prev, coding, depth_png.empty() ? nullptr : &depth, &bytes, &why))
        return fail(in + ": " + why);
    return write_atomically(out, bytes, &why) ? 0 : fail(why);
}

bool write_png_atomically(host_surface *s, const std::string &out) {
    const std::string temp = out + ".tmp" + std::to_string(getpid()) + ".png";
    if (host_surface_write_png(s, temp.c_str()) != 0 || std::rename(temp.c_str(), out.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

// Decodes a picture over PREV.png (its colours looked up in the picture's
// palette; others are index 0) or over index 0.
int show_step(std::vector<uint8_t> &data, const std::string &res, const std::string &out, const std::string &onto) {
    if (data.size() > INT32_MAX || step_check_data(data.data(), static_cast<int32_t>(data.size())) != 0)
        return fail(res + ": not a well-formed 'STEP' picture");
    const int h = le_load_i16(&data[32]), w = le_load_i16(&data[34]);
    const int stride = (w + 3) & ~3;
    uint32_t palette[256];
    for (int i = 0; i < 256; ++i) palette[i] = le_load_u32(&data[40 + 4 * i]);
    std::vector<uint8_t> mem(static_cast<size_t>(stride) * h, 0);
    std::string why;
    if (!onto.empty()) {
        host_png_image prev{};
        if (!load_png(onto, &prev, &why)) return fail(why);
        for (int y = 0; y < h && y < prev.height; ++y)
            for (int x = 0; x < w && x < prev.width; ++x) {
                const uint8_t *px = prev.rgba + 4 * (static_cast<size_t>(y) * prev.width + x);
                const uint32_t colour = (uint32_t{px[0]} << 16) | (uint32_t{px[1]} << 8) | px[2];
                int k = 0;
                while (k < 256 && palette[k] != colour) ++k;
                mem[static_cast<size_t>(y) * stride + x] = static_cast<uint8_t>(k < 256 ? k : 0);
            }
        host_png_free(&prev);
    }
    Bitmap8 b{static_cast<int16_t>(h), static_cast<int16_t>(stride), mem.data()};
    step_decode_rows(data.data(), static_cast<int32_t>(data.size()), &b);
    host_surface *s = host_surface_create(HOST_PIXEL_XRGB8888, w > 0 ? w : 1, h);
    if (!s) return fail("cannot make a picture of that size");
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            reinterpret_cast<uint32_t *>(s->pixels + static_cast<size_t>(y) * s->pitch)[x] = palette[mem[static_cast<size_t>(y) * stride + x]];
    const bool ok = write_png_atomically(s, out);
    host_surface_destroy(s);
    return ok ? 0 : fail("cannot write " + out);
}

int show(int argc, char **argv) {
    if (argc < 2) return usage();
    const std::string res = argv[0], out = argv[1];
    std::string onto;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--onto") == 0 && i + 1 < argc)
            onto = argv[++i];
        else
            return usage();
    }
    if (same_file(res, out) || (!onto.empty() && same_file(onto, out))) return fail("OUT.png is an input");
    std::vector<uint8_t> data;
    std::string why;
    if (!read_regular(res, &data, &why)) return fail(why);
    if (data.size() < 8) return fail(res + ": not a resource");
    const uint32_t kind = le_load_u32(data.data() + 4);
    if (kind == fourcc("STEP")) return show_step(data, res, out, onto);
    if (kind != fourcc("SPRI")) return fail(res + ": neither a 'SPRI' sprite nor a 'STEP' picture");
    SpritePicture p;
    if (!sprite_decode(data.data(), data.size(), &p, &why)) return fail(res + ": " + why);
    host_surface *s = nullptr;
    if (!onto.empty()) {
        host_png_image prev{};
        if (!load_png(onto, &prev, &why)) return fail(why);
        s = host_surface_create(HOST_PIXEL_XRGB8888, prev.width, prev.height);
        for (int y = 0; s && y < prev.height; ++y)
            for (int x = 0; x < prev.width; ++x) {
                const uint8_t *px = prev.rgba + 4 * (static_cast<size_t>(y) * prev.width + x);
                reinterpret_cast<uint32_t *>(s->pixels + static_cast<size_t>(y) * s->pitch)[x] =
                    (uint32_t{px[0]} << 16) | (uint32_t{px[1]} << 8) | px[2];
            }
        host_png_free(&prev);
    } else {
        s = host_surface_create(HOST_PIXEL_XRGB8888, p.width > 0 ? p.width : 1, p.height > 0 ? p.height : 1);
        if (s) host_surface_fill_rect(s, nullptr, 0xFF00FF);   // clear pixels show magenta
    }
    if (!s) return fail("cannot make a picture of that size");
    for (int y = 0; y < p.height && y < s->height; ++y)
        for (int x = 0; x < p.width && x < s->width; ++x) {
            const size_t i = static_cast<size_t>(y) * p.width + x;
            if (p.opaque[i]) reinterpret_cast<uint32_t *>(s->pixels + static_cast<size_t>(y) * s->pitch)[x] = p.palette[p.index[i]];
        }
    const std::string temp = out + ".tmp" + std::to_string(getpid()) + ".png";
    const int written = host_surface_write_png(s, temp.c_str());
    host_surface_destroy(s);
    if (written != 0 || std::rename(temp.c_str(), out.c_str()) != 0) {
        std::remove(temp.c_str());
        return fail("cannot write " + out);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    try {
        if (argc < 2) return usage();
        const std::string command = argv[1];
        if (command == "sprite") return make_sprite(argc - 2, argv + 2);
        if (command == "step") return make_step(argc - 2, argv + 2);
        if (command == "show") return show(argc - 2, argv + 2);
        if (command == "--help" || command == "-h") {
            usage();
            return 0;
        }
        return usage();
    } catch (const std::exception &e) {
        return fail(e.what());
    }
}
