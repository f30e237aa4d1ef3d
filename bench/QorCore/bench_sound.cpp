// QorCore's sound: 16 looping memory samples (22,050 Hz 16-bit mono AIFF
// assets) played for 60 s by the sound manager through the host mixer
// (capture back end, whose output is thrown away; the virtual clock stepped
// by 10 ms, one sound service per step, as the game's ticks run it), against
// sox mixing the same 16 files to nothing (`sox -D -m a.aif ... -n`). Both
// are CPU time: ours this process's, sox's the child's rusage.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../common/sox_mix.h"
#include "../common/summary.h"
#include "PMemory.h"
#include "SMemHandleSample.h"
#include "SSoundManager.h"
#include "host/audio.h"
#include "host/clock.h"
#include "host/host.h"

namespace {

// A smoke run mixes one second, without sox.
const int kSeconds = bench_smoke() ? 1 : 60;
constexpr int kSamples = 16;
constexpr int kRate = 22050;

void Put32(std::vector<uint8_t> &b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}
void Put16(std::vector<uint8_t> &b, uint16_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

// A 16-bit mono AIFF of a tone, as sox and the game's assets hold them.
std::vector<uint8_t> Aiff(double frequency, uint32_t frames) {
    std::vector<uint8_t> b;
    b.insert(b.end(), {'F', 'O', 'R', 'M'});
    Put32(b, 4 + 26 + 16 + 2 * frames);
    b.insert(b.end(), {'A', 'I', 'F', 'F', 'C', 'O', 'M', 'M'});
    Put32(b, 18);
    Put16(b, 1);
    Put32(b, frames);
    Put16(b, 16);
    Put16(b, 16383 + 14);  // 22,050 Hz as an 80-bit extended number
    Put32(b, uint32_t(kRate) << 17);
    Put32(b, 0);
    b.insert(b.end(), {'S', 'S', 'N', 'D'});
    Put32(b, 8 + 2 * frames);
    Put32(b, 0);
    Put32(b, 0);
    for (uint32_t i = 0; i < frames; ++i)
        Put16(b, uint16_t(int16_t(std::lround(1500 * std::sin(2 * M_PI * frequency * i / kRate)))));
    return b;
}

void BM_SixteenLoopingSamplesAgainstSox(benchmark::State &state) {
    const uint32_t frames = uint32_t(kSeconds) * kRate;
    std::vector<PMemHandle *> assets;
    std::vector<std::string> files;
    for (int i = 0; i < kSamples; ++i) {
        std::vector<uint8_t> aiff = Aiff(110.0 * (i + 2), frames);
        PMemHandle *h = PMemory::AllocHandle(static_cast<int32_t>(aiff.size()), 0);
        std::copy(aiff.begin(), aiff.end(), static_cast<uint8_t *>(PMemory::Lock(h)));
        PMemory::Unlock(h);
        assets.push_back(h);
        std::string path = "/tmp/qor_sound_bench_" + std::to_string(getpid()) + "_" + std::to_string(i) + ".aif";
        if (FILE *f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(aiff.data(), 1, aiff.size(), f);
            std::fclose(f);
        }
        files.push_back(path);
    }
    double ours = 0, sox = 0;
    for (auto _ : state) {
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        {
            SSoundManager manager;
            for (PMemHandle *h : assets) {
                auto *s = new SMemHandleSample(h);
                manager.AddSample(s);
                s->SetStartPending(1);
                s->SetVolume(100);
                s->SetLoopCount(0);
            }
            for (int step = 0; step < kSeconds * 100; ++step) {
                host_clock_advance(10);
                manager.Service();
                // Live output keeps nothing: drop what the capture kept.
                host_audio_capture_take(nullptr, host_audio_captured());
            }
            benchmark::DoNotOptimize(manager.GetActiveCount());
        }
        getrusage(RUSAGE_SELF, &after);
        ours = bench_cpu_seconds(after) - bench_cpu_seconds(before);
        sox = bench_sox_mix_seconds(files);
    }
    for (const std::string &f : files) std::remove(f.c_str());
    for (PMemHandle *h : assets) PMemory::FreeHandle(h);
    state.counters["ours_cpu_ms_per_audio_s"] = 1000 * ours / kSeconds;
    state.counters["sox_cpu_ms_per_audio_s"] = sox < 0 ? -1 : 1000 * sox / kSeconds;
    state.counters["sox_over_ours"] = sox < 0 || ours <= 0 ? -1 : sox / ours;
    state.counters["live_core_percent"] = 100 * ours / kSeconds;
    if (sox > 0 && ours > 0) {
        char o[48], x[48];
        std::snprintf(o, sizeof o, "%.2f ms CPU/s", 1000 * ours / kSeconds);
        std::snprintf(x, sizeof x, "sox %.2f ms CPU/s", 1000 * sox / kSeconds);
        bench_summary("QorCore 16 looping samples mixed (one run, reported)", o, x, sox / ours, "-", false);
    }
}
BENCHMARK(BM_SixteenLoopingSamplesAgainstSox)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
    // Headless: the capture output and the virtual clock, whatever the desktop.
    setenv("HOST_VIDEO", "headless", 1);
    setenv("HOST_AUDIO", "capture", 1);
    host_init_options options = {"bench_qor_sound", nullptr, HOST_CHARSET_WINDOWS_1252};
    host_init(&options);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    host_shutdown();
    return 0;
}
