// Sound tracks of Smacker files through the sound API: what the capture
// hears against smktool's decoding, the end of the last frame (waited out
// over the services that follow), pauses, and
// tracks that are not loose files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "APISounds.h"
#include "SSample.h"
#include "SSampleEvent.h"
#include "SSmackerSound.h"
#include "media_fixture.h"
#include "smk_media.h"

namespace {

class TrackTest : public MediaTest {
protected:
    // A 1 s track of 10 frames at the mixer's rate, written as name;
    // answers smktool's decoding of it.
    std::vector<int16_t> WriteTrack(const std::string &name) {
        std::vector<uint8_t> smk = MakeTrack(CosineTrack(HOST_AUDIO_RATE, HOST_AUDIO_RATE, 440, 8000), 10, 100);
        EXPECT_FALSE(smk.empty());
        WriteBytes(dir / name, smk);
        dir.mkdir("decoded");
        return SmktoolTrack(dir / name, dir / "decoded");
    }
    // Ticks of 2 ms until the sample list is empty or `limit` ms passed;
    // answers the longest time one service took.
    uint64_t RunUntilEmpty(uint64_t limit) {
        uint64_t longest = 0, start = host_clock_ms();
        while (sound->GetSampleCount() > 0 && host_clock_ms() - start < limit) {
            host_clock_advance(2);
            uint64_t before = host_clock_ms();
            sound->Service();
            longest = std::max(longest, host_clock_ms() - before);
            while (events->Dispatch()) {
            }
        }
        return longest;
    }
};

TEST_F(TrackTest, ATrackAtTheMixersRateIsHeardSampleForSampleAfterTheLead) {
    std::vector<int16_t> decoded = WriteTrack("tone.smk");
    ASSERT_EQ(decoded.size(), size_t(HOST_AUDIO_RATE));
    size_t before = host_audio_capture_frames();
    APISounds s;
    s.SetName("tone");
    const uint64_t start = host_clock_ms();
    s.Stream(SAppEvent("tone done"), kNotGiven, 100, 1);
    // The last frame's own time and 300 ms more pass over the services that
    // follow it; none of them waits. Started at the first service (2 ms in),
    // the last frame at 902 lasts to 1002; the track ends at 1302.
    uint64_t longest = RunUntilEmpty(3000);
    EXPECT_EQ(longest, 0u);
    EXPECT_GE(host_clock_ms() - start, 1302u);
    EXPECT_LE(host_clock_ms() - start, 1306u);
    EXPECT_EQ(sound->GetSampleCount(), 0);
    EXPECT_EQ(log.Count("tone done"), 1);
    auto [a, b] = Extent(before);
    // Started at the first service (2 ms in), heard 20 ms later.
    size_t lead = HOST_AUDIO_RATE * kSmackerSoundLeadMs / 1000;
    EXPECT_GE(a - before, lead);
    EXPECT_LE(a - before, lead + 2 * HOST_AUDIO_RATE / 1000);
    std::vector<int16_t> heard = Left(a, decoded.size());
    ASSERT_EQ(heard.size(), decoded.size());
    size_t mismatches = 0;
    for (size_t i = 0; i < decoded.size(); ++i) mismatches += heard[i] != decoded[i];
    EXPECT_EQ(mismatches, 0u);
}

TEST_F(TrackTest, PausingATrackSilencesItAndResumingGoesOnWhereItWas) {
    std::vector<int16_t> decoded = WriteTrack("tone.smk");
    ASSERT_FALSE(decoded.empty());
    size_t before = host_audio_capture_frames();
    APISounds s;
    s.SetName("tone.smk");
    s.StreamWithoutEvent(kNotGiven, 100, 1);
    Run(300, 2);
    SSampleEvent key(s.GetSampleId());
    ASSERT_EQ(sound->PauseMatching(key), 1);
    EXPECT_EQ(sound->FindSample(key)->GetState(), kSamplePaused);
    Run(500, 2);
    ASSERT_EQ(sound->ResumeMatching(key), 1);
    RunUntilEmpty(3000);
    auto [a, b] = Extent(before);
    std::vector<int16_t> heard = Left(a, b - a);
    // Take the pause's silence out: what is left is the track, unbroken.
    size_t runStart = 0, runLength = 0;
    for (size_t i = 0, run = 0; i < heard.size(); ++i) {
        run = heard[i] == 0 ? run + 1 : 0;
        if (run > runLength) runLength = run, runStart = i + 1 - run;
    }
    EXPECT_NEAR(double(runLength), 0.5 * double(HOST_AUDIO_RATE), 0.01 * double(HOST_AUDIO_RATE));
    heard.erase(heard.begin() + long(runStart), heard.begin() + long(runStart + runLength));
    ASSERT_EQ(heard.size(), decoded.size());
    size_t mismatches = 0;
    for (size_t i = 0; i < decoded.size(); ++i) mismatches += heard[i] != decoded[i];
    EXPECT_EQ(mismatches, 0u);
}

TEST_F(TrackTest, ATrackInAPodIsRefused) {
    std::vector<uint8_t> smk = MakeTrack(CosineTrack(22050, 2205, 440, 8000), 1, 100);
    ASSERT_TRUE(WritePod(dir / "media.pod", {{"inpod.smk", smk}}));
    resources->AddSearchPath("media");
    APISounds s;
    s.SetName("inpod");
    std::string title, text;
    EXPECT_FATAL_STOP(s.Stream(gNoneEvent), title, text);
    EXPECT_EQ(title, "Assertion");
    EXPECT_NE(text.find("m_pSmacker"), std::string::npos) << text;
    resources->RemoveSearchPath("media");
}

}  // namespace
