#pragma once
// An AIFF sound held in memory (a cached asset), played in one piece from
// the asset itself: the first parse converts its 16-bit data to the
// machine's byte order in place, once per cached asset.
#include <atomic>
#include <cstdint>

#include "MLockable.h"
#include "PMemory.h"
#include "SSample.h"
#include "host/audio.h"

class SMemoryFile;

class SMemHandleSample : public SSample {
public:
    // The handle is not owned: the tag gives the asset back.
    explicit SMemHandleSample(PMemHandle *handle);
    ~SMemHandleSample() override;

    void Pause() override;
    void Resume() override;
    void Start() override;
    void Init(SSoundDriver *driver) override;
    void Release() override;
    void Service() override;
    void Stop() override;
    int32_t GetState() override;
    void SetVolume(int32_t volume) override;
    int32_t GetVolume() override;
    void SetPan(int32_t pan) override;
    int32_t GetPan() override;
    void SetRate(int32_t rate) override;
    int32_t GetRate() override;
    void SetLoopCount(int32_t count) override;
    int32_t GetLoopCount() override;
    int32_t GetLength() override;
    uint32_t GetTimeLeft() override;
    int32_t GetId() override { return mId; }

    int32_t GetChannels() const { return mChannels; }
    int32_t GetBitsPerSample() const { return mBits; }
    int32_t GetSampleRate() const { return mRate; }

private:
    // Locks the asset's memory while the sample plays from it.
    class HandleLock : public MLockable {
    public:
        explicit HandleLock(PMemHandle *handle) : mHandle(handle) {}
        void OnLock() override { mData = static_cast<uint8_t *>(PMemory::Lock(mHandle)); }
        void OnUnlock() override {
            PMemory::Unlock(mHandle);
            mData = nullptr;
        }
        uint8_t *Data() const { return mData; }

    private:
        PMemHandle *mHandle;
        uint8_t *mData = nullptr;
    };

    // Mixer callbacks (mixing thread): they only set the flags.
    static void OnStart(host_voice *, void *user);
    static void OnEnd(host_voice *, void *user);

    HandleLock mLock;
    std::atomic<int32_t> mStarted{0};
    std::atomic<int32_t> mEnded{0};
    SSoundDriver *mDriver = nullptr;
    host_voice *mVoice = nullptr;
    SMemoryFile *mFile = nullptr;
    PMemHandle *mHandle;
    uint8_t *mData = nullptr;
    int32_t mChannels = 0;
    int32_t mRate = 0;
    int32_t mDataSize = 0;
    int32_t mBits = 0;
    int32_t mId;
    int32_t mLocked = 0;
    int32_t mStartCalled = 0;
    int32_t mVolume = 127, mPan = 64, mLoopCount = 1;
};
