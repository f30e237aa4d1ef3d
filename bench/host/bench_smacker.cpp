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
#include "smacker_frames.h"

namespace {

constexpr uint32_t kW = 640, kH = 480;
// A smoke run encodes and decodes ten frames.
const uint32_t kFrames = bench_smoke() ? 10 : 300;

std::vector<smkenc::Frame> make_frames() { return bench_smacker_frames(kW, kH, kFrames); }

std::string g_path;
double g_our_fps = 0;

// Each iteration covers a whole playback: open, decode each frame, close, so the cost of opening
// counts towards our figure. The clock is read by hand because the figure kept is the fastest
// iteration, handed to main through g_our_fps. The library may call this function several times
// with growing iteration counts; best restarts at zero each time, so the last call's figure
// stands.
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
        // Set before the loop, so that the first frame already has a target. The buffer holds one
        // byte per pixel.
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
BENCHMARK(BM_SmackerDecode)->Unit(benchmark::kMillisecond)->MinTime(bench_smoke() ? 1e-9 : 2.0);

// ffmpeg's decode time from its own -benchmark report (real time of the
// decode, without its start-up); the best of three runs.
double ffmpeg_fps() {
    // Zero stands for no figure: main then prints a ratio of 0 and leaves out the summary row.
    double best = 0;
    if (bench_smoke()) return best;
    for (int run = 0; run < 3; ++run) {
        // ffmpeg reports on stderr, which popen would not pass on by itself.
        std::string cmd = "ffmpeg -nostdin -hide_banner -benchmark -i '" + g_path + "' -f null - 2>&1";
        FILE *p = popen(cmd.c_str(), "r");
        if (!p)
            return 0;
        char line[512];
        double rtime = 0;
        while (fgets(line, sizeof line, p)) {
            // r + 6 steps over the key and atof stops at the unit: rtime=0.250s gives 0.25, and
            // 300 frames make 1200 fps.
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
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // movie before either decoder opens it.
    std::ofstream(g_path, std::ios::binary).write(reinterpret_cast<const char *>(file.data()), std::streamsize(file.size()));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    double theirs = ffmpeg_fps();
    std::printf("smacker 640x480x%u (%zu bytes): ours %.1f fps, ffmpeg %.1f fps, ratio %.2f\n", kFrames, file.size(),
                g_our_fps, theirs, theirs > 0 ? g_our_fps / theirs : 0.0);
    // Our figure stays zero if the benchmark was filtered out on the command line or could not
    // open the movie.
    if (theirs > 0 && g_our_fps > 0) {
        char o[32], t[32];
        std::snprintf(o, sizeof o, "%.0f fps", g_our_fps);
        std::snprintf(t, sizeof t, "ffmpeg %.0f fps", theirs);
        bench_summary("Smacker decode 640x480", o, t, g_our_fps / theirs, ">= 1.0 (ours/ffmpeg)", g_our_fps >= theirs);
    }
    // rmdir removes only an empty directory, so the movie goes first.
    unlink(g_path.c_str());
    rmdir(dir);
    return 0;
}
