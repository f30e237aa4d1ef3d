#pragma once
// A sound the sound manager plays: the base of the sample kinds. The manager
// starts a sample at the service after it was marked start-pending, services
// it once per tick and deletes it once it reports done.
//
// A sample owns its tag (a VMediaCallback): the identity by which the sound
// API finds it again and the completion event, posted or dropped when the
// tag is deleted with the sample.
#include <cstdint>

class SSoundDriver;
class VMediaCallback;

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
    // Deletes the tag.
    virtual ~SSample();
    // Prepares the sample on the driver (null: no output at all).
    virtual void Init(SSoundDriver *driver) = 0;
    // Gives the library's resources back; the base clears start-pending.
    virtual void Release() { mStartPending = 0; }
    // Once per tick: a pending start happens here.
    virtual void Service();
    virtual void Stop() = 0;
    virtual int32_t GetState() = 0;
    virtual void SetVolume(int32_t volume) = 0;
    virtual int32_t GetVolume() = 0;
    virtual void SetPan(int32_t pan) = 0;
    virtual int32_t GetPan() { return 0; }
    virtual void SetRate(int32_t) {}
    virtual int32_t GetRate() { return 0; }
    virtual void SetLoopCount(int32_t) {}
    virtual int32_t GetLoopCount() { return 0; }
    // Bytes of sound data.
    virtual int32_t GetLength() { return 0; }
    // Ticks of 1/60 s left to play.
    virtual uint32_t GetTimeLeft() { return 0; }
    // 1 when other is this very sample.
    virtual int32_t IsSame(const SSample &other) const { return &other == this ? 1 : 0; }
    virtual int32_t GetId() { return 0; }

    // The tag; the sample owns it from here on.
    void SetTag(VMediaCallback *tag) { mTag = tag; }
    VMediaCallback *GetTag() const { return mTag; }

    void SetStartPending(int32_t pending) { mStartPending = pending; }
    int32_t IsStartPending() const { return mStartPending; }
    // Pauses counted by the manager: only the first pause and the last
    // resume reach the sample.
    int32_t mPauseCount = 0;

private:
    int32_t mStartPending = 0;
    VMediaCallback *mTag = nullptr;
};
