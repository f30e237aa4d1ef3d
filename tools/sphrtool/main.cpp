// sphrtool: a 'SPHR' panorama and its tiles from an equirectangular PNG.
//
//   sphrtool make IN.png SET.star --id N [--levels D]
//            [--depth V | --depth-map GREY16.png --depth-scale S] [--nearest] [--force]
//
// SET.star is made anew (a temporary file renamed over it when complete):
// the panorama is record N, its tiles the records after it. Prints N and the
// tile count.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "host/surface.h"
#include "platform/mem.h"
#include "platform/star.h"
#include "platform/volume.h"
#include "sphr_writer.h"
#include "tool_args.h"
#include "tool_files.h"

namespace {

// Turns a colour picture, and optionally a grey depth picture, into a new star file. body checks
// the whole command line first, decodes the PNGs into an SphrPicture, lets sphr_from_picture build
// all the records in memory, and only then opens an output. The star is written under a temporary
// path, closed, and committed to its final name as the last step before the result is printed.
constexpr size_t kMaxInput = 256u << 20;

const char kUsage[] =
    "usage: sphrtool make IN.png SET.star --id N [--levels D]\n"
    "                [--depth V | --depth-map GREY16.png --depth-scale S] [--nearest] [--force]\n"
    "Makes a 'SPHR' panorama of an equirectangular (2:1) PNG into a new star file (see tools/README.md).\n";

int fail(const std::string &what, const std::string &why = "") { return tool_fail("sphrtool", what, why); }

// A relative path gets the current directory put in front before it is converted. Answers false
// when getcwd fails or when the first element of the converted string is 0, which is read as an
// empty result.
bool volume_path(const std::string &file, PString *out) {
    std::string p = file;
    if (p.empty() || p[0] != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd)) return false;
        p = std::string(cwd) + "/" + p;
    }
    wins_native_to_volume(p.c_str(), out);
    return out[0] != 0;
}

// The path is put in front of the reason here, so callers hand why to fail as it is. The input
// check runs before the PNG is decoded.
bool load(const std::string &path, host_png_image *image, std::string *why) {
    if (!tool_check_input(path, kMaxInput, why)) return *why = path + ": " + *why, false;
    char error[512] = "";
    if (host_png_load(path.c_str(), image, error, sizeof error) != 0) return *why = path + ": " + error, false;
    return true;
}

int body(int argc, char **argv) {
    ToolArgs args("sphrtool", kUsage);
    std::string id_text, levels_text, depth_text, map, scale_text;
    bool nearest = false, force = false, has_depth = false, has_map = false, has_scale = false;
    args.value("--id", &id_text);
    args.value("--levels", &levels_text);
    args.value("--depth", &depth_text, &has_depth);
    args.value("--depth-map", &map, &has_map);
    args.value("--depth-scale", &scale_text, &has_scale);
    args.flag("--nearest", &nearest);
    args.flag("--force", &force);
    int status = 0;
    if (!args.parse(argc, argv, 1, &status)) return status;
    const auto &ops = args.operands();
    if (ops.size() != 3 || ops[0] != "make") return args.wrong("expected: make IN.png SET.star");
    const std::string in = ops[1], out = ops[2];
    // levels stays -1 when --levels is absent, which keeps an explicit 0 distinct from no choice.
    // 100000 is the depth of every texel when neither depth option is given.
    long long id = 0, levels = -1, depth = 100000;
    if (!tool_parse_int(id_text, 0, 1 << 20, &id)) return args.wrong("--id takes a record number from 0 to 1048576");
    if (!levels_text.empty() && !tool_parse_int(levels_text, 0, 7, &levels))
        return args.wrong("--levels takes 0 to 7");
    if (has_depth && has_map) return args.wrong("give --depth or --depth-map, not both");
    if (has_map != has_scale) return args.wrong("--depth-map and --depth-scale go together");
    if (has_depth && !tool_parse_int(depth_text, 0, 0x7FFFFFFF, &depth))
        return args.wrong("--depth takes 0 to 2147483647");
    double scale = 0;
    if (has_scale) {
        char *end = nullptr;
        scale = std::strtod(scale_text.c_str(), &end);
        // *end catches text after the number, as in 2.5x, and isfinite catches nan, which the
        // scale < 0 test alone would let through.
        if (!end || *end || !std::isfinite(scale) || scale < 0) return args.wrong("--depth-scale takes a number >= 0");
    }
    if (!force && ::access(out.c_str(), F_OK) == 0) return fail(out, "exists; give --force to replace it");
    mem_init_zones();
    std::string why;
    host_png_image image{};
    if (!load(in, &image, &why)) return fail(why);
    if (image.format != HOST_PNG_RGBA8) {
        host_png_free(&image);
        return fail(in, "a 16-bit grey picture is not a colour picture");
    }
    SphrPicture picture;
    picture.width = image.width;
    picture.height = image.height;
    picture.constant_depth = static_cast<int32_t>(depth);
    picture.colors.resize(static_cast<size_t>(image.width) * image.height);
    for (size_t i = 0; i < picture.colors.size(); ++i) {
        const uint8_t *p = image.rgba + 4 * i;
        // Packs the colour as 0xRRGGBB and drops alpha: bytes 12 34 56 FF give 0x123456.
        picture.colors[i] = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    }
    host_png_free(&image);
    if (has_map) {
        host_png_image grey{};
        if (!load(map, &grey, &why)) return fail(why);
        const bool fits = grey.format == HOST_PNG_GREY16 && grey.width == picture.width && grey.height == picture.height;
        if (fits) {
            picture.depths.resize(picture.colors.size());
            for (size_t i = 0; i < picture.depths.size(); ++i) {
                // 65535 becomes the largest int32 whatever the scale, and other samples stop one
                // below it, so the two stay distinct. With scale 2.5 a sample of 1001 gives
                // 2502.5, cut to 2502; with scale 100000 a sample of 30000 is held at 2147483646,
                // which also keeps the cast in range.
                const double d = grey.grey[i] == 65535 ? 2147483647.0 : std::min(grey.grey[i] * scale, 2147483646.0);
                picture.depths[i] = static_cast<int32_t>(d);
            }
        }
        host_png_free(&grey);
        if (!fits) return fail(map, "is not a 16-bit grey picture of the panorama's size");
    }
    const int d = levels >= 0 ? static_cast<int>(levels) : sphr_levels_for_width(picture.width);
    SphrResources resources;
    if (!sphr_from_picture(picture, d, nearest, static_cast<int32_t>(id), &resources, &why)) return fail(in, why);
    ToolOutput file;
    std::vector<std::string> inputs{in};
    if (has_map) inputs.push_back(map);
    if (!file.open(out, inputs, &why)) return fail(out, why);
    PStringBuffer path;
    if (!volume_path(file.temporary_path(), path)) return fail(out, "the path has no volume-path form");
    // Room for records 0 to id plus the tiles: id 10 with 2 tiles needs 13. Numbers below id count
    // too, because sphr_write_star may fill them with placeholders on the way to id.
    const int32_t capacity = static_cast<int32_t>(id) + 1 + static_cast<int32_t>(resources.tiles.size());
    if (star_create(path, capacity, 0x53455420 /* 'SET ' */, 0x53545259 /* 'STRY' */)) return fail(out, "cannot create");
    StarFile star{};
    if (star_open(path, &star)) return fail(out, "cannot open the new file");
    const ResultCode w = sphr_write_star(&star, static_cast<int32_t>(id), resources);
    // The star is closed even when writing failed, and both results are tested afterwards. The
    // commit has to follow the close, so that a complete file is renamed.
    const ResultCode c = star_close(&star);
    if (w || c) return fail(out, "cannot write the panorama");
    if (!file.commit(&why)) return fail(out, why);
    std::printf("%lld %zu\n", id, resources.tiles.size());
    return 0;
}

} // namespace

int main(int argc, char **argv) { return tool_run("sphrtool", body, argc, argv); }
