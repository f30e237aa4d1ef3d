#pragma once
// The sound track of a Smacker file, played by decoding the file frame by
// frame: each frame's sound goes to the mixer through QorCore's Smacker
// sink. The file is opened by its path, so tracks must be loose files.
#include <cstdint>

#include "SSample.h"
#include "SSmackerSound.h"
#include "SString.h"
#include "host/smacker.h"

class SSmackerSample : public SSample {
public:
    explicit SSmackerSample(const SString &path);
    ~SSmackerSample() override;

    void Pause() override;
    void Resume() override;
    void Start() override;
    void Init(SSoundDriver *driver) override;
    void Service() override;
    void Stop() override;
    int32_t GetState() override;
    // Stored only: the track plays at its own level.
    void SetVolume(int32_t volume) override { mVolume = volume; }
    int32_t GetVolume() override { return mVolume; }
    void SetPan(int32_t pan) override { mPan = pan; }
    int32_t GetPan() override { return mPan; }
    int32_t GetId() override { return mId; }

    SmackMovie *GetMovie() const { return mMovie; }

private:
    SmackMovie *mMovie = nullptr;
    SString mPath;
    int32_t mPaused = 0;
    int32_t mDone = 0;
    int32_t mStarted = 0;
    int32_t mVolume = 0x8000;
    int32_t mPan = 0x4000;
    int32_t mId;
    int32_t mPreload = 0;
    SmackerEndWait mEnd;
};
