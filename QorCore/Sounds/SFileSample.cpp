/*
 * Streams one AIFF file to a voice of the sound driver. Init must run first: it reads the format
 * and gets the voice. Start then queues the first buffer, and each later Service call queues at
 * most one more. The voice's callbacks report through atomic flags, and Release gives the voice
 * back and resets the buffer state so that Init can run again.
 */
#include "SFileSample.h"

#include <utility>

#include "PlatformServices.h"
#include "Random.h"
#include "SAIFFParser.h"
#include "SSoundDriver.h"
#include "VFile.h"

SFileSample::SFileSample(VFile *file) : mFile(file), mId(NextObjectId()) {}

// The voice holds this object as its callbacks' user pointer, so it has to be given back first.
SFileSample::~SFileSample() { Release(); }

void SFileSample::OnStart(host_voice *, void *user) {
    auto *s = static_cast<SFileSample *>(user);
    if (!s->mStarted.load()) s->mStarted.store(1);
}

void SFileSample::OnEnd(host_voice *, void *user) { static_cast<SFileSample *>(user)->mEnded.store(1); }

void SFileSample::Init(SSoundDriver *driver) {
    Release();
    mDriver = driver;
    mEnded.store(0);
    mStarted.store(0);
    mStartCalled = 0;
    mFile->SeekToStart();
    SAIFFParser parser(mFile);
    parser.Parse(kAIFFSkipData, nullptr);
    mChannels = parser.GetChannels();
    mRate = parser.GetSampleRate();
    mDataSize = parser.GetDataSize();
    mBits = parser.GetBitsPerSample();
    mDataOffset = parser.GetDataOffset();
    host_voice_format format{SSoundDriver::ClampRate(mRate), 1, mBits == 16 ? HOST_PCM_S16 : HOST_PCM_S8};
    mVoice = driver ? driver->AllocateStream(format) : nullptr;
    if (!mVoice) ShowAssertion(kAssertGeneral, "m_hSample", "SFileSample", 86);
    host_voice_set_callbacks(mVoice, OnStart, OnEnd, this);
    mBufferSize = driver->MinimumBufferSize(22050) * 4;
    mBuffers[0].assign(static_cast<size_t>(mBufferSize), 0);
    mBuffers[1].assign(static_cast<size_t>(mBufferSize), 0);
}

void SFileSample::Start() {
    mFeeding = 1;
    mStartCalled = 1;
    mStarted.store(0);
    mFile->Seek(mDataOffset, kVFileFromStart);
    // Queues the first buffer before the voice starts, so that it has data to play. The seek must
    // come earlier still, as Fill reads from the file's current position.
    Service();
    if (mVoice) host_voice_start(mVoice);
}

// A paused stream holds its place: the mixer stops taking its buffers too,
// so it does not run dry and end while paused.
void SFileSample::Pause() {
    mFeeding = 0;
    if (mVoice) host_voice_stop(mVoice);
}

void SFileSample::Resume() {
    mFeeding = 1;
    if (mVoice) host_voice_resume(mVoice);
}

void SFileSample::Release() {
    SSample::Release();
    mPrimeLeft = 2;
    mNextBuffer = 0;
    if (mVoice) {
        mDriver->ReleaseVoice(mVoice);
        mVoice = nullptr;
    }
    mBuffers[0].clear();
    mBuffers[1].clear();
}

void SFileSample::Stop() {
    mStopped = 1;
    Release();
}

int32_t SFileSample::Fill(std::vector<uint8_t> &buffer) {
    int32_t n = mFile->Read(buffer.data(), mBufferSize);
    // A failed read counts as no data, which Service takes as the end of the stream.
    if (n < 0) n = 0;
    // AIFF data is big-endian.
    if (mBits == 16)
        for (int32_t i = 0; i + 1 < n; i += 2) std::swap(buffer[size_t(i)], buffer[size_t(i) + 1]);
    return n;
}

bool SFileSample::BufferReady() {
    if (mPrimeLeft > 0) return true;
    // With two buffers used in turn, at most one buffer's worth still queued means the older one
    // has been taken and may be refilled.
    return host_voice_stream_queued(mVoice) <= static_cast<uint32_t>(mBufferSize);
}

void SFileSample::Service() {
    SSample::Service();
    if (mEnded.load() || !mFeeding || !mVoice || mBuffers[0].empty()) return;
    // The first call fills both buffers but queues only buffer 0; the second queues buffer 1 as
    // filled then, and from the third on a buffer is refilled once BufferReady allows it.
    if (mPrimeLeft == 2) {
        mPrimed[0] = Fill(mBuffers[0]);
        mPrimed[1] = Fill(mBuffers[1]);
    }
    if (!BufferReady()) return;
    int32_t index = mNextBuffer;
    mNextBuffer ^= 1;
    int32_t count;
    if (mPrimeLeft != 0) {
        count = mPrimed[index];
        --mPrimeLeft;
    } else {
        count = Fill(mBuffers[index]);
    }
    if (count > 0) {
        host_voice_stream_write(mVoice, mBuffers[index].data(), static_cast<uint32_t>(count));
    } else {
        // An empty buffer ends the stream: the voice ends once it has played
        // what is queued.
        host_voice_stream_end(mVoice);
        // This only stops the feeding: GetState asks the voice, so the sample can still count as
        // playing while the queue runs out.
        mEnded.store(1);
    }
}

int32_t SFileSample::GetState() {
    // A stopped sample is done even when the mixer never took from it.
    if (!mVoice) return mStarted.load() || mStopped ? kSampleDone : kSampleNotStarted;
    switch (host_voice_get_status(mVoice)) {
    case HOST_VOICE_FREE: return kSampleDone;
    // Done without a start callback means that the voice has not played.
    case HOST_VOICE_DONE: return mStarted.load() ? kSampleDone : kSampleNotStarted;
    case HOST_VOICE_PLAYING: return kSamplePlaying;
    case HOST_VOICE_STOPPED: return mStartCalled ? kSamplePaused : kSampleNotStarted;
    }
    return kSampleDone;
}

void SFileSample::SetVolume(int32_t volume) {
    mVolume = volume;
    if (mVoice) host_voice_set_volume(mVoice, SSoundDriver::VolumeToMillibels(volume));
}

int32_t SFileSample::GetVolume() { return mVolume / 127 * 100; }

void SFileSample::SetPan(int32_t pan) {
    mPan = pan;
    if (mVoice) host_voice_set_pan(mVoice, SSoundDriver::PanToMillibels(pan));
}

int32_t SFileSample::GetPan() { return mPan; }

void SFileSample::SetRate(int32_t rate) {
    // The clamped value is kept for GetRate, until the next Init replaces it with the file's own
    // rate.
    mRate = static_cast<int32_t>(SSoundDriver::ClampRate(rate));
    if (mVoice) host_voice_set_rate(mVoice, static_cast<uint32_t>(mRate));
}

int32_t SFileSample::GetRate() { return mRate; }
