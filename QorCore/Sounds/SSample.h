#pragma once
// A sound the sound manager plays: the base of the sample kinds. The manager
// starts a sample at the service after it was marked start-pending, services
// it once per tick and deletes it once it reports done.
#include <cstdint>

// States answered by SSample::GetState.
enum { kSamplePlaying = 0, kSamplePaused = 1, kSampleDone = 2, kSampleNotStarted = 3 };

class SSample {
public:
    SSample() = default;
    SSample(const SSample &) = delete;
    SSample &operator=(const SSample &) = delete;

    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual void Start() = 0;
    virtual ~SSample() = default;
    // Prepares the sample on the driver (nonzero while the output is open).
    virtual void Init(int32_t driver) = 0;
    // Gives the library's resources back; the base clears start-pending.
    virtual void Release() { mStartPending = 0; }
    // Once per tick: a pending start happens here.
    virtual void Service();
    virtual void Stop() = 0;
    virtual int32_t GetState() = 0;
    virtual void SetVolume(int32_t volume) = 0;
    virtual int32_t GetVolume() = 0;
    virtual void SetPan(int32_t pan) = 0;

    void SetStartPending(int32_t pending) { mStartPending = pending; }
    int32_t IsStartPending() const { return mStartPending; }
    // Pauses counted by the manager: only the first pause and the last
    // resume reach the sample.
    int32_t mPauseCount = 0;

private:
    int32_t mStartPending = 0;
};
