#pragma once
// The managers the sound and movie API reaches, made as the application
// makes them, over a private asset folder: the resource manager, the event
// manager with a handler that keeps every event it is offered, and the sound
// manager on the capture output. Tick runs the services of one frame.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "PMemory.h"
#include "SEvent.h"
#include "SEventManager.h"
#include "SResourceManager.h"
#include "SSoundManager.h"
#include "host/audio.h"
#include "host/clock.h"
#include "qor_test_support.h"

// Keeps the name of every application event it is offered, and marks it
// handled.
class EventLog : public VEventHandler {
public:
    int32_t HandleEvent(VEvent &event) override {
        if (event.GetType() == kEventApp) names.push_back(static_cast<SAppEvent &>(event).mName.c_str());
        event.SetHandled();
        return 1;
    }
    int Count(const std::string &name) const {
        int n = 0;
        for (const std::string &s : names) n += s == name;
        return n;
    }
    std::vector<std::string> names;
};

class MediaTest : public QorHostTest {
protected:
    void SetUp() override {
        QorHostTest::SetUp();
        host_audio_set_master(HOST_AUDIO_MASTER_MAX);
        resources = std::make_unique<SResourceManager>();
        PMemory::SetScavenger(SResourceManager::Scavenge);
        resources->AddSearchPath(SString(dir.path().c_str()));
        events = std::make_unique<SEventManager>();
        SetAppEventManager(events.get());
        events->AddHandler(&log, 10);
        MakeSoundManager();
    }
    void TearDown() override {
        DeleteSoundManager();
        events->RemoveHandler(&log);
        SetAppEventManager(nullptr);
        events.reset();
        PMemory::SetScavenger(nullptr);
        resources.reset();
        host_audio_set_device_formats(HOST_AUDIO_FORMATS_ALL);
        QorHostTest::TearDown();
    }
    void MakeSoundManager() {
        sound = new SSoundManager;
        SetAppSoundManager(sound);
    }
    void DeleteSoundManager() {
        delete sound;
        sound = nullptr;
        SetAppSoundManager(nullptr);
    }
    // One frame: time moves on, the sound service runs, events are offered.
    void Tick(uint64_t ms = 10) {
        host_clock_advance(ms);
        if (sound) sound->Service();
        while (events->Dispatch()) {
        }
    }
    // Ticks of step ms until the clock has moved total ms on.
    void Run(uint64_t total, uint64_t step = 10) {
        for (uint64_t t = 0; t < total; t += step) Tick(step);
    }
    // The left channel of the capture from frame first on.
    static std::vector<int16_t> Left(size_t first, size_t frames) {
        std::vector<int16_t> both(2 * frames);
        size_t n = host_audio_capture_read(first, frames, both.data());
        std::vector<int16_t> left(n);
        for (size_t i = 0; i < n; ++i) left[i] = both[2 * i];
        return left;
    }
    static double Rms(const std::vector<int16_t> &s, size_t from, size_t to) {
        double sum = 0;
        for (size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
        return std::sqrt(sum / double(to - from));
    }
    // Frequency from the rising zero crossings.
    static double Frequency(const std::vector<int16_t> &s, size_t from, size_t to, double rate) {
        size_t first = 0, last = 0;
        int crossings = 0;
        for (size_t i = from + 1; i < to; ++i) {
            if (s[i - 1] < 0 && s[i] >= 0) {
                if (!crossings) first = i;
                last = i;
                ++crossings;
            }
        }
        return crossings < 2 ? 0 : (crossings - 1) * rate / double(last - first);
    }
    // First and one-past-last frame of the capture with sound in the left
    // channel, from frame first on.
    static std::pair<size_t, size_t> Extent(size_t first) {
        std::vector<int16_t> l = Left(first, host_audio_capture_frames() - first);
        size_t a = l.size(), b = 0;
        for (size_t i = 0; i < l.size(); ++i)
            if (l[i] != 0) {
                a = std::min(a, i);
                b = i + 1;
            }
        return {first + a, first + b};
    }

    QorTempDir dir;
    std::unique_ptr<SResourceManager> resources;
    std::unique_ptr<SEventManager> events;
    SSoundManager *sound = nullptr;
    EventLog log;
};
