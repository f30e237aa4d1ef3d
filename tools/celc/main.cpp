// celc [options] OUT FRAME.png...
//
// One frame and an OUT not ending in ".pod": OUT is a single 'CEL ' picture.
// Otherwise OUT is a "Pod2" animation pod: cel "0" is the --base picture (or
// an empty cel), and the frames are the cels "1", "2", ...
//
//   --palette FILE     map frames to the colours 10..245 of FILE (768 bytes of
//                      RGB triples, or a JASC-PAL text) and write them as PAL
//                      into cel 0; without it a frame's red channel is taken
//                      as the colour index (for fixtures)
//   --frame-palettes   write the PAL into every cel
//   --base FILE        the picture of cel 0
//   --origin X,Y       the origin of every cel (default 0,0)
//   --big-endian       write the header words in the other byte order
// A pixel of alpha 0 becomes colour 0 (transparent).
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "SOSFile.h"
#include "SPod.h"
#include "cel_writer.h"
#include "host/surface.h"

namespace {

int Fail(const std::string &why) {
    std::fprintf(stderr, "celc: %s\n", why.c_str());
    return 1;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: celc [--palette FILE] [--frame-palettes] [--base FILE] [--origin X,Y] [--big-endian] OUT "
                 "FRAME.png...\n");
    return 2;
}

bool ReadFile(const std::string &path, std::string &out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

// 256 RGB triples from a raw 768-byte file or a JASC-PAL text.
bool ReadPalette(const std::string &path, std::vector<uint8_t> &rgb, std::string &why) {
    std::string bytes;
    if (!ReadFile(path, bytes)) return why = "cannot read " + path, false;
    rgb.assign(768, 0);
    if (bytes.compare(0, 8, "JASC-PAL") == 0) {
        std::istringstream in(bytes);
        std::string magic, version;
        int count = 0;
        in >> magic >> version >> count;
        if (!in || count < 1 || count > 256) return why = "bad JASC-PAL header in " + path, false;
        for (int i = 0; i < count; ++i) {
            int r, g, b;
            if (!(in >> r >> g >> b) || r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255)
                return why = "bad colour in " + path, false;
            rgb[i * 3] = static_cast<uint8_t>(r);
            rgb[i * 3 + 1] = static_cast<uint8_t>(g);
            rgb[i * 3 + 2] = static_cast<uint8_t>(b);
        }
        return true;
    }
    if (bytes.size() != 768) return why = path + ": a palette is 768 bytes of RGB or a JASC-PAL text", false;
    std::memcpy(rgb.data(), bytes.data(), 768);
    return true;
}

bool ReadPng(const std::string &path, int32_t &width, int32_t &height, std::vector<uint8_t> &rgba, std::string &why) {
    host_png_image image;
    char error[512];
    if (host_png_load(path.c_str(), &image, error, sizeof error) != 0) return why = error, false;
    if (image.format != HOST_PNG_RGBA8) {
        host_png_free(&image);
        return why = path + ": a 16-bit greyscale picture has no colours for a cel", false;
    }
    width = image.width;
    height = image.height;
    rgba.assign(image.rgba, image.rgba + static_cast<size_t>(width) * height * 4);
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
        auto it = cache_.find(key);
        if (it != cache_.end()) return it->second;
        int best = 10;
        long bestDistance = -1;
        for (int i = 10; i <= 245; ++i) {
            long dr = p[0] - (*palette_)[i * 3], dg = p[1] - (*palette_)[i * 3 + 1], db = p[2] - (*palette_)[i * 3 + 2];
            long d = dr * dr + dg * dg + db * db;
            if (bestDistance < 0 || d < bestDistance) bestDistance = d, best = i;
        }
        cache_[key] = static_cast<uint8_t>(best);
        return static_cast<uint8_t>(best);
    }

private:
    const std::vector<uint8_t> *palette_;
    std::unordered_map<uint32_t, uint8_t> cache_;
};

bool LoadPicture(const std::string &path, ColourMapper &mapper, int32_t ox, int32_t oy, CelPicture &pic,
                 std::string &why) {
    std::vector<uint8_t> rgba;
    if (!ReadPng(path, pic.width, pic.height, rgba, why)) return false;
    pic.originX = ox;
    pic.originY = oy;
    pic.pixels.resize(static_cast<size_t>(pic.width) * pic.height);
    for (size_t i = 0; i < pic.pixels.size(); ++i) pic.pixels[i] = mapper.Map(&rgba[i * 4]);
    return true;
}

bool EndsWith(const std::string &s, const char *tail) {
    size_t n = std::strlen(tail);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i]) return false;
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    std::string palettePath, basePath;
    bool framePalettes = false, bigEndian = false;
    int32_t ox = 0, oy = 0;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--palette" && i + 1 < argc)
            palettePath = argv[++i];
        else if (a == "--base" && i + 1 < argc)
            basePath = argv[++i];
        else if (a == "--frame-palettes")
            framePalettes = true;
        else if (a == "--big-endian")
            bigEndian = true;
        else if (a == "--origin" && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%d,%d", &ox, &oy) != 2) return Usage();
        } else if (a.size() > 1 && a[0] == '-' && a[1] == '-')
            return Usage();
        else
            args.push_back(a);
    }
    if (args.size() < 2 && !(args.size() == 1 && !basePath.empty())) return Usage();
    std::string out = args[0];
    std::vector<std::string> frames(args.begin() + 1, args.end());

    std::string why;
    std::vector<uint8_t> palette;
    if (!palettePath.empty() && !ReadPalette(palettePath, palette, why)) return Fail(why);
    const std::vector<uint8_t> *pal = palettePath.empty() ? nullptr : &palette;
    ColourMapper mapper(pal);

    std::vector<std::vector<uint8_t>> cels;  // cel 0 first
    bool single = frames.size() == 1 && basePath.empty() && !EndsWith(out, ".pod");
    if (!single) {
        CelPicture base;
        if (!basePath.empty() && !LoadPicture(basePath, mapper, ox, oy, base, why)) return Fail(why);
        cels.push_back(BuildCelChunk(base, pal, 10, 245, bigEndian));
    }
    for (const std::string &f : frames) {
        CelPicture pic;
        if (!LoadPicture(f, mapper, ox, oy, pic, why)) return Fail(why);
        bool withPalette = single || framePalettes;
        cels.push_back(BuildCelChunk(pic, withPalette ? pal : nullptr, 10, 245, bigEndian));
    }

    if (single) {
        std::ofstream file(out, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char *>(cels[0].data()), static_cast<std::streamsize>(cels[0].size()));
        if (!file.flush()) return Fail("cannot write " + out);
        return 0;
    }

    SOSFile file;
    if (!file.OpenQuietly(SString(out.c_str()), kVFileReadWrite)) return Fail("cannot create " + out);
    file.Truncate();
    std::string error;
    {
        SPod pod(&file, kPodOpenCreate, kPodLayoutPod2);
        for (size_t i = 0; i < cels.size() && error.empty(); ++i) {
            std::string name = std::to_string(i);
            SPodFile entry(&pod);
            if (!entry.Open(SString(name.c_str()), kVFileWrite)) {
                error = "cannot add cel " + name;
                break;
            }
            int32_t size = static_cast<int32_t>(cels[i].size());
            if (entry.Write(cels[i].data(), size) != size) error = "cannot write cel " + name;
            entry.Close();
        }
    }
    file.Close();
    return error.empty() ? 0 : Fail(error);
}
