#pragma once
// Stand-ins for a sample and the movie manager that play nothing and tell
// what is done to them, for tests of the shell's frame and of game code that
// drives sounds and movies.
#include <functional>
#include <string>
#include <utility>

#include "SMovieManager.h"
#include "SSample.h"

// Every call is handed to the log as a word ("sound start", "sound",
// "pause", "resume", "stop", "volume 100", ...). The state it answers is
// the test's to set; it starts playing, so the manager keeps it.
class RecordingSample : public SSample {
public:
    using Log = std::function<void(const std::string &)>;
    explicit RecordingSample(Log log, int32_t id = 0) : mLog(std::move(log)), mId(id) {}

    void Pause() override { Tell("pause"); }
    void Resume() override { Tell("resume"); }
    void Start() override { Tell("sound start"); }
    void Init(SSoundDriver *) override { Tell("init"); }
    void Service() override {
        SSample::Service();
        Tell("sound");
    }
    void Stop() override {
        Tell("stop");
        mState = kSampleDone;
    }
    int32_t GetState() override { return mState; }
    void SetVolume(int32_t volume) override { Tell("volume " + std::to_string(volume)); }
    int32_t GetVolume() override { return 0; }
    void SetPan(int32_t pan) override { Tell("pan " + std::to_string(pan)); }
    void SetLoopCount(int32_t count) override { Tell("loops " + std::to_string(count)); }
    int32_t GetId() override { return mId; }

    int32_t mState = kSamplePlaying;

private:
    void Tell(const std::string &what) {
        if (mLog) mLog(what);
    }
    Log mLog;
    int32_t mId;
};

// Answers HasMovies as told and logs "movie" at every service.
class RecordingMovies : public SMovieManager {
public:
    using Log = std::function<void(const std::string &)>;
    RecordingMovies(int32_t hasMovies, Log log) : mHasMovies(hasMovies), mLog(std::move(log)) {}
    int32_t HasMovies() override { return mHasMovies; }
    void Service() override {
        if (mLog) mLog("movie");
    }
    int32_t mHasMovies;

private:
    Log mLog;
};
