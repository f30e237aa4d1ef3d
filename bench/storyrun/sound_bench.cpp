// Sound output: 60 s of four ADPCM-coded sounds on the four channels, decoded
// by the mixing thread and mixed by the host mixer (capture back end, the
// virtual clock stepped by 250 ms), against sox mixing the same four sounds,
// already decoded to WAV files, to nothing (`sox -D -m a b c d -n`). Both are
// measured in CPU time (ours: this process; sox: the child's rusage), five
// times each with the two alternating (who goes first alternates too); the
// medians are compared.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

#include "host/audio.h"
#include "host/bytes.h"
#include "host/clock.h"
#include "platform/wave.h"
#include "sound_encode.h"
#include "../common/sox_mix.h"
#include "../common/summary.h"

namespace {

// A smoke run mixes one second once, without sox.
const int kSeconds = bench_smoke() ? 1 : 60;
constexpr int kVoices = 4;
// Medians of the last run of BM_FourAdpcmChannelsAgainstSox, in CPU ms per
// second of sound (sox: -1 when it could not run), for the summary.
double g_ours_ms = -1, g_sox_ms = -1;

void write_wav(const std::string &path, const std::vector<int16_t> &samples) {
    std::vector<uint8_t> out(44 + 2 * samples.size());
    uint32_t data = static_cast<uint32_t>(2 * samples.size());
    std::memcpy(out.data(), "RIFF", 4);
    le_store_u32(out.data() + 4, 36 + data);
    std::memcpy(out.data() + 8, "WAVEfmt ", 8);
    le_store_u32(out.data() + 16, 16);
    le_store_u16(out.data() + 20, 1);
    le_store_u16(out.data() + 22, 1);
    le_store_u32(out.data() + 24, 44100);
    le_store_u32(out.data() + 28, 88200);
    le_store_u16(out.data() + 32, 2);
    le_store_u16(out.data() + 34, 16);
    std::memcpy(out.data() + 36, "data", 4);
    le_store_u32(out.data() + 40, data);
    for (size_t i = 0; i < samples.size(); ++i) le_store_i16(out.data() + 44 + 2 * i, samples[i]);
    FILE *f = std::fopen(path.c_str(), "wb");
    std::fwrite(out.data(), 1, out.size(), f);
    std::fclose(f);
}

void BM_FourAdpcmChannelsAgainstSox(benchmark::State &state) {
    const size_t n = size_t(kSeconds) * 44100;
    std::vector<std::vector<uint8_t>> coded(kVoices);
    std::vector<std::string> files;
    for (int v = 0; v < kVoices; ++v) {
        std::vector<int16_t> tone(n);
        for (size_t i = 0; i < n; ++i)
            tone[i] = static_cast<int16_t>(std::lround(6000 * std::sin(2 * M_PI * (220.0 * (v + 1)) * i / 44100)));
        coded[v] = sound_encode(tone.data(), n, 44100, WAVE_CODING_ADPCM);
        // The same sound as the engine plays it, for sox.
        std::vector<int16_t> decoded(size_t(wave_segment_count(coded[v].data())) * WAVE_SEGMENT_SAMPLES);
        for (int32_t s = 0; s < wave_segment_count(coded[v].data()); ++s)
            wave_decode_segment(coded[v].data(), coded[v].size(), s,
                                reinterpret_cast<uint8_t *>(decoded.data() + size_t(s) * WAVE_SEGMENT_SAMPLES));
        std::string path = "/tmp/story_sound_bench_" + std::to_string(getpid()) + "_" + std::to_string(v) + ".wav";
        write_wav(path, decoded);
        files.push_back(path);
    }

    // CPU seconds of this process for the kSeconds of sound.
    auto run_ours = [&coded]() {
        std::vector<SoundRef> sounds(kVoices);
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        wave_init_sound();
        for (int v = 0; v < kVoices; ++v) {
            uint8_t name[] = {1, uint8_t('a' + v)};
            wave_prepare_sound(v + 1, name, &sounds[v]);
            sounds[v].data = coded[v].data();
            sounds[v].data_size = static_cast<int32_t>(coded[v].size());
        }
        wave_play_effect(&sounds[0]);
        wave_play_effect(&sounds[1]);
        wave_play_theme(&sounds[2]);
        wave_play_voice(&sounds[3]);
        wave_wait_for_pass(0, 10000);
        host_clock_wait_for_sleepers(1, 10000);
        for (int step = 0; step < kSeconds * 4; ++step) {
            uint32_t passes = wave_mixing_passes();
            host_clock_advance(WAVE_REFILL_MS);
            wave_wait_for_pass(passes, 10000);
            host_clock_wait_for_sleepers(1, 10000);
            // Live output keeps nothing: drop what the capture kept.
            host_audio_capture_take(nullptr, host_audio_captured());
        }
        benchmark::DoNotOptimize(host_audio_capture_frames());
        wave_shutdown_sound();
        getrusage(RUSAGE_SELF, &after);
        return bench_cpu_seconds(after) - bench_cpu_seconds(before);
    };

    std::vector<double> ours, sox;
    for (auto _ : state) {
        for (int k = 0; k < bench_count(5); ++k) {
            if (k % 2) {
                sox.push_back(bench_sox_mix_seconds(files));
                ours.push_back(run_ours());
            } else {
                ours.push_back(run_ours());
                sox.push_back(bench_sox_mix_seconds(files));
            }
        }
    }
    for (const std::string &f : files) std::remove(f.c_str());
    bool sox_ran = std::count_if(sox.begin(), sox.end(), [](double t) { return t < 0; }) == 0;
    double o = bench_median(ours), x = sox_ran ? bench_median(sox) : -1;
    state.counters["ours_cpu_ms_per_audio_s"] = 1000 * o / kSeconds;
    state.counters["sox_cpu_ms_per_audio_s"] = x < 0 ? -1 : 1000 * x / kSeconds;
    state.counters["sox_over_ours"] = x < 0 || o <= 0 ? -1 : x / o;
    state.counters["live_core_percent"] = 100 * o / kSeconds;
    g_ours_ms = 1000 * o / kSeconds;
    g_sox_ms = x < 0 ? -1 : 1000 * x / kSeconds;
}
BENCHMARK(BM_FourAdpcmChannelsAgainstSox)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The mixer alone: four 16-bit mono ring voices summed for one second.
void BM_MixFourRingVoicesOneSecond(benchmark::State &state) {
    host_audio_open();
    host_voice_format mono{44100, 1, HOST_PCM_S16};
    std::vector<host_voice *> voices;
    for (int v = 0; v < kVoices; ++v) {
        voices.push_back(host_voice_create_ring(&mono, WAVE_BUFFER_BYTES));
        host_voice_set_volume(voices.back(), -300 * v);
        host_voice_play_looping(voices.back());
    }
    std::vector<int16_t> out(2 * 44100);
    for (auto _ : state) {
        host_audio_render(out.data(), 44100);
        benchmark::DoNotOptimize(out.data());
    }
    for (host_voice *v : voices) host_voice_destroy(v);
    host_audio_close();
}
BENCHMARK(BM_MixFourRingVoicesOneSecond)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (g_ours_ms > 0 && g_sox_ms > 0) {
        char o[48], x[48], live[48];
        std::snprintf(o, sizeof o, "%.2f ms CPU/s", g_ours_ms);
        std::snprintf(x, sizeof x, "sox %.2f ms CPU/s", g_sox_ms);
        bench_summary("four ADPCM channels mixed (median of 5 alternating)", o, x, g_sox_ms / g_ours_ms,
                      "> 1.0 (sox/ours)", g_sox_ms > g_ours_ms);
        std::snprintf(live, sizeof live, "%.3f%% of a core", g_ours_ms / 10);
        bench_summary("four ADPCM channels live, share of one core", live, "-", -1, "< 1%",
                      g_ours_ms / 10 < 1.0);
    }
    benchmark::Shutdown();
    return 0;
}
