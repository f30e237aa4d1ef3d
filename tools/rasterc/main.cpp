// rasterc: 'SPRI' sprites and 'STEP' pictures from PNG, and back.
//
//   rasterc sprite IN.png OUT [--hot V,H]
//   rasterc show RES OUT.png [--onto PREV.png]
//
// OUT is the raw resource data, as `startool put` and mktitle take it.
// Output goes to a temporary file beside OUT, renamed over it when
// complete; OUT may not be an input.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <png.h>

#include "host/bytes.h"
#include "host/surface.h"
#include "sprite_writer.h"
#include "tool_args.h"
#include "tool_files.h"

namespace {

constexpr uint64_t kMaxInput = 64u << 20;

const char kUsage[] =
    "usage: rasterc sprite IN.png OUT [--hot V,H]\n"
    "       rasterc show RES OUT.png [--onto PREV.png]\n";

int fail(const std::string &what, const std::string &why = "") { return tool_fail("rasterc", what, why); }

bool load_png(const std::string &path, host_png_image *image, std::string *why) {
    char error[512] = "";
    if (host_png_load(path.c_str(), image, error, sizeof error) != 0) return *why = error, false;
    if (image->format != HOST_PNG_RGBA8) {
        host_png_free(image);
        return *why = path + ": a 16-bit grey picture is not a colour picture", false;
    }
    return true;
}

bool parse_pair(const std::string &text, int *a, int *b) {
    char tail = 0;
    return std::sscanf(text.c_str(), "%d,%d%c", a, b, &tail) == 2 && *a >= -32768 && *a <= 32767 && *b >= -32768 &&
           *b <= 32767;
}

int make_sprite(const std::vector<std::string> &ops, const std::string &hot, bool have_hot, const ToolArgs &args) {
    if (ops.size() != 2) return args.wrong("sprite takes IN.png OUT");
    const std::string in = ops[0], out = ops[1];
    int hot_v = 0, hot_h = 0;
    if (have_hot && !parse_pair(hot, &hot_v, &hot_h)) return args.wrong("--hot takes V,H: " + hot);
    std::string why;
    host_png_image image{};
    if (!load_png(in, &image, &why)) return fail(why);
    SpritePicture picture;
    const bool ok = sprite_picture_from_rgba(image.rgba, image.width, image.height, &picture, &why);
    host_png_free(&image);
    if (!ok) return fail(in, why);
    picture.hot_v = hot_v;
    picture.hot_h = hot_h;
    std::vector<uint8_t> bytes;
    if (!sprite_encode(picture, &bytes, &why)) return fail(in, why);
    if (!tool_write_file(out, {in}, bytes.data(), bytes.size(), &why)) return fail(out, why);
    return 0;
}

int show(const std::vector<std::string> &ops, const std::string &onto, const ToolArgs &args) {
    if (ops.size() != 2) return args.wrong("show takes RES OUT.png");
    const std::string res = ops[0], out = ops[1];
    std::vector<uint8_t> data;
    std::string why;
    if (!tool_read_file(res, kMaxInput, &data, &why)) return fail(res, why);
    if (data.size() < 8) return fail(res, "not a resource");
    if (le_load_u32(data.data() + 4) != fourcc("SPRI")) return fail(res, "not a 'SPRI' sprite");
    SpritePicture p;
    if (!sprite_decode(data.data(), data.size(), &p, &why)) return fail(res, why);
    std::vector<uint8_t> rgb;
    int width = p.width > 0 ? p.width : 1, height = p.height > 0 ? p.height : 1;
    if (!onto.empty()) {
        host_png_image prev{};
        if (!load_png(onto, &prev, &why)) return fail(why);
        width = prev.width;
        height = prev.height;
        rgb.resize(static_cast<size_t>(width) * height * 3);
        for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) std::memcpy(&rgb[3 * i], prev.rgba + 4 * i, 3);
        host_png_free(&prev);
    } else {
        // Clear pixels show magenta.
        rgb.resize(static_cast<size_t>(width) * height * 3);
        for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) rgb[3 * i] = 255, rgb[3 * i + 1] = 0, rgb[3 * i + 2] = 255;
    }
    for (int y = 0; y < p.height && y < height; ++y)
        for (int x = 0; x < p.width && x < width; ++x) {
            const size_t i = static_cast<size_t>(y) * p.width + x;
            if (!p.opaque[i]) continue;
            const uint32_t c = p.palette[p.index[i]];
            uint8_t *px = &rgb[3 * (static_cast<size_t>(y) * width + x)];
            px[0] = static_cast<uint8_t>(c >> 16), px[1] = static_cast<uint8_t>(c >> 8), px[2] = static_cast<uint8_t>(c);
        }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    std::vector<uint8_t> png;
    if (png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr)) {
        png.resize(size);
        if (!png_image_write_to_memory(&image, png.data(), &size, 0, rgb.data(), 0, nullptr)) png.clear();
    }
    if (png.empty()) return fail(out, "cannot make the picture");
    std::vector<std::string> inputs{res};
    if (!onto.empty()) inputs.push_back(onto);
    if (!tool_write_file(out, inputs, png.data(), size, &why)) return fail(out, why);
    return 0;
}

int run(int argc, char **argv) {
    ToolArgs args("rasterc", kUsage);
    std::string hot, onto;
    bool have_hot = false;
    args.value("--hot", &hot, &have_hot);
    args.value("--onto", &onto);
    int status = 0;
    if (!args.parse(argc, argv, 1, &status)) return status;
    const std::vector<std::string> &ops = args.operands();
    if (ops.empty()) return args.wrong("no command given");
    const std::vector<std::string> rest(ops.begin() + 1, ops.end());
    if (ops[0] == "sprite") {
        if (!onto.empty()) return args.wrong("--onto is an option of show");
        return make_sprite(rest, hot, have_hot, args);
    }
    if (ops[0] == "show") {
        if (have_hot) return args.wrong("--hot is an option of sprite");
        return show(rest, onto, args);
    }
    return args.wrong("unknown command '" + ops[0] + "'");
}

}  // namespace

int main(int argc, char **argv) { return tool_run("rasterc", run, argc, argv); }
