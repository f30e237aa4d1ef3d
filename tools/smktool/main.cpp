// smktool: makes Smacker movies from PNG frames and WAV sounds, and turns
// movies back into PNG frames and one WAV per audio track.
//
//   smktool encode --fps N [--smk4] [--ring] [--dpcm] [--key N] [--palette FILE] [--audio WAV]...
//                  FRAMES.png... OUT.smk
//   smktool decode IN.smk OUTDIR
//
// Each frame may have its own palette of up to 256 colours (6 bits a
// component, as Smacker stores them); the movie changes its palette where
// a frame's colours are not all in the palette before. With --palette the
// movie keeps the palette of FILE (768 bytes of RGB or a JASC-PAL text) from
// its first frame to its last, so that it shows in the colours of the
// pictures around it; every pixel must then have exactly one of its colours
// (colours are not reduced here). Every output is written beside its place
// and renamed over it once complete.
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "host/smacker.h"
#include "media_io.h"
#include "smk_encoder.h"
#include "tool_args.h"
#include "tool_files.h"
#include "tool_palette.h"

namespace {

const char kUsage[] =
    "usage: smktool encode --fps N [--smk4] [--ring] [--dpcm] [--key N] [--palette FILE] [--audio WAV]...\n"
    "                      FRAMES.png... OUT.smk\n"
    "       smktool decode IN.smk OUTDIR\n"
    "A frame has at most 256 colours (its own palette); tools/README.md shows how\n"
    "to make frames fit with ffmpeg. --palette FILE gives the movie one palette\n"
    "(768 bytes of RGB or a JASC-PAL text), in whose colours every frame must be.\n";

int fail(const std::string &why) { return tool_fail("smktool", why); }

// A colour as Smacker keeps it: 6 bits a component.
uint32_t colour_key(const uint8_t *rgb) { return uint32_t(rgb[0] >> 2) << 12 | uint32_t(rgb[1] >> 2) << 6 | (rgb[2] >> 2); }

// The palette in use, and the index of each of its colours.
struct Palette {
    std::array<uint8_t, 768> rgb{};
    std::map<uint32_t, uint8_t> index;
};

// Gives a frame its palette: the one before when it has all of the frame's
// colours, else the frame's own colours in order of first appearance. False
// (with *error naming the frame) when the frame has more than 256 colours.
bool palette_for(const std::string &name, const smktool::RgbImage &img, Palette *current, std::string *error) {
    const size_t pixels = size_t(img.width) * img.height;
    std::vector<uint32_t> order;
    std::vector<uint8_t> seen(1u << 18, 0);
    bool all_known = !current->index.empty();
    for (size_t p = 0; p < pixels; ++p) {
        uint32_t key = colour_key(&img.rgb[3 * p]);
        if (seen[key]) continue;
        seen[key] = 1;
        order.push_back(key);
        if (all_known && !current->index.count(key)) all_known = false;
    }
    if (order.size() > 256) {
        *error = name + ": " + std::to_string(order.size()) +
                 " colours (at 6 bits a component); a movie frame has at most 256. Reduce the frames to a "
                 "palette first (tools/README.md shows how with ffmpeg's palettegen and paletteuse)";
        return false;
    }
    if (all_known) return true;
    current->rgb.fill(0);
    current->index.clear();
    for (size_t n = 0; n < order.size(); ++n) {
        current->rgb[3 * n] = uint8_t(order[n] >> 12);
        current->rgb[3 * n + 1] = uint8_t(order[n] >> 6 & 63);
        current->rgb[3 * n + 2] = uint8_t(order[n] & 63);
        current->index.emplace(order[n], uint8_t(n));
    }
    return true;
}

// The palette of FILE as the movie keeps it (6 bits a component), every
// colour indexed by its first entry among 10..245, then 0..9 and 246..255:
// picture tools keep the entries outside 10..245 for the system, so a colour
// found there too is given the entry a picture would use.
bool fixed_palette(const std::string &path, Palette *palette, std::string *error) {
    std::vector<uint8_t> rgb;
    if (!tool_read_palette(path, &rgb, error)) return false;
    for (size_t i = 0; i < rgb.size(); ++i) palette->rgb[i] = uint8_t(rgb[i] >> 2);
    auto add = [&](int first, int last) {
        for (int n = first; n <= last; ++n) palette->index.emplace(colour_key(&rgb[3 * size_t(n)]), uint8_t(n));
    };
    add(10, 245);
    add(0, 9);
    add(246, 255);
    return true;
}

// False (with *error naming the frame, the pixel and its colour) when a
// pixel of the frame has no colour of the fixed palette.
bool check_in_palette(const std::string &name, const smktool::RgbImage &img, const Palette &palette,
                      const std::string &palette_path, std::string *error) {
    const size_t pixels = size_t(img.width) * img.height;
    // The colour last found: frames are mostly runs of one colour.
    uint32_t found = UINT32_MAX;
    for (size_t p = 0; p < pixels; ++p) {
        const uint32_t key = colour_key(&img.rgb[3 * p]);
        if (key == found) continue;
        if (palette.index.count(key)) {
            found = key;
            continue;
        }
        char colour[8];
        std::snprintf(colour, sizeof colour, "#%02X%02X%02X", img.rgb[3 * p], img.rgb[3 * p + 1], img.rgb[3 * p + 2]);
        *error = name + ": pixel (" + std::to_string(p % img.width) + ", " + std::to_string(p / img.width) + ") is " +
                 colour + ", which is not in the palette " + palette_path +
                 " (at 6 bits a component); map the frames to that palette first";
        return false;
    }
    return true;
}

int encode(const std::vector<std::string> &operands, const std::string &fps_text, const std::string &key_text,
           const std::string &palette_path, const std::vector<std::string> &waves, bool smk4, bool ring, bool dpcm,
           const ToolArgs &args) {
    smkenc::Options opt;
    opt.smk4 = smk4;
    opt.ring = ring;
    char *end = nullptr;
    double fps = fps_text.empty() ? 0 : std::strtod(fps_text.c_str(), &end);
    if (fps_text.empty() || *end || !(fps > 0 && fps <= 1000))
        return args.wrong("--fps takes a frame rate above 0 and up to 1000: " + fps_text);
    long long key = 0;
    if (!key_text.empty() && !tool_parse_int(key_text, 0, UINT32_MAX, &key))
        return args.wrong("--key takes a whole number of frames from 0: " + key_text);
    opt.keyframe_interval = uint32_t(key);
    if (operands.size() < 2) return args.wrong("encode needs at least one frame and the output");
    if (waves.size() > size_t(SMACK_MAX_TRACKS))
        return args.wrong("at most " + std::to_string(SMACK_MAX_TRACKS) + " --audio tracks");
    std::vector<std::string> files(operands.begin(), operands.end() - 1);
    const std::string out = operands.back();
    // Whole milliseconds when the rate allows, else units of 10 us.
    double ms = 1000.0 / fps;
    opt.rate_field = ms == double(int32_t(ms)) ? int32_t(ms) : -int32_t(100000.0 / fps + 0.5);

    Palette palette;
    std::vector<smkenc::Frame> frames;
    uint32_t width = 0, height = 0;
    std::string error;
    if (!palette_path.empty() && !fixed_palette(palette_path, &palette, &error)) return fail(error);
    for (const std::string &f : files) {
        smktool::RgbImage img;
        if (!smktool::read_png(f, img, error)) return fail(error);
        if (frames.empty()) {
            width = img.width;
            height = img.height;
        } else if (img.width != width || img.height != height) {
            return fail(f + ": " + std::to_string(img.width) + " x " + std::to_string(img.height) +
                        " pixels; the first frame has " + std::to_string(width) + " x " + std::to_string(height));
        }
        if (palette_path.empty() ? !palette_for(f, img, &palette, &error)
                                 : !check_in_palette(f, img, palette, palette_path, &error))
            return fail(error);
        smkenc::Frame fr;
        fr.pixels.resize(size_t(width) * height);
        uint32_t last = UINT32_MAX;
        uint8_t entry = 0;
        for (size_t p = 0; p < fr.pixels.size(); ++p) {
            const uint32_t key = colour_key(&img.rgb[3 * p]);
            if (key != last) last = key, entry = palette.index[key];
            fr.pixels[p] = entry;
        }
        fr.palette = palette.rgb;
        frames.push_back(std::move(fr));
    }
    if (width % 4 || height % 4)
        std::fprintf(stderr, "smktool: %ux%u is not a multiple of 4: the last %u columns and %u rows are not stored\n",
                     width, height, width % 4, height % 4);

    std::vector<smkenc::Track> tracks;
    for (const std::string &w : waves) {
        smktool::Wave wave;
        if (!smktool::read_wav(w, wave, error)) return fail(error);
        smkenc::Track t;
        t.rate = wave.rate;
        t.bits = wave.bits;
        t.channels = wave.channels;
        t.dpcm = dpcm;
        t.pcm = std::move(wave.pcm);
        tracks.push_back(std::move(t));
    }
    std::vector<uint8_t> smk = smkenc::encode(width, height, frames, tracks, opt, &error);
    if (smk.empty()) return fail(out + ": " + error);
    std::vector<std::string> inputs = files;
    inputs.insert(inputs.end(), waves.begin(), waves.end());
    if (!palette_path.empty()) inputs.push_back(palette_path);
    if (!tool_write_file(out, inputs, smk.data(), smk.size(), &error)) return tool_fail("smktool", out, error);
    return 0;
}

int decode(const std::string &in, const std::string &dir) {
    std::string why;
    // The decoder opens the file itself: make sure it is one it can read.
    if (!tool_check_input(in, 0x7FFFFFFF, &why)) return tool_fail("smktool", in, why);
    if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) return tool_fail("smktool", dir, tool_error_text(errno));
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return tool_fail("smktool", dir, "not a folder");
    smack_set_audio_sink(nullptr);  // decoding only: the sound goes to WAV files
    SmackMovie *m = smack_open(in.c_str(), SMACK_TRACKS, 0);
    if (!m) return tool_fail("smktool", in, smack_last_error());
    std::vector<smktool::Wave> waves(SMACK_MAX_TRACKS);
    std::string error;
    int status = 0;
    for (uint32_t f = 0; f < m->frames && status == 0; ++f) {
        if (smack_do_frame(m) != 0) std::fprintf(stderr, "smktool: %s: frame %u is damaged\n", in.c_str(), f);
        smktool::RgbImage img;
        img.width = m->width;
        img.height = m->height;
        img.rgb.resize(size_t(m->width) * m->height * 3);
        const uint8_t *px = smack_frame_pixels(m);
        for (size_t p = 0; p < size_t(m->width) * m->height; ++p) std::memcpy(&img.rgb[3 * p], &m->palette[3 * px[p]], 3);
        char name[32];
        std::snprintf(name, sizeof name, "/frame_%04u.png", f);
        if (!smktool::write_png(dir + name, img, {in}, error)) status = fail(error);
        for (int t = 0; t < SMACK_MAX_TRACKS; ++t) {
            const uint8_t *data;
            size_t n = smack_frame_audio(m, t, &data);
            waves[size_t(t)].pcm.insert(waves[size_t(t)].pcm.end(), data, data + n);
        }
        smack_next_frame(m);
    }
    for (int t = 0; t < SMACK_MAX_TRACKS && status == 0; ++t) {
        const SmackTrackInfo &ti = m->tracks[t];
        if (!ti.rate) continue;
        smktool::Wave &w = waves[size_t(t)];
        w.rate = ti.rate;
        w.bits = ti.bits;
        w.channels = ti.channels;
        if (!smktool::write_wav(dir + "/track_" + std::to_string(t) + ".wav", w, {in}, error)) status = fail(error);
    }
    smack_close(m);
    return status;
}

int run(int argc, char **argv) {
    ToolArgs args("smktool", kUsage);
    std::string fps, key, palette;
    std::vector<std::string> waves;
    bool smk4 = false, ring = false, dpcm = false;
    args.value("--fps", &fps);
    args.value("--key", &key);
    args.value("--palette", &palette);
    args.values("--audio", &waves);
    args.flag("--smk4", &smk4);
    args.flag("--ring", &ring);
    args.flag("--dpcm", &dpcm);
    int status = 0;
    if (!args.parse(argc, argv, 1, &status)) return status;
    const std::vector<std::string> &ops = args.operands();
    if (ops.empty()) return args.wrong("no command given");
    if (ops[0] == "encode") return encode({ops.begin() + 1, ops.end()}, fps, key, palette, waves, smk4, ring, dpcm, args);
    if (ops[0] == "decode") {
        if (!fps.empty() || !key.empty() || !palette.empty() || !waves.empty() || smk4 || ring || dpcm)
            return args.wrong("decode takes no options");
        if (ops.size() != 3) return args.wrong("decode takes IN.smk OUTDIR");
        return decode(ops[1], ops[2]);
    }
    return args.wrong("unknown command '" + ops[0] + "'");
}

}  // namespace

int main(int argc, char **argv) { return tool_run_batched("smktool", run, argc, argv); }
