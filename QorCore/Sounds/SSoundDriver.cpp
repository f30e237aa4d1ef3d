/*
 * Hands out host mixer voices up to a fixed count and converts the sound library's volume, pan and
 * rate to the mixer's values. mInUse rises only when a voice was really made, so each one handed
 * out must come back once through ReleaseVoice to free its place. The conversions do not depend on
 * the pool.
 */
#include "SSoundDriver.h"

#include <algorithm>
#include <cmath>

host_voice *SSoundDriver::AllocateVoice() {
    if (mInUse >= kVoiceCount) return nullptr;
    host_voice *v = host_voice_create();
    if (v) ++mInUse;
    return v;
}

host_voice *SSoundDriver::AllocateStream(const host_voice_format &format) {
    if (mInUse >= kVoiceCount) return nullptr;
    host_voice *v = host_voice_create_stream(&format, false);
    if (v) ++mInUse;
    return v;
}

void SSoundDriver::ReleaseVoice(host_voice *voice) {
    if (!voice) return;
    host_voice_end(voice);
    host_voice_destroy(voice);
    --mInUse;
}

// At 22050 Hz and 16 bits: 1102 * 2 = 2204 bytes, rounded up to 2560.
int32_t SSoundDriver::MinimumBufferSize(int32_t rate) const {
    int32_t bytes = rate / 20 * (mBits / 8);
    return (bytes + 511) / 512 * 512;
}

int32_t SSoundDriver::VolumeToMillibels(int32_t volume) {
    if (volume <= 0) return HOST_VOLUME_MIN;
    if (volume >= 127) return 0;
    return static_cast<int32_t>(std::lround(2000.0 * std::log10(volume / 127.0)));
}

// Pan 32 leaves the right side half its gain, 32/64, which gives -602.
int32_t SSoundDriver::PanToMillibels(int32_t pan) {
    pan = std::clamp(pan, 0, 127);
    // The far side's gain: falls from 1 at the centre to 0 at the edge.
    double far = pan >= 64 ? (127 - pan) / 63.0 : pan / 64.0;
    int32_t mb = far <= 0 ? -HOST_VOLUME_MIN : static_cast<int32_t>(std::lround(-2000.0 * std::log10(far)));
    mb = std::min<int32_t>(mb, -HOST_VOLUME_MIN);
    // Positive millibels attenuate the left (a pan to the right).
    return pan >= 64 ? mb : -mb;
}

uint32_t SSoundDriver::ClampRate(int32_t rate) {
    return static_cast<uint32_t>(std::clamp<int32_t>(rate, kMinRate, kMaxRate));
}
