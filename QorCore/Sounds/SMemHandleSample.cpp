/*
 * Plays an AIFF held in a memory handle by pointing a voice at the sound data inside it, so
 * nothing is fed during playback. The handle stays locked from Init until Release, which is
 * reached from Stop, a new Init, the destructor, and Service once the end callback has set mEnded.
 */
#include "SMemHandleSample.h"

#include "PlatformServices.h"
#include "Random.h"
#include "SAIFFParser.h"
#include "SMemoryFile.h"
#include "SSoundDriver.h"

namespace {

// The state of a sample from its voice's status.
int32_t StateOf(host_voice_status status, int32_t started, int32_t startCalled) {
    switch (status) {
    case HOST_VOICE_FREE: return kSampleDone;
    case HOST_VOICE_DONE: return started ? kSampleDone : kSampleNotStarted;
    case HOST_VOICE_PLAYING: return kSamplePlaying;
    // A voice is stopped both before Start and after Pause; startCalled tells the two apart.
    case HOST_VOICE_STOPPED: return startCalled ? kSamplePaused : kSampleNotStarted;
    }
    return kSampleDone;
}

}  // namespace

SMemHandleSample::SMemHandleSample(PMemHandle *handle)
    : mLock(handle), mFile(handle ? new SMemoryFile(handle) : nullptr), mHandle(handle), mId(NextObjectId()) {}

SMemHandleSample::~SMemHandleSample() {
    Release();
    delete mFile;
}

void SMemHandleSample::OnStart(host_voice *, void *user) {
    auto *s = static_cast<SMemHandleSample *>(user);
    if (!s->mStarted.load()) s->mStarted.store(1);
}

// Only a flag is set: Service releases the voice later, not from inside its own callback.
void SMemHandleSample::OnEnd(host_voice *, void *user) { static_cast<SMemHandleSample *>(user)->mEnded.store(1); }

void SMemHandleSample::Init(SSoundDriver *driver) {
    Release();
    mDriver = driver;
    mVoice = driver ? driver->AllocateVoice() : nullptr;
    if (!mVoice) ShowAssertion(kAssertGeneral, "m_hSample", "SMemHandleSample", 88);
    // Cleared after Release, which sets mEnded when it gives back an old voice; otherwise GetState
    // would report the new sample as done.
    mEnded.store(0);
    mStarted.store(0);
    mStartCalled = 0;
    if (!mHandle) ShowAssertion(kAssertGeneral, "m_hMemory", "SMemHandleSample", 97);
    mLock.Lock();
    mLocked = 1;
    mFile->SeekToStart();
    SAIFFParser parser(mFile);
    parser.Parse(kAIFFSkipData, mLock.Data());
    mChannels = parser.GetChannels();
    mRate = parser.GetSampleRate();
    mDataSize = parser.GetDataSize();
    mBits = parser.GetBitsPerSample();
    mData = mLock.Data() + parser.GetDataOffset();
    host_voice_format format{SSoundDriver::ClampRate(mRate), 1, mBits == 16 ? HOST_PCM_S16 : HOST_PCM_S8};
    host_voice_set_data(mVoice, &format, mData, static_cast<uint32_t>(mDataSize));
    host_voice_set_rate(mVoice, format.rate);
    host_voice_set_callbacks(mVoice, OnStart, OnEnd, this);
}

void SMemHandleSample::Start() {
    mStarted.store(0);
    mStartCalled = 1;
    if (mVoice) host_voice_start(mVoice);
}

void SMemHandleSample::Pause() {
    if (mVoice) host_voice_stop(mVoice);
}

void SMemHandleSample::Resume() {
    if (mVoice) host_voice_resume(mVoice);
}

void SMemHandleSample::Release() {
    SSample::Release();
    // A repeated call ends here, so the voice and the lock are each given back once.
    if (!mVoice) return;
    // The voice goes before the unlock, as its data lies in the locked memory.
    mDriver->ReleaseVoice(mVoice);
    mVoice = nullptr;
    if (mLocked) {
        mLock.Unlock();
        mLocked = 0;
    }
    mEnded.store(1);
}

void SMemHandleSample::Service() {
    SSample::Service();
    if (mEnded.load()) Release();
}

// The voice is gone after this, so Start plays nothing until Init has run again.
void SMemHandleSample::Stop() { Release(); }

int32_t SMemHandleSample::GetState() {
    // No voice means done, also for a sample that has not been through Init.
    if (mEnded.load() || !mVoice) return kSampleDone;
    host_voice_status status = host_voice_get_status(mVoice);
    // The query may have run the end callback.
    if (mEnded.load()) return kSampleDone;
    return StateOf(status, mStarted.load(), mStartCalled);
}

void SMemHandleSample::SetVolume(int32_t volume) {
    mVolume = volume;
    if (mVoice) host_voice_set_volume(mVoice, SSoundDriver::VolumeToMillibels(volume));
}

// The library's volume divided by 127, then multiplied by 100.
int32_t SMemHandleSample::GetVolume() { return mVolume / 127 * 100; }

void SMemHandleSample::SetPan(int32_t pan) {
    mPan = pan;
    if (mVoice) host_voice_set_pan(mVoice, SSoundDriver::PanToMillibels(pan));
}

int32_t SMemHandleSample::GetPan() { return mPan; }

void SMemHandleSample::SetRate(int32_t rate) {
    mRate = static_cast<int32_t>(SSoundDriver::ClampRate(rate));
    if (mVoice) host_voice_set_rate(mVoice, static_cast<uint32_t>(mRate));
}

int32_t SMemHandleSample::GetRate() { return mRate; }

void SMemHandleSample::SetLoopCount(int32_t count) {
    mLoopCount = count;
    // A negative count reaches the voice as 0, while GetLoopCount still answers the number given.
    if (mVoice) host_voice_set_loop_count(mVoice, static_cast<uint32_t>(count < 0 ? 0 : count));
}

int32_t SMemHandleSample::GetLoopCount() { return mLoopCount; }
int32_t SMemHandleSample::GetLength() { return mDataSize; }

uint32_t SMemHandleSample::GetTimeLeft() {
    // Without a voice the position counts as the end and the answer is 0. A length of 44100 at
    // position 22050 gives 22050 * 60 / 22050 = 60.
    uint32_t position = mVoice ? host_voice_position(mVoice) : static_cast<uint32_t>(mDataSize);
    return (static_cast<uint32_t>(mDataSize) - position) * 60u / 22050u;
}
