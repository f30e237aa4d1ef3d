#pragma once
// The sound manager's driver: the output format chosen at start and the pool
// of sample voices in the host mixer. Samples take their voice from the pool
// when they are initialised and give it back when they are released; with
// every voice taken a new sample gets none (and stops the program).
//
// Volumes and pans arrive on the sound library's scales (0..127, pan 64 the
// centre) and are turned here into the host mixer's hundredths of a decibel.
#include <cstdint>

#include "host/audio.h"

class SSoundDriver {
public:
    enum { kVoiceCount = 32, kMinRate = 1000, kMaxRate = 192000 };

    SSoundDriver(int32_t rate, int32_t bits, int32_t silent) : mRate(rate), mBits(bits), mSilent(silent) {}
    SSoundDriver(const SSoundDriver &) = delete;
    SSoundDriver &operator=(const SSoundDriver &) = delete;

    // A one-shot sample voice, or a stream voice of the given format; null
    // when the pool is used up.
    host_voice *AllocateVoice();
    host_voice *AllocateStream(const host_voice_format &format);
    // Ends and destroys a voice of the pool (null does nothing).
    void ReleaseVoice(host_voice *voice);
    int32_t GetVoicesInUse() const { return mInUse; }

    // The chosen output format (22,050 Hz 16-bit on a full device).
    int32_t GetRate() const { return mRate; }
    int32_t GetBits() const { return mBits; }
    // 1 when the user chose silence (HOST_AUDIO=none): the manager then
    // mixes into nowhere so that samples still run their course.
    int32_t IsSilent() const { return mSilent; }
    // Bytes the sound library would call its smallest buffer for a rate in
    // the chosen format (50 ms, rounded up to 512 bytes).
    int32_t MinimumBufferSize(int32_t rate) const;

    // Library scales to the mixer's: volume v gives the gain v/127; pan p
    // (0 left .. 64 centre .. 127 right) attenuates the far side linearly.
    static int32_t VolumeToMillibels(int32_t volume);
    static int32_t PanToMillibels(int32_t pan);
    static uint32_t ClampRate(int32_t rate);

private:
    int32_t mRate;
    int32_t mBits;
    int32_t mSilent;
    int32_t mInUse = 0;
};
