#include "SSoundManager.h"

#include "SSample.h"
#include "host/audio.h"

SSoundManager::SSoundManager() {
    // Without an output the game runs silently; samples still play through
    // their states, so nothing waits for a sound that never ends.
    mDriver = host_audio_open() == HOST_AUDIO_OK ? 1 : 0;
}

SSoundManager::~SSoundManager() {
    DeleteAll();
    if (mDriver) host_audio_close();
    mDriver = 0;
}

void SSoundManager::AddSample(SSample *sample) {
    sample->Init(GetDriver());
    mSamples.AddTail(sample);
}

void SSoundManager::RemoveSample(SSample *sample) {
    sample->Release();
    mSamples.Remove(sample);
    delete sample;
}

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

void SSoundManager::DeleteAll() {
    ReleaseAll();
    while (!mSamples.IsEmpty()) delete mSamples.PopHead();
}

void SSoundManager::SetMasterVolume(int32_t value) {
    if (value < 0) value = 0;
    if (value > 127) value = 127;
    host_audio_set_master(static_cast<uint32_t>(value) * HOST_AUDIO_MASTER_MAX / 127);
}

int32_t SSoundManager::GetMasterVolume() {
    // The library's volume divided by 127, then multiplied by 100, in
    // integers: 100 at full volume, 0 below it.
    int32_t library = static_cast<int32_t>((host_audio_master() * 127 + HOST_AUDIO_MASTER_MAX / 2) / HOST_AUDIO_MASTER_MAX);
    return library / 127 * 100;
}

int32_t SSoundManager::GetActiveCount() { return mDriver ? host_audio_active_voices() : 0; }

void SSoundManager::Service() {
    auto *n = mSamples.GetHead();
    while (n) {
        auto *next = n->next;
        SSample *sample = n->data;
        sample->Service();
        if (sample->GetState() == kSampleDone) RemoveSample(sample);
        n = next;
    }
}

int32_t SSoundManager::GetDriver() { return mDriver; }
