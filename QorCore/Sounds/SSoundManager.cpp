/*
 * Opens the host audio output, picks a format for the driver and runs a list of samples it owns
 * from their start-up to their deletion. AddSample lists and initialises a sample; each Service
 * call lets it work and deletes it once its state is done. The Matching calls pick samples by
 * their tags and only change their state, leaving removal to Service. When the user chose silence,
 * rendering into a scratch buffer moves the voices on instead of a device.
 */
#include "SSoundManager.h"

#include <algorithm>
#include <string>

#include "PlatformServices.h"
#include "SSample.h"
#include "SSmackerSound.h"
#include "SSoundDriver.h"
#include "VMediaCallback.h"
#include "host/audio.h"
#include "host/clock.h"
#include "host/host.h"
#include "host/smacker.h"

namespace {
int32_t sShuttingDown = 0;
SSoundManager *sAppSoundManager = nullptr;

// The format from the device's mono formats, each later test overriding the
// earlier: 16-bit beats the higher rate. A device offering none of the four
// gets 22,050 Hz 16-bit: the mixer plays any format.
void ChooseFormat(uint32_t formats, int32_t *rate, int32_t *bits) {
    *rate = 22050;
    *bits = 16;
    struct Choice {
        uint32_t flag;
        int32_t rate, bits;
    } const choices[] = {{HOST_AUDIO_FORMAT_11K_8, 11025, 8},
                         {HOST_AUDIO_FORMAT_22K_8, 22050, 8},
                         {HOST_AUDIO_FORMAT_11K_16, 11025, 16},
                         {HOST_AUDIO_FORMAT_22K_16, 22050, 16}};
    // The last match wins: a device with 22050 Hz 8-bit and 11025 Hz 16-bit gets 11025 Hz 16-bit.
    for (const Choice &c : choices) {
        if (!(formats & c.flag)) continue;
        *rate = c.rate;
        *bits = c.bits;
    }
}
}  // namespace

int32_t IsSoundShuttingDown() { return sShuttingDown; }
SSoundManager *GetAppSoundManager() { return sAppSoundManager; }
void SetAppSoundManager(SSoundManager *manager) { sAppSoundManager = manager; }

SSoundManager::SSoundManager() {
    sShuttingDown = 0;
    host_audio_status status = host_audio_open();
    int32_t silent = 0;
    if (status == HOST_AUDIO_NO_DRIVER && host_audio_backend() == HOST_AUDIO_NONE) {
        silent = 1;
    } else if (status == HOST_AUDIO_NO_DRIVER) {
        ShowFatalError(kStrNoSoundCard, nullptr);
    } else if (status != HOST_AUDIO_OK) {
        ShowFatalError(kStrNoSoundSystem, host_audio_status_text(status));
    }
    // In silence no output was opened, so the destructor has none to close.
    mOutputOpen = silent ? 0 : 1;
    int32_t rate, bits;
    ChooseFormat(silent ? uint32_t(HOST_AUDIO_FORMATS_ALL) : host_audio_device_formats(), &rate, &bits);
    mDriver = new SSoundDriver(rate, bits, silent);
    mRenderedMs = host_clock_ms();
    // Movies and sound tracks play through QorCore's sink, which each of
    // them is given when it opens; nothing is heard through the default one.
    smack_set_audio_sink(nullptr);
}

SSoundManager::~SSoundManager() {
    // The flag goes up before the samples die, since their tags are deleted with them and
    // completion events must be dropped by then. The driver outlives the samples because releasing
    // them gives voices back to it.
    sShuttingDown = 1;
    DeleteAll();
    smack_set_audio_sink(smack_mixer_sink());
    if (mOutputOpen) host_audio_close();
    mOutputOpen = 0;
    delete mDriver;
    mDriver = nullptr;
    if (sAppSoundManager == this) sAppSoundManager = nullptr;
}

void SSoundManager::AddSample(SSample *sample) {
    // Listed first: a sample whose start-up stops the program is still
    // deleted with the manager.
    mSamples.AddTail(sample);
    sample->Init(GetDriver());
}

void SSoundManager::RemoveSample(SSample *sample) {
    sample->Release();
    mSamples.Remove(sample);
    delete sample;
}

// mPauseCount is shared with PauseMatching: a sample paused there and then here stands at 2 but
// was told to pause once. The first resume leaves it paused at 1, the second wakes it.
void SSoundManager::PauseAll() {
    for (auto *n = mSamples.GetHead(); n; n = n->next)
        if (++n->data->mPauseCount == 1) n->data->Pause();
}

void SSoundManager::ResumeAll() {
    for (auto *n = mSamples.GetHead(); n; n = n->next)
        if (--n->data->mPauseCount == 0) n->data->Resume();
}

void SSoundManager::ReleaseAll() {
    for (auto *n = mSamples.GetHead(); n; n = n->next) n->data->Release();
}

// Every sample is released before the first is deleted. PopHead takes each one off the list before
// its delete.
void SSoundManager::DeleteAll() {
    ReleaseAll();
    while (!mSamples.IsEmpty()) delete mSamples.PopHead();
}

void SSoundManager::SetMasterVolume(int32_t value) {
    value = std::clamp(value, 0, 127);
    host_audio_set_master(static_cast<uint32_t>(value) * HOST_AUDIO_MASTER_MAX / 127);
}

int32_t SSoundManager::GetMasterVolume() {
    // The library's volume divided by 127, then multiplied by 100, in
    // integers: 100 at full volume, 0 below it.
    int32_t library = static_cast<int32_t>((host_audio_master() * 127 + HOST_AUDIO_MASTER_MAX / 2) / HOST_AUDIO_MASTER_MAX);
    return library / 127 * 100;
}

int32_t SSoundManager::GetActiveCount() {
    // With no device pulling sound, voices only advance when mixed here, so they catch up with the
    // clock before they are counted.
    if (mDriver && mDriver->IsSilent()) RenderSilently();
    return host_audio_active_voices();
}

void SSoundManager::RenderSilently() {
    uint64_t now = host_clock_ms();
    if (now <= mRenderedMs) return;
    // At most a second at a time: a long stall does not replay its sound.
    uint64_t ms = std::min<uint64_t>(now - mRenderedMs, 1000);
    // The whole gap counts as done even when capped: after a 1500 ms stall, 1000 ms are mixed and
    // 500 skipped.
    mRenderedMs = now;
    size_t frames = static_cast<size_t>(ms * HOST_AUDIO_RATE / 1000);
    // Two values per frame, for stereo.
    mScratch.resize(frames * 2);
    host_audio_render(mScratch.data(), frames);
}

void SSoundManager::Service() {
    if (mDriver && mDriver->IsSilent()) RenderSilently();
    auto *n = mSamples.GetHead();
    while (n) {
        // Taken before the sample can be removed, as RemoveSample unlinks its node.
        auto *next = n->next;
        SSample *sample = n->data;
        sample->Service();
        // Asked after the sample's own service, so one that ends in this tick is deleted in this
        // tick.
        if (sample->GetState() == kSampleDone) RemoveSample(sample);
        n = next;
    }
}

SSoundDriver *SSoundManager::GetDriver() { return mDriver; }

SSample *SSoundManager::FindSample(const VMediaCallback &key) {
    for (auto *n = mSamples.GetHead(); n; n = n->next)
        if (n->data->GetTag() && n->data->GetTag()->Matches(key)) return n->data;
    return nullptr;
}

int32_t SSoundManager::PauseMatching(const VMediaCallback &key) {
    int32_t count = 0;
    for (auto *n = mSamples.GetHead(); n; n = n->next) {
        SSample *s = n->data;
        if (!s->GetTag() || !s->GetTag()->Matches(key) || s->GetState() != kSamplePlaying) continue;
        if (++s->mPauseCount == 1) s->Pause();
        ++count;
    }
    return count;
}

int32_t SSoundManager::ResumeMatching(const VMediaCallback &key) {
    int32_t count = 0;
    for (auto *n = mSamples.GetHead(); n; n = n->next) {
        SSample *s = n->data;
        if (!s->GetTag() || !s->GetTag()->Matches(key) || s->GetState() != kSamplePaused) continue;
        if (--s->mPauseCount == 0) s->Resume();
        ++count;
    }
    return count;
}

int32_t SSoundManager::StopMatching(const VMediaCallback &key, int32_t deliver) {
    int32_t count = 0;
    for (auto *n = mSamples.GetHead(); n; n = n->next) {
        SSample *s = n->data;
        if (!s->GetTag() || !s->GetTag()->Matches(key)) continue;
        // The tag carries the choice because the event is posted or dropped only when the tag is
        // deleted, which happens after this call.
        s->GetTag()->SetDeliverEvent(deliver);
        s->Stop();
        ++count;
    }
    return count;
}
