// celc [options] OUT FRAME.png...
//
// One frame and an OUT not ending in ".pod": OUT is a single 'CEL ' picture.
// Otherwise OUT is a "Pod2" animation pod: cel "0" is the --base picture (or
// an empty cel), and the frames are the cels "1", "2", ...
//
//   --palette FILE     map frames to the colours 10..245 of FILE (768 bytes of
//                      RGB triples, or a JASC-PAL text; each pixel takes the
//                      nearest colour) and write them as PAL into cel 0;
//                      without it a frame must be a palette-indexed PNG, whose
//                      indexes are taken as they are
//   --frame-palettes   write the PAL into every cel
//   --base FILE        the picture of cel 0
//   --origin X,Y       the origin of every cel (default 0,0)
//   --big-endian       write the header words in the other byte order
// A pixel of alpha 0 becomes colour 0 (transparent). OUT is written beside
// its place and renamed over it once complete.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "cel_pod.h"
#include "cel_writer.h"
#include "host/surface.h"
#include "tool_args.h"
#include "tool_files.h"
#include "tool_palette.h"

namespace {

const char kUsage[] =
    "usage: celc [--palette FILE] [--frame-palettes] [--base FILE] [--origin X,Y] [--big-endian] OUT FRAME.png...\n"
    "One frame and an OUT not ending in .pod make a single cel; otherwise OUT is an\n"
    "animation pod (cel 0 the --base picture or empty, the frames cels 1, 2, ...).\n"
    "Without --palette every frame must be a palette-indexed PNG.\n";

int Fail(const std::string &why) { return tool_fail("celc", why); }

// A PNG frame: RGBA pixels, and for a palette-indexed file also its
// indexes.
struct Frame {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
    bool indexed = false;
    std::vector<uint8_t> indexes;
};

bool ReadPng(const std::string &path, Frame &frame, std::string &why) {
    host_png_image image;
    char error[512];
    if (host_png_load(path.c_str(), &image, error, sizeof error) != 0) return why = error, false;
    if (image.format != HOST_PNG_RGBA8) {
        host_png_free(&image);
        return why = path + ": a 16-bit greyscale picture has no colours for a cel", false;
    }
    frame.width = image.width;
    frame.height = image.height;
    const size_t n = static_cast<size_t>(image.width) * image.height;
    frame.rgba.assign(image.rgba, image.rgba + n * 4);
    frame.indexed = image.indexes != nullptr;
    if (frame.indexed) frame.indexes.assign(image.indexes, image.indexes + n);
    host_png_free(&image);
    return true;
}

class ColourMapper {
public:
    explicit ColourMapper(const std::vector<uint8_t> *palette) : palette_(palette) {}
    uint8_t Map(const uint8_t *p) {
        if (p[3] == 0) return 0;
        if (!palette_) return p[0];
        uint32_t key = (p[0] << 16) | (p[1] << 8) | p[2];
        // Pictures are mostly runs of one colour: the last one answers most.
        if (key == lastKey_) return lastIndex_;
        lastKey_ = key;
        auto it = cache_.find(key);
        if (it != cache_.end()) return lastIndex_ = it->second;
        int best = 10;
        long bestDistance = -1;
        for (int i = 10; i <= 245; ++i) {
            long dr = p[0] - (*palette_)[i * 3], dg = p[1] - (*palette_)[i * 3 + 1], db = p[2] - (*palette_)[i * 3 + 2];
            long d = dr * dr + dg * dg + db * db;
            if (bestDistance < 0 || d < bestDistance) bestDistance = d, best = i;
        }
        cache_[key] = static_cast<uint8_t>(best);
        return lastIndex_ = static_cast<uint8_t>(best);
    }

private:
    const std::vector<uint8_t> *palette_;
    std::unordered_map<uint32_t, uint8_t> cache_;
    uint32_t lastKey_ = UINT32_MAX;  // no colour: keys have 24 bits
    uint8_t lastIndex_ = 0;
};

bool LoadPicture(const std::string &path, ColourMapper &mapper, bool mapped, int32_t ox, int32_t oy, CelPicture &pic,
                 std::string &why) {
    Frame frame;
    if (!ReadPng(path, frame, why)) return false;
    pic.width = frame.width;
    pic.height = frame.height;
    pic.originX = ox;
    pic.originY = oy;
    pic.pixels.resize(static_cast<size_t>(pic.width) * pic.height);
    for (size_t i = 0; i < pic.pixels.size(); ++i) {
        const uint8_t *p = &frame.rgba[i * 4];
        if (mapped) {
            pic.pixels[i] = mapper.Map(p);
        } else if (frame.indexed) {
            pic.pixels[i] = p[3] == 0 ? 0 : frame.indexes[i];
        } else if (p[3] == 0) {
            pic.pixels[i] = 0;
        } else {
            // Without a palette there is no colour index for this pixel.
            char colour[8];
            std::snprintf(colour, sizeof colour, "#%02X%02X%02X", p[0], p[1], p[2]);
            why = path + ": pixel (" + std::to_string(i % pic.width) + ", " + std::to_string(i / pic.width) + ") is " +
                  colour + " and has no colour index: the picture is not palette-indexed; give --palette to map its "
                  "colours, or save it as an indexed PNG";
            return false;
        }
    }
    return true;
}

bool EndsWith(const std::string &s, const char *tail) {
    size_t n = std::strlen(tail);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i]) return false;
    return true;
}

int Run(int argc, char **argv) {
    ToolArgs args("celc", kUsage);
    std::string palettePath, basePath, origin;
    bool framePalettes = false, bigEndian = false, haveOrigin = false;
    args.value("--palette", &palettePath);
    args.value("--base", &basePath);
    args.value("--origin", &origin, &haveOrigin);
    args.flag("--frame-palettes", &framePalettes);
    args.flag("--big-endian", &bigEndian);
    int status = 0;
    if (!args.parse(argc, argv, 1, &status)) return status;
    int32_t ox = 0, oy = 0;
    if (haveOrigin) {
        size_t comma = origin.find(',');
        long long x = 0, y = 0;
        if (comma == std::string::npos || !tool_parse_int(origin.substr(0, comma), INT32_MIN, INT32_MAX, &x) ||
            !tool_parse_int(origin.substr(comma + 1), INT32_MIN, INT32_MAX, &y))
            return args.wrong("--origin takes X,Y, whole numbers: " + origin);
        ox = static_cast<int32_t>(x);
        oy = static_cast<int32_t>(y);
    }
    const std::vector<std::string> &ops = args.operands();
    if (ops.size() < 2 && !(ops.size() == 1 && !basePath.empty())) return args.wrong("needs OUT and at least one frame");
    std::string out = ops[0];
    std::vector<std::string> frames(ops.begin() + 1, ops.end());
    std::vector<std::string> inputs = frames;
    if (!palettePath.empty()) inputs.push_back(palettePath);
    if (!basePath.empty()) inputs.push_back(basePath);

    std::string why;
    std::vector<uint8_t> palette;
    if (!palettePath.empty() && !tool_read_palette(palettePath, &palette, &why)) return Fail(why);
    const std::vector<uint8_t> *pal = palettePath.empty() ? nullptr : &palette;
    ColourMapper mapper(pal);

    std::vector<std::vector<uint8_t>> cels;  // cel 0 first
    bool single = frames.size() == 1 && basePath.empty() && !EndsWith(out, ".pod");
    if (!single) {
        CelPicture base;
        if (!basePath.empty() && !LoadPicture(basePath, mapper, pal != nullptr, ox, oy, base, why)) return Fail(why);
        cels.push_back(BuildCelChunk(base, pal, 10, 245, bigEndian));
    }
    for (const std::string &f : frames) {
        CelPicture pic;
        if (!LoadPicture(f, mapper, pal != nullptr, ox, oy, pic, why)) return Fail(why);
        bool withPalette = single || framePalettes;
        cels.push_back(BuildCelChunk(pic, withPalette ? pal : nullptr, 10, 245, bigEndian));
    }

    if (single) {
        if (!tool_write_file(out, inputs, cels[0].data(), cels[0].size(), &why)) return tool_fail("celc", out, why);
        return 0;
    }

    if (!WriteCelPod(out, inputs, cels, &why)) return tool_fail("celc", out, why);
    return 0;
}

}  // namespace

int main(int argc, char **argv) { return tool_run_batched("celc", Run, argc, argv); }
