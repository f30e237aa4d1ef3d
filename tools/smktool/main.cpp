// smktool: makes Smacker movies from PNG frames and WAV sounds, and turns
// movies back into PNG frames and one WAV per audio track.
//
//   smktool encode --fps N [--smk4] [--ring] [--dpcm] [--key N] [--audio WAV]... FRAMES.png... OUT.smk
//   smktool decode IN.smk OUTDIR
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "host/smacker.h"
#include "media_io.h"
#include "smk_encoder.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: smktool encode --fps N [--smk4] [--ring] [--dpcm] [--key N] [--audio WAV]... "
                 "FRAMES.png... OUT.smk\n"
                 "       smktool decode IN.smk OUTDIR\n");
    return 2;
}

int fail(const std::string &why) {
    std::fprintf(stderr, "smktool: %s\n", why.c_str());
    return 1;
}

int encode(int argc, char **argv) {
    double fps = 0;
    smkenc::Options opt;
    bool dpcm = false;
    std::vector<std::string> waves, files;
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--fps" && i + 1 < argc)
            fps = std::atof(argv[++i]);
        else if (a == "--smk4")
            opt.smk4 = true;
        else if (a == "--ring")
            opt.ring = true;
        else if (a == "--dpcm")
            dpcm = true;
        else if (a == "--key" && i + 1 < argc)
            opt.keyframe_interval = uint32_t(std::atoi(argv[++i]));
        else if (a == "--audio" && i + 1 < argc)
            waves.push_back(argv[++i]);
        else if (a.rfind("--", 0) == 0)
            return usage();
        else
            files.push_back(a);
    }
    if (fps <= 0 || fps > 1000 || files.size() < 2 || waves.size() > 7)
        return usage();
    std::string out = files.back();
    files.pop_back();
    // Whole milliseconds when the rate allows, else units of 10 us.
    double ms = 1000.0 / fps;
    opt.rate_field = ms == double(int32_t(ms)) ? int32_t(ms) : -int32_t(100000.0 / fps + 0.5);

    // One palette for the whole movie: colours (6 bits a component) in order
    // of first appearance.
    std::map<uint32_t, uint8_t> index;
    std::array<uint8_t, 768> palette{};
    std::vector<smkenc::Frame> frames;
    uint32_t width = 0, height = 0;
    std::string error;
    for (const std::string &f : files) {
        smktool::RgbImage img;
        if (!smktool::read_png(f, img, error))
            return fail(error);
        if (frames.empty()) {
            width = img.width;
            height = img.height;
        } else if (img.width != width || img.height != height) {
            return fail(f + ": frames differ in size");
        }
        smkenc::Frame fr;
        fr.pixels.resize(size_t(width) * height);
        for (size_t p = 0; p < fr.pixels.size(); ++p) {
            uint32_t r = img.rgb[3 * p] >> 2, g = img.rgb[3 * p + 1] >> 2, b = img.rgb[3 * p + 2] >> 2;
            uint32_t key = r << 12 | g << 6 | b;
            auto it = index.find(key);
            if (it == index.end()) {
                if (index.size() == 256)
                    return fail("the frames use more than 256 colours");
                uint8_t n = uint8_t(index.size());
                palette[3 * n] = uint8_t(r);
                palette[3 * n + 1] = uint8_t(g);
                palette[3 * n + 2] = uint8_t(b);
                it = index.emplace(key, n).first;
            }
            fr.pixels[p] = it->second;
        }
        frames.push_back(std::move(fr));
    }
    for (auto &f : frames)
        f.palette = palette;
    if (width % 4 || height % 4)
        std::fprintf(stderr, "smktool: %ux%u is not a multiple of 4: the last %u columns and %u rows are not stored\n",
                     width, height, width % 4, height % 4);

    std::vector<smkenc::Track> tracks;
    for (const std::string &w : waves) {
        smktool::Wave wave;
        if (!smktool::read_wav(w, wave, error))
            return fail(error);
        smkenc::Track t;
        t.rate = wave.rate;
        t.bits = wave.bits;
        t.channels = wave.channels;
        t.dpcm = dpcm;
        t.pcm = std::move(wave.pcm);
        tracks.push_back(std::move(t));
    }
    std::vector<uint8_t> smk = smkenc::encode(width, height, frames, tracks, opt, &error);
    if (smk.empty())
        return fail(error);
    std::ofstream o(out, std::ios::binary);
    o.write(reinterpret_cast<const char *>(smk.data()), std::streamsize(smk.size()));
    if (!o)
        return fail("cannot write " + out);
    return 0;
}

int decode(const char *in, const std::string &dir) {
    smack_set_audio_sink(nullptr);  // decoding only: the sound goes to WAV files
    SmackMovie *m = smack_open(in, SMACK_TRACKS, 0);
    if (!m)
        return fail(std::string(in) + ": " + smack_last_error());
    mkdir(dir.c_str(), 0777);
    std::vector<smktool::Wave> waves(SMACK_MAX_TRACKS);
    std::string error;
    int status = 0;
    for (uint32_t f = 0; f < m->frames && status == 0; ++f) {
        if (smack_do_frame(m) != 0)
            std::fprintf(stderr, "smktool: frame %u is damaged\n", f);
        smktool::RgbImage img;
        img.width = m->width;
        img.height = m->height;
        img.rgb.resize(size_t(m->width) * m->height * 3);
        const uint8_t *px = smack_frame_pixels(m);
        for (size_t p = 0; p < size_t(m->width) * m->height; ++p)
            std::memcpy(&img.rgb[3 * p], &m->palette[3 * px[p]], 3);
        char name[32];
        std::snprintf(name, sizeof name, "/frame_%04u.png", f);
        if (!smktool::write_png(dir + name, img, error))
            status = fail(error);
        for (int t = 0; t < SMACK_MAX_TRACKS; ++t) {
            const uint8_t *data;
            size_t n = smack_frame_audio(m, t, &data);
            waves[size_t(t)].pcm.insert(waves[size_t(t)].pcm.end(), data, data + n);
        }
        smack_next_frame(m);
    }
    for (int t = 0; t < SMACK_MAX_TRACKS && status == 0; ++t) {
        const SmackTrackInfo &ti = m->tracks[t];
        if (!ti.rate)
            continue;
        smktool::Wave &w = waves[size_t(t)];
        w.rate = ti.rate;
        w.bits = ti.bits;
        w.channels = ti.channels;
        if (!smktool::write_wav(dir + "/track_" + std::to_string(t) + ".wav", w, error))
            status = fail(error);
    }
    smack_close(m);
    return status;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc >= 2 && std::string(argv[1]) == "encode")
        return encode(argc - 2, argv + 2);
    if (argc == 4 && std::string(argv[1]) == "decode")
        return decode(argv[2], argv[3]);
    return usage();
}
