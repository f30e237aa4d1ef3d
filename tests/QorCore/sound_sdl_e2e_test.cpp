// End to end through SDL2's disk audio driver (a real mixing thread, the
// real clock): a 440 Hz AIFF sample played by the sound API at volume 100
// goes through the sound manager, the host mixer and SDL into a raw file,
// and sox measures its level and pitch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "APISounds.h"
#include "SSampleEvent.h"
#include "aiff_fixture.h"
#include "host/bytes.h"
#include "media_fixture.h"

namespace {

// sox's statistics of input after effects.
std::string SoxStat(const std::string &input, const std::string &effects) {
    std::string out;
    if (FILE *p = popen(("sox " + input + " -n " + effects + " stat 2>&1").c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

double StatValue(const std::string &stat, const char *label) {
    size_t at = stat.find(label);
    if (at == std::string::npos) return -1;
    at = stat.find(':', at);
    return std::atof(stat.c_str() + at + 1);
}

using SoundSdlTest = MediaTest;

TEST_F(SoundSdlTest, ASampleAtVolume100IsHeardAtItsLevelAndPitch) {
    const char *file = std::getenv("SDL_DISKAUDIOFILE");
    ASSERT_NE(file, nullptr);
    ASSERT_FALSE(host_clock_is_virtual());
    ASSERT_EQ(host_audio_backend(), HOST_AUDIO_SDL);
    ASSERT_FALSE(SoxMake(dir / "tone.aif", "-r 22050 -c 1 -b 16", "synth 0.6 sine 440 vol 0.5").empty());
    double sourceRms = StatValue(SoxStat("'" + (dir / "tone.aif") + "'", "trim 0.1 0.3"), "RMS     amplitude");
    ASSERT_GT(sourceRms, 0.3);

    APISounds s;
    s.SetName("tone");
    s.Play(SAppEvent("tone done"), kNotGiven, 100, 1);
    // The game's ticks: a service every 10 ms while SDL's thread mixes. The
    // bound (30 s) only stops a test that would hang; a loaded machine can
    // starve the mixing thread far longer than the tone lasts.
    for (int i = 0; i < 3000 && !log.Count("tone done"); ++i) {
        host_sleep_ms(10);
        Tick(0);
    }
    EXPECT_EQ(log.Count("tone done"), 1);
    DeleteSoundManager();  // closes the device: the file is complete

    std::ifstream in(file, std::ios::binary);
    std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t frames = raw.size() / 4, first = frames;
    for (size_t i = 0; i < frames; ++i) {
        if (std::abs(le_load_i16(raw.data() + 4 * i)) > 2000) {
            first = i;
            break;
        }
    }
    ASSERT_LT(first, frames) << "no sound in the output";
    char effects[64];
    std::snprintf(effects, sizeof effects, "trim %.4f 0.3 remix 1", first / 44100.0 + 0.1);
    std::string stat = SoxStat(std::string("-t raw -r 44100 -e signed -b 16 -c 2 '") + file + "'", effects);
    double want = sourceRms * 100.0 / 127.0;
    EXPECT_NEAR(StatValue(stat, "RMS     amplitude"), want, 0.01 * want) << stat;
    EXPECT_NEAR(StatValue(stat, "Rough   frequency"), 440, 0.02 * 440) << stat;
    MakeSoundManager();
}

// The manager's operations while SDL's thread mixes and calls back: every
// kind of sample, paused, resumed, skipped and killed, ends with the events
// it should post (ThreadSanitizer watches the flags the callbacks set).
TEST_F(SoundSdlTest, EveryOperationWorksWhileARealThreadMixes) {
    ASSERT_FALSE(SoxMake(dir / "a.aif", "-r 22050 -c 1 -b 16", "synth 0.3 sine 330 vol 0.3").empty());
    ASSERT_FALSE(SoxMake(dir / "b.aif", "-r 11025 -c 1 -b 8", "synth 0.3 sine 550 vol 0.3").empty());
    // Long enough to be certain to be playing when group 3 is killed.
    ASSERT_FALSE(SoxMake(dir / "long.aif", "-r 22050 -c 1 -b 16", "synth 5 sine 220 vol 0.3").empty());
    std::vector<std::unique_ptr<APISounds>> sounds;
    for (int i = 0; i < 8; ++i) {
        sounds.emplace_back(new APISounds);
        sounds.back()->SetName(i < 4 ? "long" : i % 2 ? "a" : "b");
        sounds.back()->Play(SAppEvent(std::to_string(i).c_str()), kNotGiven, 100, 1, i < 4 ? 3 : 2);
    }
    VFile *f = resources->FindFile("a.aif");
    ASSERT_NE(f, nullptr);
    auto *tag = new SSampleEvent(kSoundStreamedFile, 2, f->GetPath(), f, nullptr, events.get());
    tag->PlaySample(new SAppEvent("streamed"), 1, 100, 50, 1);
    // At most 30 s of 5 ms ticks: generous for a starved mixing thread.
    for (int step = 0; step < 6000 && sound->GetSampleCount() > 0; ++step) {
        if (step == 2) APISounds::PauseGroup(3);
        if (step == 10) APISounds::ResumeGroup(3);
        if (step == 12) sounds[0]->Skip();
        if (step == 14) APISounds::KillGroup(3);
        host_sleep_ms(5);
        Tick(0);
    }
    EXPECT_EQ(sound->GetSampleCount(), 0);
    EXPECT_EQ(log.Count("0"), 1);  // skipped
    for (int i = 1; i < 4; ++i) EXPECT_EQ(log.Count(std::to_string(i)), 0) << i;  // killed
    for (int i = 4; i < 8; ++i) EXPECT_EQ(log.Count(std::to_string(i)), 1) << i;  // played out
    EXPECT_EQ(log.Count("streamed"), 1);
}

}  // namespace
