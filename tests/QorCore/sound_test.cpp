// QorCore's sounds on the capture output and the virtual clock: the output
// format and the failures at start, what a sample sounds like, loops,
// completion events, pauses and groups, streamed files and the voice pool.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "APISounds.h"
#include "SSample.h"
#include "SSampleEvent.h"
#include "SSoundDriver.h"
#include "aiff_fixture.h"
#include "host/host.h"
#include "media_fixture.h"

namespace {

// Makes tones with sox and reads their samples back, so that a test can compare the captured
// output with what went in.
class SoundTest : public MediaTest {
protected:
    // A sox tone in the asset folder; answers its bytes.
    std::vector<uint8_t> Tone(const std::string &name, int bits, int rate, double seconds, double volume = 0.5,
                              int frequency = 440) {
        char effect[128];
        std::snprintf(effect, sizeof effect, "synth %.3f sine %d vol %.3f", seconds, frequency, volume);
        return SoxMake(dir / name, "-r " + std::to_string(rate) + " -c 1 -b " + std::to_string(bits), effect);
    }
    // The source's samples as the mixer hears them (after the 8 header
    // bytes of the data chunk), scaled to 16 bits.
    static std::vector<int16_t> SourceSamples(const std::vector<uint8_t> &file, int bits) {
        static const char id[] = "SSND";
        // Skips 16 bytes from the chunk's id: 4 for the id, 4 for the size and 8 for the header
        // before the samples. If the id is not found, the position lies past the end of the file
        // and the result is empty.
        size_t at = static_cast<size_t>(std::search(file.begin(), file.end(), id, id + 4) - file.begin()) + 16;
        std::vector<int16_t> out;
        // AIFF stores the high byte first, so 0x12 0x34 becomes 0x1234. An 8-bit sample is signed
        // and is multiplied by 256, so 64 becomes 16384. The loop runs to the end of the file and
        // ignores the chunk's size, so it suits files whose sound chunk comes last.
        for (size_t i = at; i + (bits / 8) <= file.size(); i += bits / 8)
            out.push_back(bits == 16 ? int16_t((file[i] << 8) | file[i + 1]) : int16_t(int8_t(file[i]) * 256));
        return out;
    }
};

TEST_F(SoundTest, TheOutputFormatIsTheBestMonoFormatTheDeviceOffers) {
    // Depth counts before rate: 16 bits at 11025 is preferred to 8 bits at 22050. At equal depth
    // the higher rate wins. A device that reports no format at all gets the same 22050 and 16 as
    // one that offers everything.
    struct Case {
        uint32_t formats;
        int32_t rate, bits;
    } cases[] = {
        {HOST_AUDIO_FORMATS_ALL, 22050, 16},
        {HOST_AUDIO_FORMAT_22K_8 | HOST_AUDIO_FORMAT_11K_16, 11025, 16},
        {HOST_AUDIO_FORMAT_11K_8 | HOST_AUDIO_FORMAT_22K_8, 22050, 8},
        {HOST_AUDIO_FORMAT_11K_8, 11025, 8},
        {0, 22050, 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.formats);
        // The old manager goes first and the formats are set before the new one is made, so the
        // driver read below was set up with this case's formats.
        DeleteSoundManager();
        host_audio_set_device_formats(c.formats);
        MakeSoundManager();
        EXPECT_EQ(sound->GetDriver()->GetRate(), c.rate);
        EXPECT_EQ(sound->GetDriver()->GetBits(), c.bits);
        EXPECT_EQ(sound->GetDriver()->IsSilent(), 0);
    }
}

TEST_F(SoundTest, NoDeviceAndNoSoundSystemAreFatalWithTheirTexts) {
    DeleteSoundManager();
    struct Case {
        // A missing driver has a text of its own, while the other two statuses share a prefix
        // followed by the host's text for the status.
        host_audio_status status;
        std::string text;
    } cases[] = {
        {HOST_AUDIO_NO_DRIVER,
         "Unable to initialize sound card. Please verify that it is installed and working properly."},
        {HOST_AUDIO_DEVICE_BUSY,
         std::string("Unable to initialize sound system. AIL Reports: ") + host_audio_status_text(HOST_AUDIO_DEVICE_BUSY)},
        {HOST_AUDIO_BAD_FORMAT,
         std::string("Unable to initialize sound system. AIL Reports: ") + host_audio_status_text(HOST_AUDIO_BAD_FORMAT)},
    };
    for (const Case &c : cases) {
        // The failure is armed again for each case, just before the constructor that is to run
        // into it.
        host_audio_fail_next_open(c.status);
        std::string title, text;
        EXPECT_FATAL_STOP(new SSoundManager, title, text);
        EXPECT_EQ(title, "Fatal Error, Program Must Abort");
        EXPECT_EQ(text, c.text);
    }
}

TEST_F(SoundTest, ChosenSilenceRunsTheGameWithSoundsThatStillEnd) {
    Tone("quiet.aif", 16, 22050, 0.2);
    // The manager must go before the host it runs on is shut down. The variable is set between
    // shutdown and init so that the restarted host sees it, and throwing on fatal stops is
    // switched on again after the restart.
    DeleteSoundManager();
    host_shutdown();
    setenv("HOST_AUDIO", "none", 1);
    host_init_options options{"qorcore_tests", nullptr, HOST_CHARSET_WINDOWS_1252};
    host_init(&options);
    host_fatal_throw(true);
    MakeSoundManager();
    EXPECT_EQ(sound->GetDriver()->IsSilent(), 1);
    {
        // The inner block ends the handle's life before the manager is deleted below.
        APISounds s;
        s.SetName("quiet");
        s.Play(SAppEvent("quiet done"), kNotGiven, 100, 1);
        // The tone lasts 200 ms, so at 150 ms it must still be playing and at 350 ms it must have
        // ended, although nothing is heard.
        Run(150);
        EXPECT_EQ(s.IsDone(), 0);
        EXPECT_EQ(log.Count("quiet done"), 0);
        Run(200);
        EXPECT_EQ(s.IsDone(), 1);
        EXPECT_EQ(log.Count("quiet done"), 1);
    }
    // The environment variable outlives the test, so the capture output is put back and host and
    // manager are rebuilt for whatever runs next.
    DeleteSoundManager();
    host_shutdown();
    setenv("HOST_AUDIO", "capture", 1);
    host_init(&options);
    host_fatal_throw(true);
    MakeSoundManager();
}

TEST_F(SoundTest, AToneAtVolume100HasItsLevelAndPitch) {
    for (int bits : {8, 16}) {
        SCOPED_TRACE(bits);
        std::string name = "tone" + std::to_string(bits);
        std::vector<uint8_t> file = Tone(name + ".aif", bits, 22050, 0.5);
        ASSERT_FALSE(file.empty());
        std::vector<int16_t> source = SourceSamples(file, bits);
        // Remembers how much has been captured so far, so that Extent looks only at sound from
        // this pass of the loop.
        size_t first = host_audio_capture_frames();
        APISounds s;
        s.SetName(name.c_str());
        s.Play(gNoneEvent, kNotGiven, 100, 1);
        Run(700);
        EXPECT_EQ(s.IsDone(), 1);
        auto [a, b] = Extent(first);
        ASSERT_LT(a, b);
        std::vector<int16_t> out = Left(a, b - a);
        // The output runs at twice the source's rate.
        EXPECT_NEAR(double(out.size()), 2.0 * source.size(), 4.0);
        // Volume scales amplitude linearly, with 127 as full level, so 100 gives about 0.787 of
        // the source: an RMS of 11585 becomes about 9122. The windows leave out 1000 source
        // samples, or 2000 output frames, at each end, so both cover the same stretch of the tone
        // away from its edges.
        double want = Rms(source, 1000, source.size() - 1000) * 100.0 / 127.0;
        double got = Rms(out, 2000, out.size() - 2000);
        EXPECT_NEAR(got, want, 0.01 * want);
        EXPECT_NEAR(Frequency(out, 2000, out.size() - 2000, HOST_AUDIO_RATE), 440.0, 0.02 * 440);
    }
}

TEST_F(SoundTest, ALoopCountOf3PlaysThreeTimesAndEndsOnce) {
    std::vector<uint8_t> file = Tone("beep.aif", 16, 22050, 0.1);
    size_t first = host_audio_capture_frames();
    APISounds s;
    s.SetName("beep");
    s.Play(SAppEvent("beep done"), kNotGiven, 127, 3);
    Run(600);
    auto [a, b] = Extent(first);
    // Each pass plays the data chunk's 8 header bytes (4 silent samples) too.
    size_t once = 2 * (SourceSamples(file, 16).size() + 4);
    // 0.1 s is 2205 samples; with the 4 header samples, doubled for the output rate, one pass is
    // 4418 frames and three are 13254. A gap between passes would lengthen this.
    EXPECT_NEAR(double(b - a), 3.0 * once, 12.0);
    EXPECT_EQ(log.Count("beep done"), 1);
}

TEST_F(SoundTest, TheCompletionEventComesOnceInTheTickAfterTheEnd) {
    Tone("blip.aif", 16, 22050, 0.1);
    APISounds s;
    s.SetName("blip");
    uint64_t start = host_clock_ms();
    s.Play(SAppEvent("blip done"), kNotGiven, 100, 1);
    Tick(2);  // started here
    int at = -1;
    for (int t = 0; t < 100; ++t) {
        Tick(2);
        // Keeps the time of the first sighting only. The loop runs on to 200 ms so that a second
        // event would show in the count below.
        if (at < 0 && log.Count("blip done")) at = static_cast<int>(host_clock_ms() - start);
    }
    EXPECT_EQ(log.Count("blip done"), 1);
    // 0.1 s plus the 8 header bytes of the data, from the start at 2 ms.
    EXPECT_GE(at, 102);
    // The sound ends at about 102.2 ms, so the first tick after it is at 104 ms; the bound leaves
    // room for one tick more.
    EXPECT_LE(at, 106);
}

TEST_F(SoundTest, SkipPostsStopDropsAndIsDoneAnswersAtOnce) {
    Tone("long.aif", 16, 22050, 2.0);
    APISounds skip, stop;
    skip.SetName("long");
    stop.SetName("long");
    skip.Play(SAppEvent("skipped"), kNotGiven, 100, 1);
    stop.Play(SAppEvent("stopped"), kNotGiven, 100, 1);
    Run(100);
    EXPECT_EQ(skip.IsDone(), 0);
    EXPECT_EQ(stop.IsDone(), 0);
    skip.Skip();
    stop.Stop();
    EXPECT_EQ(skip.IsDone(), 1);
    EXPECT_EQ(stop.IsDone(), 1);
    // Both handles already answer done, yet their samples remain in the manager's count until the
    // next tick removes them.
    EXPECT_EQ(sound->GetSampleCount(), 2);  // deleted by the next service
    Tick();
    EXPECT_EQ(sound->GetSampleCount(), 0);
    EXPECT_EQ(log.Count("skipped"), 1);
    EXPECT_EQ(log.Count("stopped"), 0);
    // A new play on a handle stops its sound first, dropping its event.
    skip.Play(SAppEvent("first"), kNotGiven, 100, 1);
    // Gives the first sound a tick to start, so that the second play cuts off a sound already
    // running.
    Tick();
    skip.Play(SAppEvent("second"), kNotGiven, 100, 1);
    Run(2500);
    EXPECT_EQ(log.Count("first"), 0);
    EXPECT_EQ(log.Count("second"), 1);
}

TEST_F(SoundTest, PausesAreCountedAndGroupsActTogether) {
    Tone("hum.aif", 16, 22050, 3.0);
    APISounds a, b, c;
    for (APISounds *s : {&a, &b, &c}) s->SetName("hum");
    a.Play(SAppEvent("a"), kNotGiven, 100, 1, 3);
    b.Play(SAppEvent("b"), kNotGiven, 100, 1, 3);
    c.Play(SAppEvent("c"), kNotGiven, 100, 1, 2);
    Tick();
    // An event built from an id alone serves as a search key that matches just that sample.
    SSampleEvent keyA(a.GetSampleId());
    // The answer is the number of samples whose state changed, which is why repeating the pause
    // gives 0.
    EXPECT_EQ(sound->PauseMatching(keyA), 1);
    EXPECT_EQ(sound->PauseMatching(keyA), 0);  // paused already: nothing
    EXPECT_EQ(sound->FindSample(keyA)->GetState(), kSamplePaused);
    EXPECT_EQ(sound->ResumeMatching(keyA), 1);
    EXPECT_EQ(sound->FindSample(keyA)->GetState(), kSamplePlaying);

    APISounds::PauseGroup(3);
    EXPECT_EQ(sound->FindSample(SSampleEvent(a.GetSampleId()))->GetState(), kSamplePaused);
    EXPECT_EQ(sound->FindSample(SSampleEvent(b.GetSampleId()))->GetState(), kSamplePaused);
    EXPECT_EQ(sound->FindSample(SSampleEvent(c.GetSampleId()))->GetState(), kSamplePlaying);
    // A paused sample holds its place: it is still there after its length.
    Run(3500);
    // The hum lasts 3 s and 3.5 s have passed: c in group 2 has played out, while a in group 3 was
    // held by the pause.
    EXPECT_EQ(a.IsDone(), 0);
    EXPECT_EQ(c.IsDone(), 1);
    EXPECT_EQ(log.Count("c"), 1);
    APISounds::ResumeGroup(3);
    EXPECT_EQ(sound->FindSample(SSampleEvent(a.GetSampleId()))->GetState(), kSamplePlaying);
    // Killing acts like a stop for the whole group: the handles are done at once, the samples go
    // in the next tick and no completion event is posted.
    APISounds::KillGroup(3);
    EXPECT_EQ(a.IsDone(), 1);
    EXPECT_EQ(b.IsDone(), 1);
    Tick();
    EXPECT_EQ(sound->GetSampleCount(), 0);
    EXPECT_EQ(log.Count("a") + log.Count("b"), 0);
}

TEST_F(SoundTest, DeletingTheManagerDropsPendingEvents) {
    Tone("tail.aif", 16, 22050, 1.0);
    APISounds s;
    s.SetName("tail");
    s.Play(SAppEvent("tail done"), kNotGiven, 100, 1);
    Tick();
    DeleteSoundManager();
    EXPECT_EQ(events->GetPendingCount(), 0);
    EXPECT_EQ(IsSoundShuttingDown(), 1);
    // The handle outlives the manager here, and asking it must still work and answer done.
    EXPECT_EQ(s.IsDone(), 1);
    MakeSoundManager();
    EXPECT_EQ(IsSoundShuttingDown(), 0);
}

TEST_F(SoundTest, AStreamedFileShorterThanABufferPlaysOnce) {
    std::vector<uint8_t> file = Tone("short.aif", 16, 22050, 0.05);
    size_t first = host_audio_capture_frames();
    VFile *f = resources->FindFile("short.aif");
    ASSERT_NE(f, nullptr);
    auto *tag = new SSampleEvent(kSoundStreamedFile, 0, f->GetPath(), f, nullptr, events.get());
    // The id is read before playing starts, and the sample is looked up by it afterwards, so the
    // test does not touch the tag again after PlaySample.
    int32_t id = tag->GetSampleId();
    tag->PlaySample(new SAppEvent("streamed"), 1, 127, 50, 1);
    SSample *sample = sound->FindSample(SSampleEvent(id));
    ASSERT_NE(sample, nullptr);
    Run(300);
    EXPECT_EQ(sound->GetSampleCount(), 0);
    EXPECT_EQ(log.Count("streamed"), 1);
    auto [a, b] = Extent(first);
    // The whole file from the data's offset on, once, at twice the rate.
    static const char kSsnd[] = "SSND";
    // Only the chunk's id and size are skipped, so the 8 header bytes count as played. Two bytes
    // make a sample and each sample makes two output frames, so the byte count equals the frame
    // count: 2200 bytes are 1100 samples and 2200 frames.
    size_t bytes = file.size() - (static_cast<size_t>(std::search(file.begin(), file.end(), kSsnd, kSsnd + 4) -
                                                      file.begin()) + 8);
    EXPECT_NEAR(double(b - a), double(bytes), 12.0);
}

TEST_F(SoundTest, AStreamLongerThanItsBuffersPlaysWholeAndPausesInPlace) {
    std::vector<uint8_t> file = Tone("stream.aif", 16, 22050, 1.0);
    VFile *f = resources->FindFile("stream.aif");
    auto *tag = new SSampleEvent(kSoundStreamedFile, 0, f->GetPath(), f, nullptr, events.get());
    int32_t id = tag->GetSampleId();
    tag->PlaySample(new SAppEvent("streamed"), 1, 127, 50, 1);
    size_t first = host_audio_capture_frames();
    Run(300);
    EXPECT_EQ(sound->PauseMatching(SSampleEvent(id)), 1);
    Run(500);
    EXPECT_EQ(sound->ResumeMatching(SSampleEvent(id)), 1);
    // 300 ms before the pause and 1200 ms after it leave ample time for 1 s of sound.
    Run(1200);
    EXPECT_EQ(log.Count("streamed"), 1);
    // 1 s of data around the pause's half second of silence.
    auto [a, b] = Extent(first);
    // 1 s of sound and 0.5 s of pause make 66150 frames, within 441. A stream that lost or
    // repeated data around the pause would miss this length.
    EXPECT_NEAR(double(b - a), 1.5 * 44100, 0.01 * 44100);
    std::vector<int16_t> out = Left(a, b - a);
    size_t longest = 0, run = 0;
    for (int16_t v : out) {
        // A sine passes through zero only briefly, so the longest run of zero samples measures the
        // pause: about 22050 frames.
        run = v == 0 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    EXPECT_NEAR(double(longest), 0.5 * 44100, 0.01 * 44100);
}

TEST_F(SoundTest, TheThirtyThirdSampleFindsNoVoice) {
    Tone("many.aif", 8, 8000, 1.0);
    std::vector<std::unique_ptr<APISounds>> handles;
    for (int i = 0; i < SSoundDriver::kVoiceCount; ++i) {
        handles.emplace_back(new APISounds);
        handles.back()->SetName("many");
        handles.back()->PlayWithoutEvent(kNotGiven, 100, 1);
    }
    // There is no tick between the plays and this check, so a voice is taken by the play call
    // itself. The handles stay in the vector to keep all the voices occupied for the extra one.
    EXPECT_EQ(sound->GetDriver()->GetVoicesInUse(), SSoundDriver::kVoiceCount);
    APISounds extra;
    extra.SetName("many");
    std::string title, text;
    EXPECT_FATAL_STOP(extra.PlayWithoutEvent(kNotGiven, 100, 1), title, text);
    EXPECT_NE(text.find("m_hSample"), std::string::npos) << text;
}

TEST_F(SoundTest, AMissingSoundFileShowsTheAlertThenStops) {
    // The answer is queued beforehand because the alert appears inside Play, before the fatal
    // stop.
    host_box_script_push(HOST_ANSWER_OK);
    APISounds s;
    s.SetName("absent");
    std::string title, text;
    EXPECT_FATAL_STOP(s.Play(gNoneEvent), title, text);
    EXPECT_EQ(text, "Error: File not found:absent.aif");
    // Stops the test here if no box was shown, since the next line reads the first one.
    ASSERT_GE(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0][0], "Application Alert");
}

TEST(SoundNames, ExtensionsAreAddedUnlessTheNameHasOne) {
    // A dot alone is not enough: "a.b" still gets ".aif", because the name must end in the very
    // extension asked for. "ab" and the empty name are shorter than the extension and must simply
    // get it added.
    struct Case {
        const char *name, *extension, *want;
    } cases[] = {
        {"abcde", ".aif", "abcde.aif"}, {"ab", ".aif", "ab.aif"},   {"abc.aif", ".aif", "abc.aif"},
        {"abcde", ".smk", "abcde.smk"}, {"ab", ".smk", "ab.smk"},   {"x.smk", ".smk", "x.smk"},
        {"", ".aif", ".aif"},           {"a.b", ".aif", "a.b.aif"},
    };
    for (const Case &c : cases) EXPECT_STREQ(WithDefaultExtension(SString(c.name), c.extension).c_str(), c.want);
}

TEST(SoundScales, VolumesAndPansMapToMillibels) {
    EXPECT_EQ(SSoundDriver::VolumeToMillibels(127), 0);
    EXPECT_EQ(SSoundDriver::VolumeToMillibels(0), HOST_VOLUME_MIN);
    // 2000 millibels are a factor of ten in amplitude, so 100/127 comes to about -208. Volume 0
    // has no logarithm and gets the minimum instead.
    EXPECT_NEAR(std::pow(10.0, SSoundDriver::VolumeToMillibels(100) / 2000.0), 100.0 / 127, 0.001);
    EXPECT_EQ(SSoundDriver::PanToMillibels(64), 0);
    EXPECT_EQ(SSoundDriver::PanToMillibels(127), HOST_PAN_RIGHT);
    EXPECT_EQ(SSoundDriver::PanToMillibels(0), HOST_PAN_LEFT);
    // Panning right lowers the left side: 96 leaves it (127 - 96) / 63, about 0.49, which is a pan
    // of about +616. The minus sign turns that into the left side's loss.
    EXPECT_NEAR(std::pow(10.0, -SSoundDriver::PanToMillibels(96) / 2000.0), 31.0 / 63, 0.001);
    EXPECT_EQ(SSoundDriver::ClampRate(100), 1000u);
    EXPECT_EQ(SSoundDriver::ClampRate(500000), 192000u);
    EXPECT_EQ(SSoundDriver::ClampRate(22050), 22050u);
}

}  // namespace
