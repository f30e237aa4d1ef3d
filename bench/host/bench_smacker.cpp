// Decoding speed of our Smacker decoder against ffmpeg's on the same movie:
// 640 x 480, 300 frames, made by our encoder. Prints frames per second of
// both and their ratio (ours / ffmpeg's; above 1 is faster).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/smacker.h"
#include "smk_encoder.h"
#include "../common/summary.h"

namespace {

constexpr uint32_t kW = 640, kH = 480, kFrames = 300;

uint32_t rnd(uint32_t &s) {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
}

// A textured still background, a noisy window moving over it, and solid and
// two-colour shapes moving across: every block type, partial changes.
std::vector<smkenc::Frame> make_frames() {
    std::vector<uint8_t> background(size_t(kW) * kH);
    uint32_t s = 7;
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x)
            background[size_t(y) * kW + x] = uint8_t(((x / 4 + y / 4) % 2 ? 40 : 90) + (x * 3 + y) % 16 + rnd(s) % 3);
    std::array<uint8_t, 768> palette{};
    for (int i = 0; i < 256; ++i) {
        palette[size_t(3 * i)] = uint8_t(i & 63);
        palette[size_t(3 * i + 1)] = uint8_t((i * 5) & 63);
        palette[size_t(3 * i + 2)] = uint8_t(63 - (i >> 2));
    }
    std::vector<smkenc::Frame> frames;
    for (uint32_t f = 0; f < kFrames; ++f) {
        std::vector<uint8_t> px = background;
        uint32_t wx = (f * 4) % (kW - 200), wy = (f * 3) % (kH - 150);
        for (uint32_t y = wy; y < wy + 150; ++y)
            for (uint32_t x = wx; x < wx + 200; ++x)
                px[size_t(y) * kW + x] = uint8_t(150 + rnd(s) % 40);
        for (uint32_t k = 0; k < 6; ++k) {
            uint32_t sx = (f * (3 + k) + k * 97) % (kW - 64), sy = (k * 70 + f * (k % 3)) % (kH - 48);
            for (uint32_t y = sy; y < sy + 48; ++y)
                for (uint32_t x = sx; x < sx + 64; ++x)
                    px[size_t(y) * kW + x] = uint8_t(k % 2 ? 200 + k : ((x / 2 + y) % 3 ? 210 : 220));
        }
        frames.push_back({std::move(px), palette});
    }
    return frames;
}

std::string g_path;
double g_our_fps = 0;

void BM_SmackerDecode(benchmark::State &state) {
    std::vector<uint8_t> buffer(size_t(kW) * kH);
    double best = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        SmackMovie *m = smack_open(g_path.c_str(), SMACK_TRACKS, 0);
        if (!m) {
            state.SkipWithError("cannot open the fixture");
            return;
        }
        smack_to_buffer(m, 0, 0, kW, kH, buffer.data(), 0);
        for (uint32_t f = 0; f < m->frames; ++f) {
            smack_do_frame(m);
            smack_next_frame(m);
        }
        smack_close(m);
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        best = std::max(best, kFrames / s);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
    g_our_fps = best;
}
BENCHMARK(BM_SmackerDecode)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// ffmpeg's decode time from its own -benchmark report (real time of the
// decode, without its start-up); the best of three runs.
double ffmpeg_fps() {
    double best = 0;
    for (int run = 0; run < 3; ++run) {
        std::string cmd = "ffmpeg -nostdin -hide_banner -benchmark -i '" + g_path + "' -f null - 2>&1";
        FILE *p = popen(cmd.c_str(), "r");
        if (!p)
            return 0;
        char line[512];
        double rtime = 0;
        while (fgets(line, sizeof line, p)) {
            const char *r = strstr(line, "rtime=");
            if (strstr(line, "bench:") && r)
                rtime = atof(r + 6);
        }
        pclose(p);
        if (rtime > 0)
            best = std::max(best, kFrames / rtime);
    }
    return best;
}

}  // namespace

int main(int argc, char **argv) {
    smack_set_audio_sink(nullptr);
    std::string error;
    std::vector<uint8_t> file = smkenc::encode(kW, kH, make_frames(), {}, smkenc::Options{}, &error);
    if (file.empty()) {
        std::fprintf(stderr, "bench_smacker: %s\n", error.c_str());
        return 1;
    }
    char dir[] = "/tmp/bench-smacker-XXXXXX";
    if (!mkdtemp(dir))
        return 1;
    g_path = std::string(dir) + "/bench.smk";
    std::ofstream(g_path, std::ios::binary).write(reinterpret_cast<const char *>(file.data()), std::streamsize(file.size()));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    double theirs = ffmpeg_fps();
    std::printf("smacker 640x480x%u (%zu bytes): ours %.1f fps, ffmpeg %.1f fps, ratio %.2f\n", kFrames, file.size(),
                g_our_fps, theirs, theirs > 0 ? g_our_fps / theirs : 0.0);
    if (theirs > 0 && g_our_fps > 0) {
        char o[32], t[32];
        std::snprintf(o, sizeof o, "%.0f fps", g_our_fps);
        std::snprintf(t, sizeof t, "ffmpeg %.0f fps", theirs);
        bench_summary("Smacker decode 640x480", o, t, g_our_fps / theirs, ">= 1.0 (ours/ffmpeg)", g_our_fps >= theirs);
    }
    unlink(g_path.c_str());
    rmdir(dir);
    return 0;
}
