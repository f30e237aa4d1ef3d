// Makes the demo's sounds and movies: a click and a looping ambience as AIFF
// files, a sound track (a Smacker file of blank frames carrying a tune), and
// a movie with holes and a sound track of its own, in the demo's palette.
//
//   qor2d_make_media PALETTE FOLDER
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "smk_encoder.h"

namespace {

constexpr uint32_t kRate = 22050;

void Put32(std::vector<uint8_t> &b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}
void Put16(std::vector<uint8_t> &b, uint16_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

bool WriteFile(const std::string &path, const std::vector<uint8_t> &bytes) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// A 22,050 Hz 16-bit mono AIFF of the samples.
std::vector<uint8_t> Aiff(const std::vector<int16_t> &samples) {
    uint32_t n = static_cast<uint32_t>(samples.size());
    std::vector<uint8_t> b = {'F', 'O', 'R', 'M'};
    Put32(b, 4 + 26 + 16 + 2 * n);
    b.insert(b.end(), {'A', 'I', 'F', 'F', 'C', 'O', 'M', 'M'});
    Put32(b, 18);
    Put16(b, 1);
    Put32(b, n);
    Put16(b, 16);
    Put16(b, 16383 + 14);  // 22,050 as an 80-bit extended number
    Put32(b, kRate << 17);
    Put32(b, 0);
    b.insert(b.end(), {'S', 'S', 'N', 'D'});
    Put32(b, 8 + 2 * n);
    Put32(b, 0);
    Put32(b, 0);
    for (int16_t s : samples) Put16(b, uint16_t(s));
    return b;
}

int16_t Sample(double v) { return static_cast<int16_t>(std::lround(std::max(-1.0, std::min(1.0, v)) * 32767)); }

// A click: 0.15 s of 880 Hz dying away.
std::vector<int16_t> Click() {
    std::vector<int16_t> s(kRate * 15 / 100);
    for (size_t i = 0; i < s.size(); ++i) {
        double t = double(i) / kRate;
        s[i] = Sample(0.5 * std::exp(-t * 25) * std::sin(2 * M_PI * 880 * t));
    }
    return s;
}

// One second of a low hum that loops without a seam (whole cycles).
std::vector<int16_t> Ambience() {
    std::vector<int16_t> s(kRate);
    for (size_t i = 0; i < s.size(); ++i) {
        double t = double(i) / kRate;
        s[i] = Sample(0.06 * std::sin(2 * M_PI * 110 * t) + 0.04 * std::sin(2 * M_PI * 165 * t));
    }
    return s;
}

// Notes of `seconds` each, with a soft attack and release.
std::vector<int16_t> Tune(const std::vector<double> &notes, double seconds, double level) {
    size_t per = static_cast<size_t>(seconds * kRate);
    std::vector<int16_t> s;
    for (double f : notes) {
        for (size_t i = 0; i < per; ++i) {
            double t = double(i) / kRate, env = std::min(1.0, std::min(t * 50, (seconds - t) * 20));
            s.push_back(Sample(level * env * std::sin(2 * M_PI * f * t)));
        }
    }
    return s;
}

smkenc::Track Track(const std::vector<int16_t> &samples) {
    smkenc::Track t;
    t.rate = kRate;
    t.bits = 16;
    t.channels = 1;
    for (int16_t v : samples) {
        t.pcm.push_back(uint8_t(v));
        t.pcm.push_back(uint8_t(uint16_t(v) >> 8));
    }
    return t;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qor2d_make_media PALETTE FOLDER\n");
        return 2;
    }
    std::vector<uint8_t> pal(768);
    FILE *pf = std::fopen(argv[1], "rb");
    bool ok = pf && std::fread(pal.data(), 1, 768, pf) == 768;
    if (pf) std::fclose(pf);
    if (!ok) {
        std::fprintf(stderr, "qor2d_make_media: cannot read %s\n", argv[1]);
        return 1;
    }
    std::string dir = argv[2];
    std::array<uint8_t, 768> palette6{};
    for (int i = 0; i < 768; ++i) palette6[size_t(i)] = uint8_t(std::min(63, (pal[size_t(i)] * 63 + 127) / 255));
    std::string error;

    // The sound track: 2 s of a tune over blank 4 x 4 frames of 100 ms.
    std::vector<int16_t> tune = Tune({523.25, 659.25, 783.99, 1046.5, 783.99, 659.25, 523.25, 392.0}, 0.25, 0.3);
    std::vector<smkenc::Frame> blank(20);
    for (smkenc::Frame &f : blank) {
        f.pixels.assign(16, 0);
        f.palette = palette6;
    }
    smkenc::Options o;
    o.rate_field = 100;
    std::vector<uint8_t> track = smkenc::encode(4, 4, blank, {Track(tune)}, o, &error);

    // The movie: a turning wheel with a gap, 40 frames of 80 ms; outside the
    // wheel and in its gap colour 0 lets the scene through.
    const uint32_t w = 160, h = 120;
    std::vector<smkenc::Frame> frames(40);
    for (int f = 0; f < 40; ++f) {
        frames[size_t(f)].palette = palette6;
        frames[size_t(f)].pixels.assign(size_t(w) * h, 0);
        double turn = f * 2 * M_PI / 40;
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                double dx = x - 79.5, dy = y - 59.5, d = std::sqrt(dx * dx + dy * dy);
                double a = std::atan2(dy, dx) - turn;
                a -= 2 * M_PI * std::floor(a / (2 * M_PI));
                if (d > 56 || d < 12 || a < 0.6) continue;
                int spoke = int(a / (2 * M_PI) * 6);  // six coloured spokes: the cube's corners
                int r = spoke % 2 ? 5 : 1, g = spoke / 2 == 1 ? 5 : 2, b = spoke / 2 == 2 ? 5 : 0;
                if (d > 50) r = g = b = 5;
                frames[size_t(f)].pixels[size_t(y) * w + x] = uint8_t(10 + r * 36 + g * 6 + b);
            }
        }
    }
    std::vector<int16_t> whirr = Tune({196.0, 246.94, 293.66, 392.0}, 0.8, 0.2);
    o.rate_field = 80;
    std::vector<uint8_t> movie = smkenc::encode(w, h, frames, {Track(whirr)}, o, &error);

    ok = !track.empty() && !movie.empty() && WriteFile(dir + "/click.aif", Aiff(Click())) &&
         WriteFile(dir + "/ambience.aif", Aiff(Ambience())) && WriteFile(dir + "/tune.smk", track) &&
         WriteFile(dir + "/wheel.smk", movie);
    if (!ok) std::fprintf(stderr, "qor2d_make_media: cannot write into %s %s\n", dir.c_str(), error.c_str());
    return ok ? 0 : 1;
}
