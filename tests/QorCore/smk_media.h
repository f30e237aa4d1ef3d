#pragma once
// Smacker files for the sound and movie tests, made with our encoder, pods
// of any entries, and smktool's decoded sound as the oracle.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "SOSFile.h"
#include "SPod.h"
#include "smk_encoder.h"

// A palette of 6-bit components where entry i is (i/4, (i*3)/4 % 64, 63 - i/4),
// except entries 100 to 109, which are black.
inline std::array<uint8_t, 768> TestPalette() {
    std::array<uint8_t, 768> p{};
    for (int i = 0; i < 256; ++i) {
        if (i >= 100 && i < 110) continue;
        p[3 * i] = uint8_t((i / 4) & 63);
        p[3 * i + 1] = uint8_t(((i * 3) / 4) & 63);
        p[3 * i + 2] = uint8_t(63 - i / 4);
    }
    return p;
}

// A movie of `frames` w x h pictures, pixel (x, y) of frame f given by
// paint(f, x, y), at msPerFrame, with optional tracks.
template <class Paint>
std::vector<uint8_t> MakeMovie(uint32_t w, uint32_t h, int frames, int32_t msPerFrame, Paint paint,
                               const std::vector<smkenc::Track> &tracks = {}) {
    std::vector<smkenc::Frame> fs(static_cast<size_t>(frames));
    for (int f = 0; f < frames; ++f) {
        fs[size_t(f)].palette = TestPalette();
        fs[size_t(f)].pixels.resize(size_t(w) * h);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) fs[size_t(f)].pixels[size_t(y) * w + x] = uint8_t(paint(f, x, y));
    }
    smkenc::Options o;
    o.rate_field = msPerFrame;
    std::string error;
    return smkenc::encode(w, h, fs, tracks, o, &error);
}

// A mono 16-bit track of a cosine (starts loud, so its first sample shows).
inline smkenc::Track CosineTrack(uint32_t rate, uint32_t samples, double frequency, double amplitude) {
    smkenc::Track t;
    t.rate = rate;
    t.bits = 16;
    t.channels = 1;
    for (uint32_t i = 0; i < samples; ++i) {
        int16_t s = static_cast<int16_t>(std::lround(amplitude * std::cos(2 * M_PI * frequency * i / rate)));
        t.pcm.push_back(uint8_t(s));
        t.pcm.push_back(uint8_t(uint16_t(s) >> 8));
    }
    return t;
}

// A sound track file: a blank 4 x 4 picture repeated, one frame per
// msPerFrame of the track.
inline std::vector<uint8_t> MakeTrack(const smkenc::Track &track, int frames, int32_t msPerFrame) {
    return MakeMovie(4, 4, frames, msPerFrame, [](int, uint32_t, uint32_t) { return 0; }, {track});
}

inline void WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A "Pod2" pod holding the named entries.
inline bool WritePod(const std::string &path, const std::vector<std::pair<std::string, std::vector<uint8_t>>> &entries) {
    SOSFile file;
    if (!file.OpenQuietly(SString(path.c_str()), kVFileReadWrite)) return false;
    file.Truncate();
    {
        SPod pod(&file, kPodOpenCreate, kPodLayoutPod2);
        for (const auto &[name, bytes] : entries) {
            SPodFile entry(&pod);
            if (!entry.Open(SString(name.c_str()), kVFileWrite)) return false;
            entry.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
            entry.Close();
        }
    }
    file.Close();
    return true;
}

// smktool's decoded sound of track 0 as 16-bit samples (empty on failure).
inline std::vector<int16_t> SmktoolTrack(const std::string &smk, const std::string &outDir) {
    const char *tool = std::getenv("SMKTOOL");
    if (!tool) return {};
    std::string cmd = std::string(tool) + " decode '" + smk + "' '" + outDir + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return {};
    std::ifstream in(outDir + "/track_0.wav", std::ios::binary);
    std::vector<uint8_t> wav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t i = 12; i + 8 <= wav.size();) {
        uint32_t size = wav[i + 4] | (wav[i + 5] << 8) | (wav[i + 6] << 16) | (uint32_t(wav[i + 7]) << 24);
        if (std::string(wav.begin() + long(i), wav.begin() + long(i) + 4) == "data") {
            std::vector<int16_t> out;
            for (size_t k = i + 8; k + 1 < i + 8 + size && k + 1 < wav.size(); k += 2)
                out.push_back(int16_t(wav[k] | (wav[k + 1] << 8)));
            return out;
        }
        i += 8 + size + (size & 1);
    }
    return {};
}
