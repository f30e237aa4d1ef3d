// rasterc: 'SPRI' sprites and 'STEP' pictures from PNG, and back.
//
//   rasterc sprite IN.png OUT [--hot V,H]
//   rasterc show RES OUT.png [--onto PREV.png]
//
// OUT is the raw resource data, as `startool put` and mktitle take it.
// Output goes to a temporary file beside OUT, renamed over it when
// complete; OUT may not be an input.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/bytes.h"
#include "host/surface.h"
#include "sprite_writer.h"

namespace {

constexpr size_t kMaxInput = 64u << 20;

int fail(const std::string &why) {
    std::fprintf(stderr, "rasterc: %s\n", why.c_str());
    return 1;
}

int usage() {
    std::fprintf(stderr,
                 "usage: rasterc sprite IN.png OUT [--hot V,H]\n"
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
    if (le_load_u32(data.data() + 4) != fourcc("SPRI")) return fail(res + ": not a 'SPRI' sprite");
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
