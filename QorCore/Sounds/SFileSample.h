#pragma once
// An AIFF file streamed from disk through two buffers: each tick a buffer
// that the mixer has played is filled from the file and queued again, from
// the sound data's offset until the file ends.
#include <atomic>
#include <cstdint>
#include <vector>

#include "SSample.h"
#include "host/audio.h"

class VFile;

class SFileSample : public SSample {
public:
    // The file is not owned: the tag gives it back.
    explicit SFileSample(VFile *file);
    ~SFileSample() override;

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
    void SetLoopCount(int32_t count) override { mLoopCount = count; }
    int32_t GetLoopCount() override { return mLoopCount; }
    int32_t GetLength() override { return mDataSize; }
    uint32_t GetTimeLeft() override { return static_cast<uint32_t>(mDataSize) * 60u / 22050u; }
    int32_t GetId() override { return mId; }

    int32_t GetBufferSize() const { return mBufferSize; }

private:
    static void OnStart(host_voice *, void *user);
    static void OnEnd(host_voice *, void *user);
    // Reads up to one buffer from the file into buffer; 16-bit data comes
    // out in the machine's byte order. Answers the bytes read.
    int32_t Fill(std::vector<uint8_t> &buffer);
    // A buffer is free once the mixer has taken what was queued before it.
    bool BufferReady();

    std::atomic<int32_t> mStarted{0};
    std::atomic<int32_t> mEnded{0};
    SSoundDriver *mDriver = nullptr;
    host_voice *mVoice = nullptr;
    VFile *mFile;
    std::vector<uint8_t> mBuffers[2];
    int32_t mPrimed[2] = {0, 0};
    int32_t mBufferSize = 0;
    int32_t mChannels = 0;
    int32_t mRate = 0;
    int32_t mDataSize = 0;
    int32_t mBits = 0;
    int32_t mDataOffset = 0;
    int32_t mId;
    int32_t mFeeding = 0;
    int32_t mPrimeLeft = 2;
    int32_t mNextBuffer = 0;
    int32_t mStartCalled = 0;
    int32_t mStopped = 0;
    int32_t mVolume = 127, mPan = 64, mLoopCount = 1;
};
